// The engine's one associative container: a map from a 32-bit row identifier to an item, with a
// default item for absent keys and its keys enumerable in the order they were first set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace vantor {

// Bucket counts come from a table of primes; a size hint h gives the first prime greater than h
// (61 for 3, 1021 for 1000), 65521 at most. The bucket of a key is (key * 13) mod the count,
// on the key as an unsigned 32-bit number. As a map fills far beyond its hint the bucket array
// grows on its own, which changes nothing a caller can see but the speed of look-ups.
// Keys enumerate in first-set order; IndexOf is a linear search and RemoveItem shifts the later
// keys, which is acceptable because removals are rare. Used by one thread at a time.
template <typename T>
class RowMap {
 public:
  RowMap(int32_t sizeHint, T defaultItem) : mDefault(std::move(defaultItem)) { Reset(sizeHint); }

  // Removes every entry and sizes the bucket array for `sizeHint`.
  void Reset(int32_t sizeHint) {
    Clear();
    SetBuckets(PrimeFor(sizeHint));
  }

  // Makes room for `count` entries at once, for a caller about to set that many.
  void Reserve(int32_t count) {
    if (count <= 0) return;
    mKeys.reserve(static_cast<size_t>(count));
    mEntries.reserve(static_cast<size_t>(count));
  }

  // Removes every entry, keeping the bucket array.
  void Clear() {
    mKeys.clear();
    mEntries.clear();
    mFree.clear();
    for (int32_t& head : mBuckets) head = -1;
  }

  void SetItem(int32_t key, T item) {
    if (T* existing = Find(key)) {
      *existing = std::move(item);
      return;
    }
    int32_t index;
    if (!mFree.empty()) {
      index = mFree.back();
      mFree.pop_back();
      mEntries[static_cast<size_t>(index)] = Entry{key, -1, std::move(item)};
    } else {
      index = static_cast<int32_t>(mEntries.size());
      mEntries.push_back(Entry{key, -1, std::move(item)});
    }
    Link(index);
    mKeys.push_back(key);
    if (mKeys.size() > 2 * mBuckets.size()) Grow();
  }

  // The key's item, or the default item.
  [[nodiscard]] const T& GetItem(int32_t key) const {
    const T* item = Find(key);
    return item != nullptr ? *item : mDefault;
  }

  // The key's item, or null when the key is absent. The pointer is valid until the next SetItem
  // or RemoveItem.
  [[nodiscard]] T* Find(int32_t key) {
    const int32_t index = FindIndex(key);
    return index >= 0 ? &mEntries[static_cast<size_t>(index)].item : nullptr;
  }
  [[nodiscard]] const T* Find(int32_t key) const { return const_cast<RowMap*>(this)->Find(key); }

  // Find for keys looked up in about the order they were first set (a walk through rows in the
  // order they were added): the entry after the one the last call found, kept in `*hint`, is
  // tried before the key is hashed. The answer is Find's.
  [[nodiscard]] const T* FindNext(int32_t key, size_t* hint) const {
    // A freed entry keeps key 0, so only other keys can be matched by place.
    if (key != 0 && *hint < mEntries.size() && mEntries[*hint].key == key) {
      return &mEntries[(*hint)++].item;
    }
    const int32_t index = FindIndex(key);
    if (index < 0) return nullptr;
    *hint = static_cast<size_t>(index) + 1;
    return &mEntries[static_cast<size_t>(index)].item;
  }

  void RemoveItem(int32_t key) {
    int32_t* link = &mBuckets[Bucket(key)];
    while (*link >= 0) {
      Entry& entry = mEntries[static_cast<size_t>(*link)];
      if (entry.key == key) {
        int32_t index = *link;
        *link = entry.next;
        entry = Entry{0, -1, mDefault};  // release what the item holds
        mFree.push_back(index);
        int32_t position = IndexOf(key);
        if (position >= 0) mKeys.erase(mKeys.begin() + position);
        return;
      }
      link = &entry.next;
    }
  }

  [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(mKeys.size()); }

