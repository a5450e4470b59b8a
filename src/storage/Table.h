// The table interface every part of the engine reads and changes rows through, the column
// descriptor, the shared _rowid column, and the in-memory result table that queries return.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/LargeAllocator.h"
#include "foundation/TextString.h"
#include "foundation/Value.h"

namespace vantor {

// One column: its name, its default (whose type code is the column's type; a row without this
// column reads it) and its stable identifier within the table.
struct ColumnDescriptor {
  TextString mName;
  VantorValue mDefault;
  int32_t mColumnID = 0;
};

// The implicit _rowid column: integer, NULL default, identifier 0. Stored tables show it as their
// column 0; reading it gives the row identifier.
[[nodiscard]] const ColumnDescriptor& RowIDColumn();

// The row identifiers of one row of a join, one per FROM table in FROM order; -1 marks a table
// whose row is not chosen yet. Result rows keep the tuple they were made from.
using RowTuple = std::vector<int32_t>;

inline constexpr int32_t kInvalidRowID = -1;

// A test a scan may make of one cell of a row before it hands the row on: `mayPass` gets the
// value GetValue would give (and may change it) and answers false only for a row the caller
// would drop unseen. A scan is free not to make it.
struct ScanTest {
  int32_t column = 0;
  std::function<bool(VantorValue*)> mayPass;
  // The same test for a cell of the column's own type where that type is integer, double or
  // boolean, made on the cell's number (a boolean as 0 or 1) without a value or a call: whether
  // the comparison holds when the number is below `constant`, equal to it, above it, or
  // unordered with it (a NaN). A row it holds for passes and sets `*held`; one it does not hold
  // for is dropped and counted in `*counted`, unless that has reached `limit` (then the row
  // passes, to meet the limit where the caller counts).
  struct Numbers {
    double constant = 0.0;
    bool less = false;
    bool equal = false;
    bool greater = false;
    bool unordered = false;
    bool* held = nullptr;
    int64_t* counted = nullptr;
    int64_t limit = 0;

    [[nodiscard]] bool Holds(double number) const {
      return number < constant    ? less
             : number > constant  ? greater
             : number == constant ? equal
                                  : unordered;
    }
  };
  std::optional<Numbers> numbers;
};

// A table: columns and rows addressed by row identifiers. Cells are read one at a time. A table
// that keeps no rows of its own refuses changes: the defaults below change nothing and answer -1
// or false, so a caller always learns that a write did not happen. Row values are moved in.
class VantorTable {
 public:
  VantorTable() = default;
  VantorTable(const VantorTable&) = delete;
  VantorTable& operator=(const VantorTable&) = delete;
  virtual ~VantorTable() = default;

  [[nodiscard]] virtual int32_t QtyColumns() const = 0;
  // REQUIRES: 0 <= index < QtyColumns().
  [[nodiscard]] virtual const ColumnDescriptor& GetColumn(int32_t index) const = 0;
  // The index of the first column with identifier `columnID`, or -1.
  [[nodiscard]] virtual int32_t FindColumn(int32_t columnID) const;
  [[nodiscard]] virtual int32_t QtyRows() = 0;
  // The identifiers of all rows in the table's natural order; `*rowIDs` is replaced.
  virtual void GetRowIDs(std::vector<int32_t>* rowIDs) = 0;
  // Calls `each` with every row GetRowIDs lists, in that order, until it answers false, and reads
  // everything GetRowIDs reads either way. A table may keep the row at hand meanwhile, so that
  // reading its cells is cheap; `each` may read any cell of any row. With `test`, a row the test
  // rejects may be left out.
  virtual void ScanRows(const std::function<bool(int32_t)>& each, const ScanTest* test);
  // The number of rows QtyRows would give when it is known without reading the rows, or -1.
  [[nodiscard]] virtual int64_t KnownRowCount() { return -1; }
  // Copies one cell into `*value`; false (leaving it untouched) when the row or column does not
  // exist.
  [[nodiscard]] virtual bool GetValue(int32_t rowID, int32_t column, VantorValue* value) = 0;
  // Adds a row; returns its identifier, or -1 when refused.
  virtual int32_t AddRow(std::vector<ColumnValue> /*values*/) { return -1; }
  // Changes the given columns of a row; false when refused.
  virtual bool UpdateRow(int32_t /*rowID*/, std::vector<ColumnValue> /*changes*/) { return false; }
  // Deletes a row; false when refused.
  virtual bool DeleteRow(int32_t /*rowID*/) { return false; }
  // Replaces `*rowIDs` by the rows GetRowIDs lists whose cell in `column` equals the integer
  // `key` as `=` compares two integers, in the order GetRowIDs lists them, and sets `*rowBound`
  // to at least the number of rows GetRowIDs lists. False when the table cannot tell without
  // reading every row (then both are left alone): the answer is a shortcut a query may take.
  virtual bool FindRowsWithInteger(int32_t /*column*/, int32_t /*key*/,
                                   std::vector<int32_t>* /*rowIDs*/, int64_t* /*rowBound*/) {
    return false;
  }
  // Builds an index named `name` over the columns; false when refused.
  virtual bool CreateIndex(const TextString& name, const std::vector<int32_t>& columnIDs);
  // Appends the names of the table's indexes.
  virtual void GetIndexNames(std::vector<TextString>* names);
  // Removes the index named `name`; false when the table has none by that name.
  virtual bool DropIndex(const TextString& /*name*/) { return false; }

