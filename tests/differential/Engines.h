// The two engines of the differential test behind one small interface: run a statement, run a
// query, dump a table. Values come back in one canonical text form so the two can be compared.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "differential/Generator.h"

struct sqlite3;

namespace vantor {
class VantorDatabase;
class DataFiles;
}  // namespace vantor

namespace vantor::difftest {

// One cell as text: i42 for an integer, r2.5 for a double, 'abc' for a string, NULL for SQLite's
// NULL and for this engine's NaN (the AVG of nothing), <failed> for a cell whose evaluation
// failed here.
using Row = std::vector<std::string>;

struct QueryResult {
  bool ok = false;
  std::string message;               // why it failed
  std::vector<std::string> columns;  // the result columns' names
  std::vector<Row> rows;
};

struct ExecResult {
  bool ok = false;
  std::string message;
};

struct TableDump {
  bool exists = false;
  std::vector<std::string> columns;  // without _rowid
  std::vector<Row> rows;
  std::vector<std::string> indexes;  // sorted, lower case
};

// Where this engine keeps its files.
enum class Store { kMemory, kDirectory, kContainer };

class VantorEngine {
 public:
  // `folder` is a fresh directory for the disk stores (ignored in memory).
  VantorEngine(Store store, std::string folder);
  ~VantorEngine();
  VantorEngine(const VantorEngine&) = delete;
  VantorEngine& operator=(const VantorEngine&) = delete;

  [[nodiscard]] bool IsOpen() const { return mDatabase != nullptr; }
  ExecResult Execute(const std::string& sql);
  QueryResult Query(const std::string& sql);
  // Commits, closes and opens the database again over the same files.
  ExecResult Reopen();
  TableDump Dump(const std::string& table);

 private:
  void Open();
  std::unique_ptr<DataFiles> Files();

  Store mStore;
  std::string mFolder;
  bool mMade = false;
  std::unique_ptr<DataFiles> mMemory;  // the files of the memory store, kept across reopening
  std::unique_ptr<VantorDatabase> mDatabase;
};

// SQLite in memory, always inside an explicit transaction, as this engine always is.
class SqliteEngine {
 public:
  SqliteEngine();
  ~SqliteEngine();
  SqliteEngine(const SqliteEngine&) = delete;
  SqliteEngine& operator=(const SqliteEngine&) = delete;

  ExecResult Execute(const std::string& sql);
  QueryResult Query(const std::string& sql);
  // COMMIT or ROLLBACK, then BEGIN again.
  ExecResult EndTransaction(bool commit);
  TableDump Dump(const std::string& table);
  // Every table with its columns, rows and indexes: what the generator works from.
  Model ReadModel();
  std::vector<std::string> TableNames();

 private:
  sqlite3* mDb = nullptr;
};

}  // namespace vantor::difftest
