// Runs statements on this engine (in memory, in a directory or in a container file) and on SQLite,
// and turns what each gives back into the canonical cells the comparison works on.
#include "differential/Engines.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/Dispatch.h"
#include "foundation/Errors.h"
#include "foundation/TextString.h"
#include "foundation/Value.h"
#include "storage/Database.h"
#include "storage/DatabaseFolder.h"
#include "support/BorrowedDataFiles.h"
#include "support/MemoryDataFiles.h"
#include "volume/FolderItem.h"

namespace vantor::difftest {
namespace {

// Both dumps must list index names in one spelling. The cast to unsigned char keeps std::tolower
// defined for bytes above 127.
std::string Lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

// Fifteen significant digits hide differences in the last bits of a double: 0.1 + 0.2 and 0.3 both
// read r0.3, and 100000.0 reads r100000.
std::string RealText(double value) {
  if (value == 0) value = 0.0;  // -0 and 0 read alike
  char text[40];
  std::snprintf(text, sizeof text, "r%.15g", value);
  return text;
}

// The type letter and the quotes keep unlike cells apart: the integer 5 is i5, the double r5, the
// string '5'. A quote inside a string is not doubled, so taking off the first and last byte gives
// the text back.
std::string Canonical(const VantorValue& value) {
  if (value.IsNull()) return "<failed>";
  switch (value.GetType()) {
    case kTypeInteger:
      return "i" + std::to_string(value.GetInteger());
    case kTypeDouble:
      // AVG over no rows divides by zero here; SQLite answers NULL.
      return std::isnan(value.GetDouble()) ? std::string("NULL") : RealText(value.GetDouble());
    case kTypeString:
      return "'" + std::string(value.GetString().View()) + "'";
    default:
      return "<type " + std::to_string(value.GetType()) + ": " +
             std::string(value.GetString().View()) + ">";
  }
}

bool Succeeded(const VantorResult& result) {
  return result.State() == kREStateSuccess || result.State() == kREStateNoData;
}

std::string Describe(const VantorResult& result) {
  return std::string(result.State()->code) + " " + std::string(result.Description().View());
}

}  // namespace

// ---- This engine ----------------------------------------------------------------------------

VantorEngine::VantorEngine(Store store, std::string folder)
    : mStore(store), mFolder(std::move(folder)) {
  // These files must exist before Open, because Files() hands the database only a borrowed pointer
  // to them. When Open gets no usable database, mDatabase stays empty, which IsOpen() shows.
  if (mStore == Store::kMemory) mMemory = std::make_unique<MemoryDataFiles>();
  Open();
}

VantorEngine::~VantorEngine() {
  // The database goes first, since in the memory store it works on files that mMemory owns.
  mDatabase.reset();
  mMemory.reset();
}

std::unique_ptr<DataFiles> VantorEngine::Files() {
  switch (mStore) {
    case Store::kMemory:
      return std::make_unique<BorrowedDataFiles>(mMemory.get());
    case Store::kDirectory: {
      std::string path = mFolder + "/database";
      std::error_code error;
      std::filesystem::create_directories(path, error);
      if (error) return nullptr;
      NativeFolderItem item(TextString::FromText(path));
      return DatabaseFolder::Open(item, false);
    }
    case Store::kContainer: {
      NativeFolderItem item(TextString::FromText(mFolder + "/database.vantor"));
      // mMade turns true once a container has opened, so the second argument is true for the first
      // open and false for each reopening.
      std::unique_ptr<DatabaseFolder> folder = DatabaseFolder::Open(item, !mMade);
      if (folder) mMade = true;
      return folder;
    }
  }
  return nullptr;
}

void VantorEngine::Open() {
  // The old database is closed before its files are opened again, so two never work on the same
  // files at once.
  mDatabase.reset();
  std::unique_ptr<DataFiles> files = Files();
  if (files) mDatabase = OpenDatabase(std::move(files));
  // An unusable database is dropped, so the null check at the head of the other methods covers
  // this case too.
  if (mDatabase && !mDatabase->IsUsable()) mDatabase.reset();
}

ExecResult VantorEngine::Execute(const std::string& sql) {
  if (!mDatabase) return {false, "no database"};
  VantorResult result;
  VantorSQLExecute(TextString::FromText(sql), *mDatabase, &result);
  return {Succeeded(result), Describe(result)};
}

QueryResult VantorEngine::Query(const std::string& sql) {
  QueryResult out;
  if (!mDatabase) {
    out.message = "no database";
    return out;
  }
  VantorResult result;
  std::unique_ptr<ResultTable> table =
      VantorSQLQuery(TextString::FromText(sql), *mDatabase, &result);
  out.message = Describe(result);
  if (!table || !Succeeded(result)) return out;
  out.ok = true;
  for (int32_t c = 0; c < table->QtyColumns(); ++c)
    out.columns.emplace_back(table->GetColumn(c).mName.View());
  for (int32_t r = 0; r < table->QtyRows(); ++r) {
    Row row;
    for (const VantorValue& value : table->RowValues(r)) row.push_back(Canonical(value));
    out.rows.push_back(std::move(row));
  }
  return out;
}

ExecResult VantorEngine::Reopen() {
  if (!mDatabase) return {false, "no database"};
  VantorResult result;
  // The commit comes before Open, which destroys the database object. Its result is kept and
  // returned last, so a failed commit is reported even when the database opens again.
  mDatabase->Commit(&result);
  Open();
  if (!mDatabase) return {false, "the database did not open again"};
  return {Succeeded(result), Describe(result)};
}

TableDump VantorEngine::Dump(const std::string& name) {
  TableDump dump;
  if (!mDatabase) return dump;
  VantorTable* table = mDatabase->Catalog().Find(TextString::FromText(name));
  if (table == nullptr) return dump;
  dump.exists = true;
  // Column 0 is the row identifier, which SQLite's table_info does not list, so both dumps start
  // at the first declared column.
  for (int32_t c = 1; c < table->QtyColumns(); ++c) {
    dump.columns.emplace_back(table->GetColumn(c).mName.View());
  }
  std::vector<int32_t> rowIDs;
  table->GetRowIDs(&rowIDs);
  for (int32_t rowID : rowIDs) {
    Row row;
    for (int32_t c = 1; c < table->QtyColumns(); ++c) {
      VantorValue value;
      if (!table->GetValue(rowID, c, &value)) {
        // No SQLite cell reads like this, so an unreadable value shows up as a difference.
        row.emplace_back("<unreadable>");
      } else {
        row.push_back(Canonical(value));
      }
    }
    dump.rows.push_back(std::move(row));
  }
  std::vector<TextString> names;
  table->GetIndexNames(&names);
  for (const TextString& index : names) dump.indexes.push_back(Lower(std::string(index.View())));
  std::sort(dump.indexes.begin(), dump.indexes.end());
  return dump;
}

// ---- SQLite ---------------------------------------------------------------------------------

namespace {

// Must spell cells as the overload above does, or equal values would compare as different.
// SQLite's NULL is an ordinary value with its own word, while a null on the other side marks a
// failed evaluation.
std::string Canonical(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return "i" + std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
      return RealText(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      // The text is fetched before its byte count, the order SQLite asks for, since fetching may
      // convert the value and change its length.
      const unsigned char* text = sqlite3_column_text(statement, column);
      return "'" +
             std::string(reinterpret_cast<const char*>(text),
                         static_cast<size_t>(sqlite3_column_bytes(statement, column))) +
             "'";
    }
    case SQLITE_NULL:
      return "NULL";
    default:
      return "<blob>";
  }
}

}  // namespace

