// The CSV reader behind .import: one pass over the text, a field at a time, counting lines so that
// every refusal names the line where the trouble is.
#include "shell/Csv.h"

namespace vantor::shell {

bool ParseCsv(std::string_view text, std::vector<CsvRecord>* records, CsvError* error) {
  records->clear();
  size_t at = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  int line = 1;

  auto fail = [&](int where, std::string message) {
    error->line = where;
    error->message = std::move(message);
    return false;
  };
  // Steps over a line break at `at` (CR LF, LF or CR); false when there is none.
  auto lineBreak = [&]() {
    if (at >= text.size()) return false;
    if (text[at] == '\r') {
      at += at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    } else if (text[at] == '\n') {
      ++at;
    } else {
      return false;
    }
    ++line;
    return true;
  };

  while (at < text.size()) {
    if (lineBreak()) continue;  // an empty line is no record
    CsvRecord record;
    record.line = line;
    while (true) {
      std::string field;
      if (at < text.size() && text[at] == '"') {
        const int opened = line;
        ++at;
        bool closed = false;
        while (at < text.size()) {
          const char c = text[at];
          if (c == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              field.push_back('"');
              at += 2;
              continue;
            }
            ++at;
            closed = true;
            break;
          }
          if (c == '\0') return fail(line, "a zero byte inside a field");
          if (c == '\n' || (c == '\r' && !(at + 1 < text.size() && text[at + 1] == '\n'))) ++line;
          field.push_back(c);
          ++at;
        }
        if (!closed) {
          return fail(opened, "a quoted field opened on this line is never closed");
        }
        if (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
          return fail(line, "unexpected text after the closing quote of a field");
        }
      } else {
        while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
          if (text[at] == '"') {
            return fail(line, "a quote inside a field that does not start with a quote");
          }
          if (text[at] == '\0') return fail(line, "a zero byte inside a field");
          field.push_back(text[at]);
          ++at;
        }
      }
      record.fields.push_back(std::move(field));
      if (at < text.size() && text[at] == ',') {
        ++at;
        continue;
      }
      (void)lineBreak();  // the record ends at a line break or at the end of the text
      break;
    }
    records->push_back(std::move(record));
  }
  return true;
}

}  // namespace vantor::shell
