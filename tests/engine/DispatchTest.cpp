// Tests of the entry points over a database in memory: statements change tables, queries read
// them, states and messages report outcomes, and committed data survives reopening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Dispatch.h"
#include "engine/TablesTable.h"
#include "foundation/Shortcuts.h"
#include "support/MemoryDataFiles.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// A stream that refuses writes while a flag the test holds is set, like a full disk.
class RefusingStream : public BinaryStream {
 public:
  // The flag is held by pointer and read at each write, so a test can flip it while the stream is
  // already open. This stream owns the inner one but not the flag, which must outlive it.
  RefusingStream(std::unique_ptr<BinaryStream> inner, const bool* refuse)
      : mInner(std::move(inner)), mRefuse(refuse) {
    SetBigEndianNumbers();
  }
  bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) override {
    return mInner->ReadData(buffer, count, bytesRead);
  }
  bool WriteData(const void* buffer, int32_t count) override {
    // While the flag is set the inner stream is not called at all, so a refused write leaves the
    // stored bytes as they were.
    return !*mRefuse && mInner->WriteData(buffer, count);
  }
  bool CloseFile() override { return mInner->CloseFile(); }
  bool SeekFromStart(int32_t position) override { return mInner->SeekFromStart(position); }
  int32_t GetLength() override { return mInner->GetLength(); }
  // A change of length counts as a write and is refused too; reading, seeking and closing go on
  // working, as they do on a full disk.
  bool SetLength(int32_t length) override { return !*mRefuse && mInner->SetLength(length); }
  int32_t GetPosition() override { return mInner->GetPosition(); }

 private:
  std::unique_ptr<BinaryStream> mInner;
  const bool* mRefuse;
};

// Data files that survive the database opened over them, so a test can close and reopen; the
// record file of table t refuses writes while `refuse` is set.
class SharedFiles : public DataFiles {
 public:
  // Both pointers are borrowed and must outlive this object. With `refuse` null no stream is
  // wrapped and every write goes through.
  explicit SharedFiles(MemoryDataFiles* files, const bool* refuse = nullptr)
      : mFiles(files), mRefuse(refuse) {}
  bool DataFileExists(const TextString& name) override { return mFiles->DataFileExists(name); }
  std::unique_ptr<BinaryStream> OpenDataFile(const TextString& name, bool create, bool readOnly) override {
    std::unique_ptr<BinaryStream> stream = mFiles->OpenDataFile(name, create, readOnly);
    // A stream that failed to open is passed on as null rather than wrapped, so the caller still
    // sees the failure. The name must match exactly; other files, `_schema.dat` among them, keep
    // accepting writes.
    if (stream && mRefuse != nullptr && name.View() == "t.dat") {
      return std::make_unique<RefusingStream>(std::move(stream), mRefuse);
    }
    return stream;
  }
  bool DeleteDataFile(const TextString& name) override { return mFiles->DeleteDataFile(name); }
  std::vector<TextString> ListDataFiles(const TextString& prefix) override {
    return mFiles->ListDataFiles(prefix);
  }

 private:
  MemoryDataFiles* mFiles;
  const bool* mRefuse;
};

// Each test gets a fresh in-memory database whose files outlast it, so Reopen can show what was
// really stored. Creation and release of the database fall between the base class's SetUp and
// TearDown, which keeps its strings inside the leak count.
class DispatchTest : public StringLeakCheck {
 protected:
  void SetUp() override {
    (void)RowIDColumn();
    (void)TablesTable();  // made once for the process, before the leak check counts
    StringLeakCheck::SetUp();
    Reopen();
  }
  void TearDown() override {
    // The database goes before the base class checks for leaks; strings it still held would
    // otherwise be counted. Nothing is committed here.
    mDatabase.reset();
    StringLeakCheck::TearDown();
  }

