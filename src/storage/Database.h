// The database every statement runs against: its catalog of tables (the schema table first, and
// the tables dropped since the last commit), its session state and its data files. Commit,
// rollback and the schema data live here.
#pragma once

#include <memory>
#include <string_view>

#include "foundation/Errors.h"
#include "foundation/TextString.h"
#include "storage/Catalog.h"
#include "storage/DataFiles.h"
#include "storage/Session.h"
#include "storage/Table.h"

namespace vantor {

class VantorDatabase;

// How a database gets its tables from its schema table: the schema layer (which knows the schema
// table's layout) implements it, so storage never depends on the engine.
class TableLoader {
 public:
  virtual ~TableLoader() = default;
  // Opens the schema table over `folder`, describing itself when it holds no rows yet; null when
  // its record file can be neither opened nor made (another opener holds it, say).
  [[nodiscard]] virtual std::unique_ptr<VantorTable> OpenSchemaTable(DataFiles* folder) = 0;
  // Opens every table the schema table names and adds it to the database's catalog.
  // With `create`, a table whose files are missing gets new ones (tables just described, as by a
  // schema import); without, such a table is opened damaged (a database being opened).
  virtual void LoadAllTables(VantorDatabase* database, bool create) = 0;
};

inline constexpr std::string_view kSchemaTableName = "_schema";
inline constexpr std::string_view kSchemaDataMarker = "SCHEMADA";

// Owns its catalog, its session and its data files; the tables are destroyed before the files.
// Destroying the database does not commit.
class VantorDatabase {
 public:
  // An empty database without files: tables are added to the catalog by hand (tests, tools).
  VantorDatabase() = default;
  // Opens the schema table in `folder` as the first table and every table it names.
  VantorDatabase(std::unique_ptr<DataFiles> folder, TableLoader* loader);
  VantorDatabase(const VantorDatabase&) = delete;
  VantorDatabase& operator=(const VantorDatabase&) = delete;
  ~VantorDatabase();

  [[nodiscard]] VantorCatalog& Catalog() { return mCatalog; }
  [[nodiscard]] const VantorCatalog& Catalog() const { return mCatalog; }
  [[nodiscard]] VantorSession& Session() { return mSession; }
  [[nodiscard]] const VantorSession& Session() const { return mSession; }

  // There is a schema table with at least one column and one row, and it is not damaged (the
  // tables it describes would be known only in part).
  [[nodiscard]] bool IsUsable();
  // A table was dropped or an open table has pending changes.
  [[nodiscard]] bool InTransaction() const;
  // Commits every open table, then deletes the files of the dropped tables. Runs to its end; when
  // a table could not write its changes, `*result` (when given) gets kREStateInternalError naming
  // the first such table.
  void Commit(VantorResult* result = nullptr);
  // Brings dropped tables back, rolls every table back, and reopens every table but the schema
  // table from the schema.
  void Rollback();
  // "SCHEMADA" and the bytes of the schema table's record file; empty with the reason in
  // `*result` when it cannot be given.
  [[nodiscard]] TextString GetSchemaData(VantorResult* result);
  // Replaces the schema table's record file by `data` (after its marker) and reopens every table
  // from it; refused during a transaction and for data that is no schema data.
  void ReplaceSchemaData(const TextString& data, VantorResult* result);

  [[nodiscard]] DataFiles* Folder() const { return mFolder.get(); }

 private:
  std::unique_ptr<DataFiles> mFolder;  // declared first: destroyed after the tables
  VantorCatalog mCatalog;
  VantorSession mSession;
  TableLoader* mLoader = nullptr;
};

}  // namespace vantor
