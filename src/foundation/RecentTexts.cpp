#include "foundation/RecentTexts.h"

#include <cstring>
#include <utility>

namespace vantor {

TextString RecentTexts::Share(const unsigned char* bytes, int32_t length, uint32_t encoding) {
  auto make = [&] {
    TextString text = TextString::Uninitialised(length, encoding);
    if (!text.IsEmpty()) std::memcpy(text.WritableBytes(0), bytes, static_cast<size_t>(length));
    return text;
  };
  if (length <= 0 || length > kMaxLength) return make();
  // Texts that seldom repeat are made without looking: every look-up that finds nothing costs a
  // hash, and a text let go from its slot.
  if (mResting > 0) {
    --mResting;
    return make();
  }
  if (++mTries == kTrial) {
    if (mFound < kTrial / 16) mResting = kRest;
    mTries = 0;
    mFound = 0;
  }
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  hash ^= hash >> 15;
  // Two slots per hash: two texts of one hash both stay, the one met last in the first slot.
  const size_t set = 2 * (hash % (kSlots / 2));
  // The hashes beside the slots spare a look at a string that cannot be the one.
  auto holds = [&](size_t slot) {
    const TextString& text = mSlots[slot];
    return mHashes[slot] == hash && text.Length() == length && text.Encoding() == encoding &&
           std::memcmp(text.Bytes(), bytes, static_cast<size_t>(length)) == 0;
  };
  if (holds(set)) {
    ++mFound;
    return mSlots[set];
  }
  if (holds(set + 1)) {
    ++mFound;
    std::swap(mSlots[set], mSlots[set + 1]);
    std::swap(mHashes[set], mHashes[set + 1]);
    return mSlots[set];
  }
  TextString text = make();
  if (!text.IsEmpty()) {
    mSlots[set + 1] = std::move(mSlots[set]);
    mHashes[set + 1] = mHashes[set];
    mSlots[set] = text;
    mHashes[set] = hash;
  }
  return text;
}

void RecentTexts::Clear() {
  for (TextString& slot : mSlots) slot = TextString();
  mHashes.fill(0);
}

}  // namespace vantor
