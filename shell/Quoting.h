// How the shell writes values as text: SQL literals (quoted as the engine's cursor quotes them),
// numbers for people and for programs, JSON strings and CSV fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::shell {

// A value as an SQL string literal, by the cursor's quoting rule: a value of exactly one zero
// byte is ''; otherwise every single quote is doubled, then every escape character (when
// `escape` is not 0) is doubled, and the result is put between single quotes.
[[nodiscard]] std::string QuoteSqlValue(std::string_view value, char escape);

// A double as an SQL number literal that reads back as the same double: the shortest text that
// round-trips, always with a "." (the engine reads a literal without one as an integer).
// Infinities and NaN have no literal; they give NULL.
[[nodiscard]] std::string SqlDoubleLiteral(double value);

// A double as the engine reads it as text: 7 significant digits, fixed notation from 1e-5 to 1e6,
// otherwise scientific with 6 decimals ("1.500000e+20"); trailing zeros of the fixed form dropped;
// negative zero as 0.
[[nodiscard]] std::string DisplayDouble(double value);

// The shortest text that reads back as the same double ("0.1", "1e+20", "nan", "inf").
[[nodiscard]] std::string ExactDouble(double value);

// A JSON string literal: quotes, backslashes and control characters escaped; bytes above 127 are
// passed through unchanged.
[[nodiscard]] std::string JsonString(std::string_view text);

// A CSV field: quoted, with quotes doubled, when it holds a comma, a quote, a line break or
// leading or trailing blanks; otherwise as it is.
[[nodiscard]] std::string CsvField(std::string_view text);

// The number of characters of UTF-8 text (bytes that do not continue a sequence).
[[nodiscard]] size_t TextWidth(std::string_view text);

}  // namespace vantor::shell
