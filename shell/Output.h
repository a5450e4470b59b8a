// The shell's output modes: an aligned table for people, and list, tabs, csv and json for
// programs, each with or without a header line, rendered from a result copied out of a cursor.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::shell {

enum class OutputMode { kTable, kList, kTabs, kCsv, kJson };

// The mode of that name ("table", "list", "tabs", "csv", "json"; also "box" for table and
// "tab" for tabs), or nullopt.
[[nodiscard]] std::optional<OutputMode> ParseOutputMode(std::string_view name);
[[nodiscard]] const char* OutputModeName(OutputMode mode);

// One value of a result row as the cursor delivered it.
struct Cell {
  enum class Kind { kNull, kInteger, kDouble, kBoolean, kText, kDate, kTime, kTimestamp, kBinary };
  Kind kind = Kind::kNull;
  std::string text;     // the text of every kind but kDouble (integers in decimal, TRUE/FALSE)
  double number = 0.0;  // kDouble

  [[nodiscard]] static Cell Null() { return {}; }
  [[nodiscard]] static Cell Of(Kind kind, std::string text) { return {kind, std::move(text), 0.0}; }
  [[nodiscard]] static Cell Double(double value) { return {Kind::kDouble, {}, value}; }
  [[nodiscard]] bool IsNumeric() const { return kind == Kind::kInteger || kind == Kind::kDouble; }
};

struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

// The text of a result in a mode; every line ends with a line feed.
//
// NULL (a value the engine delivered as no value) reads "NULL", as the engine reads a NULL; in
// json it is null. Doubles read as the engine reads them (7 significant digits) in table mode and
// exactly (the shortest text that reads back as the same double) in the modes for programs.
// Table: columns padded to their widest cell, numbers aligned right, line breaks and tabs in a
// cell shown as \n, \r and \t, lines of dashes around the header and the rows. List: cells joined
// by "|". Tabs: cells joined by a tab. Csv: fields quoted as needed, lines ending in CR LF as
// the common format has them. Json: an array with one object per row, one row per line; the
// header setting does not apply.
[[nodiscard]] std::string RenderResult(const ResultSet& result, OutputMode mode, bool headers);

// A cell's text as a mode shows it (without the table's padding or the csv's quoting).
[[nodiscard]] std::string CellText(const Cell& cell, OutputMode mode);

}  // namespace vantor::shell
