// Reading cursors for the plug-in tests: each cell as text in a form the tests compare,
// and the rows of a cursor from where it stands to its end.
#include "plugin/PluginFixture.h"

#include <cstdio>

namespace vantor::plugin_test {

// Turns cursor contents into nested vectors of strings that a test can compare in one assertion.
// Rows steps the cursor and hands each cell to CellText, which chooses the form by the cell's type
// code. A cell that is not present becomes "(none)", which keeps it apart from empty text.
std::string CellText(const host::CellValue& cell) {
  if (!cell.present) return "(none)";
  char text[64];
  switch (cell.type) {
    case kVantorValueStringSlot:
      return cell.text;
    case kVantorTypeInteger:
      return std::to_string(cell.Integer());
    case kVantorTypeDouble:
      // %g keeps six significant digits, so 1234567.0 reads as 1.23457e+06.
      std::snprintf(text, sizeof text, "%g", cell.Double());
      return text;
    case kVantorTypeDate:
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", cell.Field(0), cell.Field(1),
                    cell.Field(2));
      return text;
    case kVantorTypeTime:
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", cell.Field(0), cell.Field(1),
                    cell.Field(2));
      return text;
    case kVantorTypeTimestamp:
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", cell.Field(0),
                    cell.Field(1), cell.Field(2), cell.Field(3), cell.Field(4), cell.Field(5));
      return text;
    case kVantorTypeBoolean:
      return cell.bytes.empty() ? "?" : std::to_string(cell.bytes[0]);
    default:
      // Built from iterators, so zero bytes inside the value are kept.
      return std::string(cell.bytes.begin(), cell.bytes.end());
  }
}

std::vector<std::vector<std::string>> Rows(Cursor& cursor) {
  std::vector<std::vector<std::string>> rows;
  // An invalid cursor looks like an empty result here; callers that care check IsValid first, as
  // Query does.
  if (!cursor.IsValid()) return rows;
  const int columns = cursor.ColumnCount();
  while (cursor.Next()) {
    std::vector<std::string> row;
    for (int column = 0; column < columns; ++column) row.push_back(CellText(cursor.Value(column)));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vantor::plugin_test
