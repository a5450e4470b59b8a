// A table held in memory for tests: column 0 is _rowid as in stored tables, rows get identifiers
// 1, 2, 3... in insertion order, and cells are stored as given.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Value.h"
#include "storage/Table.h"

namespace vantor {

class MemoryTable : public VantorTable {
 public:
  // `columns`: each column's name and type code, after the implicit _rowid.
  MemoryTable(std::string_view name, const std::vector<std::pair<std::string, uint8_t>>& columns) {
    mName = TextString::FromText(name);
    mColumns.push_back(RowIDColumn());
    for (const auto& [columnName, type] : columns) {
      ColumnDescriptor column;
      column.mName = TextString::FromText(columnName);
      column.mDefault.SetType(type);
      column.mDefault.SetNull();
      column.mColumnID = static_cast<int32_t>(mColumns.size());
      mColumns.push_back(std::move(column));
    }
  }

  // Appends a row of cells after _rowid; returns its identifier.
  int32_t Insert(std::vector<VantorValue> cells) {
    int32_t id = ++mLastRowID;
    mRows[id] = std::move(cells);
    mOrder.push_back(id);
    return id;
  }

  [[nodiscard]] int32_t QtyColumns() const override { return static_cast<int32_t>(mColumns.size()); }
  [[nodiscard]] const ColumnDescriptor& GetColumn(int32_t index) const override {
    return mColumns[static_cast<size_t>(index)];
  }
  [[nodiscard]] int32_t QtyRows() override { return static_cast<int32_t>(mOrder.size()); }
  void GetRowIDs(std::vector<int32_t>* rowIDs) override { *rowIDs = mOrder; }
  [[nodiscard]] bool GetValue(int32_t rowID, int32_t column, VantorValue* value) override {
    auto row = mRows.find(rowID);
    if (row == mRows.end() || column < 0 || column >= QtyColumns()) return false;
    if (column == 0) {
      value->SetInteger(rowID);
    } else if (static_cast<size_t>(column - 1) < row->second.size()) {
      *value = row->second[static_cast<size_t>(column - 1)];
    } else {
      *value = mColumns[static_cast<size_t>(column)].mDefault;
    }
    return true;
  }
  bool DeleteRow(int32_t rowID) override {
    mRows.erase(rowID);
    std::erase(mOrder, rowID);
    return true;
  }

 private:
  std::vector<ColumnDescriptor> mColumns;
  std::map<int32_t, std::vector<VantorValue>> mRows;
  std::vector<int32_t> mOrder;
};

// Value makers for table rows.
inline VantorValue Int(int32_t n) {
  VantorValue v;
  v.SetInteger(n);
  return v;
}
inline VantorValue Dbl(double x) {
  VantorValue v;
  v.SetDouble(x);
  return v;
}
inline VantorValue Str(std::string_view s) {
  VantorValue v;
  v.SetString(TextString::FromText(s));
  return v;
}
inline VantorValue Null(uint8_t type) {
  VantorValue v;
  v.SetType(type);
  v.SetNull();
  return v;
}
inline VantorValue Date(std::string_view s) {
  VantorValue v;
  v.SetDate(TextString::FromText(s));
  return v;
}

}  // namespace vantor
