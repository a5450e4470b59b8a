// The table interface's shared defaults and the in-memory result table.
#include "storage/Table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <string_view>

#include "foundation/RadixSort.h"
#include "foundation/Shortcuts.h"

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

void VantorTable::ScanRows(const std::function<bool(int32_t)>& each, const ScanTest* /*test*/) {
  std::vector<int32_t> rowIDs;
  GetRowIDs(&rowIDs);
  for (int32_t rowID : rowIDs) {
    if (!each(rowID)) return;
  }
}

bool VantorTable::CreateIndex(const TextString& /*name*/,
                              const std::vector<int32_t>& /*columnIDs*/) {
  return false;
}

void VantorTable::GetIndexNames(std::vector<TextString>* /*names*/) {}

// ---- Result table -------------------------------------------------------------------------------

// The arrays of a result let go, kept empty for the next one.
struct ResultTable::SpareArrays {
  LargeVector<Row> rows;
  LargeVector<VantorValue> cells;
  LargeVector<int32_t> sources;
};

ResultTable::SpareArrays& ResultTable::Spare() {
  static SpareArrays spare;
  return spare;
}

namespace {

// Keeps `array` (emptied) as the spare when it is not too large and holds more room than the
// spare; whatever is not kept is freed with `array`.
template <typename T>
void KeepAsSpare(LargeVector<T>* array, LargeVector<T>* spare) {
  array->clear();
  if (array->capacity() * sizeof(T) <= ResultTable::kSpareArrayBytes &&
      array->capacity() > spare->capacity()) {
    spare->swap(*array);
  }
}

}  // namespace

ResultTable::ResultTable() {
  SpareArrays& spare = Spare();
  mRows.swap(spare.rows);
  mCells.swap(spare.cells);
  mSources.swap(spare.sources);
}

ResultTable::~ResultTable() {
  SpareArrays& spare = Spare();
  KeepAsSpare(&mRows, &spare.rows);
  KeepAsSpare(&mCells, &spare.cells);
  KeepAsSpare(&mSources, &spare.sources);
}

void ResultTable::AddColumn(const TextString& name, uint8_t type) {
  ColumnDescriptor column;
  column.mName = name;
  column.mDefault.SetType(type);
  column.mDefault.SetNull();
  column.mColumnID = static_cast<int32_t>(mColumns.size());
  mColumns.push_back(std::move(column));
}

int32_t ResultTable::AppendRow(std::span<VantorValue> values, std::span<const int32_t> source) {
  mRows.push_back(Row{mCells.size(), mSources.size(), static_cast<uint32_t>(values.size()),
                      static_cast<uint32_t>(source.size())});
  for (VantorValue& value : values) mCells.push_back(std::move(value));
  mSources.insert(mSources.end(), source.begin(), source.end());
  if (!mOrder.empty()) mOrder.push_back(static_cast<uint32_t>(mRows.size() - 1));
  mLastRowID = static_cast<int32_t>(mRows.size()) - 1;
  return mLastRowID;
}

std::span<const int32_t> ResultTable::GetRowSource(int32_t position) const {
  if (position < 0 || position >= static_cast<int32_t>(mRows.size())) return {};
  const Row& row = RowAt(position);
  return {mSources.data() + row.source, row.sourceCount};
}

void ResultTable::GetRowIDs(std::vector<int32_t>* rowIDs) {
  rowIDs->resize(mRows.size());
  std::iota(rowIDs->begin(), rowIDs->end(), 0);
}

