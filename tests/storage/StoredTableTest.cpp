// Tests of stored tables: pending rows, commit, rollback, reopening, explicit row identifiers,
// updates through the row cache, deletion, columns added later and indexes.
#include "storage/StoredTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/Shortcuts.h"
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
    return table.AddRow(Row(cells));
  }

  // One row as "id:cell,cell...".
  static std::string RowText(StoredTable& table, int32_t id) {
    std::string row = std::to_string(id) + ":";
    for (int32_t c = 1; c < table.QtyColumns(); ++c) {
      VantorValue value;
      EXPECT_TRUE(table.GetValue(id, c, &value));
      if (c > 1) row += ",";
      row += value.GetString().View();
    }
    return row;
  }

  // Every row listed.
  static std::vector<std::string> Rows(StoredTable& table) {
    std::vector<std::string> rows;
    std::vector<int32_t> ids;
    table.GetRowIDs(&ids);
    for (int32_t id : ids) rows.push_back(RowText(table, id));
    return rows;
  }

  // Two committed rows, then a move of row 1 cut short: its new copy is at the end, the old one
  // not yet marked deleted.
  void LeaveAMoveCutShort() {
    {
      auto table = Open();
      Add(*table, {{1, Str("Alien")}, {2, Int(1979)}});
      Add(*table, {{1, Str("Heat")}, {2, Int(1995)}});
      ASSERT_TRUE(table->Commit());
    }
    VantorStorage storage(mFiles.OpenDataFile(TextString::FromText("Movies.dat"), false, false),
                          mFiles.OpenDataFile(TextString::FromText("Movies.map"), false, false));
    ASSERT_TRUE(
        storage.AddNewRecord(1, Row({{1, Str("Alien, the longer title")}, {2, Int(1979)}})));
  }

  // The rows as a scan lists them, values read as the scan meets each row.
  static std::vector<std::string> ScannedRows(StoredTable& table) {
    std::vector<std::string> rows;
    table.ScanRows(
        [&](int32_t id) {
          rows.push_back(RowText(table, id));
          return true;
        },
        nullptr);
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

TEST_F(StoredTableTest, NegativeCountersInTheMetadataAreTakenFromTheRowsAndColumns) {
  for (bool withRow : {false, true}) {
    SCOPED_TRACE(withRow ? "one row" : "no rows");
    mFiles = MemoryDataFiles();
    {
      auto table = Open();
      if (withRow) Add(*table, {{1, Str("Alien")}});
      ASSERT_TRUE(table->Commit());
    }
    // Highest row identifier -5, highest column identifier -1.
    mFiles.Find(TextString::FromText("Movies.dat"))->replace(0, 8, "\xFB\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    auto table = Open();
    EXPECT_EQ(table->NextColumnID(), 3) << "not _rowid's identifier";
    const int32_t next = withRow ? 2 : 1;
    EXPECT_EQ(Add(*table, {{1, Str("Heat")}}), next);
    EXPECT_EQ(Add(*table, {{1, Str("Up")}}), next + 1);
  }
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
    EXPECT_TRUE(table->UpdateRow(1, Row({{2, Int(1986)}})));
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
  (void)table->DeleteRow(1);
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"2:b,NULL"}));
  EXPECT_TRUE(table->HasPendingChanges());
  table->Rollback();
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:a,NULL", "2:b,NULL"}));
  (void)table->DeleteRow(2);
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
  (void)table->UpdateRow(2, std::move(change));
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

// ---- Commits cut short ----------------------------------------------------------------------------
// A process that ends in the middle of a commit leaves the files as far as the commit got. These
// cases build such files by hand and open the table over them.

TEST_F(StoredTableTest, IndexesOlderThanTheRecordsAreMendedWhenTheTableOpens) {
  const TextString indexFile = TextString::FromText("Movies.ByYear.idx");
  std::string oldIndex;
  {
    auto table = Open();
    Add(*table, {{1, Str("Alien")}, {2, Int(1979)}});
    Add(*table, {{1, Str("Heat")}, {2, Int(1995)}});
    ASSERT_TRUE(table->CreateIndex(TextString::FromText("ByYear"), {2}));
    ASSERT_TRUE(table->Commit());
    oldIndex = *mFiles.Find(indexFile);
    std::vector<ColumnValue> change = Row({{1, Str("Aliens")}, {2, Int(1986)}});
    (void)table->UpdateRow(1, std::move(change));
    (void)table->DeleteRow(2);
    ASSERT_TRUE(table->Commit());
  }
  // The commit got as far as the records: the index file is the one before it, and the
  // row-position file still carries the mark that it is stale.
  *mFiles.Find(indexFile) = oldIndex;
  std::string* map = mFiles.Find(TextString::FromText("Movies.map"));
  ASSERT_GE(map->size(), 4u);
  map->replace(0, 4, "Drty");
  {
    auto table = Open();
    EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:Aliens,1986"}));
    EXPECT_EQ(table->Indexes()[0]->Lookup({Int(1986)}), 1);
    EXPECT_EQ(table->Indexes()[0]->Lookup({Int(1995)}), -1);
    ASSERT_TRUE(table->Commit());  // writes the mended index
  }
  EXPECT_NE(*mFiles.Find(indexFile), oldIndex);
  auto table = Open();
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:Aliens,1986"}));
}

