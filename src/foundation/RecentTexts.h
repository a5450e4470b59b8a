// Short texts made lately, so that equal bytes read again share one string record.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/TextString.h"

namespace vantor {

// Owns one reference to each of the last texts it made, two per hash of the bytes (a new text
// takes the place of the one met least lately). A reader that makes many equal short texts (a
// column of a few hundred names read over a million rows) hands out one record for them all:
// fewer allocations, and readers of the rows touch a few records that stay in the processor's
// caches instead of one record per row. Strings are copied on write, so sharing changes no
// holder's text. Texts that seldom repeat are soon made without a look-up (a while at a time).
// Not thread-safe, as strings are not.
class RecentTexts {
 public:
  // The longest text kept: longer ones are seldom repeated and cost more to compare.
  static constexpr int32_t kMaxLength = 32;

  // A string of the `length` bytes at `bytes` tagged `encoding`: one made before when its bytes
  // and tag are the same, otherwise a new one. The empty string for a length of 0 or less, or when
  // memory for a new one could not be had.
  [[nodiscard]] TextString Share(const unsigned char* bytes, int32_t length, uint32_t encoding);

  // Lets every kept string go.
  void Clear();

 private:
  static constexpr size_t kSlots = 1024;
  // Every kTrial look-ups, fewer than one in sixteen found: the next kRest texts are made
  // without a look.
  static constexpr int32_t kTrial = 1024;
  static constexpr int32_t kRest = 16 * 1024;
  std::array<TextString, kSlots> mSlots;
  std::array<uint32_t, kSlots> mHashes{};
  int32_t mTries = 0;
  int32_t mFound = 0;
  int32_t mResting = 0;
};

}  // namespace vantor
