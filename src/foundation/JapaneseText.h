// Conversions between the three byte encodings of Japanese text: Shift_JIS (code page 932),
// EUC-JP and ISO-2022-JP. Text in the last two reaches UTF-16 by way of Shift_JIS.
#pragma once

#include <string>

namespace vantor {

// Each conversion maps the JIS X 0208 double-byte characters, the single-byte JIS-Roman/ASCII
// range and the half-width katakana between the encodings, by code position (row and cell), so
// no character changes on the way. A byte sequence that is no valid character of the source, or
// a character with no place in the target (JIS X 0212 from EUC-JP, or the Shift_JIS user-defined
// area and IBM extensions with leads 0xF0-0xFC, which lie beyond row 94), becomes one "?". None
// fails; the output is at most twice the input, or four times plus three bytes for ISO-2022-JP.
// ISO-2022-JP is written with ESC $ B, ESC ( I and ESC ( B, returning to ASCII before every
// single byte (so before each line end) and at the end of the text.
[[nodiscard]] std::string EucJPToShiftJIS(const std::string& euc);
[[nodiscard]] std::string ShiftJISToEucJP(const std::string& sjis);
[[nodiscard]] std::string Iso2022JPToShiftJIS(const std::string& jis);
[[nodiscard]] std::string ShiftJISToIso2022JP(const std::string& sjis);

}  // namespace vantor
