// The small-object pool: one free list per 4-byte size class, chunks carved whole into blocks of
// one class so that every block is aligned as its size requires.
#include "foundation/SmallObjectPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Platform.h"

namespace vantor {
namespace {

constexpr size_t kClassCount = SmallObjectPool::kPoolMaxRequest / 4;  // sizes 4, 8, ..., 252
#if !defined(VANTOR_POOL_PASSTHROUGH)
constexpr size_t kFirstSlab = 8 * SmallObjectPool::kChunkSize;
constexpr size_t kMaxSlab = size_t{4} << 20;
#endif

#if !defined(VANTOR_POOL_PASSTHROUGH)
// A free block holds the address of the next free block in its first bytes. Blocks of classes
// that are not multiples of the pointer size sit on 4-byte boundaries, so the link is read and
// written with memcpy rather than through a typed pointer.
void* NextOf(void* block) {
  void* next = nullptr;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void SetNext(void* block, void* next) { std::memcpy(block, &next, sizeof next); }
#endif

struct PoolState {
  void* freeLists[kClassCount] = {};
  int64_t liveBytes = 0;
#if !defined(VANTOR_POOL_PASSTHROUGH)
  // Chunks are cut from slabs that double in size up to kMaxSlab: a pool that fills many
  // megabytes takes them in large blocks, which the system may back with large pages.
  unsigned char* slab = nullptr;
  size_t slabLeft = 0;
  size_t nextSlab = kFirstSlab;
#endif
};

PoolState& State() {
  static PoolState state;
  return state;
}

size_t RoundedSize(size_t size) { return size == 0 ? 4 : (size + 3) & ~size_t{3}; }

#if !defined(VANTOR_POOL_PASSTHROUGH)
// Carves one chunk into blocks of `blockSize` and threads them onto the free list. A block must
// hold a free-list link, so classes smaller than a pointer carve blocks of pointer size.
bool Refill(size_t classIndex, size_t blockSize) {
  PoolState& state = State();
  if (state.slabLeft < SmallObjectPool::kChunkSize) {
    // What is left of the last slab stays unused: it is less than a chunk.
    auto* slab = static_cast<unsigned char*>(std::malloc(state.nextSlab));
    if (slab == nullptr) return false;
    platform::AdviseLargePages(slab, state.nextSlab);
    state.slab = slab;
    state.slabLeft = state.nextSlab;
    state.nextSlab = std::min(2 * state.nextSlab, kMaxSlab);
  }
  unsigned char* chunk = state.slab;
  state.slab += SmallObjectPool::kChunkSize;
  state.slabLeft -= SmallObjectPool::kChunkSize;
  void*& head = State().freeLists[classIndex];
  for (size_t offset = 0; offset + blockSize <= SmallObjectPool::kChunkSize; offset += blockSize) {
    SetNext(chunk + offset, head);
    head = chunk + offset;
  }
  return true;
}
#endif

}  // namespace

void* SmallObjectPool::Allocate(size_t size) noexcept {
  size_t rounded = RoundedSize(size);
#if defined(VANTOR_POOL_PASSTHROUGH)
  void* block = std::malloc(rounded);
#else
  void* block = nullptr;
  if (rounded > kPoolMaxRequest) {
    block = std::malloc(rounded);
  } else {
    size_t classIndex = rounded / 4 - 1;
    size_t blockSize = rounded < sizeof(void*) ? sizeof(void*) : rounded;
    void*& head = State().freeLists[classIndex];
    if (head == nullptr && !Refill(classIndex, blockSize)) return nullptr;
    block = head;
    head = NextOf(block);
  }
#endif
  if (block != nullptr) State().liveBytes += static_cast<int64_t>(rounded);
  return block;
}

void SmallObjectPool::Free(void* block, size_t size) noexcept {
  if (block == nullptr) return;
  size_t rounded = RoundedSize(size);
  State().liveBytes -= static_cast<int64_t>(rounded);
#if defined(VANTOR_POOL_PASSTHROUGH)
  std::free(block);
#else
  if (rounded > kPoolMaxRequest) {
    std::free(block);
    return;
  }
  void*& head = State().freeLists[rounded / 4 - 1];
  SetNext(block, head);
  head = block;
#endif
}

int64_t SmallObjectPool::LiveBytes() noexcept { return State().liveBytes; }

}  // namespace vantor
