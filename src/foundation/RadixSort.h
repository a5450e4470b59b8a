// A stable sort of records by a 64-bit key, in time linear in the records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "foundation/LargeAllocator.h"

namespace vantor {

// Sorts `items` by `keyOf(item)` (a uint64_t), keeping the order of items with equal keys: one
// pass counts every byte of every key, then one pass moves the items for each byte in which the
// keys differ, least significant first. Keys that share their leading bytes (texts with a
// common prefix, small numbers) cost only the passes of the bytes that vary. Uses a second array
// as large as `items`. T is moved by assignment.
template <typename T, typename KeyOf>
void StableRadixSort(LargeVector<T>* items, KeyOf keyOf) {
  const size_t count = items->size();
  if (count < 2) return;
  std::array<std::array<size_t, 256>, 8> counts{};
  for (const T& item : *items) {
    const uint64_t key = keyOf(item);
    for (size_t b = 0; b < 8; ++b) ++counts[b][(key >> (8 * b)) & 0xFF];
  }
  const uint64_t firstKey = keyOf((*items)[0]);
  LargeVector<T> other(count);
  LargeVector<T>* from = items;
  LargeVector<T>* to = &other;
  for (size_t b = 0; b < 8; ++b) {
    std::array<size_t, 256>& places = counts[b];
    // A byte every key has alike moves nothing.
    if (places[(firstKey >> (8 * b)) & 0xFF] == count) continue;
    size_t next = 0;
    for (size_t& place : places) next += std::exchange(place, next);
    for (T& item : *from) (*to)[places[(keyOf(item) >> (8 * b)) & 0xFF]++] = std::move(item);
    std::swap(from, to);
  }
  if (from != items) items->swap(other);
}

}  // namespace vantor
