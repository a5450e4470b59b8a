// Reading comma-separated values as the common format has them: fields in double quotes may hold
// commas, line breaks and doubled quotes; records end at a line break outside quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor::shell {

struct CsvRecord {
  std::vector<std::string> fields;
  int line = 0;  // the line the record starts on, from 1
};

// Where and why a text is not well-formed CSV.
struct CsvError {
  int line = 0;
  std::string message;
};

// Parses a whole text into records. Records end at CR LF, LF or CR outside quotes; the last one
// may lack its line break; an empty line is no record. A UTF-8 byte-order mark at the start is
// skipped. A quoted field keeps its line breaks as they are and reads "" as one quote.
// Refused (false, `*error` set, `*records` as far as it got): a quoted field that never closes, a
// quote inside an unquoted field, anything but a comma or a line break after a closing quote, and
// a zero byte (which the engine could never receive in SQL text).
[[nodiscard]] bool ParseCsv(std::string_view text, std::vector<CsvRecord>* records,
                            CsvError* error);

}  // namespace vantor::shell
