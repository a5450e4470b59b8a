// Tests of the row map: items by key, the default item, first-set key order, removal and growth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/RowMap.h"

namespace vantor {
namespace {

TEST(RowMapTest, ItemsKeysAndOrder) {
  RowMap<char> map(3, '\0');
  EXPECT_EQ(map.BucketCount(), 61);
  map.SetItem(1, 'a');
  map.SetItem(3, 'c');
  map.SetItem(2, 'b');
  EXPECT_EQ(map.GetItem(1), 'a');
  EXPECT_EQ(map.GetItem(2), 'b');
  EXPECT_EQ(map.GetItem(3), 'c');
  EXPECT_EQ(map.GetItem(4), '\0');
  EXPECT_EQ(map.Find(4), nullptr);
  EXPECT_EQ(map.IndexOf(2), 2);
  EXPECT_EQ(map.GetItemByIndex(2), 'b');
  EXPECT_EQ(map.GetRowIDByIndex(2), 2);
  EXPECT_EQ(map.GetRowIDByIndex(3), -1);
  EXPECT_EQ(map.GetRowIDByIndex(-1), -1);

  map.SetItem(3, 'C');  // replacing keeps the count and the order
  EXPECT_EQ(map.Count(), 3);
  EXPECT_EQ(map.Keys(), (std::vector<int32_t>{1, 3, 2}));
  EXPECT_EQ(map.GetItem(3), 'C');

  map.RemoveItem(3);
  EXPECT_EQ(map.GetItem(1), 'a');
  EXPECT_EQ(map.GetItem(2), 'b');
  EXPECT_EQ(map.GetItem(3), '\0');
  EXPECT_EQ(map.IndexOf(2), 1);
  map.RemoveItem(42);  // absent keys are ignored
  map.RemoveItem(2);
  map.RemoveItem(1);
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.GetItem(1), '\0');
}

TEST(RowMapTest, HintsPickPrimesAndNegativeKeysWork) {
  const std::pair<int32_t, int32_t> cases[] = {{3, 61}, {61, 127}, {1000, 1021}, {65520, 65521},
                                               {65521, 65521}, {1 << 30, 65521}, {-5, 61}};
  for (auto [hint, prime] : cases) EXPECT_EQ(RowMap<int>::PrimeFor(hint), prime) << hint;
  RowMap<std::string> map(3, "none");
  map.SetItem(-1, "minus one");
  map.SetItem(INT32_MIN, "smallest");
  EXPECT_EQ(map.GetItem(-1), "minus one");
  EXPECT_EQ(map.GetItem(INT32_MIN), "smallest");
  map.Reset(1000);
  EXPECT_EQ(map.BucketCount(), 1021);
  EXPECT_EQ(map.Count(), 0);
}

TEST(RowMapTest, ManyKeysStayFindableAsTheMapGrowsAndShrinks) {
  RowMap<int32_t> map(3, -7);
  for (int32_t key = 0; key < 20000; ++key) map.SetItem(key * 7919, key);
  EXPECT_GT(map.BucketCount(), 61);
  for (int32_t key = 0; key < 20000; key += 3) map.RemoveItem(key * 7919);
  for (int32_t key = 0; key < 20000; ++key) {
    EXPECT_EQ(map.GetItem(key * 7919), key % 3 == 0 ? -7 : key) << key;
  }
  // Removed entries are reused and the key order is the first-set order of what remains.
  map.SetItem(3 * 7919, 99);
  EXPECT_EQ(map.GetRowIDByIndex(0), 1 * 7919);
  EXPECT_EQ(map.GetRowIDByIndex(map.Count() - 1), 3 * 7919);
}

// Looking keys up with a hint answers what Find answers, whatever order they come in, with
// freed and reused entries among them and key 0 (the key a freed entry keeps) in and out.
TEST(RowMapTest, LookUpsWithAHintAnswerWhatFindAnswers) {
  RowMap<int32_t> map(3, -7);
  for (int32_t key = 1; key <= 3000; ++key) map.SetItem(key, key * 2);
  for (int32_t key = 2; key <= 3000; key += 5) map.RemoveItem(key);
  map.SetItem(4000, 1);  // takes a freed entry
  const std::vector<std::vector<int32_t>> walks = {
      {0, 1, 2, 3, 4, 4000, 5, 6, 7, 7, 3000, 2999, 0},
      {3000, 2999, 2998, 1, 1, 1, 0},
  };
  std::vector<int32_t> all;
  for (int32_t key = 0; key <= 4001; ++key) all.push_back(key);
  for (const std::vector<int32_t>& walk : {walks[0], walks[1], all}) {
    size_t hint = 0;
    for (int32_t key : walk) {
      const int32_t* found = map.FindNext(key, &hint);
      EXPECT_EQ(found, map.Find(key)) << key;
    }
  }
  map.SetItem(0, 5);
  size_t hint = 0;
  for (int32_t key : {1, 0, 3, 0}) EXPECT_EQ(map.FindNext(key, &hint), map.Find(key)) << key;
}

}  // namespace
}  // namespace vantor
