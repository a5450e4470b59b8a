// The table interface's shared defaults and the in-memory result table.
#include "storage/Table.h"

#include <algorithm>
#include <numeric>

namespace vantor {

const ColumnDescriptor& RowIDColumn() {
  static const ColumnDescriptor kRowID = [] {
    ColumnDescriptor column;
    column.mName = TextString::FromText("_rowid");
    column.mDefault.SetType(kTypeInteger);
    column.mDefault.SetNull();
    column.mColumnID = 0;
    return column;
  }();
  return kRowID;
}

int32_t VantorTable::FindColumn(int32_t columnID) const {
  for (int32_t i = 0; i < QtyColumns(); ++i) {
    if (GetColumn(i).mColumnID == columnID) return i;
  }
  return -1;
}

bool VantorTable::CreateIndex(const TextString& /*name*/,
                              const std::vector<int32_t>& /*columnIDs*/) {
  return false;
}

void VantorTable::GetIndexNames(std::vector<TextString>* /*names*/) {}

// ---- Result table -------------------------------------------------------------------------------

void ResultTable::AddColumn(const TextString& name, uint8_t type) {
  ColumnDescriptor column;
  column.mName = name;
  column.mDefault.SetType(type);
  column.mDefault.SetNull();
  column.mColumnID = static_cast<int32_t>(mColumns.size());
  mColumns.push_back(std::move(column));
}

int32_t ResultTable::AppendRow(std::vector<VantorValue>&& values, RowTuple&& source) {
  mRows.push_back(Row{std::move(values), std::move(source)});
  mLastRowID = static_cast<int32_t>(mRows.size()) - 1;
  return mLastRowID;
}

const RowTuple* ResultTable::GetRowSource(int32_t position) const {
  if (position < 0 || position >= static_cast<int32_t>(mRows.size())) return nullptr;
  const RowTuple& source = mRows[static_cast<size_t>(position)].source;
  return source.empty() ? nullptr : &source;
}

void ResultTable::GetRowIDs(std::vector<int32_t>* rowIDs) {
  rowIDs->resize(mRows.size());
  std::iota(rowIDs->begin(), rowIDs->end(), 0);
}

bool ResultTable::GetValue(int32_t rowID, int32_t column, VantorValue* value) {
  if (rowID < 0 || rowID >= static_cast<int32_t>(mRows.size())) return false;
  const std::vector<VantorValue>& values = mRows[static_cast<size_t>(rowID)].values;
  if (column < 0 || column >= static_cast<int32_t>(values.size())) return false;
  *value = values[static_cast<size_t>(column)];
  return true;
}

namespace {

// -1, 0 or 1 for one key of two rows; the type of `x` decides how they compare.
int CompareCells(const VantorValue& x, const VantorValue& y) {
  switch (x.GetType()) {
    case kTypeInteger: {
      int32_t a = x.GetInteger();
      int32_t b = y.GetInteger();
      return (a > b) - (a < b);
    }
    case kTypeDouble: {
      double a = x.GetDouble();
      double b = y.GetDouble();
      return (a > b) - (a < b);
    }
    case kTypeString:
      // Two strings compare by their stored bytes, as their text forms would, without copies.
      if (y.GetType() == kTypeString && !x.IsNull() && !y.IsNull()) {
        return CompareBinary(x.StoredString(), y.StoredString());
      }
      return CompareBinary(x.GetString(), y.GetString());
    default:
      return CompareBinary(x.GetString(), y.GetString());
  }
}

}  // namespace

void ResultTable::Sort(const std::vector<int32_t>& columns, const std::vector<int32_t>& directions) {
  if (mRows.size() <= 1 || columns.empty()) return;
  static const VantorValue kMissing;
  auto cell = [](const Row& row, int32_t column) -> const VantorValue& {
    return column >= 0 && static_cast<size_t>(column) < row.values.size()
               ? row.values[static_cast<size_t>(column)]
               : kMissing;
  };
  auto before = [&](const Row& a, const Row& b) {
    for (size_t k = 0; k < columns.size(); ++k) {
      int order = CompareCells(cell(a, columns[k]), cell(b, columns[k]));
      if (order != 0) {
        int direction = k < directions.size() && directions[k] < 0 ? -1 : 1;
        return order * direction < 0;
      }
    }
    return false;
  };
  // The first row's type decides how a key compares, so a column that mixes types (a failed
  // cell is an untyped NULL) can make the comparison inconsistent; a merge sort stays within the
  // rows whatever the comparison answers, where a quicksort may run past them.
  std::stable_sort(mRows.begin(), mRows.end(), before);
}

}  // namespace vantor
