// An allocator for the engine's large working arrays (result cells, sort keys): blocks of 2 MB or
// more are handed to the system with the advice that they will be filled at once, so that it may
// back them with large pages. Smaller blocks are plain allocations.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "platform/Platform.h"

namespace vantor {

inline constexpr size_t kLargeAllocation = size_t{2} << 20;

template <typename T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() noexcept = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>& /*other*/) noexcept {}  // NOLINT: allocators convert

  [[nodiscard]] T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* block = ::operator new(bytes);
    if (bytes >= kLargeAllocation) platform::AdviseLargePages(block, bytes);
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t /*count*/) noexcept { ::operator delete(block); }

  template <typename U>
  bool operator==(const LargeAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

// A vector whose storage comes from LargeAllocator.
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace vantor
