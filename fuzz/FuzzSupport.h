// What the engine-level fuzz targets share: a small database in memory with a few tables and
// rows, reading every cell of a table, and stopping with a message when a check fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Finding.h"
#include "engine/Dispatch.h"
#include "storage/Database.h"
#include "support/BorrowedDataFiles.h"
#include "support/MemoryDataFiles.h"

namespace vantor::fuzz {

// Reads every cell of every row as a value and as text; answers the number of cells read.
inline int64_t ReadEveryCell(VantorTable& table) {
  std::vector<int32_t> rowIDs;
  table.GetRowIDs(&rowIDs);
  int64_t cells = 0;
  for (int32_t rowID : rowIDs) {
    for (int32_t column = 0; column < table.QtyColumns(); ++column) {
      VantorValue value;
      if (table.GetValue(rowID, column, &value)) {
        (void)value.GetString();  // every type's conversion to text runs
        ++cells;
      }
    }
  }
  return cells;
}

// Reads every cell of every open table of the database.
inline void ReadEveryTable(VantorDatabase& database) {
  for (const auto& table : database.Catalog().Tables()) (void)ReadEveryCell(*table);
}

// The statements that fill the sample database: tables of every column type, an index, a few
// rows, committed.
inline const std::vector<std::string_view>& SampleStatements() {
  static const std::vector<std::string_view> statements = {
      "CREATE TABLE People (Name varchar, Age integer, Score double, Born date, Seen timestamp, "
      "Awake time, Active boolean, Dept integer)",
      "CREATE TABLE Depts (ID integer, Title varchar, Notes text)",
      "CREATE INDEX PeopleAge ON People (Age)",
      "INSERT INTO People VALUES ('Alice', 30, 1.5, '2001-02-03', '2004-03-07 09:05:03', "
      "'10:11:12', 1, 1)",
      "INSERT INTO People VALUES ('Bob', 25, -2.25, '1999-12-31', '2000-01-01 00:00:00', "
      "'23:59:59', 0, 2)",
      "INSERT INTO People (Name, Age) VALUES ('carol', NULL)",
      "INSERT INTO Depts VALUES (1, 'Sales', 'it''s \\ here')",
      "INSERT INTO Depts VALUES (2, 'Research', '')",
      "COMMIT",
  };
  return statements;
}

// A database over `files` holding the sample tables, made by running the statements. Aborts
// when the sample cannot be made: that is a fault of its own.
inline std::unique_ptr<VantorDatabase> MakeSampleDatabase(DataFiles* files) {
  std::unique_ptr<VantorDatabase> database =
      OpenDatabase(std::make_unique<BorrowedDataFiles>(files));
  if (!database || !database->IsUsable()) Fail("the sample database cannot be opened");
  for (std::string_view sql : SampleStatements()) {
    VantorResult result;
    VantorSQLExecute(TextString::FromText(sql), *database, &result);
    if (!result.IsSuccess()) Fail("a sample statement failed", sql);
  }
  return database;
}

// The sample database over `files` (kept by the caller, empty), its clock fixed so that runs
// repeat. The sample's files are made once for the process and copied for every input.
inline std::unique_ptr<VantorDatabase> OpenSampleDatabase(MemoryDataFiles* files) {
  static MemoryDataFiles* const sample = [] {
    auto* made = new MemoryDataFiles;  // kept for the life of the process
    (void)MakeSampleDatabase(made);
    return made;
  }();
  for (const std::string& name : sample->Names()) {
    TextString fileName = TextString::FromText(name);
    (void)files->OpenDataFile(fileName, true, false);
    *files->Find(fileName) = *sample->Find(fileName);
  }
  std::unique_ptr<VantorDatabase> database =
      OpenDatabase(std::make_unique<BorrowedDataFiles>(files));
  if (!database || !database->IsUsable()) Fail("the sample database cannot be opened again");
  database->Session().SetCurrentDateTime({2004, 3, 7, 9, 5, 3});
  return database;
}

// Runs `change` on a fresh copy of the sample database and commits, then opens the files again
// and runs `read` on the reopened database when it is usable.
template <typename Change, typename Read>
void OnSampleDatabase(Change change, Read read) {
  MemoryDataFiles files;
  {
    std::unique_ptr<VantorDatabase> database = OpenSampleDatabase(&files);
    change(*database);
    database->Commit();
  }
  std::unique_ptr<VantorDatabase> reopened =
      OpenDatabase(std::make_unique<BorrowedDataFiles>(&files));
  if (reopened && reopened->IsUsable()) read(*reopened);
}

}  // namespace vantor::fuzz
