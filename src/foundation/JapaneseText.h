// Conversions between the three byte encodings of Japanese text: Shift_JIS (code page 932),
// EUC-JP and ISO-2022-JP. Text in the last two reaches UTF-16 by way of Shift_JIS.
#pragma once

#include <string>

namespace vantor {

// Each conversion maps the JIS X 0208 double-byte characters, the single-byte JIS-Roman/ASCII
// range and the half-width katakana between the encodings. A byte sequence that is no valid
// character of the source, or a character with no place in the target (JIS X 0212 in EUC-JP,
// for one), becomes "?". None fails; the output is at most a small constant times the input.
[[nodiscard]] std::string EucJPToShiftJIS(const std::string& euc);
[[nodiscard]] std::string ShiftJISToEucJP(const std::string& sjis);
[[nodiscard]] std::string Iso2022JPToShiftJIS(const std::string& jis);
[[nodiscard]] std::string ShiftJISToIso2022JP(const std::string& sjis);

}  // namespace vantor
