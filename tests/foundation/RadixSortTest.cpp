// Tests of the radix sort: the order of std::stable_sort by the same keys, ties kept in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>

#include "foundation/RadixSort.h"

namespace vantor {
namespace {

TEST(RadixSortTest, GivesTheStableSortsOrderForKeysOfEverySpread) {
  std::mt19937_64 random(3);
  const std::pair<const char*, std::function<uint64_t()>> spreads[] = {
      {"all alike", [] { return uint64_t{42}; }},
      {"a few, differing in one middle byte",
       [&] { return 0x6E616D6500000000 | (random() % 5) << 24; }},
      {"small numbers", [&] { return random() % 300; }},
      {"top bit only", [&] { return (random() % 2) << 63; }},
      {"anything", [&] { return random(); }},
  };
  for (const auto& [name, next] : spreads) {
    for (size_t count : {0, 1, 2, 1000}) {
      LargeVector<std::pair<uint64_t, uint32_t>> items;  // (key, place it was made in)
      for (size_t i = 0; i < count; ++i) items.emplace_back(next(), static_cast<uint32_t>(i));
      LargeVector<std::pair<uint64_t, uint32_t>> expected = items;
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      StableRadixSort(&items, [](const auto& item) { return item.first; });
      EXPECT_TRUE(items == expected) << name << ", " << count << " items";
    }
  }
}

}  // namespace
}  // namespace vantor
