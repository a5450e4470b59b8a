// The _TABLES special table.
#include "engine/TablesTable.h"

namespace vantor {
namespace {

// Answers its reads from one in-memory column descriptor and the table's own name, which doubles
// as the value of the single row. Row ids start at 1 while column indexes start at 0, so the only
// cell is row 1, column 0.
class SpecialTablesTable : public VantorTable {
 public:
  SpecialTablesTable() {
    mName = TextString::FromText("_TABLES");
    mColumn.mName = TextString::FromText("TableName");
    mColumn.mDefault.SetString(TextString());
    mColumn.mColumnID = 0;
  }

  [[nodiscard]] int32_t QtyColumns() const override { return 1; }
  [[nodiscard]] const ColumnDescriptor& GetColumn(int32_t index) const override {
    // The function returns a reference, so an index other than 0 needs a descriptor that outlives
    // the call.
    static const ColumnDescriptor kNoColumn;
    return index == 0 ? mColumn : kNoColumn;
  }
  [[nodiscard]] int32_t QtyRows() override { return 1; }
  void GetRowIDs(std::vector<int32_t>* rowIDs) override { *rowIDs = {1}; }
  [[nodiscard]] bool GetValue(int32_t rowID, int32_t column, VantorValue* value) override {
    if (rowID != 1 || column != 0) return false;
    value->SetString(mName);
    return true;
  }

 private:
  ColumnDescriptor mColumn;
};

}  // namespace

VantorTable& TablesTable() {
  static SpecialTablesTable* const kTable = new SpecialTablesTable();  // lives for the process
  return *kTable;
}

}  // namespace vantor