  // The transaction hooks of tables that keep changes pending (stored tables); a table that
  // changes nothing has nothing to commit or roll back.
  [[nodiscard]] virtual bool HasPendingChanges() const { return false; }
  // Makes pending changes permanent; false when a write failed (the commit still runs to its end).
  virtual bool Commit() { return true; }
  virtual void Rollback() {}
  // Deletes the table's files, when it has any.
  virtual void DeleteFiles() {}
  // Copies the whole record file of a table kept in files into `*bytes`; false for tables
  // without one. Lets the database read a file it already holds open for writing.
  virtual bool ReadRecordFile(std::string* /*bytes*/) { return false; }
  // True when the table's files were found damaged or missing: what it answers then is only part
  // of what was stored, so queries over it are refused.
  [[nodiscard]] virtual bool IsDamaged() const { return false; }

  TextString mName;
  int32_t mLastRowID = 0;  // the identifier the latest successful add returned
};

// A table held in memory, filled by the query engine: columns first, then rows, optionally
// sorted once. Row identifiers are row positions 0 .. QtyRows()-1. A row may keep the RowTuple it
// was made from (its source), which cursors use to change the rows behind a result. It is filled
// only through AppendRow: changes sent through the table interface are refused, since a result
// is a copy and writing to it would change no stored row.
class ResultTable : public VantorTable {
 public:
  // A result starts in the arrays the last result of the process let go, where there are some:
  // memory the system has to hand out afresh costs more than filling it, and results come one
  // after another. Arrays up to kSpareArrayBytes are kept that way. The engine is entered by
  // one thread at a time.
  ResultTable();
  ~ResultTable() override;
  static constexpr size_t kSpareArrayBytes = size_t{8} << 20;

  // Appends a column whose identifier is its position and whose default is NULL of `type`.
  void AddColumn(const TextString& name, uint8_t type);
  // Appends a row with `values` in column order (moved out of the span) and `source` (empty for
  // none) as its source; returns its position.
  int32_t AppendRow(std::span<VantorValue> values, std::span<const int32_t> source);
  int32_t AppendRow(std::vector<VantorValue>&& values, const RowTuple& source) {
    return AppendRow(std::span<VantorValue>(values), std::span<const int32_t>(source));
  }
  // Makes room for `rows` more rows of `width` values and a source of `sourceWidth` each, so
  // that appending them moves no row already held.
  void ReserveRows(size_t rows, size_t width, size_t sourceWidth) {
    mRows.reserve(mRows.size() + rows);
    mCells.reserve(mCells.size() + rows * width);
    mSources.reserve(mSources.size() + rows * sourceWidth);
  }
  // The values of the row at `position`, valid until the next row is appended.
  // REQUIRES: 0 <= position < QtyRows().
  [[nodiscard]] std::span<const VantorValue> RowValues(int32_t position) const {
    const Row& row = RowAt(position);
    return {mCells.data() + row.values, row.valueCount};
  }
  // The source of the row at `position`; empty when the position is out of range or the row has
  // none.
  [[nodiscard]] std::span<const int32_t> GetRowSource(int32_t position) const;
  // Orders the rows by the cells of `columns` (most significant first), each ascending (+1) or
  // descending (-1): integer keys compare as integers, doubles as doubles, everything else by
  // the bytes of its text form, case-sensitively. Rows equal on every key may come in any order.
  void Sort(const std::vector<int32_t>& columns, const std::vector<int32_t>& directions);

  [[nodiscard]] int32_t QtyColumns() const override { return static_cast<int32_t>(mColumns.size()); }
  [[nodiscard]] const ColumnDescriptor& GetColumn(int32_t index) const override {
    return mColumns[static_cast<size_t>(index)];
  }
  [[nodiscard]] int32_t QtyRows() override { return static_cast<int32_t>(mRows.size()); }
  void GetRowIDs(std::vector<int32_t>* rowIDs) override;
  [[nodiscard]] bool GetValue(int32_t rowID, int32_t column, VantorValue* value) override;

 private:
  // Every row's cells lie in mCells and its source in mSources, one after another, so that a
  // row costs no allocation of its own; sorting moves only these places, or orders them through
  // mOrder.
  struct Row {
    size_t values;    // the row's first cell in mCells
    size_t source;    // the first row identifier of its source in mSources
    uint32_t valueCount;
    uint32_t sourceCount;
  };

  // The row at `position` of the result's order. REQUIRES: 0 <= position < QtyRows().
  [[nodiscard]] const Row& RowAt(int32_t position) const {
    const auto at = static_cast<size_t>(position);
    return mRows[mOrder.empty() ? at : mOrder[at]];
  }

  struct SpareArrays;
  [[nodiscard]] static SpareArrays& Spare();

  // The cell of `row` in `column`, an untyped NULL past its values.
  [[nodiscard]] const VantorValue& CellOf(const Row& row, int32_t column) const;
  // Sorts through keys read once per row, when the sort columns allow it; false otherwise.
  bool SortByKeys(const std::vector<int32_t>& columns, const std::vector<int32_t>& directions);

  std::vector<ColumnDescriptor> mColumns;
  // Large results fill many megabytes at once: their arrays come from LargeAllocator.
  LargeVector<Row> mRows;
  LargeVector<VantorValue> mCells;
  LargeVector<int32_t> mSources;
  // Once sorted by keys, position i of the result is the row mRows[mOrder[i]]; empty while the
  // positions are those of mRows.
  LargeVector<uint32_t> mOrder;
};

}  // namespace vantor