SqliteEngine::SqliteEngine() {
  if (sqlite3_open(":memory:", &mDb) != SQLITE_OK) return;
  (void)Execute("BEGIN");
}

SqliteEngine::~SqliteEngine() { sqlite3_close(mDb); }

QueryResult SqliteEngine::Query(const std::string& sql) {
  QueryResult out;
  sqlite3_stmt* statement = nullptr;
  // Only the first statement in the text is compiled. On an error SQLite sets the statement to
  // null, so the early return has nothing to finalize.
  if (sqlite3_prepare_v2(mDb, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    out.message = sqlite3_errmsg(mDb);
    return out;
  }
  for (int c = 0; c < sqlite3_column_count(statement); ++c)
    out.columns.emplace_back(sqlite3_column_name(statement, c));
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    Row row;
    int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) row.push_back(Canonical(statement, c));
    out.rows.push_back(std::move(row));
  }
  // The loop ends with SQLITE_DONE or an error. Rows read before an error stay in the result, but
  // ok stays false.
  if (rc == SQLITE_DONE) {
    out.ok = true;
  } else {
    out.message = sqlite3_errmsg(mDb);
  }
  sqlite3_finalize(statement);
  return out;
}

ExecResult SqliteEngine::Execute(const std::string& sql) {
  QueryResult result = Query(sql);
  return {result.ok, result.message};
}

