// Tests of the allocator of large working arrays: what a vector holds does not depend on it.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/LargeAllocator.h"

namespace vantor {
namespace {

TEST(LargeAllocatorTest, VectorsGrowingPastTheLargeSizeKeepTheirElements) {
  LargeVector<int64_t> numbers;
  for (int64_t i = 0; i < (int64_t{1} << 20); ++i) numbers.push_back(i * i);  // 8 MB
  for (int64_t i = 0; i < (int64_t{1} << 20); i += 4099) ASSERT_EQ(numbers[i], i * i);
  LargeVector<int64_t> copy = numbers;
  EXPECT_TRUE(copy == numbers);
  copy.clear();
  copy.shrink_to_fit();
  EXPECT_EQ(numbers.back(), ((int64_t{1} << 20) - 1) * ((int64_t{1} << 20) - 1));
}

}  // namespace
}  // namespace vantor
