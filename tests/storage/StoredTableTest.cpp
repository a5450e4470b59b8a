// Tests of stored tables: pending rows, commit, rollback, reopening, explicit row identifiers,
// updates through the row cache, deletion, columns added later and indexes.
#include "storage/StoredTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/MemoryDataFiles.h"
#include "support/MemoryTable.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

class StoredTableTest : public StringLeakCheck {
 protected:
  void SetUp() override {
    (void)RowIDColumn();
    StringLeakCheck::SetUp();
  }

  // Opens Movies with the columns the schema would give it: Title (1) and Year (2).
  std::unique_ptr<StoredTable> Open() {
    auto table = std::make_unique<StoredTable>(&mFiles, TextString::FromText("Movies"));
    table->AddColumn(Column("Title", kTypeString, 1));
    table->AddColumn(Column("Year", kTypeInteger, 2));
    return table;
  }

  static ColumnDescriptor Column(std::string_view name, uint8_t type, int32_t id,
                                 const VantorValue* defaultValue = nullptr) {
    ColumnDescriptor column;
    column.mName = TextString::FromText(name);
    if (defaultValue != nullptr) column.mDefault = *defaultValue;
    column.mDefault.SetType(type);
    if (defaultValue == nullptr) column.mDefault.SetNull();
    column.mColumnID = id;
    return column;
  }

  static std::vector<ColumnValue> Row(std::initializer_list<std::pair<int32_t, VantorValue>> cells) {
    std::vector<ColumnValue> row;
    for (const auto& [id, value] : cells) row.emplace_back(value, id);
    return row;
  }

  static int32_t Add(StoredTable& table, std::initializer_list<std::pair<int32_t, VantorValue>> cells) {
    std::vector<ColumnValue> row = Row(cells);
    return table.AddRow(&row, true);
  }

  // Every row as "id:cell,cell...".
  static std::vector<std::string> Rows(StoredTable& table) {
    std::vector<std::string> rows;
    std::vector<int32_t> ids;
    table.GetRowIDs(&ids);
    for (int32_t id : ids) {
      std::string row = std::to_string(id) + ":";
      for (int32_t c = 1; c < table.QtyColumns(); ++c) {
        VantorValue value;
        EXPECT_TRUE(table.GetValue(id, c, &value));
        if (c > 1) row += ",";
        row += value.GetString().View();
      }
      rows.push_back(row);
    }
    return rows;
  }

  MemoryDataFiles mFiles;
};

TEST_F(StoredTableTest, RowsAreVisibleBeforeCommitAndSurviveReopening) {
  {
    auto table = Open();
    EXPECT_EQ(mFiles.Names(), (std::vector<std::string>{"Movies.dat", "Movies.map"}));
    EXPECT_EQ(Add(*table, {{1, Str("Alien")}, {2, Int(1979)}}), 1);
    EXPECT_EQ(Add(*table, {{1, Str("Heat")}, {2, Str("1995")}}), 2);
    EXPECT_EQ(Add(*table, {{1, Str("Up")}}), 3);
    EXPECT_EQ(table->mLastRowID, 3);
    EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:Alien,1979", "2:Heat,1995", "3:Up,NULL"}));
    EXPECT_TRUE(table->HasPendingChanges());
    table->Commit();
    EXPECT_FALSE(table->HasPendingChanges());
    EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:Alien,1979", "2:Heat,1995", "3:Up,NULL"}));
  }
  auto reopened = Open();
  EXPECT_EQ(reopened->mHighestRowID, 3);
  EXPECT_EQ(reopened->mLastRowID, 3);
  EXPECT_EQ(Rows(*reopened), (std::vector<std::string>{"1:Alien,1979", "2:Heat,1995", "3:Up,NULL"}));
  EXPECT_EQ(reopened->QtyRows(), 3);
  VantorValue year;
  ASSERT_TRUE(reopened->GetValue(2, 2, &year));
  EXPECT_EQ(year.GetType(), kTypeInteger) << "values are conformed to the column's type";
  // The counters are little-endian at the start of the metadata block.
  const std::string& data = *mFiles.Find(TextString::FromText("Movies.dat"));
  EXPECT_EQ(data.substr(0, 8), std::string("\3\0\0\0\2\0\0\0", 8));
}

TEST_F(StoredTableTest, RollbackDiscardsPendingRows) {
  auto table = Open();
  Add(*table, {{1, Str("Alien")}});
  table->Rollback();
  EXPECT_TRUE(Rows(*table).empty());
  EXPECT_FALSE(table->HasPendingChanges());
  EXPECT_EQ(table->NextRowID(), 1);
}

TEST_F(StoredTableTest, ExplicitRowIdentifiersAndTheNextOne) {
  auto table = Open();
  for (int i = 0; i < 3; ++i) Add(*table, {{1, Str("x")}});
  EXPECT_EQ(Add(*table, {{0, Int(10)}, {1, Str("ten")}}), 10);
  EXPECT_EQ(Add(*table, {{1, Str("next")}}), 11);
  EXPECT_EQ(Add(*table, {{0, Int(10)}, {1, Str("again")}}), -1);
  EXPECT_EQ(Add(*table, {{0, Int(0)}}), -1);
  EXPECT_EQ(Add(*table, {{0, Int(-4)}}), -1);
  table->Commit();
  EXPECT_EQ(Add(*table, {{0, Int(2)}}), -1) << "a committed row's identifier is taken";
}

