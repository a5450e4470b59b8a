// The process-wide pool that serves strings and other small engine objects: free lists per
// 4-byte size class up to 252 bytes, refilled by carving 8192-byte chunks cut from slabs that
// grow as the pool does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

// Requests of up to kPoolMaxRequest bytes are rounded up to a multiple of 4 and served from the
// free list of that size; larger ones go to the general heap. Pool memory is reused but never
// given back to the system. Built with VANTOR_POOL_PASSTHROUGH, every request goes straight to
// the heap so that sanitizers see each allocation on its own.
// Not thread-safe: the engine is entered by one thread at a time.
class SmallObjectPool {
 public:
  static constexpr size_t kPoolMaxRequest = 252;
  static constexpr size_t kChunkSize = 8192;

  // Returns storage for `size` bytes aligned for any object of that size, or null when memory is
  // exhausted. A size of 0 is served as 4.
  [[nodiscard]] static void* Allocate(size_t size) noexcept;

  // Gives back storage from Allocate. REQUIRES: `size` is the size it was allocated with.
  static void Free(void* block, size_t size) noexcept;

  // Bytes handed out and not yet given back: a debug counter that tests bring back to zero.
  [[nodiscard]] static int64_t LiveBytes() noexcept;
};

// Base for small engine objects that should come from the pool. Its operator new answers null
// instead of throwing, so a new-expression on such a class yields null when memory runs out.
class PoolObject {
 public:
  static void* operator new(size_t size) noexcept { return SmallObjectPool::Allocate(size); }
  static void operator delete(void* block, size_t size) noexcept {
    SmallObjectPool::Free(block, size);
  }
};

}  // namespace vantor