// Data files that note, each time an index file is opened, whether the row-position file of
// Movies is marked stale then.
class WatchedFiles : public MemoryDataFiles {
 public:
  std::unique_ptr<BinaryStream> OpenDataFile(const TextString& name, bool create,
                                             bool readOnly) override {
    std::string* map = Find(TextString::FromText("Movies.map"));
    if (name.View().find(".idx") != std::string_view::npos && map != nullptr) {
      mMapTags.push_back(map->substr(0, 4));
    }
    return MemoryDataFiles::OpenDataFile(name, create, readOnly);
  }
  std::vector<std::string> mMapTags;
};

TEST_F(StoredTableTest, ACommitSavesItsIndexesBeforeTheRowPositionFile) {
  WatchedFiles files;
  auto table = std::make_unique<StoredTable>(&files, TextString::FromText("Movies"));
  table->AddColumn(Column("Title", kTypeString, 1));
  Add(*table, {{1, Str("Alien")}});
  ASSERT_TRUE(table->CreateIndex(TextString::FromText("ByTitle"), {1}));
  ASSERT_TRUE(table->Commit());
  std::vector<ColumnValue> change = Row({{1, Str("Aliens")}});
  (void)table->UpdateRow(1, std::move(change));
  files.mMapTags.clear();
  ASSERT_TRUE(table->Commit());
  // An update in place changes no row position, yet the file is marked stale before the record
  // changes and stays so until the index is saved.
  EXPECT_EQ(files.mMapTags, (std::vector<std::string>{"Drty"}));
  EXPECT_EQ(files.Find(TextString::FromText("Movies.map"))->substr(0, 4), "RMap");
}

TEST_F(StoredTableTest, AnIndexReplacementCutShortIsFinishedOrDropped) {
  const TextString indexFile = TextString::FromText("Movies.ByYear.idx");
  const TextString freshFile = TextString::FromText("Movies.ByYear.idx.new");
  {
    auto table = Open();
    Add(*table, {{1, Str("Alien")}, {2, Int(1979)}});
    ASSERT_TRUE(table->CreateIndex(TextString::FromText("ByYear"), {2}));
    ASSERT_TRUE(table->Commit());
  }
  EXPECT_FALSE(mFiles.DataFileExists(freshFile)) << "the new file took the old one's name";
  // Cut short after the old file went: the new one, complete, takes its place.
  ASSERT_TRUE(mFiles.RenameDataFile(indexFile, freshFile));
  {
    auto table = Open();
    ASSERT_EQ(table->Indexes().size(), 1u);
    EXPECT_EQ(table->Indexes()[0]->Lookup({Int(1979)}), 1);
  }
  EXPECT_TRUE(mFiles.DataFileExists(indexFile));
  EXPECT_FALSE(mFiles.DataFileExists(freshFile));
  // Cut short while the new file was written: the old one stands and the new one goes.
  ASSERT_NE(mFiles.OpenDataFile(freshFile, true, false), nullptr);
  *mFiles.Find(freshFile) = "half a file";
  auto table = Open();
  ASSERT_EQ(table->Indexes().size(), 1u);
  EXPECT_EQ(table->Indexes()[0]->Lookup({Int(1979)}), 1);
  EXPECT_FALSE(mFiles.DataFileExists(freshFile));
}

TEST_F(StoredTableTest, ARowLeftInTwoLiveRecordsIsTheLaterOne) {
  LeaveAMoveCutShort();
  // As the process ending leaves it, the row-position file still marked stale.
  mFiles.Find(TextString::FromText("Movies.map"))->replace(0, 4, "Drty");
  {
    auto table = Open();
    EXPECT_EQ(Rows(*table),
              (std::vector<std::string>{"2:Heat,1995", "1:Alien, the longer title,1979"}));
    EXPECT_EQ(table->QtyRows(), 2);
    // Deleting the row deletes it: the old copy does not come back in its place.
    (void)table->DeleteRow(1);
    ASSERT_TRUE(table->Commit());
  }
  auto table = Open();
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"2:Heat,1995"}));
  EXPECT_EQ(table->QtyRows(), 1);
}

