// Memory advice over madvise where the system offers transparent large pages.
#include <sys/mman.h>

#include <cstdint>

#include "platform/Platform.h"

namespace vantor::platform {

void AdviseLargePages(void* block, size_t size) {
#if defined(MADV_HUGEPAGE)
  // Only whole large pages inside the block can be backed by them.
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (begin + size) & ~(kLargePage - 1);
  if (block != nullptr && first < last) {
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace vantor::platform
