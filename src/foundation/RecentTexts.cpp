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
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  // Two slots per hash: two texts of one hash both stay, the one met last in the first slot.
  const size_t set = 2 * ((hash ^ (hash >> 15)) % (kSlots / 2));
  auto holds = [&](const TextString& slot) {
    return slot.Length() == length && slot.Encoding() == encoding &&
           std::memcmp(slot.Bytes(), bytes, static_cast<size_t>(length)) == 0;
  };
  if (holds(mSlots[set])) return mSlots[set];
  if (holds(mSlots[set + 1])) {
    std::swap(mSlots[set], mSlots[set + 1]);
    return mSlots[set];
  }
  TextString text = make();
  if (!text.IsEmpty()) {
    mSlots[set + 1] = std::move(mSlots[set]);
    mSlots[set] = text;
  }
  return text;
}

void RecentTexts::Clear() {
  for (TextString& slot : mSlots) slot = TextString();
}

}  // namespace vantor