TEST_F(StoredTableTest, AScanAfterTheCountLeavesOutACopyAMoveLeftBehind) {
  // The row-position file left complete, leading to the new copy: the old copy was never marked
  // deleted (its mark could not be written).
  LeaveAMoveCutShort();
  const std::vector<std::string> rows{"2:Heat,1995", "1:Alien, the longer title,1979"};
  for (bool shortcuts : {true, false}) {
    SetShortcutsEnabled(shortcuts);
    auto table = Open();
    EXPECT_EQ(table->QtyRows(), 2) << shortcuts;
    EXPECT_EQ(ScannedRows(*table), rows) << shortcuts;
    EXPECT_EQ(Rows(*table), rows) << shortcuts;
  }
  SetShortcutsEnabled(true);
}

// A damaged record file can hold records whose row identifier is not positive; they are no rows
// (-1, the mark of "no row chosen" in a query's walk, once made a query repeat itself forever).
TEST_F(StoredTableTest, RecordsWithoutAPositiveRowIdentifierAreNoRows) {
  {
    auto table = Open();
    Add(*table, {{1, Str("Alien")}, {2, Int(1979)}});
    ASSERT_TRUE(table->Commit());
  }
  {
    VantorStorage storage(mFiles.OpenDataFile(TextString::FromText("Movies.dat"), false, false),
                          mFiles.OpenDataFile(TextString::FromText("Movies.map"), false, false));
    for (int32_t rowID : {-1, 0, kInvalidRowID - 1}) {
      ASSERT_TRUE(storage.AddNewRecord(rowID, Row({{1, Str("damage")}})));
    }
  }
  auto table = Open();
  EXPECT_EQ(Rows(*table), (std::vector<std::string>{"1:Alien,1979"}));
  EXPECT_EQ(table->QtyRows(), 1);
}

// A row's values are decoded from the storage's bytes when first asked for; once the storage has
// read other bytes since (a scan reading on, a look-up of another row), the row is read again
// rather than decoded from what is there now.
TEST_F(StoredTableTest, ValuesAskedForAfterOtherReadsComeFromTheirOwnRecord) {
  {
    auto table = Open();
    for (int i = 1; i <= 3000; ++i) {
      Add(*table, {{1, Str("title " + std::to_string(i) + std::string(40, '.'))}, {2, Int(i)}});
    }
    ASSERT_TRUE(table->Commit());
  }
  auto table = Open();
  VantorValue value;
  table->ScanRows(
      [&](int32_t rowID) {
        if (rowID == 500) {
          EXPECT_TRUE(table->GetValue(rowID, 1, &value));
        }
        return true;  // the scan reads on through the file
      },
      nullptr);
  EXPECT_EQ(value.GetString().View(), "title 500" + std::string(40, '.'));
  ASSERT_TRUE(table->GetValue(500, 2, &value));
  EXPECT_EQ(value.GetInteger(), 500);
  EXPECT_TRUE(table->RowExists(2999));
  ASSERT_TRUE(table->GetValue(500, 2, &value));
  EXPECT_EQ(value.GetInteger(), 500);
}

// The row count is kept as rows come and go rather than counted by a walk; after every step it
// must be what listing the rows gives.
TEST_F(StoredTableTest, TheKeptRowCountIsWhatListingTheRowsGives) {
  std::unique_ptr<StoredTable> table = Open();
  auto title = [](int i) { return Str(std::string(static_cast<size_t>(i % 5 + 1), 'x')); };
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"adds", [&] { for (int i = 0; i < 30; ++i) Add(*table, {{1, title(i)}, {2, Int(i)}}); }},
      {"commit", [&] { ASSERT_TRUE(table->Commit()); }},
      {"pending adds", [&] { for (int i = 0; i < 5; ++i) Add(*table, {{2, Int(i)}}); }},
      {"deletes of stored and pending rows",
       [&] {
         for (int32_t id : {3, 4, 31, 77}) (void)table->DeleteRow(id);
       }},
      {"a deleted row deleted again", [&] { (void)table->DeleteRow(3); }},
      {"updates that grow and shrink",
       [&] {
         (void)table->UpdateRow(5, Row({{1, Str(std::string(200, 'y'))}}));
         (void)table->UpdateRow(6, Row({{1, Str("")}}));
         (void)table->UpdateRow(3, Row({{1, Str("deleted")}}));
       }},
      {"commit", [&] { ASSERT_TRUE(table->Commit()); }},
      {"a moved row moved again and deleted",
       [&] {
         (void)table->UpdateRow(5, Row({{1, Str(std::string(900, 'z'))}}));
         ASSERT_TRUE(table->Commit());
         (void)table->DeleteRow(5);
       }},
      {"rollback", [&] { table->Rollback(); }},
      {"an explicit row identifier",
       [&] { (void)table->AddRow(Row({{0, Int(500)}, {2, Int(1)}})); }},
      {"commit", [&] { ASSERT_TRUE(table->Commit()); }},
      {"reopening", [&] { table = Open(); }},
      {"deleting every row",
       [&] {
         std::vector<int32_t> ids;
         table->GetRowIDs(&ids);
         for (int32_t id : ids) (void)table->DeleteRow(id);
       }},
      {"commit", [&] { ASSERT_TRUE(table->Commit()); }},
      {"adds after", [&] { Add(*table, {{2, Int(7)}}); }},
  };
  for (const auto& [what, step] : steps) {
    step();
    std::vector<int32_t> ids;
    table->GetRowIDs(&ids);
    EXPECT_EQ(table->QtyRows(), static_cast<int32_t>(ids.size())) << "after " << what;
  }
}

