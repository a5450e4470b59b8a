// Tests of the small-object pool: size classes, reuse of freed blocks, alignment and the large
// requests that bypass it.
#include "foundation/SmallObjectPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace vantor {
namespace {

// Exercises the small-object pool through raw Allocate and Free calls and through new and delete
// on a type derived from PoolObject. The caller passes the size back to Free, so the tests keep it
// beside the pointer. LiveBytes is shared by the whole process, so balances are compared with a
// reading taken at the start, not with zero.
TEST(SmallObjectPoolTest, BlocksOfEverySizeAreDistinctWritableAndAligned) {
  int64_t liveAtStart = SmallObjectPool::LiveBytes();
  std::vector<std::pair<void*, size_t>> blocks;
  std::set<uintptr_t> addresses;
  for (size_t size = 0; size <= 300; size += 5) {
    for (int i = 0; i < 40; ++i) {
      void* block = SmallObjectPool::Allocate(size);
      ASSERT_NE(block, nullptr);
      std::memset(block, 0xAB, size);
      // Of the sizes stepped by 5, only multiples of 8 such as 40 or 80 must be 8-byte aligned.
      if (size % 8 == 0 && size > 0) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << size;
      }
      // Blocks stay allocated until the loops end, so a repeated address means one was handed out
      // twice.
      EXPECT_TRUE(addresses.insert(reinterpret_cast<uintptr_t>(block)).second);
      blocks.emplace_back(block, size);
    }
  }
  EXPECT_GT(SmallObjectPool::LiveBytes(), liveAtStart);
  for (auto& [block, size] : blocks) SmallObjectPool::Free(block, size);
  EXPECT_EQ(SmallObjectPool::LiveBytes(), liveAtStart);
}

#if !defined(VANTOR_POOL_PASSTHROUGH)
TEST(SmallObjectPoolTest, AFreedBlockIsReusedForItsSizeClass) {
  void* first = SmallObjectPool::Allocate(30);
  // Sizes 30 and 29 both round up to 32, and no other allocation comes between them.
  SmallObjectPool::Free(first, 30);
  void* second = SmallObjectPool::Allocate(29);  // same 4-byte class
  EXPECT_EQ(second, first);
  SmallObjectPool::Free(second, 29);
}
#endif

struct PooledThing : PoolObject {
  int64_t a = 1;
  int32_t b = 2;
};

TEST(SmallObjectPoolTest, PoolObjectsComeFromThePool) {
  int64_t liveAtStart = SmallObjectPool::LiveBytes();
  auto* thing = new PooledThing;
  ASSERT_NE(thing, nullptr);
  // The 8-byte and 4-byte fields pad to 16.
  EXPECT_EQ(SmallObjectPool::LiveBytes(), liveAtStart + 16);
  delete thing;
  EXPECT_EQ(SmallObjectPool::LiveBytes(), liveAtStart);
}

}  // namespace
}  // namespace vantor
