// The hash of DISTINCT's rows.
#include "engine/DistinctIndex.h"

#include <cstring>

#include "foundation/TextString.h"

namespace vantor {

// The first row fixes the number of columns, and the first non-NULL value in a column fixes its
// type. `*hash` is written only on success; after a failure each later call returns false at once.
bool DistinctIndex::Hash(std::span<const VantorValue> values, uint64_t* hash) {
  if (!mUsable) return false;
  if (mTypes.empty()) {
    mTypes.assign(values.size(), kNoTypeYet);
    mEncodings.assign(values.size(), 0);
  }
  if (values.size() != mTypes.size()) return GiveUp();
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t bits) { h = (h ^ bits) * 1099511628211ull; };
  for (size_t i = 0; i < values.size(); ++i) {
    const VantorValue& value = values[i];
    if (value.IsNull()) {
      // NULL mixes in a fixed value and leaves the column's type open, so it may stand beside
      // values of any type.
      mix(0x6E756C6Cull);
      continue;
    }
    const int type = value.GetType();
    if (mTypes[i] == kNoTypeYet) mTypes[i] = type;
    if (mTypes[i] != type) return GiveUp();
    if (type == kTypeInteger || type == kTypeBoolean) {
      mix(static_cast<uint32_t>(value.GetInteger()));
    } else if (type == kTypeDouble) {
      double number = value.GetDouble();
      if (number == 0) number = 0;  // -0.0 equals 0.0
      uint64_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      mix(bits);
    } else if (IsTextType(static_cast<uint8_t>(type))) {
      const TextString text = value.GetRawString();
      if (mEncodings[i] == 0) mEncodings[i] = text.Encoding() + 1;
      if (mEncodings[i] != text.Encoding() + 1) return GiveUp();
      const unsigned char* bytes = text.Bytes();
      // Folding makes 'Abc' and 'ABC' hash alike, as Equals ignores letter case. The length mixed
      // in afterwards marks the end of the text, so the rows ('ab', 'c') and ('a', 'bc') feed in
      // different sequences.
      for (int32_t b = 0; b < text.Length(); ++b) mix(FoldByte(bytes[b]));
      mix(static_cast<uint64_t>(text.Length()) << 32);
    }
    // Values of any other type equal nothing, so any hash does.
  }
  *hash = h;
  return true;
}

}  // namespace vantor
