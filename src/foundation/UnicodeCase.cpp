// Upper- and lower-case mapping of UTF-8 text through the generated table of 724 simple
// case-folding pairs; lowering searches the table itself, raising a copy sorted by folded form.
#include "foundation/UnicodeCase.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace vantor {
namespace {

#include "foundation/UnicodeCaseTable.inc"

struct CasePair {
  char16_t first;
  char16_t folded;
};

// The table's count is part of the engine's behaviour; a regenerated table of another size must
// not build.
static_assert(kCaseFoldingPairCountValue == 724, "the case table must have exactly 724 pairs");

constexpr bool TableIsSortedAndUnique() {
  for (int i = 1; i < kCaseFoldingPairCountValue; ++i) {
    if (kCaseFoldingPairs[i - 1][0] >= kCaseFoldingPairs[i][0]) return false;
  }
  return true;
}
static_assert(TableIsSortedAndUnique(), "the case table must be sorted by first member");

// The pairs ordered by folded form, ties by first member, so the first entry of a run of equal
// folded forms holds the smallest first member. Built by the compiler, so there is no start-up
// work and no shared state to guard.
constexpr std::array<CasePair, kCaseFoldingPairCountValue> BuildByFolded() {
  std::array<CasePair, kCaseFoldingPairCountValue> pairs{};
  for (int i = 0; i < kCaseFoldingPairCountValue; ++i) {
    pairs[static_cast<std::size_t>(i)] = CasePair{kCaseFoldingPairs[i][0], kCaseFoldingPairs[i][1]};
  }
  std::sort(pairs.begin(), pairs.end(), [](const CasePair& a, const CasePair& b) {
    return a.folded != b.folded ? a.folded < b.folded : a.first < b.first;
  });
  return pairs;
}
constexpr std::array<CasePair, kCaseFoldingPairCountValue> kPairsByFolded = BuildByFolded();

// Decodes one well-formed UTF-8 sequence at `bytes[pos]` (shortest form, no surrogates, at most
// U+10FFFF). Returns its length in bytes and stores the code point, or returns 0 when the byte
// at `pos` starts no such sequence within the `length` bytes.
int32_t DecodeUTF8(const unsigned char* bytes, int32_t pos, int32_t length, char32_t* codePoint) {
  const unsigned char lead = bytes[pos];
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  int32_t size = 0;
  unsigned char low = 0x80;   // allowed range of the second byte, narrowed for some leads to
  unsigned char high = 0xBF;  // exclude overlong forms, surrogates and values past U+10FFFF
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    value = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    value = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;  // a continuation byte, C0/C1 (always overlong) or F5..FF
  }
  if (length - pos < size) return 0;
  for (int32_t i = 1; i < size; ++i) {
    const unsigned char next = bytes[pos + i];
    const unsigned char min = i == 1 ? low : static_cast<unsigned char>(0x80);
    const unsigned char max = i == 1 ? high : static_cast<unsigned char>(0xBF);
    if (next < min || next > max) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  *codePoint = value;
  return size;
}

// Appends a Basic Multilingual Plane code point (never a surrogate here) as UTF-8.
void AppendUTF8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::string MapUTF8(const unsigned char* bytes, int32_t length, char32_t (*map)(char32_t)) {
  std::string out;
  if (bytes == nullptr || length <= 0) return out;
  // The output never exceeds the input by more than one character's four bytes.
  out.reserve(static_cast<std::size_t>(length) + 4);
  int32_t pos = 0;
  while (pos < length) {
    if (out.size() > static_cast<std::size_t>(length)) break;
    char32_t codePoint = 0;
    const int32_t size = DecodeUTF8(bytes, pos, length, &codePoint);
    if (size == 0) {
      out.push_back(static_cast<char>(bytes[pos]));  // not UTF-8: keep the byte as it is
      ++pos;
    } else if (codePoint > 0xFFFF) {
      out.append(reinterpret_cast<const char*>(bytes + pos), static_cast<std::size_t>(size));
      pos += size;
    } else {
      AppendUTF8(out, map(codePoint));
      pos += size;
    }
  }
  return out;
}

}  // namespace

int32_t CaseFoldingPairCount() { return kCaseFoldingPairCountValue; }

char32_t FoldCodePoint(char32_t codePoint) {
  if (codePoint > 0xFFFF) return codePoint;
  const char16_t unit = static_cast<char16_t>(codePoint);
  const auto* begin = std::begin(kCaseFoldingPairs);
  const auto* end = std::end(kCaseFoldingPairs);
  const auto* it = std::lower_bound(
      begin, end, unit, [](const char16_t(&pair)[2], char16_t key) { return pair[0] < key; });
  if (it != end && (*it)[0] == unit) return (*it)[1];
  return codePoint;
}

char32_t UnfoldCodePoint(char32_t codePoint) {
  if (codePoint > 0xFFFF) return codePoint;
  const char16_t unit = static_cast<char16_t>(codePoint);
  const auto it =
      std::lower_bound(kPairsByFolded.begin(), kPairsByFolded.end(), unit,
                       [](const CasePair& pair, char16_t key) { return pair.folded < key; });
  if (it != kPairsByFolded.end() && it->folded == unit) return it->first;
  return codePoint;
}

std::string UpperCaseUTF8(const unsigned char* bytes, int32_t length) {
  return MapUTF8(bytes, length, UnfoldCodePoint);
}

std::string LowerCaseUTF8(const unsigned char* bytes, int32_t length) {
  return MapUTF8(bytes, length, FoldCodePoint);
}

}  // namespace vantor
