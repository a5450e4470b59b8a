// Value texts for the shell: SQL literals by the cursor's quoting rule, the engine's reading of
// doubles, the shortest exact double text, JSON strings and CSV fields.
#include "shell/Quoting.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vantor::shell {

// Exactly one zero byte is the special case. A zero byte inside a longer value is copied like
// other characters.
std::string QuoteSqlValue(std::string_view value, char escape) {
  if (value.size() == 1 && value[0] == '\0') return "''";
  std::string quoted;
  for (char c : value) {
    if (c == '\'') quoted.push_back('\'');
    quoted.push_back(c);
  }
  // This second pass runs over text whose quotes are already doubled, so the order matters when
  // the escape character is itself a quote: one quote then ends up as four. With a backslash as
  // escape, a\b gives 'a\\b'.
  if (escape != 0) {
    std::string doubled;
    for (char c : quoted) {
      if (c == escape) doubled.push_back(c);
      doubled.push_back(c);
    }
    quoted = std::move(doubled);
  }
  return "'" + quoted + "'";
}

std::string ExactDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[64];
  // Without a format or precision, to_chars picks the shortest text that round-trips and ignores
  // the locale. Such a text has at most 24 characters, so the buffer is large enough.
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string SqlDoubleLiteral(double value) {
  if (!std::isfinite(value)) return "NULL";
  std::string text = ExactDouble(value);
  if (text.find('.') != std::string::npos) return text;
  const size_t exponent = text.find('e');
  if (exponent == std::string::npos) return text + ".0";
  // The point must go before the exponent: 1e+20 becomes 1.0e+20.
  return text.insert(exponent, ".0");
}

std::string DisplayDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  constexpr int kDigits = 7;
  if (value == 0) value = 0.0;  // a negative zero shows as 0
  const double magnitude = std::fabs(value);
  char text[400];
  if (value == 0 || (magnitude >= 1e-5 && magnitude <= 1e6)) {
    // Counts the digits before the point to see how many of the seven are left for decimals:
    // 123.456 has three and gets four decimals, 0.5 has none and gets seven, and 1000000 uses up
    // all seven.
    int integerDigits = 0;
    for (double y = magnitude; y >= 1; y /= 10) ++integerDigits;
    const int decimals = integerDigits >= kDigits ? 0 : kDigits - integerDigits;
    auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    char* end = result.ptr;
    // Without this test the text 1000000, which has no decimals, would lose its own zeros and show
    // as 1.
    if (decimals > 0) {
      while (end > text && end[-1] == '0') --end;
      if (end > text && end[-1] == '.') --end;
    }
    return std::string(text, end);
  }
  auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, kDigits - 1);
  std::string formatted(text, result.ptr);
  // One leading zero of a two-digit positive exponent goes, as in the engine's text ("e+07" is
  // "e+7"; "e+020" cannot occur).
  const size_t plusZero = formatted.find("e+0");
  if (plusZero != std::string::npos && plusZero + 3 < formatted.size()) {
    formatted.erase(plusZero + 2, 1);
  }
  // A negative exponent keeps both digits: 0.000001 shows as 1.000000e-06.
  return formatted;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        // The comparison uses the unsigned byte because char may be signed. UTF-8 bytes above 127
        // would then be negative and be taken for control characters.
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          json += escaped;
        } else {
          json.push_back(c);
        }
    }
  }
  json.push_back('"');
  return json;
}

std::string CsvField(std::string_view text) {
  // The emptiness test must come before front() and back(), which need at least one character. An
  // empty text stays unquoted.
  const bool needsQuotes = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                           (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!needsQuotes) return std::string(text);
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field.push_back('"');
    field.push_back(c);
  }
  field.push_back('"');
  return field;
}

size_t TextWidth(std::string_view text) {
  size_t width = 0;
  for (char c : text) {
    // Continuation bytes have the form 10xxxxxx, so é, which takes two bytes, counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

}  // namespace vantor::shell
