// Upper- and lower-case mapping of UTF-8 text through the table of simple case-folding pairs of
// the Basic Multilingual Plane that the engine has always used (724 pairs).
#pragma once

#include <cstdint>
#include <string>

namespace vantor {

// Number of (capital or variant, folded) pairs in the table, sorted by the first code point.
[[nodiscard]] int32_t CaseFoldingPairCount();

// The folded form of `codePoint`, or `codePoint` itself when it is no first member of a pair.
[[nodiscard]] char32_t FoldCodePoint(char32_t codePoint);

// The smallest first member whose folded form is `codePoint`, or `codePoint` itself when no pair
// folds to it. So U+03BC gives U+00B5 and U+03B9 gives U+0345.
[[nodiscard]] char32_t UnfoldCodePoint(char32_t codePoint);

// Maps `length` bytes of UTF-8 text character by character and re-encodes the result as UTF-8.
// Before each character, mapping stops when the output is already longer than the input, so the
// result is at most 4 bytes longer than the input (the rest of the text is then dropped). A byte
// that starts no valid UTF-8 sequence is copied unchanged, so text of another encoding is not
// damaged beyond its ASCII letters being mapped.
[[nodiscard]] std::string UpperCaseUTF8(const unsigned char* bytes, int32_t length);
[[nodiscard]] std::string LowerCaseUTF8(const unsigned char* bytes, int32_t length);

}  // namespace vantor
