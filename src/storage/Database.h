// The database every statement runs against: its open tables (the schema table first), the
// tables dropped since the last commit, the LIKE escape setting, the clock texts that the date and
// time functions read, and its data files. Commit, rollback and the schema data live here.
#pragma once

#include <memory>
#include <vector>

#include "foundation/Errors.h"
#include "foundation/TextString.h"
#include "platform/Platform.h"
#include "storage/DataFiles.h"
#include "storage/Table.h"

namespace vantor {

class VantorDatabase;

// How a database gets its tables from its schema table: the schema layer (which knows the schema
// table's layout) implements it, so storage never depends on the language layer.
class TableLoader {
 public:
  virtual ~TableLoader() = default;
  // Opens the schema table over `folder`, describing itself when it holds no rows yet; null when
  // its record file can be neither opened nor made (another opener holds it, say).
  [[nodiscard]] virtual std::unique_ptr<VantorTable> OpenSchemaTable(DataFiles* folder) = 0;
  // Opens every table the schema table names and appends it to the database's open tables.
  // With `create`, a table whose files are missing gets new ones (tables just described, as by a
  // schema import); without, such a table is opened damaged (a database being opened).
  virtual void LoadAllTables(VantorDatabase* database, bool create) = 0;
};

// What one query may cost; the query engine (engine/Query.h) enforces them. The rows a query
// returns and the tuples it collects for grouping live in memory until it ends, so their
// estimated size is bounded (512 MiB): a join whose result would not fit fails instead of
// exhausting the host's memory. Each row combination the search considers costs time even when
// the WHERE drops it, so their number is bounded too (2^30, minutes of work): a cross join of two
// tables of 100,000 rows fails rather than running for hours.
struct QueryLimits {
  int64_t maxBytes = int64_t{1} << 29;
  int64_t maxCombinations = int64_t{1} << 30;
};

inline constexpr std::string_view kSchemaTableName = "_schema";
inline constexpr std::string_view kSchemaDataMarker = "SCHEMADA";

// Owns its open and dropped tables and its data files; tables are destroyed from the last to
// the first, before the files. Tables are found by name without regard to letter case, the first
// match in list order winning. Destroying the database does not commit.
class VantorDatabase {
 public:
  // An empty database without files: tables are added to mTables by hand (tests, tools).
  VantorDatabase() = default;
  // Opens the schema table in `folder` as the first table and every table it names.
  VantorDatabase(std::unique_ptr<DataFiles> folder, TableLoader* loader);
  VantorDatabase(const VantorDatabase&) = delete;
  VantorDatabase& operator=(const VantorDatabase&) = delete;
  ~VantorDatabase();

  // The first open table whose name equals `name` without regard to letter case, or null.
  [[nodiscard]] VantorTable* FindTable(const TextString& name) const;

  // Sets the three clock texts from the local date and time: 2004-03-07, 09:05:03 and
  // 2004-03-07 09:05:03.
  void RefreshCurrentDateTime();
  // The same from a given moment.
  void SetCurrentDateTime(const platform::LocalDateTime& now);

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

  std::vector<std::unique_ptr<VantorTable>> mTables;   // open tables, in order
  std::vector<std::unique_ptr<VantorTable>> mDropped;  // dropped since the last commit
  TextString mCurrentDate;
  TextString mCurrentTime;
  TextString mCurrentTimestamp;
  TextString mEscape;  // the LIKE escape setting of SET ESCAPE
  QueryLimits mQueryLimits;

 private:
  void CloseTables();

  std::unique_ptr<DataFiles> mFolder;
  TableLoader* mLoader = nullptr;
};

}  // namespace vantor