bool ResultTable::GetValue(int32_t rowID, int32_t column, VantorValue* value) {
  if (rowID < 0 || rowID >= static_cast<int32_t>(mRows.size())) return false;
  const Row& row = RowAt(rowID);
  if (column < 0 || static_cast<uint32_t>(column) >= row.valueCount) return false;
  *value = mCells[row.values + static_cast<size_t>(column)];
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
  // A result sorted before is put in that order first: each sort starts from the rows' order.
  if (!mOrder.empty()) {
    LargeVector<Row> ordered;
    ordered.reserve(mRows.size());
    for (uint32_t place : mOrder) ordered.push_back(mRows[place]);
    mRows.swap(ordered);
    mOrder.clear();
  }
  if (ShortcutsEnabled() && SortByKeys(columns, directions)) return;
  auto before = [&](const Row& a, const Row& b) {
    for (size_t k = 0; k < columns.size(); ++k) {
      int order = CompareCells(CellOf(a, columns[k]), CellOf(b, columns[k]));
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

const VantorValue& ResultTable::CellOf(const Row& row, int32_t column) const {
  static const VantorValue kMissing;
  return column >= 0 && static_cast<uint32_t>(column) < row.valueCount
             ? mCells[row.values + static_cast<size_t>(column)]
             : kMissing;
}

bool ResultTable::SortByKeys(const std::vector<int32_t>& columns,
                             const std::vector<int32_t>& directions) {
  // One key per row and sort column, read once: an integer, a double, or the text the cells
  // compare by. This holds only while each column's cells have one type (and texts one
  // encoding, doubles no NaN): the comparison is then the same whichever row is on the left and
  // a consistent order, so a stable sort of row numbers by these keys gives what the stable sort
  // of the rows by CompareCells gives. Otherwise false, and nothing has moved.
  struct Key {
    // An integer, a double, or a text's first eight bytes, most significant first (zeros past
    // the end): most comparisons of texts are decided by it without reaching the text.
    union {
      int64_t integer = 0;
      double number;
      uint64_t prefix;
    };
    std::string_view bytes;  // a text's
  };
  const size_t rows = mRows.size();
  const size_t width = columns.size();
  if (rows > UINT32_MAX) return false;
  std::vector<uint8_t> kinds(width);  // per sort column: 0 integer, 1 double, 2 text
  for (size_t k = 0; k < width; ++k) {
    const uint8_t type = CellOf(mRows[0], columns[k]).GetType();
    kinds[k] = type == kTypeInteger ? 0 : type == kTypeDouble ? 1 : 2;
  }
  // The key of `cell` in a column of `kind`. A string's own text stays in its cell while the sort
  // runs; a text made for another cell is held by `*made`, whose record does not move with it.
  auto makesText = [](const VantorValue& cell) {
    return cell.GetType() != kTypeString || cell.IsNull();
  };
  auto keyOf = [&makesText](const VantorValue& cell, uint8_t kind, TextString* made) {
    Key key;
    if (kind == 0) {
      key.integer = cell.GetInteger();
    } else if (kind == 1) {
      key.number = cell.GetDouble();
    } else {
      const TextString* text = &cell.StoredString();
      if (makesText(cell)) {
        *made = cell.GetString();
        text = made;
      }
      key.bytes = text->View();
      key.prefix = 0;
      for (size_t i = 0; i < 8; ++i) {
        const uint64_t byte = i < key.bytes.size() ? static_cast<unsigned char>(key.bytes[i]) : 0;
        key.prefix |= byte << (56 - 8 * i);
      }
    }
    return key;
  };
  // Keys of several columns, or texts made from other cells, are kept for every row; a single
  // column of numbers or strings is read from its cells again where two rows' numbers tie.
  const uint8_t firstType = CellOf(mRows[0], columns[0]).GetType();
  const bool keep = width > 1 || (firstType != kTypeInteger && firstType != kTypeDouble &&
                                  firstType != kTypeString);
  LargeVector<Key> keys(keep ? rows * width : 0);
  std::vector<TextString> made;  // the texts keys were made from
  // The rows are sorted as (first key as a number, row) pairs, which keeps the sort's reads in
  // one array: the number orders as the first key does (equal where the key may still differ,
  // past a text's eight bytes), so only rows it cannot tell apart are compared in full. A text
  // of eight bytes or fewer is all in its number; with its length beside it, two such keys are
  // told apart (or found equal) without reaching the text.
  struct Entry {
    uint64_t first;
    uint32_t row;
    uint32_t length;  // of a text first key, up to 9 (meaning longer); 0 for numbers
  };
  const bool descending = !directions.empty() && directions[0] < 0;
  LargeVector<Entry> entries(rows);
  for (size_t k = 0; k < width; ++k) {
    const uint8_t type = CellOf(mRows[0], columns[k]).GetType();
    uint32_t encoding = 0;
    for (size_t r = 0; r < rows; ++r) {
      const VantorValue& cell = CellOf(mRows[r], columns[k]);
      if (cell.GetType() != type) return false;
      TextString text;
      const Key key = keyOf(cell, kinds[k], &text);
      if (kinds[k] == 1 && std::isnan(key.number)) return false;
      if (kinds[k] == 2) {
        const bool madeText = makesText(cell);
        const uint32_t keyEncoding = (madeText ? text : cell.StoredString()).Encoding();
        if (r == 0) encoding = keyEncoding;
        if (keyEncoding != encoding) return false;
        if (keep && madeText) made.push_back(std::move(text));
      }
      if (keep) keys[r * width + k] = key;
      if (k != 0) continue;
      uint64_t first = 0;
      uint32_t length = 0;
      if (kinds[0] == 0) {
        first = static_cast<uint64_t>(key.integer) ^ (uint64_t{1} << 63);
      } else if (kinds[0] == 1) {
        // -0.0 and 0.0 are equal keys; a negative double's bits order backwards.
        const uint64_t bits = std::bit_cast<uint64_t>(key.number == 0.0 ? 0.0 : key.number);
        first = (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
      } else {
        first = key.prefix;
        length = static_cast<uint32_t>(std::min<size_t>(key.bytes.size(), 9));
      }
      entries[r] = Entry{descending ? ~first : first, static_cast<uint32_t>(r), length};
    }
  }
  auto compare = [&](size_t a, size_t b) {
    for (size_t k = 0; k < width; ++k) {
      TextString madeX;
      TextString madeY;
      const Key x =
          keep ? keys[a * width + k] : keyOf(CellOf(mRows[a], columns[k]), kinds[k], &madeX);
      const Key y =
          keep ? keys[b * width + k] : keyOf(CellOf(mRows[b], columns[k]), kinds[k], &madeY);
      int order = 0;
      if (kinds[k] == 0) {
        order = (x.integer > y.integer) - (x.integer < y.integer);
      } else if (kinds[k] == 1) {
        order = (x.number > y.number) - (x.number < y.number);
      } else if (x.prefix != y.prefix) {
        order = x.prefix < y.prefix ? -1 : 1;
      } else {
        order = x.bytes.compare(y.bytes);
        order = (order > 0) - (order < 0);
      }
      if (order != 0) {
        int direction = k < directions.size() && directions[k] < 0 ? -1 : 1;
        return order * direction < 0;
      }
    }
    return false;
  };
  auto before = [&](const Entry& a, const Entry& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.length <= 8 && b.length <= 8) {
      // The whole first keys are equal, or one is the other with zero bytes after it.
      if (a.length != b.length) return (a.length < b.length) != descending;
      return width > 1 && compare(a.row, b.row);
    }
    return compare(a.row, b.row);
  };
  // Below a few hundred rows, the radix sort's counting costs more than it saves.
  constexpr size_t kRadixSortRows = 256;
  if (rows < kRadixSortRows) {
    std::stable_sort(entries.begin(), entries.end(), before);
  } else {
    // By the numbers first, in linear time; then only a run of equal numbers whose keys may
    // still differ is sorted in full. A run of one short text, or one number, is in order.
    StableRadixSort(&entries, [](const Entry& entry) { return entry.first; });
    for (size_t start = 0; start < rows;) {
      size_t end = start + 1;
      bool settled = width == 1 && entries[start].length <= 8;
      for (; end < rows && entries[end].first == entries[start].first; ++end) {
        settled = settled && entries[end].length == entries[start].length;
      }
      if (!settled) {
        std::stable_sort(entries.begin() + static_cast<std::ptrdiff_t>(start),
                         entries.begin() + static_cast<std::ptrdiff_t>(end), before);
      }
      start = end;
    }
  }
  // The sorted order is kept beside the rows rather than carried out on them: moving a million
  // rows costs a read of each at a place the last one does not tell, or a second copy of them all,
  // where their readers' reads do not wait on one another.
  mOrder.resize(rows);
  for (size_t i = 0; i < rows; ++i) mOrder[i] = entries[i].row;
  return true;
}

}  // namespace vantor