// A row-position file marked complete whose entries are stale cannot say which rows exist: the
// count then comes from the records.
TEST_F(StoredTableTest, AStaleCompleteRowPositionFileDoesNotMisleadTheCount) {
  {
    auto table = Open();
    for (int i = 0; i < 3; ++i) Add(*table, {{2, Int(i)}});
    ASSERT_TRUE(table->Commit());
  }
  const std::string map = *mFiles.Find(TextString::FromText("Movies.map"));
  {
    auto table = Open();
    (void)table->UpdateRow(1, Row({{1, Str(std::string(300, 'm'))}}));  // moves row 1
    Add(*table, {{2, Int(9)}});
    ASSERT_TRUE(table->Commit());
  }
  *mFiles.Find(TextString::FromText("Movies.map")) = map;  // the map from before both
  auto table = Open();
  std::vector<int32_t> ids;
  table->GetRowIDs(&ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 1, 4}));
  EXPECT_EQ(table->QtyRows(), 4);
  (void)table->DeleteRow(4);
  EXPECT_EQ(table->QtyRows(), 3);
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

// A commit writes a change of numbers into the record from the pending bytes, where the record
// allows it; the files must be byte for byte those a commit that decodes and rewrites each record
// writes. Changes of every number width, a NULL, a column set twice, and changes a patch cannot
// make (a text, a column the record lacks) side by side.
TEST_F(StoredTableTest, ACommitOfChangedNumbersWritesWhatRewritingTheRecordsWrites) {
  VantorValue yes;
  yes.SetBoolean(true);
  VantorValue no;
  no.SetBoolean(false);
  VantorValue none;
  none.SetType(kTypeInteger);
  none.SetNull();
  MemoryDataFiles files[2];  // shortcuts on, off
  for (int pass = 0; pass < 2; ++pass) {
    SetShortcutsEnabled(pass == 0);
    StoredTable table(&files[pass], TextString::FromText("t"));
    table.AddColumn(Column("n", kTypeInteger, 1));
    table.AddColumn(Column("s", kTypeString, 2));
    table.AddColumn(Column("x", kTypeDouble, 3));
    table.AddColumn(Column("b", kTypeBoolean, 4));
    for (int i = 0; i < 6; ++i) {
      Add(table, {{1, Int(i)}, {2, Str("row")}, {3, Dbl(i / 2.0)}, {4, yes}});
    }
    ASSERT_TRUE(table.Commit());
    EXPECT_TRUE(table.UpdateRow(1, Row({{1, Int(-9)}, {3, Dbl(-0.1)}, {4, no}})));
    EXPECT_TRUE(table.UpdateRow(2, Row({{1, none}})));
    EXPECT_TRUE(table.UpdateRow(3, Row({{3, Dbl(2)}, {3, Dbl(3.3)}})));
    EXPECT_TRUE(table.UpdateRow(3, Row({{1, Int(30)}})));
    EXPECT_TRUE(table.UpdateRow(4, Row({{2, Str("a longer text")}})));
    EXPECT_TRUE(table.UpdateRow(5, Row({{9, Int(5)}})));
    ASSERT_TRUE(table.Commit());
    // Rows 4 and 5 grew, so they moved to the end of the file.
    EXPECT_EQ(Rows(table), (std::vector<std::string>{
                               "1:-9,row,-0.1,FALSE", "2:0,row,0.5,TRUE", "3:30,row,3.3,TRUE",
                               "6:5,row,2.5,TRUE", "4:3,a longer text,1.5,TRUE", "5:4,row,2,TRUE"}))
        << "shortcuts " << (pass == 0 ? "on" : "off");
  }
  SetShortcutsEnabled(true);
  for (const char* name : {"t.dat", "t.map"}) {
    const std::string* quick = files[0].Find(TextString::FromText(name));
    const std::string* plain = files[1].Find(TextString::FromText(name));
    ASSERT_TRUE(quick != nullptr && plain != nullptr) << name;
    EXPECT_TRUE(*quick == *plain) << name;
  }
}

}  // namespace
}  // namespace vantor
