// Tests for the memory advice: it may change how the system backs a block, never what it holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Platform.h"

namespace vantor::platform {
namespace {

TEST(PosixMemoryTest, AdviceLeavesEveryByteAsItWas) {
  // Blocks that hold no whole large page, blocks that start and end inside one, and none at all.
  const size_t sizes[] = {0, 1, 4096, (size_t{2} << 20) - 1, (size_t{5} << 20) + 123};
  for (size_t size : sizes) {
    for (size_t skew : {size_t{0}, size_t{7}}) {
      auto bytes = std::make_unique<unsigned char[]>(size + skew + 1);
      unsigned char* block = bytes.get() + skew;
      for (size_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i * 31 + 7);
      AdviseLargePages(block, size);
      for (size_t i = 0; i < size; ++i) {
        ASSERT_EQ(block[i], static_cast<unsigned char>(i * 31 + 7)) << size << " at " << i;
      }
    }
  }
  AdviseLargePages(nullptr, 1 << 22);
}

}  // namespace
}  // namespace vantor::platform