TEST_F(StoredTableTest, UpdatesChangeOnlyTheGivenColumnsThroughTheCache) {
  {
    auto table = Open();
    Add(*table, {{1, Str("Alien")}, {2, Int(1979)}});
    table->Commit();
    VantorValue title;
    ASSERT_TRUE(table->GetValue(1, 1, &title));  // fills the row cache
    std::vector<ColumnValue> change = Row({{2, Int(1986)}});
    table->UpdateRow(1, &change, false);
    EXPECT_EQ(change.size(), 1u) << "copied, not taken";
    VantorValue year;
    ASSERT_TRUE(table->GetValue(1, 2, &year));
    EXPECT_EQ(year.GetInteger(), 1986);
    ASSERT_TRUE(table->GetValue(1, 1, &title));
    EXPECT_EQ(title.GetString().View(), "Alien");
    table->Commit();
    ASSERT_TRUE(table->GetValue(1, 2, &year));
    EXPECT_EQ(year.GetInteger(), 1986);
  }
  auto reopened = Open();
  EXPECT_EQ(Rows(*reopened), (std::vector<std::string>{"1:Alien,1986"}));
}

TEST_F(StoredTableTest, DeletedRowsDisappearAtOnceAndComeBackOnRollback) {
  auto table = Open();
  Add(*table, {{1, Str("a")}});
  Add(*table, {{1, Str("b")}});
  table->Commit();
  table->DeleteRow(1);
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"2:b,NULL"}));
  EXPECT_TRUE(table->HasPendingChanges());
  table->Rollback();
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:a,NULL", "2:b,NULL"}));
  table->DeleteRow(2);
  table->Commit();
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:a,NULL"}));
}

TEST_F(StoredTableTest, ColumnsAddedLaterReadTheirDefault) {
  auto table = Open();
  Add(*table, {{1, Str("a")}});
  VantorValue seven = Int(7);
  table->AddColumn(Column("Rating", kTypeInteger, 3, &seven));
  EXPECT_EQ(table->NextColumnID(), 4);
  Add(*table, {{1, Str("b")}});
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:a,NULL,7", "2:b,NULL,7"}));
  table->Commit();
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:a,NULL,7", "2:b,NULL,7"}));
}

TEST_F(StoredTableTest, IndexesServeValuesAndFollowCommitAndRollback) {
  auto table = Open();
  Add(*table, {{1, Str("Alien")}, {2, Int(1979)}});
  ASSERT_TRUE(table->CreateIndex(TextString::FromText("ByYear"), {2}));
  EXPECT_FALSE(table->CreateIndex(TextString::FromText("Bad"), {9}));
  Add(*table, {{1, Str("Heat")}, {2, Int(1995)}});
  EXPECT_EQ(table->Indexes()[0]->Lookup({Int(1995)}), 2);
  table->Commit();
  EXPECT_TRUE(mFiles.DataFileExists(TextString::FromText("Movies.ByYear.idx")));

  std::vector<ColumnValue> change = Row({{2, Int(2001)}});
  table->UpdateRow(2, &change, true);
  EXPECT_EQ(table->Indexes()[0]->Lookup({Int(2001)}), 2);
  table->Rollback();
  EXPECT_EQ(table->Indexes()[0]->Lookup({Int(2001)}), -1);
  EXPECT_EQ(table->Indexes()[0]->Lookup({Int(1995)}), 2);

  ASSERT_TRUE(table->DropIndex(TextString::FromText("byyear")));
  EXPECT_TRUE(table->Indexes().empty());
  table->Rollback();
  ASSERT_EQ(table->Indexes().size(), 1u);
  ASSERT_TRUE(table->DropIndex(TextString::FromText("ByYear")));
  table->Commit();
  EXPECT_FALSE(mFiles.DataFileExists(TextString::FromText("Movies.ByYear.idx")));
  EXPECT_FALSE(table->DropIndex(TextString::FromText("ByYear")));
}

TEST_F(StoredTableTest, IndexesLoadWhenTheTableOpens) {
  {
    auto table = Open();
    Add(*table, {{1, Str("Alien")}, {2, Int(1979)}});
    ASSERT_TRUE(table->CreateIndex(TextString::FromText("T"), {0, 1}));
    table->Commit();
  }
  auto reopened = Open();
  ASSERT_EQ(reopened->Indexes().size(), 1u);
  std::vector<TextString> names;
  reopened->GetIndexNames(&names);
  EXPECT_EQ(names[0].View(), "T");
  EXPECT_TRUE(reopened->RowExists(1));
  EXPECT_FALSE(reopened->RowExists(2));
  VantorValue title;
  ASSERT_TRUE(reopened->GetValue(1, 1, &title));
  EXPECT_EQ(title.GetString().View(), "Alien");
}

TEST_F(StoredTableTest, DeleteFilesRemovesEveryFileOfTheTable) {
  auto table = Open();
  Add(*table, {{1, Str("a")}});
  ASSERT_TRUE(table->CreateIndex(TextString::FromText("I"), {1}));
  table->Commit();
  EXPECT_EQ(mFiles.Names().size(), 3u);
  table->DeleteFiles();
  EXPECT_TRUE(mFiles.Names().empty());
  EXPECT_FALSE(table->HasStorage());
}

}  // namespace
}  // namespace vantor