  [[nodiscard]] int32_t IndexOf(int32_t key) const {
    for (size_t i = 0; i < mKeys.size(); ++i) {
      if (mKeys[i] == key) return static_cast<int32_t>(i);
    }
    return -1;
  }

  [[nodiscard]] int32_t GetRowIDByIndex(int32_t position) const {
    if (position < 0 || position >= Count()) return -1;
    return mKeys[static_cast<size_t>(position)];
  }

  [[nodiscard]] const T& GetItemByIndex(int32_t position) const {
    if (position < 0 || position >= Count()) return mDefault;
    return GetItem(mKeys[static_cast<size_t>(position)]);
  }

  // The keys in first-set order.
  [[nodiscard]] const std::vector<int32_t>& Keys() const { return mKeys; }
  [[nodiscard]] int32_t BucketCount() const { return static_cast<int32_t>(mBuckets.size()); }

  // The bucket count a size hint asks for.
  static int32_t PrimeFor(int32_t sizeHint) {
    for (int32_t prime : kHintPrimes) {
      if (prime > sizeHint) return prime;
    }
    return kHintPrimes[std::size(kHintPrimes) - 1];
  }

 private:
  struct Entry {
    int32_t key;
    int32_t next;  // the next entry of the bucket's chain, -1 at its end
    T item;
  };

  static constexpr int32_t kHintPrimes[] = {61,   127,  251,   509,   1021, 2039,
                                            4093, 8191, 16381, 32749, 65521};
  static constexpr int32_t kGrowthPrimes[] = {131071,  262139,  524287,   1048573,
                                              2097143, 4194301, 8388593, 16777213};

  // (key * 13) mod the count, the remainder taken by multiplying with mModMagic
  // (2^64 / count, rounded up) instead of dividing: the high 64 bits of the fraction's product
  // with the count are the remainder, for every 32-bit dividend and count.
  [[nodiscard]] size_t Bucket(int32_t key) const {
    const uint64_t fraction = mModMagic * (static_cast<uint32_t>(key) * 13u);
    const uint64_t count = mBuckets.size();
    const uint64_t high = (fraction >> 32) * count;
    const uint64_t low = ((fraction & 0xFFFFFFFFu) * count) >> 32;
    return static_cast<size_t>((high + low) >> 32);
  }

  // The place of the key's entry in mEntries, or -1.
  [[nodiscard]] int32_t FindIndex(int32_t key) const {
    for (int32_t i = mBuckets[Bucket(key)]; i >= 0; i = mEntries[static_cast<size_t>(i)].next) {
      if (mEntries[static_cast<size_t>(i)].key == key) return i;
    }
    return -1;
  }

  void SetBuckets(size_t count) {
    mBuckets.assign(count, -1);
    mModMagic = UINT64_MAX / count + 1;
  }

  void Link(int32_t index) {
    Entry& entry = mEntries[static_cast<size_t>(index)];
    int32_t& head = mBuckets[Bucket(entry.key)];
    entry.next = head;
    head = index;
  }

  void Grow() {
    size_t wanted = 0;
    for (int32_t prime : kHintPrimes) {
      if (static_cast<size_t>(prime) > mBuckets.size()) {
        wanted = static_cast<size_t>(prime);
        break;
      }
    }
    if (wanted == 0) {
      for (int32_t prime : kGrowthPrimes) {
        if (static_cast<size_t>(prime) > mBuckets.size()) {
          wanted = static_cast<size_t>(prime);
          break;
        }
      }
    }
    if (wanted == 0) return;
    SetBuckets(wanted);
    std::vector<bool> isFree(mEntries.size(), false);
    for (int32_t index : mFree) isFree[static_cast<size_t>(index)] = true;
    for (size_t i = 0; i < mEntries.size(); ++i) {
      if (!isFree[i]) Link(static_cast<int32_t>(i));
    }
  }

  std::vector<int32_t> mKeys;
  std::vector<int32_t> mBuckets;  // chain heads, -1 for an empty bucket
  uint64_t mModMagic = 1;
  std::vector<Entry> mEntries;
  std::vector<int32_t> mFree;     // entries given back by RemoveItem, for reuse
  T mDefault;
};

}  // namespace vantor
