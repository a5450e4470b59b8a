// Rendering results in the five output modes. Everything here works on copies of the values, so
// a result can be shown after its cursor has moved on or closed.
#include "shell/Output.h"

#include <algorithm>

#include "shell/Quoting.h"

namespace vantor::shell {

namespace {

// Keeps a table cell on one line: a line feed becomes the two characters \n, and other control
// bytes without a case of their own become a question mark.
std::string Escaped(std::string_view text) {
  std::string shown;
  for (char c : text) {
    switch (c) {
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\t':
        shown += "\\t";
        break;
      default:
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative, compare as less than 0x20 and be replaced.
        shown.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    }
  }
  return shown;
}

std::string Padded(const std::string& text, size_t width, bool right) {
  const size_t used = TextWidth(text);
  // The comparison comes first because the sizes are unsigned; a text wider than `width` would
  // otherwise wrap around to a huge count. Such a text is returned uncut.
  const std::string pad(width > used ? width - used : 0, ' ');
  return right ? pad + text : text + pad;
}

// Works in two passes: the first escapes every cell and finds the widest text of each column, the
// second draws. Widths are taken after escaping, since that is the text shown.
std::string RenderTable(const ResultSet& result, bool headers) {
  const size_t count = result.columns.size();
  std::vector<size_t> widths(count, 0);
  std::vector<std::string> names;
  for (size_t c = 0; c < count; ++c) {
    names.push_back(Escaped(result.columns[c]));
    if (headers) widths[c] = TextWidth(names[c]);
  }
  std::vector<std::vector<std::string>> texts;
  for (const auto& row : result.rows) {
    std::vector<std::string> line;
    for (size_t c = 0; c < count; ++c) {
      // A row with fewer cells than columns is filled up with empty ones, so the drawing loop can
      // index `texts` by column.
      line.push_back(c < row.size() ? Escaped(CellText(row[c], OutputMode::kTable)) : "");
      widths[c] = std::max(widths[c], TextWidth(line.back()));
    }
    texts.push_back(std::move(line));
  }
  std::string rule = "+";
  // Two more than the width, for the blank on either side of a cell: a column of width 3 gets five
  // dashes.
  for (size_t width : widths) rule += std::string(width + 2, '-') + "+";
  rule += "\n";

  std::string out = rule;
  if (headers) {
    out += "|";
    for (size_t c = 0; c < count; ++c) out += " " + Padded(names[c], widths[c], false) + " |";
    out += "\n" + rule;
  }
  for (size_t r = 0; r < texts.size(); ++r) {
    out += "|";
    for (size_t c = 0; c < count; ++c) {
      // `texts` has been filled up but the result's own row has not, so its length is checked
      // before the cell is asked for its kind.
      const bool right = c < result.rows[r].size() && result.rows[r][c].IsNumeric();
      out += " " + Padded(texts[r][c], widths[c], right) + " |";
    }
    out += "\n";
  }
  // Without rows the rule already written closes the table; another would double it.
  if (!texts.empty()) out += rule;
  return out;
}

// Rows are written with as many fields as they have, not padded to the columns. Only CSV passes
// names and values through CsvField and ends lines with CR LF.
std::string RenderJoined(const ResultSet& result, OutputMode mode, bool headers) {
  const std::string separator = mode == OutputMode::kTabs  ? "\t"
                                : mode == OutputMode::kCsv ? ","
                                                           : "|";
  const std::string end = mode == OutputMode::kCsv ? "\r\n" : "\n";
  auto field = [mode](const std::string& text) {
    return mode == OutputMode::kCsv ? CsvField(text) : text;
  };
  std::string out;
  if (headers) {
    for (size_t c = 0; c < result.columns.size(); ++c) {
      if (c > 0) out += separator;
      out += field(result.columns[c]);
    }
    out += end;
  }
  for (const auto& row : result.rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c > 0) out += separator;
      out += field(CellText(row[c], mode));
    }
    out += end;
  }
  return out;
}

std::string JsonValue(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kNull:
      return "null";
    case Cell::Kind::kInteger:
      return cell.text;
    case Cell::Kind::kDouble: {
      const std::string text = ExactDouble(cell.number);
      // JSON has no number for these, so they come out like an SQL NULL.
      return text.find_first_of("ni") != std::string::npos ? "null" : text;  // nan, inf
    }
    case Cell::Kind::kBoolean:
      return cell.text == "TRUE" ? "true" : "false";
    default:
      return JsonString(cell.text);
  }
}

std::string RenderJson(const ResultSet& result) {
  std::string out = "[";
  for (size_t r = 0; r < result.rows.size(); ++r) {
    // The separator goes before each row but the first, so no comma trails. Two rows give "[",
    // "{...},", "{...}" and "]" on four lines; no rows give "[]" on one.
    out += r == 0 ? "\n" : ",\n";
    out += "{";
    const auto& row = result.rows[r];
    for (size_t c = 0; c < row.size() && c < result.columns.size(); ++c) {
      if (c > 0) out += ",";
      out += JsonString(result.columns[c]) + ":" + JsonValue(row[c]);
    }
    out += "}";
  }
  out += result.rows.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace

// Names must match exactly, in lower case. "box" and "tab" are accepted as second names, but
// OutputModeName gives back "table" and "tabs".
std::optional<OutputMode> ParseOutputMode(std::string_view name) {
  if (name == "table" || name == "box") return OutputMode::kTable;
  if (name == "list") return OutputMode::kList;
  if (name == "tabs" || name == "tab") return OutputMode::kTabs;
  if (name == "csv") return OutputMode::kCsv;
  if (name == "json") return OutputMode::kJson;
  return std::nullopt;
}

const char* OutputModeName(OutputMode mode) {
  switch (mode) {
    case OutputMode::kTable:
      return "table";
    case OutputMode::kList:
      return "list";
    case OutputMode::kTabs:
      return "tabs";
    case OutputMode::kCsv:
      return "csv";
    case OutputMode::kJson:
      return "json";
  }
  return "table";
}

std::string CellText(const Cell& cell, OutputMode mode) {
  switch (cell.kind) {
    case Cell::Kind::kNull:
      return "NULL";
    case Cell::Kind::kDouble:
      // Only the table uses the display form of a double; the other modes take the text of
      // ExactDouble.
      return mode == OutputMode::kTable ? DisplayDouble(cell.number) : ExactDouble(cell.number);
    default:
      return cell.text;
  }
}

// `headers` has no effect on JSON, where the column names are always the keys.
std::string RenderResult(const ResultSet& result, OutputMode mode, bool headers) {
  switch (mode) {
    case OutputMode::kTable:
      return RenderTable(result, headers);
    case OutputMode::kJson:
      return RenderJson(result);
    default:
      return RenderJoined(result, mode, headers);
  }
}

}  // namespace vantor::shell
