// The database class and the engine functions through the registered records: connecting and
// creating, execute and select with their states, the select prefix, schema cursors, last row
// identifiers, schema data, the trace lines, and null or unconnected handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/PluginFixture.h"

namespace vantor::plugin_test {
namespace {

namespace fs = std::filesystem;
using Table = std::vector<std::vector<std::string>>;

using DatabaseTest = StartedPluginTest;

// ---- Connect and create -------------------------------------------------------------------------

TEST_F(DatabaseTest, CreateMakesAContainerThatConnectOpensAgain) {
  {
    // This handle is gone before the file is opened again, so the row read below can only come
    // from the container.
    Database database = OpenDatabase("films.vdb");
    EXPECT_TRUE(database.IsConnected());
    Run(database, {"create table t (a integer)", "insert into t values (7)"});
    EXPECT_TRUE(database.Close());  // commits
  }
  EXPECT_TRUE(fs::is_regular_file(dir.Path("films.vdb")));
  // Without the create option the helper has to find an existing database, which makes this a test
  // of connecting alone.
  Database again = OpenDatabase("films.vdb", /*create=*/false);
  EXPECT_EQ(Query(again, "select a from t"), (Table{{"7"}}));
}

TEST_F(DatabaseTest, ConnectingTwiceKeepsTheOpenDatabase) {
  Database database = OpenDatabase("db");
  Run(database, {"create table t (a integer)", "insert into t values (1)"});
  // Not committed: a reopened database would not hold the row.
  EXPECT_TRUE(database.Connect());
  // Creating on an open database also reports success and leaves it alone. Had it started afresh,
  // the row would be missing below.
  EXPECT_TRUE(database.CreateDatabaseFile());
  EXPECT_EQ(Query(database, "select a from t"), (Table{{"1"}}));
}

TEST_F(DatabaseTest, ConnectRefusesWhatHoldsNoDatabaseAndChangesNothing) {
  fs::create_directory(dir.Path("empty"));
  std::ofstream(dir.Path("plain.txt")) << "not a container";
  // The three names stand for the different ways to fail: nothing at the path, a folder without
  // database files, and a file of another kind.
  for (const char* name : {"missing.vdb", "empty", "plain.txt"}) {
    SCOPED_TRACE(name);
    Database database = Instance(name);
    EXPECT_FALSE(database.Connect());
    EXPECT_FALSE(database.IsConnected());
  }
  // A failed connect must not leave anything behind: no new file, nothing in the folder, and the
  // foreign file unchanged.
  EXPECT_FALSE(fs::exists(dir.Path("missing.vdb")));
  EXPECT_TRUE(fs::is_empty(dir.Path("empty")));
  std::ifstream plain(dir.Path("plain.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(plain), {}), "not a container");
}

TEST_F(DatabaseTest, WithoutDatabaseFileNothingOpens) {
  // This instance was never given a database file, unlike those that the Instance helper makes
  // from a name.
  Database database = host.NewInstance();
  EXPECT_FALSE(database.Connect());
  EXPECT_FALSE(database.CreateDatabaseFile());
}

TEST_F(DatabaseTest, CreateOnAnEmptyFolderDescribesOnlyTheSchemaTable) {
  fs::create_directory(dir.Path("folder"));
  Database database = Instance("folder");
  // The folder exists but holds no database, so connecting has to fail before creating can be
  // shown to make the difference.
  ASSERT_FALSE(database.Connect());
  ASSERT_TRUE(database.CreateDatabaseFile());
  Cursor tables = database.TableSchema();
  ASSERT_TRUE(tables.IsValid());
  // The schema table does not list itself, so a new database shows an empty but valid cursor.
  EXPECT_EQ(tables.RowCount(), 0);
  EXPECT_EQ(tables.ColumnName(0), "TableName");
  // _schema does describe itself, with one row for each of its seven columns: TableName, ColumnID,
  // ColumnName, TypeCode, Length, NotNull and DefaultValue.
  EXPECT_EQ(Query(database, "select count(*) from _schema where TableName = '_schema'"),
            (Table{{"7"}}));
  tables.Close();
  ASSERT_TRUE(database.Close());
  EXPECT_TRUE(fs::exists(dir.Path("folder/_schema.dat")));  // a folder holds the files directly
}

// ---- Statements, states and error texts ---------------------------------------------------------

TEST_F(DatabaseTest, EveryStatementLeavesItsStateInTheHandle) {
  Database database = OpenDatabase("db");
  struct Case {
    std::string sql;
    int code;
    std::string text;  // the whole error string, or only its end when it starts with "..."
  };
  // Successes and failures alternate, so an error kept from an earlier statement would show up in
  // the next case. The code is the number formed by the first two characters of the state: 42S02
  // gives 42, and 07000 gives 7.
  const std::vector<Case> cases = {
      {"create table t (a integer)", 0, "Success [00000]"},
      {"insert into missing values (1)", 42, "...[42S02]"},
      {"insert into t values (1)", 0, "Success [00000]"},
      {"create table t (b integer)", 42, "...[42S01]"},
      {"selec a from t", 7, "...[07000]"},
      {"update t set a = 2", 0, "Success [00000]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // Execute returns true even when the statement fails, so the outcome has to be read from the
    // handle.
    ASSERT_TRUE(database.Execute(c.sql));
    EXPECT_EQ(database.LastErrorCode(), c.code);
    std::string text = database.LastErrorString().value_or("(null)");
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the expected text begins with the three dots.
    if (c.text.rfind("...", 0) == 0) {
      const std::string end = c.text.substr(3);
      // The text must be at least two characters longer than the state, so that a message has to
      // stand in front of it. The length is tested first because the subtraction after it would
      // wrap around for a shorter text.
      EXPECT_TRUE(text.size() > end.size() + 1 &&
                  text.compare(text.size() - end.size(), end.size(), end) == 0)
          << text;
    } else {
      EXPECT_EQ(text, c.text);
    }
  }
}

// A table or index whose file names the database's folder cannot hold is refused when it is
// made: accepted, its rows would be lost at COMMIT. A container holds names of up to 223 bytes
// (table files add ".dat", index files ".idx.new"), a directory up to 255.
TEST_F(DatabaseTest, NamesTooLongForTheFilesAreRefusedAndWhatFitsIsKept) {
  fs::create_directory(dir.Path("folder"));
  struct Case {
    std::string database;
    size_t longest;  // the longest name a file there may have
  };
  // The same steps run once on a container and once on a folder, as the two have different limits.
  for (const Case& c : {Case{"long.vdb", 223}, Case{"folder", 255}}) {
    SCOPED_TRACE(c.database);
    // Adding ".dat" brings the name to the limit exactly: 219 + 4 = 223 in the container and 251 +
    // 4 = 255 in the folder.
    const std::string table(c.longest - 4, 't');
    // The table name "x" with its dot takes 2 bytes and the ending 8, so the index name may have
    // 213 bytes in the container and 245 in the folder.
    const std::string index(c.longest - 10, 'i');  // its file: "x." + index + ".idx.new"
    {
      Database database = OpenDatabase(c.database);
      // The table and index names here are one letter longer than what fits, for example 220 + 4 =
      // 224 bytes in the container. Table x is made in between because the index needs a table to
      // refer to.
      for (const std::string& sql :
           std::vector<std::string>{"create table " + table + "x (a integer)",
                                    "create table x (a integer)",
                                    "create index " + index + "i on x (a)"}) {
        // Only the start of the statement is shown, since the names are hundreds of letters long.
        SCOPED_TRACE(sql.substr(0, 16));
        ASSERT_TRUE(database.Execute(sql));
        if (sql == "create table x (a integer)") continue;
        EXPECT_EQ(database.LastErrorCode(), 7);
        EXPECT_NE(database.LastErrorString().value_or("").find("is too long for the database"),
                  std::string::npos);
      }
      // The refused statements must not have spoilt the database: names of exactly the longest
      // length are now accepted, and the commit writes their files.
      Run(database, {"create table " + table + " (a integer)",
                     "insert into " + table + " values (1)", "insert into x values (2)",
                     "create index " + index + " on x (a)", "commit"});
      EXPECT_TRUE(database.Close());
    }
    // Opening without creating means the rows and the index must come from the stored files.
    Database again = OpenDatabase(c.database, /*create=*/false);
    EXPECT_EQ(Query(again, "select a from " + table + " where a = 1"), (Table{{"1"}}));
    // The condition is on the column that the long-named index covers.
    EXPECT_EQ(Query(again, "select a from x where a = 2"), (Table{{"2"}}));
    Cursor indexes = again.IndexSchema("x");
    EXPECT_EQ(Rows(indexes), (Table{{index}}));
  }
}

TEST_F(DatabaseTest, FailedSelectGivesNoCursorAndLeavesItsError) {
  Database database = OpenDatabase("db");
  // There is no cursor to ask about the failure, so the reason is read from the database handle.
  Cursor cursor = database.Select("select * from nowhere");
  EXPECT_FALSE(cursor.IsValid());
  EXPECT_EQ(database.LastErrorCode(), 42);
  std::string text = database.LastErrorString().value_or("");
  EXPECT_NE(text.find("[42S02]"), std::string::npos) << text;
}

TEST_F(DatabaseTest, OnlyTextStartingWithSelectAndABlankGivesACursor) {
  Database database = OpenDatabase("db");
  Run(database, {"create table t (a integer)", "insert into t values (1)"});
  struct Case {
    std::string sql;
    bool cursor;
  };
  // The first six letters may be in either case, but the text must begin with them and go straight
  // on with a blank. A leading blank, a tab after the word, or nothing after it means the text is
  // not treated as a select.
  const std::vector<Case> cases = {
      {"select a from t", true},   {"SELECT a FROM t", true},   {"SeLeCt a from t", true},
      {" select a from t", false}, {"select\ta from t", false}, {"select", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Cursor cursor = database.Select(c.sql);
    EXPECT_EQ(cursor.IsValid(), c.cursor);
  }
  // Text that is no select runs as a statement through the select entry.
  EXPECT_FALSE(database.Select("insert into t values (2)").IsValid());
  EXPECT_EQ(database.LastErrorCode(), 0);
  EXPECT_EQ(Query(database, "select a from t"), (Table{{"1"}, {"2"}}));
  // The bare keyword is run as a statement and fails to parse.
  EXPECT_FALSE(database.Select("select").IsValid());
  EXPECT_NE(database.LastErrorCode(), 0);
}

// ---- Schema cursors -----------------------------------------------------------------------------

TEST_F(DatabaseTest, TableSchemaListsUserTables) {
  Database database = OpenDatabase("db");
  Run(database,
      {"create table People (Name varchar, Age integer)", "create table Pets (Kind text)"});
  Cursor cursor = database.TableSchema();
  ASSERT_EQ(cursor.ColumnCount(), 1);
  EXPECT_EQ(cursor.ColumnName(0), "TableName");
  // The names come in the order in which the tables were made, and _schema itself is left out.
  EXPECT_EQ(Rows(cursor), (Table{{"People"}, {"Pets"}}));
}

TEST_F(DatabaseTest, FieldSchemaQuotesTheTableName) {
  Database database = OpenDatabase("db");
  // Tables whose names hold a quote or the escape character, described directly in _schema.
  const std::string insert =
      "insert into _schema (TableName, ColumnID, ColumnName, TypeCode, Length, NotNull, "
      "DefaultValue) values ";
  // The table named O is a trap: if the quote in O'Neil were not doubled, the name would end after
  // the O. The rows are inserted before an escape character is set, so the backslash in the last
  // name is stored as it stands.
  Run(database,
      {insert + "('O''Neil', 1, 'Height', 7, 0, 1, '')",
       insert + "('O''Neil', 2, 'Name', 5, 0, 0, '')", insert + "('O', 1, 'Wrong', 3, 0, 1, '')",
       insert + "('a\\b', 1, 'Slash', 12, 0, 1, '')"});
  Cursor cursor = database.FieldSchema("O'Neil");
  ASSERT_TRUE(cursor.IsValid()) << database.LastErrorString().value_or("");
  ASSERT_EQ(cursor.ColumnCount(), 5);
  const std::vector<std::string> names = {"ColumnName", "FieldType", "IsPrimary", "NotNull",
                                          "Length"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cursor.ColumnName(i), names[static_cast<size_t>(i)]);
  // The cursor has its own column order: the type is followed by IsPrimary, NotNull and Length,
  // while the insert gave Length before NotNull. Height was stored with 7, 0, 1 and therefore
  // reads 7, 0, 1, 0, where the first 0 is IsPrimary.
  EXPECT_EQ(Rows(cursor), (Table{{"Height", "7", "0", "1", "0"}, {"Name", "5", "0", "0", "0"}}));

  // With the escape character set, the name's backslash is doubled too.
  Run(database, {"set escape \\"});
  Cursor escaped = database.FieldSchema("a\\b");
  EXPECT_EQ(Rows(escaped), (Table{{"Slash", "12", "0", "1", "0"}}));
}

TEST_F(DatabaseTest, IndexSchemaListsIndexNamesOfATable) {
  Database database = OpenDatabase("db");
  Run(database, {"create table t (a integer, b varchar)", "create table plain (c integer)",
                 "create index ByA on t (a)", "create index ByB on t (b)"});
  Cursor cursor = database.IndexSchema("T");  // names compare without regard to case
  ASSERT_TRUE(cursor.IsValid());
  EXPECT_EQ(cursor.ColumnName(0), "IndexName");
  EXPECT_EQ(Rows(cursor), (Table{{"ByA"}, {"ByB"}}));
  // A table without indexes and a table that does not exist both give no cursor at all, unlike the
  // table schema, which gives a valid cursor without rows. Callers must check the cursor before
  // using it.
  EXPECT_FALSE(database.IndexSchema("plain").IsValid());
  EXPECT_FALSE(database.IndexSchema("missing").IsValid());
}

// ---- Class methods
// --------------------------------------------------------------------------------

TEST_F(DatabaseTest, LastRowIDIsThatOfTheLatestRowAdded) {
  Database database = OpenDatabase("db");
  Run(database, {"create table t (a integer)"});
  // Zero is the answer for an unknown table as well as for one without rows, so callers cannot
  // tell the two apart by it. A real identifier is greater than zero.
  EXPECT_EQ(database.LastRowID("missing"), 0);
  EXPECT_EQ(database.LastRowID("t"), 0);
  Run(database, {"insert into t values (10)"});
  const int first = database.LastRowID("t");
  EXPECT_GT(first, 0);
  // The identifier is the same number that SQL shows as _rowid, so it can be used in a WHERE
  // clause.
  EXPECT_EQ(Query(database, "select _rowid from t"), (Table{{std::to_string(first)}}));
  Run(database, {"insert into t values (11)"});
  // The next row added gets the next number, and the table name is found without regard to case.
  EXPECT_EQ(database.LastRowID("T"), first + 1);
}

TEST_F(DatabaseTest, SchemaDataMovesTablesToAnotherDatabase) {
  Database source = OpenDatabase("source");
  Run(source, {"create table Exported (a integer, b varchar)"});
  // Closing commits the new table, and connecting again through the same handle starts without an
  // open transaction.
  source.Close();
  ASSERT_TRUE(source.Connect());
  std::optional<std::string> data = source.GetSchemaData();
  ASSERT_TRUE(data.has_value());
  // Schema data begins with this eight-letter mark.
  EXPECT_EQ(data->substr(0, 8), "SCHEMADA");
  EXPECT_EQ(source.LastErrorCode(), 0);

  Database target = OpenDatabase("target");
  target.Close();  // commits the new schema table: no replacing during a transaction
  ASSERT_TRUE(target.Connect());
  // The call returns true whether or not the data was accepted, as the "nonsense" call below
  // shows, so the error code has to be checked each time.
  ASSERT_TRUE(target.ReplaceSchemaData(*data));
  EXPECT_EQ(target.LastErrorCode(), 0) << target.LastErrorString().value_or("");
  Cursor tables = target.TableSchema();
  EXPECT_EQ(Rows(tables), (Table{{"Exported"}}));

  // Text that is no schema data is refused with a state.
  ASSERT_TRUE(target.ReplaceSchemaData("nonsense"));
  EXPECT_NE(target.LastErrorCode(), 0);
}

TEST_F(DatabaseTest, UnconnectedInstanceAnswersNothing) {
  // The instance has a file name but was neither connected nor created, so every call below meets
  // a handle without an open database.
  Database database = Instance("never-opened");
  EXPECT_EQ(database.LastRowID("t"), 0);
  EXPECT_FALSE(database.GetSchemaData().has_value());
  // This call and Execute return true although nothing is open and nothing is done, and the state
  // below stays at success. Neither result tells a caller that the database is missing.
  EXPECT_TRUE(database.ReplaceSchemaData("SCHEMADA"));
  EXPECT_TRUE(database.Execute("create table t (a integer)"));
  EXPECT_FALSE(database.Select("select * from _schema").IsValid());
  EXPECT_FALSE(database.TableSchema().IsValid());
  EXPECT_FALSE(database.FieldSchema("t").IsValid());
  EXPECT_FALSE(database.IndexSchema("t").IsValid());
  EXPECT_EQ(database.LastErrorCode(), 0);
  EXPECT_EQ(database.LastErrorString(), "Success [00000]");
  EXPECT_TRUE(database.Close());
  // None of the calls may open or create the database on its own.
  EXPECT_FALSE(fs::exists(dir.Path("never-opened")));
}

TEST_F(DatabaseTest, NullHandlesAndInstancesAnswerNothing) {
  DBEngineDefinition* engine = host.Engine();
  ASSERT_NE(engine, nullptr);
  // The text is a valid statement, so the null handle is the only thing wrong with each call.
  host::StringRef text = host.NewString("select * from _schema");
  engine->databaseClose(nullptr);
  engine->directSQLExecute(nullptr, text.Get());
  EXPECT_EQ(engine->directSQLSelect(nullptr, text.Get()), nullptr);
  EXPECT_EQ(engine->getTableSchema(nullptr), nullptr);
  EXPECT_EQ(engine->getFieldSchema(nullptr, text.Get()), nullptr);
  EXPECT_EQ(engine->getIndexSchema(nullptr, text.Get()), nullptr);
  EXPECT_EQ(engine->getLastErrorCode(nullptr), 0);
  EXPECT_EQ(engine->getLastErrorString(nullptr), nullptr);

  const ClassDefinition* definition = host.Classes().front();
  // The methods are reached by their position: 0 connects, 1 creates the file, 2 gives the last
  // row identifier, 3 and 4 read and replace the schema data. Each cast must match the function at
  // that position, since calling through a wrong type is undefined, so a change to the table's
  // order must be made here too.
  const auto* methods = static_cast<const MethodDefinition*>(definition->methods);
  definition->constructor(nullptr);
  definition->destructor(nullptr);
  EXPECT_FALSE(reinterpret_cast<VantorConnectFn>(methods[0].function)(nullptr));
  EXPECT_FALSE(reinterpret_cast<VantorCreateDatabaseFileFn>(methods[1].function)(nullptr));
  EXPECT_EQ(reinterpret_cast<VantorLastRowIDFn>(methods[2].function)(nullptr, text.Get()), 0);
  EXPECT_EQ(reinterpret_cast<VantorGetSchemaDataFn>(methods[3].function)(nullptr), nullptr);
  // Nothing is returned here, so the test only shows that the call comes back.
  reinterpret_cast<VantorReplaceSchemaDataFn>(methods[4].function)(nullptr, text.Get());
}

// ---- Trace lines
// ----------------------------------------------------------------------------------

TEST_F(DatabaseTest, OperationsWriteTheirTraceLines) {
  TraceFile trace(dir.Path("trace.log"));
  Database database = OpenDatabase("db");
  Run(database,
      {"create table t (a integer)", "insert into t values (1)", "insert into t values (2)"});
  // Opening the database and filling the table have written lines of their own. They are dropped
  // so that the delete's line is the first one compared.
  trace.Clear();
  // No row has the value 3, so both rows remain and the select below reports 2.
  ASSERT_TRUE(database.Execute("delete from t where a = 3"));
  {
    // The cursors close at the end of this block, before the database does, and that writes the
    // VantorCursorClose lines looked for below.
    Cursor cursor = database.Select("select a from t");
    Cursor tables = database.TableSchema();
    Cursor fields = database.FieldSchema("t");
    Cursor indexes = database.IndexSchema("t");
  }
  ASSERT_TRUE(database.Close());
  // The first line shows its statement in quotes and the select line does not. The row count is
  // the 2 rows left after the delete, taken from the one table t.
  const std::vector<std::string> expected = {
      "VantorDatabaseDirectSQLExecute( \"delete from t where a = 3\" )",
      "(encoding: 08000100)",
      "VantorDatabaseDirectSQLSelect( select a from t )",
      "VantorSQLQuery returned a table of 2 rows,  each from 1 table(s).",
      "VantorGetTableSchema",
  };
  std::vector<std::string> lines = trace.Lines();
  // The five lines are copied out by position, so the test must stop here if there are fewer.
  ASSERT_GE(lines.size(), expected.size());
  // Only the beginning is compared line by line. The later operations are looked for by how their
  // lines start, so other lines may stand between them.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), expected);
  for (const char* line : {"VantorGetFieldSchema", "VantorGetIndexSchema", "VantorCursorClose",
                           "VantorDatabaseClose"}) {
    EXPECT_FALSE(trace.LinesStartingWith(line).empty()) << line;
  }
}

TEST_F(DatabaseTest, WithoutTraceDestinationNothingIsWritten) {
  Database database = OpenDatabase("db");
  Run(database, {"create table t (a integer)"});
  // Only the database's own container is in the folder.
  size_t entries = 0;
  // No TraceFile is made in this test, so a trace file written anyway would appear as a second
  // entry next to the container.
  for (const auto& entry : fs::directory_iterator(dir.Root())) entries += entry.exists() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace vantor::plugin_test