  // Commits pending work, then opens a new database over the same files. The first call, from
  // SetUp, finds no database and only opens one.
  void Reopen() {
    if (mDatabase) mDatabase->Commit();
    // Without this reset the new database would be built while the old one was still alive over
    // the same files, since the assignment below evaluates its right side first.
    mDatabase.reset();
    mDatabase = OpenDatabase(std::make_unique<SharedFiles>(&mFiles, &mRefuseWrites));
  }

  // Runs a statement; returns "code message".
  std::string Exec(std::string_view sql) {
    VantorResult result(kREStateTableExists);  // the parse must reset it
    VantorSQLExecute(TextString::FromText(sql), *mDatabase, &result);
    return std::string(result.State()->code) + " " + std::string(result.Description().View());
  }

  // Runs a query; returns its rows as "a|b" lines, or the state when it gave no table.
  std::vector<std::string> Query(std::string_view sql) {
    // A missing result table becomes a single line starting with "no table: ", so a failed query
    // can be compared like any rows and can't be mistaken for an empty result, which is an empty
    // vector.
    VantorResult result;
    std::unique_ptr<ResultTable> table = VantorSQLQuery(TextString::FromText(sql), *mDatabase, &result);
    if (!table) return {std::string("no table: ") + result.State()->code + " " +
                        std::string(result.Description().View())};
    std::vector<std::string> rows;
    for (int32_t r = 0; r < table->QtyRows(); ++r) {
      std::string row;
      for (int32_t c = 0; c < table->QtyColumns(); ++c) {
        VantorValue value;
        (void)table->GetValue(r, c, &value);
        // Values are compared as text, so the integer 1 and the string '1' look alike here; a test
        // that cares about the type has to ask the value itself.
        row += (c > 0 ? "|" : "") + std::string(value.GetString().View());
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Declared before the database, so destroyed after it: the database's files point into this
  // object and into the flag below.
  MemoryDataFiles mFiles;
  bool mRefuseWrites = false;
  std::unique_ptr<VantorDatabase> mDatabase;
};

// The schema table lists its own columns, so a database without user tables already has these
// seven rows.
TEST_F(DispatchTest, ANewDatabaseDescribesItsSchemaTable) {
  EXPECT_TRUE(mDatabase->IsUsable());
  EXPECT_EQ(Query("SELECT TableName, ColumnID, ColumnName, TypeCode, Length, NotNull FROM _schema"),
            (std::vector<std::string>{"_schema|1|TableName|5|0|1", "_schema|2|ColumnID|3|0|1",
                                      "_schema|3|ColumnName|5|0|1", "_schema|4|TypeCode|3|0|1",
                                      "_schema|5|Length|3|0|1", "_schema|6|NotNull|3|0|1",
                                      "_schema|7|DefaultValue|5|0|1"}));
}

TEST_F(DispatchTest, TablesRowsAndIndexesSurviveCommitAndReopening) {
  EXPECT_EQ(Exec("CREATE TABLE Movies (Title varchar, Year integer)"), "00000 Success");
  EXPECT_EQ(Exec("INSERT INTO Movies VALUES ('Alien', 1979)"), "00000 Success");
  // The column list is in another order than the table's, and the year is given as a string; it
  // must reach the integer column and read back as 1995.
  EXPECT_EQ(Exec("INSERT INTO Movies (Year, Title) VALUES ('1995', 'Heat')"), "00000 Success");
  // The table name is matched without regard to case, and the omitted Year reads back as 0.
  EXPECT_EQ(Exec("INSERT INTO movies (Title) VALUES ('Up')"), "00000 Success");
  EXPECT_EQ(Exec("CREATE INDEX ByYear ON Movies (Year)"), "00000 Success");
  EXPECT_EQ(Query("SELECT Title, Year FROM Movies"),
            (std::vector<std::string>{"Alien|1979", "Heat|1995", "Up|0"}));
  EXPECT_EQ(Exec("COMMIT"), "00000 Success");
  Reopen();
  // Row IDs follow insertion and survive reopening: sorted by year, 1995, 1979 and 0 give the IDs
  // 2, 1 and 3.
  EXPECT_EQ(Query("SELECT _rowid, Title, Year FROM Movies ORDER BY Year DESC"),
            (std::vector<std::string>{"2|Heat|1995", "1|Alien|1979", "3|Up|0"}));
  // The refusal shows that the index itself was stored, and that index names are compared without
  // case.
  EXPECT_EQ(Exec("CREATE INDEX byyear ON Movies (Title)"), "42S11 Error: Index 'byyear already exists.");
}

TEST_F(DispatchTest, RollbackUndoesCreatesInsertsAndDrops) {
  Exec("CREATE TABLE t (a integer)");
  Exec("INSERT INTO t VALUES (1)");
  Exec("COMMIT");
  Exec("INSERT INTO t VALUES (2)");
  Exec("CREATE TABLE u (b text)");
  // Uncommitted rows are visible to queries of the same database before the rollback takes them
  // away.
  EXPECT_EQ(Query("SELECT a FROM t"), (std::vector<std::string>{"1", "2"}));
  Exec("ROLLBACK");
  EXPECT_EQ(Query("SELECT a FROM t"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(Query("SELECT b FROM u"), (std::vector<std::string>{"no table: 42S02 Error: Table u not found."}));
  // The drop takes effect at once for later statements, yet the rollback below brings the table
  // back with its row, so the stored data has to stay recoverable until a commit.
  EXPECT_EQ(Exec("DROP TABLE t"), "00000 Success");
  EXPECT_EQ(Exec("INSERT INTO t VALUES (3)"), "42S02 Error: Table t not found.");
  Exec("ROLLBACK");
  EXPECT_EQ(Query("SELECT a FROM t"), (std::vector<std::string>{"1"}));
  Exec("DROP TABLE t");
  Exec("COMMIT");
  // Once the drop is committed, the record file is gone as well.
  EXPECT_FALSE(mFiles.DataFileExists(TextString::FromText("t.dat")));
}

// One statement and the exact "code message" text that Exec returns for it.
struct StatementCase {
  const char* sql;
  const char* outcome;
};

TEST_F(DispatchTest, StatementsReportTheirOutcome) {
  Exec("CREATE TABLE Foobar (one Integer, two String)");
  // The cases share one database and depend on their order. The insert with _rowid 7 makes the
  // second one a duplicate and opens the transaction that blocks ALTER TABLE; the same ALTER
  // succeeds after COMMIT, and the last case drops the column it added. A SELECT given to the
  // execute entry point reports success even for a table that does not exist, whereas Query
  // reports 42S02 for one.
  const StatementCase cases[] = {
      {"CREATE TABLE FOOBAR (x integer)", "42S01 Error: Table FOOBAR already exists."},
      {"CREATE TABLE t (a Money)", "22023 Error: Invalid type \"Money\"."},
      {"ALTER TABLE _schema ADD x integer",
       "07000 Error: ALTER TABLE is invalid for the _schema table.  Nice try though."},
      {"DROP TABLE _SCHEMA", "07000 Error: Can't drop the schema table (nice try!)."},
      {"ALTER TABLE Foobar ADD one Integer", "42S21 Error: Column one already exists."},
      {"ALTER TABLE Foo RENAME TO Bar", "42S02 Error: Table Foo not found."},
      {"ALTER TABLE Foobar RENAME TO Bar", "0A000 Error: Unsupported SQL feature."},
      {"ALTER TABLE Foobar DROP nosuch CASCADE", "42S22 Error: Column nosuch not found."},
      {"DROP INDEX City", "07000 Error: Invalid index specifier (should be TABLE.INDEX)."},
      {"DROP INDEX _schema.x", "07000 Error: Can't drop schema indexes."},
      {"DROP INDEX Foobar.x", "42S12 Error: Index x not found."},
      {"CREATE INDEX i ON Foobar (nosuch)", "42S22 Error: Column nosuch not found."},
      {"INSERT INTO Foobar (one, two) VALUES (1)",
       "21S01 Error: Insert value list does not match column list."},
      {"INSERT INTO Foobar (x) VALUES (1)", "42S22 Error: Column x not found."},
      {"INSERT INTO Foobar VALUES (nosuch, 'a')", "42S22 Error: Column nosuch not found."},
      {"INSERT INTO Foobar VALUES (1/0, 'a')", "22000 Couldn't evaluate value for one"},
      {"INSERT INTO Foobar (_rowid, one) VALUES (7, 1)", "00000 Success"},
      {"INSERT INTO Foobar (_rowid, one) VALUES (7, 2)", "23000 Constraint violation."},
      {"ALTER TABLE Foobar ADD three integer", "25000 Error: Table Foobar has a transaction in progress."},
      {"UPDATE Foobar SET nosuch = 1", "42S22 Error: Column nosuch not found."},
      {"UPDATE Foobar SET one = nosuch", "22000 Error: Couldn't evaluate nosuch."},
      {"UPDATE Foobar SET two = 'x' - 1", "07000 Error: UPDATE failed."},
      {"SET ESCAPE 'x'", "07000 Error: ESCAPE character must be only one byte."},
      {"SET ESCAPE !", "00000 Success"},
      {"SELECT * FROM nosuch", "00000 Success"},
      {"FOO BAR", "07000 SQL Error: keyword expected"},
      {"COMMIT", "00000 Success"},
      {"ALTER TABLE Foobar ADD three integer", "00000 Success"},
      {"ALTER TABLE Foobar DROP three RESTRICT", "00000 Success"},
  };
  for (const StatementCase& c : cases) EXPECT_EQ(Exec(c.sql), c.outcome) << c.sql;
  // The escape character belongs to the session and is still set after the COMMIT and ALTER
  // statements that followed.
  EXPECT_EQ(mDatabase->Session().mEscape.View(), "!");
}

TEST_F(DispatchTest, UpdateReadsEachRowBeforeChangingIt) {
  Exec("CREATE TABLE t (n integer, m integer)");
  for (int i = 1; i <= 3; ++i) Exec("INSERT INTO t VALUES (" + std::to_string(i) + ", 0)");
  // Both assignments read the row as it was: the row (1, 0) becomes (2, 1), not (2, 2), although n
  // is assigned first.
  EXPECT_EQ(Exec("UPDATE t SET n = n + 1, m = n"), "00000 Success");
  EXPECT_EQ(Query("SELECT n, m FROM t"), (std::vector<std::string>{"2|1", "3|2", "4|3"}));
  EXPECT_EQ(Exec("UPDATE t SET m = 5 WHERE n = 3"), "00000 Success");
  EXPECT_EQ(Query("SELECT n, m FROM t"), (std::vector<std::string>{"2|1", "3|5", "4|3"}));
  // A condition that is false for every row deletes nothing and is still a success; the next
  // statement then removes the rows with n 3 and 4.
  EXPECT_EQ(Exec("DELETE FROM t WHERE 1 = 0"), "00000 Success");
  EXPECT_EQ(Exec("DELETE FROM t WHERE n > 2"), "00000 Success");
  EXPECT_EQ(Query("SELECT n FROM t"), (std::vector<std::string>{"2"}));
  // The table is both source and target. Its one row (2, 1) is added once as (1, 2); the new row
  // must not be picked up by the SELECT that feeds the insert.
  EXPECT_EQ(Exec("INSERT INTO t SELECT m, n FROM t"), "00000 Success");
  EXPECT_EQ(Query("SELECT n, m FROM t"), (std::vector<std::string>{"2|1", "1|2"}));
  EXPECT_EQ(Exec("INSERT INTO t DEFAULT VALUES"), "00000 Success");
  EXPECT_EQ(Exec("DELETE FROM t"), "00000 Success");
  EXPECT_EQ(Query("SELECT n FROM t"), (std::vector<std::string>{}));
}

TEST_F(DispatchTest, SchemaDataRoundTripsAndIsRefusedDuringATransaction) {
  Exec("CREATE TABLE Movies (Title text)");
  Exec("INSERT INTO Movies VALUES ('Alien')");
  VantorResult result;
  // The insert is still pending, so the call answers with empty data and explains itself through
  // the result. The same result object shows success after the commit, so each call sets it anew.
  EXPECT_TRUE(mDatabase->GetSchemaData(&result).IsEmpty());
  EXPECT_EQ(result.Description().View(), "Can't get schema data while transaction is in progress.");
  Exec("COMMIT");
  TextString data = mDatabase->GetSchemaData(&result);
  EXPECT_EQ(result.State(), kREStateSuccess);
  EXPECT_EQ(data.View().substr(0, 8), "SCHEMADA");
  // Schema data is the eight-byte marker followed by the bytes of the schema file, unchanged.
  EXPECT_EQ(data.View().substr(8), *mFiles.Find(TextString::FromText("_schema.dat")));

  MemoryDataFiles other;
  auto second = OpenDatabase(std::make_unique<SharedFiles>(&other));
  // A fresh database has its own schema description pending; committing it first means the
  // replacement does not meet an open transaction.
  second->Commit();
  second->ReplaceSchemaData(TextString::FromText("schemada" + std::string(200, 'x')), &result);
  EXPECT_EQ(result.State(), kREStateSuccess) << "the marker is compared without case";
  // Bytes that hold no records give an empty schema table, which describes itself anew.
  EXPECT_TRUE(second->InTransaction());
  second->Commit();
  // The marker is right here, but the 119 bytes after it are refused, while the 200 equally
  // meaningless bytes above were accepted.
  second->ReplaceSchemaData(TextString::FromText("SCHEMADA" + std::string(119, 'x')), &result);
  EXPECT_EQ(result.Description().View(), "Invalid schema data.");
  second->ReplaceSchemaData(data, &result);
  EXPECT_EQ(result.State(), kREStateSuccess);
  // The table created as Movies in the first database is found in the second by its lower-case
  // name.
  ASSERT_NE(second->Catalog().Find(TextString::FromText("movies")), nullptr);
}

// Data files whose schema file is there but cannot be opened, as when another opener holds it.
class HeldSchemaFiles : public SharedFiles {
 public:
  using SharedFiles::SharedFiles;
  // Only opening fails. The inherited DataFileExists still reports the schema file, which is what
  // tells a held file from a database that is new.
  std::unique_ptr<BinaryStream> OpenDataFile(const TextString& name, bool create,
                                             bool readOnly) override {
    if (name.View() == "_schema.dat") return nullptr;
    return SharedFiles::OpenDataFile(name, create, readOnly);
  }
};

TEST_F(DispatchTest, ASchemaFileThatCannotBeOpenedGivesNoDatabase) {
  Exec("CREATE TABLE t (a integer)");
  Reopen();  // commits
  // Describing a fresh schema table over the held file would show an empty database that can
  // never commit.
  auto held = OpenDatabase(std::make_unique<HeldSchemaFiles>(&mFiles));
  // The database object exists but is unusable, with an empty catalog and no transaction, so
  // nothing is pending that a later commit could write.
  EXPECT_FALSE(held->IsUsable());
  EXPECT_TRUE(held->Catalog().IsEmpty());
  EXPECT_FALSE(held->InTransaction());
}

TEST_F(DispatchTest, ACommitThatCannotWriteIsReported) {
  Exec("CREATE TABLE t (a integer)");
  Exec("COMMIT");
  Exec("INSERT INTO t VALUES (1)");
  // The disk fills up: every write of t's record file from now on is refused.
  mRefuseWrites = true;
  EXPECT_EQ(Exec("COMMIT"), "72000 Error: Commit failed for table t.");
  mRefuseWrites = false;
  // A failed commit leaves no open transaction behind, so there is nothing left to roll back.
  EXPECT_FALSE(mDatabase->InTransaction()) << "the commit still ran to its end";
}

TEST_F(DispatchTest, TheTablesSpecialTableHasOneRow) {
  VantorTable& tables = TablesTable();
  // Repeated calls return the same table object.
  EXPECT_EQ(&tables, &TablesTable());
  EXPECT_EQ(tables.QtyColumns(), 1);
  EXPECT_EQ(tables.QtyRows(), 1);
  std::vector<int32_t> ids;
  tables.GetRowIDs(&ids);
  EXPECT_EQ(ids, std::vector<int32_t>{1});
  VantorValue value;
  // Rows are addressed by row ID, starting at 1, and columns by index, starting at 0; row 2 and
  // column 1 below are therefore out of range.
  ASSERT_TRUE(tables.GetValue(1, 0, &value));
  EXPECT_EQ(value.GetString().View(), "_TABLES");
  EXPECT_EQ(value.GetType(), kTypeString);
  EXPECT_FALSE(tables.GetValue(2, 0, &value));
  EXPECT_FALSE(tables.GetValue(1, 1, &value));
  // The table can't be changed: adding answers -1, deleting answers false, and the row count stays
  // 1.
  EXPECT_EQ(tables.AddRow({}), -1);
  EXPECT_FALSE(tables.DeleteRow(1));
  EXPECT_EQ(tables.QtyRows(), 1);
}

// A scan judges stored rows by their first comparison on the records' bytes, before the row is
// taken up: the rows must be those the walk finds, whatever the record holds (a column added
// after it was written, a change still pending, a column an index answers for) and wherever the
// combination limit falls.
TEST_F(DispatchTest, AScanJudgesRowsOnTheirRecordsAsTheWalkDoes) {
  Exec("CREATE TABLE t (n integer, x double, b boolean, s varchar)");
  for (int i = 0; i < 40; ++i) {
    // Even i stay positive and odd ones turn negative, so n runs from -39 to 38. For i = 4 the row
    // is (4, 4.5, FALSE, '4').
    const std::string n = std::to_string(i % 2 == 0 ? i : -i);
    Exec("INSERT INTO t VALUES (" + n + ", " + std::to_string(i) + ".5, " +
         (i % 3 == 0 ? "TRUE" : "FALSE") + ", '" + std::to_string(i % 7) + "')");
  }
  Exec("COMMIT");
  // The 40 stored records were written without this column. The commit above is needed because
  // ALTER TABLE is refused during a transaction.
  Exec("ALTER TABLE t ADD later integer");
  Exec("CREATE INDEX byS ON t (s)");
  Exec("COMMIT");
  // This insert and the two changes after it stay uncommitted while the queries run, so stored and
  // pending rows are judged together.
  Exec("INSERT INTO t (n, x, b, s, later) VALUES (100, 0.25, TRUE, '3', 7)");
  Exec("UPDATE t SET n = 50, later = 3 WHERE x = 4.5");  // a stored row changed, not committed
  Exec("DELETE FROM t WHERE x = 6.5");
  const char* const queries[] = {
      "SELECT n, x FROM t WHERE n > 10",
      "SELECT n FROM t WHERE n = 50",
      "SELECT n FROM t WHERE x <= 7.5",
      "SELECT n FROM t WHERE x < 7",
      "SELECT n FROM t WHERE x <> 2.5",
      "SELECT n FROM t WHERE b = TRUE",
      "SELECT n FROM t WHERE b = 1",
      "SELECT n FROM t WHERE n >= '10'",
      "SELECT n FROM t WHERE n < 0 AND x > 20",
      "SELECT n FROM t WHERE later = 0",
      "SELECT n FROM t WHERE later > 0",
      "SELECT n FROM t WHERE s = '3'",
      "SELECT n FROM t WHERE s > 5",
      "SELECT COUNT(*), SUM(n) FROM t WHERE n > 4",
  };
  // The table now holds 40 rows: 40 stored, one inserted, one deleted. The limits 40 and 41 are
  // the row count and one above it; 0, 1 and 20 fall short of it.
  const int64_t limits[] = {QueryLimits().maxCombinations, 0, 1, 20, 40, 41};
  for (const char* sql : queries) {
    for (int64_t limit : limits) {
      mDatabase->Session().mQueryLimits.maxCombinations = limit;
      // The run with shortcuts off is the reference. Both runs use the same limit, so where the
      // walk reports too many combinations, the scan must give the same error.
      SetShortcutsEnabled(false);
      const std::vector<std::string> walked = Query(sql);
      SetShortcutsEnabled(true);
      EXPECT_EQ(Query(sql), walked) << sql << " with at most " << limit << " combinations";
    }
  }
  mDatabase->Session().mQueryLimits = QueryLimits();
  EXPECT_EQ(Query("SELECT n, later FROM t WHERE n = 50"), (std::vector<std::string>{"50|3"}));
  // An aggregate over no matching rows still gives one row, holding 0.
  EXPECT_EQ(Query("SELECT COUNT(*) FROM t WHERE x > 1000"), (std::vector<std::string>{"0"}));
  Exec("COMMIT");
  mDatabase->Session().mQueryLimits.maxCombinations = 39;  // one short of the rows
  EXPECT_EQ(Query("SELECT n FROM t WHERE x > 1000"),
            (std::vector<std::string>{
                "no table: 72000 Error: Query examines too many row combinations."}))
      << "rows left out by the scan still count";
  mDatabase->Session().mQueryLimits = QueryLimits();
}

// A one-table query whose WHERE names an indexed integer column (or _rowid) equal to a constant
// finds its rows by that key: the rows the walk over every row finds (a NULL reads as 0), whether
// or not the WHERE is that comparison alone.
TEST_F(DispatchTest, AKeyLookupFindsTheRowsTheWalkFinds) {
  Exec("CREATE TABLE t (n integer, s varchar)");
  for (int i = 0; i < 30; ++i) {
    // s is different in each row, so a result names exactly the rows that were found; n takes only
    // the values 0 to 3, giving several rows per key.
    Exec("INSERT INTO t VALUES (" + std::to_string(i % 4) + ", '" + std::to_string(i) + "')");
  }
  Exec("COMMIT");
  Exec("ALTER TABLE t ADD later integer");  // NULL in every row so far
  // An explicit 0 beside the 30 NULLs: a lookup of later = 0 has to return both kinds.
  Exec("INSERT INTO t (n, s, later) VALUES (0, 'a', 0)");
  Exec("INSERT INTO t (n, s, later) VALUES (2, 'b', 5)");
  Exec("CREATE INDEX byN ON t (n)");
  Exec("CREATE INDEX byLater ON t (later)");
  Exec("COMMIT");
  Exec("UPDATE t SET later = 0 WHERE s = '7'");  // pending, not committed
  // later is left NULL in a pending row, so with the row '7' above, later = 0 must match 32 rows:
  // all but 'b'.
  Exec("INSERT INTO t (n, s) VALUES (0, 'c')");
  const char* const queries[] = {
      "SELECT s FROM t WHERE later = 0",
      "SELECT s FROM t WHERE 0 = later",
      "SELECT s FROM t WHERE later = 5",
      "SELECT s FROM t WHERE n = 0",
      "SELECT s FROM t WHERE n = 9",
      "SELECT s FROM t WHERE _rowid = 3",
      "SELECT s FROM t WHERE _rowid = 0",
      "SELECT s FROM t WHERE n = 2 AND later = 5",
      "SELECT s FROM t WHERE later = 0 AND n = 0",
      "SELECT s FROM t WHERE n = 0 AND s = '4'",
      "SELECT s FROM t WHERE later = 5 AND n = 0",
      "SELECT COUNT(*) FROM t WHERE n = 1",
  };
  for (const char* sql : queries) {
    SetShortcutsEnabled(false);
    const std::vector<std::string> walked = Query(sql);
    SetShortcutsEnabled(true);
    // The vectors are compared in order, so the lookup must return the rows in the walk's
    // sequence, not merely the same set.
    EXPECT_EQ(Query(sql), walked) << sql;
  }
}

}  // namespace
}  // namespace vantor