ExecResult SqliteEngine::EndTransaction(bool commit) {
  ExecResult end = Execute(commit ? "COMMIT" : "ROLLBACK");
  // BEGIN follows even when the end failed, so that a transaction is open again either way; the
  // first error is the one returned.
  ExecResult begin = Execute("BEGIN");
  if (!end.ok) return end;
  return begin;
}

std::vector<std::string> SqliteEngine::TableNames() {
  std::vector<std::string> names;
  for (const Row& row :
       Query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").rows) {
    // Cells are canonical text, so 't1' with its quotes is cut down to t1.
    names.push_back(row[0].substr(1, row[0].size() - 2));
  }
  return names;
}

TableDump SqliteEngine::Dump(const std::string& name) {
  TableDump dump;
  QueryResult info = Query("PRAGMA table_info(" + name + ")");
  if (!info.ok || info.rows.empty()) return dump;
  dump.exists = true;
  std::string list;
  for (const Row& column : info.rows) {
    dump.columns.push_back(column[1].substr(1, column[1].size() - 2));
    list += (list.empty() ? "" : ", ") + dump.columns.back();
  }
  dump.rows = Query("SELECT " + list + " FROM " + name).rows;
  for (const Row& row :
       Query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + name + "'")
           .rows) {
    dump.indexes.push_back(Lower(row[0].substr(1, row[0].size() - 2)));
  }
  std::sort(dump.indexes.begin(), dump.indexes.end());
  return dump;
}

// Rebuilds the generator's view of schema and data from SQLite alone. Rows keep the column order
// of table.columns, which Sample and Derive rely on when they index a row by column number.
Model SqliteEngine::ReadModel() {
  Model model;
  for (const std::string& name : TableNames()) {
    ModelTable table;
    table.name = name;
    for (const Row& column : Query("PRAGMA table_info(" + name + ")").rows) {
      ModelColumn described;
      described.name = column[1].substr(1, column[1].size() - 2);
      // The match is exact: ColumnDefinition writes TEXT in capitals for SQLite, and a type
      // spelled otherwise would be taken for an integer.
      described.text = column[2] == "'TEXT'";
      table.columns.push_back(described);
    }
    TableDump dump = Dump(name);
    for (const Row& row : dump.rows) {
      std::vector<Cell> cells;
      for (const std::string& text : row) {
        Cell cell;
        // Reads a canonical cell back: 'ab' becomes text, i-3 becomes the number -3. Anything
        // else, such as NULL or a double, leaves the cell at its defaults.
        if (!text.empty() && text[0] == '\'') {
          cell.text = true;
          cell.str = text.substr(1, text.size() - 2);
        } else if (!text.empty() && text[0] == 'i') {
          cell.number = std::stoll(text.substr(1));
        }
        cells.push_back(cell);
      }
      table.rows.push_back(std::move(cells));
    }
    for (const Row& index :
         Query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + name + "'")
             .rows) {
      ModelIndex described;
      described.name = index[0].substr(1, index[0].size() - 2);
      for (const Row& part : Query("PRAGMA index_info(" + described.name + ")").rows) {
        described.columns.push_back(part[2].substr(1, part[2].size() - 2));
      }
      table.indexes.push_back(described);
    }
    model.tables.push_back(std::move(table));
  }
  // Derive needs the rows in place, so it runs last; without it the bounds and grouping flags
  // would not match the data.
  model.Derive();
  return model;
}

}  // namespace vantor::difftest
