// Cursors through the registered cursor definition: movement, names and types, values in the
// host's binary forms, and update and delete written back to the rows a result came from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/PluginFixture.h"

namespace vantor::plugin_test {
namespace {

using Table = std::vector<std::vector<std::string>>;
using Bytes = std::vector<unsigned char>;

// Each test gets one open database handle. It is opened only after the base fixture has started
// the plugin, and given back before the base shuts it down.
class CursorTest : public StartedPluginTest {
 protected:
  void SetUp() override {
    StartedPluginTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // test would go on to open a database on a plugin that did not start.
    if (HasFatalFailure()) return;
    database = OpenDatabase("db");
  }
  void TearDown() override {
    // Members are destroyed only after TearDown has returned, which would be after the base has
    // shut down, so the handle is released here by hand.
    database.Release();
    StartedPluginTest::TearDown();
  }

  // Two tables of one row each, joined by a select of columns from both and a computed one.
  void MakeJoin() {
    // With one row in each table the join has one row, and the row in each table has _rowid 1. The
    // expected UPDATE and DELETE statements depend on that.
    Run(database, {"create table A (a1 varchar, a2 varchar)", "create table B (b1 varchar)",
                   "insert into A values ('x1', 'x2')", "insert into B values ('y1')"});
  }

  Database database;
};

// ---- Movement
// -------------------------------------------------------------------------------------

TEST_F(CursorTest, MovesWithinItsRowsAndOnePastTheEnd) {
  Run(database, {"create table t (a integer)", "insert into t values (10)",
                 "insert into t values (20)", "insert into t values (30)"});
  Cursor cursor = database.Select("select a from t");
  ASSERT_TRUE(cursor.IsValid());
  EXPECT_EQ(cursor.RowCount(), 3);
  // Before the first row there is no value and no type.
  EXPECT_FALSE(cursor.Value(0).present);
  EXPECT_EQ(cursor.ColumnType(0), 0);
  cursor.Prev();  // nothing to go back to
  EXPECT_FALSE(cursor.Value(0).present);

  // A new cursor stands before its first row, so the first Next shows row one and a plain while
  // loop visits all three rows.
  std::vector<int> seen;
  while (cursor.Next()) seen.push_back(cursor.Value(0).Integer());
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
  EXPECT_FALSE(cursor.Next());  // stays past the end
  EXPECT_FALSE(cursor.Value(0).present);
  // The cursor goes only one step past the end however often Next fails. Next has failed twice by
  // now, yet a single Prev is enough to reach 30 again.
  cursor.Prev();
  EXPECT_EQ(cursor.Value(0).Integer(), 30);
  cursor.First();
  EXPECT_EQ(cursor.Value(0).Integer(), 10);
  // Going back from the first row stays on it. The position before the first row is left by Next
  // or First and is not reached again through Prev, so the value is still 10.
  cursor.Prev();
  EXPECT_EQ(cursor.Value(0).Integer(), 10);
  cursor.Last();
  EXPECT_EQ(cursor.Value(0).Integer(), 30);
  // The column type is read from the current row, which is why the same call gave 0 before the
  // first Next.
  EXPECT_EQ(cursor.ColumnType(0), kVantorTypeInteger);
}

TEST_F(CursorTest, EmptyResultHasNoRowToShow) {
  Run(database, {"create table t (a integer)"});
  Cursor cursor = database.Select("select a from t");
  ASSERT_TRUE(cursor.IsValid());
  EXPECT_EQ(cursor.RowCount(), 0);
  EXPECT_FALSE(cursor.Next());
  // First and Last have no row to land on here. They must leave the cursor without one, so that
  // the value and type below stay empty.
  cursor.First();
  cursor.Last();
  EXPECT_FALSE(cursor.Value(0).present);
  EXPECT_EQ(cursor.ColumnType(0), 0);
  EXPECT_EQ(cursor.ColumnName(0), "a");  // names need no row
}

TEST_F(CursorTest, ColumnIndexesOutsideTheResultAnswerNothing) {
  Run(database, {"create table t (a integer, b varchar)", "insert into t values (1, 'x')"});
  Cursor cursor = database.Select("select a, b from t");
  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.ColumnCount(), 2);
  // With two columns the valid indexes are 0 and 1. The list takes the nearest index on either
  // side, -1 and 2, and one far outside. The cursor stands on a real row, so only the index can be
  // the cause of an empty answer.
  for (int column : {-1, 2, 1000}) {
    SCOPED_TRACE(column);
    EXPECT_FALSE(cursor.ColumnName(column).has_value());
    EXPECT_EQ(cursor.ColumnType(column), 0);
    host::CellValue cell = cursor.Value(column);
    EXPECT_FALSE(cell.present);
    EXPECT_EQ(cell.type, 0);
    EXPECT_EQ(cell.size, 0);
  }
}

// This calls the registered functions directly, since the point is to pass a null cursor to each
// of them.
TEST_F(CursorTest, NullCursorAnswersNothing) {
  DBCursorDefinition* definition = host.CursorDefinition();
  ASSERT_NE(definition, nullptr);
  // The three outputs start with values other than the expected ones (any non-null pointer, 99 and
  // 99), so the checks prove that columnValue clears them and does not merely leave them alone.
  void* value = &definition;
  unsigned char type = 99;
  int32_t size = 99;
  definition->columnValue(nullptr, 0, &value, &type, &size);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(definition->columnCount(nullptr), 0);
  EXPECT_EQ(definition->columnName(nullptr, 0), nullptr);
  EXPECT_EQ(definition->rowCount(nullptr), 0);
  EXPECT_FALSE(definition->nextRow(nullptr));
  EXPECT_EQ(definition->columnType(nullptr, 0), 0);
  // These calls have no result to compare. The test passes if they return.
  definition->prevRow(nullptr);
  definition->firstRow(nullptr);
  definition->lastRow(nullptr);
  definition->update(nullptr, nullptr);
  definition->deleteRow(nullptr);
  definition->close(nullptr);
}

// ---- Values in the host's binary forms
// -----------------------------------------------------------

TEST_F(CursorTest, ValuesComeInTheHostsBinaryForms) {
  // Tracing is on before any value is read, because the line about the NULL literal is counted
  // further down.
  TraceFile trace(dir.Path("trace.log"));
  Run(database, {"create table v (i integer, s varchar, r double, d date, t time, ts timestamp, "
                 "b boolean, x binary)",
                 "insert into v values (42, 'h\xC3\xA9llo', 2.5, '1984-05-06', '13:04:05', "
                 "'1984-05-06 13:04:05', 1, 'ab')",
                 "insert into v values (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"});
  Cursor cursor = database.Select("select i, s, r, d, t, ts, b, x, NULL from v");
  ASSERT_TRUE(cursor.Next());

  // The column type and the type of the delivered value are kept apart because they differ for
  // text: column 1 reports 5 as its type, but its value comes as 18.
  struct Case {
    int column;
    unsigned char columnType;
    unsigned char valueType;
    int32_t size;
    Bytes bytes;  // compared when not empty
  };
  // Dates and times are 16-bit fields with the high byte first: 0x07C0 is 1984, followed by 5 and
  // 6, and 0x000D is 13, followed by 4 and 5. The timestamp is the date's 6 bytes followed by the
  // time's 6. The text has size 4 although it is 6 bytes long in UTF-8, so its size is not the
  // text's length. Rows with empty bytes are checked by value below.
  const std::vector<Case> values = {
      {0, 3, 3, 4, {}},
      {1, 5, 18, 4, {}},
      {2, 7, 7, 8, {}},
      {3, 8, 8, 6, {0x07, 0xC0, 0x00, 0x05, 0x00, 0x06}},
      {4, 9, 9, 6, {0x00, 0x0D, 0x00, 0x04, 0x00, 0x05}},
      {5, 10, 10, 12, {0x07, 0xC0, 0x00, 0x05, 0x00, 0x06, 0x00, 0x0D, 0x00, 0x04, 0x00, 0x05}},
      {6, 12, 12, 1, {0x01}},
      {7, 14, 14, 2, {'a', 'b'}},
  };
  for (const Case& c : values) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(cursor.ColumnType(c.column), c.columnType);
    host::CellValue cell = cursor.Value(c.column);
    EXPECT_TRUE(cell.present);
    EXPECT_EQ(cell.type, c.valueType);
    EXPECT_EQ(cell.size, c.size);
    if (!c.bytes.empty()) {
      EXPECT_EQ(cell.bytes, c.bytes);
    }
  }
  EXPECT_EQ(cursor.Value(0).Integer(), 42);
  EXPECT_EQ(cursor.Value(1).text, "h\xC3\xA9llo");
  EXPECT_EQ(cursor.Value(2).Double(), 2.5);

  // The NULL literal has no type the host knows: no value, and a trace line says so.
  host::CellValue none = cursor.Value(8);
  EXPECT_FALSE(none.present);
  EXPECT_EQ(none.type, 0);
  EXPECT_EQ(none.size, 0);
  // Exactly one line is expected because column 8 has been read exactly once, just above.
  EXPECT_EQ(
      trace.LinesStartingWith("VantorCursorColumnValue: Not yet able to handle fieldType 0").size(),
      1u);

  // NULL cells read as 0, "NULL" and zero fields.
  ASSERT_TRUE(cursor.Next());
  // (A NULL stored into a boolean column converts to true, as any non-number text does.)
  const std::vector<std::string> nulls = {
      "0", "NULL", "0", "0000-00-00", "00:00:00", "0000-00-00 00:00:00", "1", "NULL"};
  // The loop stops before column 8, the NULL literal, which has no value in this row either and
  // was checked above.
  for (int column = 0; column < 8; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(CellText(cursor.Value(column)), nulls[static_cast<size_t>(column)]);
  }
}

TEST_F(CursorTest, TextCellStaysUntilTheNextTextCellOrItsCursorCloses) {
  Run(database, {"create table t (s varchar)", "insert into t values ('first')",
                 "insert into t values ('second')"});
  // The host may hold other strings already, so the test compares with this count taken before the
  // select and not with zero.
  const int64_t before = host.LiveStrings();
  Cursor cursor = database.Select("select s from t");
  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.Value(0).text, "first");
  EXPECT_EQ(host.LiveStrings(), before + 1);  // the slot holds it
  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.Value(0).text, "second");
  EXPECT_EQ(host.LiveStrings(), before + 1);  // the first was given back
  // The last text has no later text to replace it, so closing the cursor is what gives it back.
  cursor.Close();
  EXPECT_EQ(host.LiveStrings(), before);
}

// ---- Update -------------------------------------------------------------------------------------

TEST_F(CursorTest, UpdateRunsOneStatementPerSourceTableInOrderOfFirstChange) {
  MakeJoin();
  TraceFile trace(dir.Path("trace.log"));
  struct Case {
    std::vector<Cursor::Change> changes;
    std::vector<std::string> statements;
  };
  // Columns 0 and 2 come from A, column 1 from B, and column 3 is computed. Changes are grouped by
  // table, and both the tables and the assignments keep the order in which they were given. For 1,
  // 2, 0 the first change is in B, so B is updated first, and A then gets a2 and a1 in one
  // statement. A computed column or an index outside the result is skipped without stopping the
  // other changes.
  const std::vector<Case> cases = {
      {{{0, "p"}, {1, "q"}, {2, "r"}},
       {"UPDATE A SET a1='p', a2='r' WHERE _rowid=1", "UPDATE B SET b1='q' WHERE _rowid=1"}},
      {{{1, "s"}, {2, "t"}, {0, "u"}},
       {"UPDATE B SET b1='s' WHERE _rowid=1", "UPDATE A SET a2='t', a1='u' WHERE _rowid=1"}},
      {{{3, "computed"}}, {}},
      {{{3, "computed"}, {2, "v"}, {99, "outside"}, {-1, "outside"}},
       {"UPDATE A SET a2='v' WHERE _rowid=1"}},
  };
  for (const Case& c : cases) {
    Cursor cursor = database.Select("select a1, b1, a2, 2 * 3 from A, B");
    ASSERT_TRUE(cursor.Next());
    // The select has already run, so what is compared below comes from the update alone.
    trace.Clear();
    ASSERT_TRUE(cursor.Update(c.changes));
    EXPECT_EQ(trace.LinesStartingWith("UPDATE "), c.statements);
    // The state is success even for the case where no statement runs.
    EXPECT_EQ(database.LastErrorCode(), 0);
  }
  // The cases build on each other and the last write to each column counts: a1 goes from p to u,
  // a2 from r through t to v, and b1 from q to s.
  EXPECT_EQ(Query(database, "select a1, a2 from A"), (Table{{"u", "v"}}));
  EXPECT_EQ(Query(database, "select b1 from B"), (Table{{"s"}}));
}

TEST_F(CursorTest, UpdateQuotesValues) {
  MakeJoin();
  TraceFile trace(dir.Path("trace.log"));
  struct Case {
    std::string escape;  // SET ESCAPE argument, "" for none
    std::string value;
    std::string literal;
    std::string stored;
  };
  // A quote is doubled in each case that has one, but a backslash only while it is the escape
  // character. With it set, a\b is written as 'a\\b' and is stored as a\b again. A value made of a
  // single zero byte is written as an empty literal and stored as empty text.
  const std::vector<Case> cases = {
      {"", "O'Brien", "'O''Brien'", "O'Brien"}, {"", "a\\b", "'a\\b'", "a\\b"},
      {"\\", "a\\b", "'a\\\\b'", "a\\b"},       {"\\", "it's a\\b", "'it''s a\\\\b'", "it's a\\b"},
      {"", std::string(1, '\0'), "''", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    // The setting stays in force after the statement, so each case sets its own. A bare "set
    // escape" turns off what an earlier case left on.
    Run(database, {c.escape.empty() ? "set escape" : "set escape " + c.escape});
    Cursor cursor = database.Select("select a1 from A");
    ASSERT_TRUE(cursor.Next());
    trace.Clear();
    ASSERT_TRUE(cursor.Update({{0, c.value}}));
    EXPECT_EQ(trace.LinesStartingWith("UPDATE "),
              (std::vector<std::string>{"UPDATE A SET a1=" + c.literal + " WHERE _rowid=1"}));
    EXPECT_EQ(database.LastErrorCode(), 0) << database.LastErrorString().value_or("");
    EXPECT_EQ(CellText(cursor.Value(0)), "x1");  // the cursor keeps showing the old value
    cursor.Close();
    EXPECT_EQ(Query(database, "select a1 from A"), (Table{{c.stored}}));
    // The next case expects its cursor to show x1, so the old value is put back.
    Run(database, {"update A set a1 = 'x1'"});
  }
}

TEST_F(CursorTest, RowsWithoutSourceRefuseChanges) {
  MakeJoin();
  TraceFile trace(dir.Path("trace.log"));
  // The index gives the index schema cursor below a row to stand on. Without it there would be
  // nothing to try a change on.
  Run(database, {"create index ByA1 on A (a1)"});
  {
    // A count is worked out from the rows of A and is not itself a stored row, so there is no
    // record to write to.
    Cursor aggregate = database.Select("select count(*) from A");
    ASSERT_TRUE(aggregate.Next());
    trace.Clear();
    // The results of the calls are not looked at; the two trace lines show that both were refused.
    aggregate.Update({{0, "5"}});
    aggregate.Delete();
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"VantorCursorUpdate: no source record set",
                                        "VantorCursorDelete: no source record set"}));
  }
  {
    Cursor indexes = database.IndexSchema("A");
    ASSERT_TRUE(indexes.Next());
    trace.Clear();
    indexes.Update({{0, "Other"}});
    indexes.Delete();
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"VantorCursorUpdate: no source record set",
                                        "VantorCursorDelete: no source record set"}));
  }
  {
    // Next is not called, so the cursor is still before its first row. Column a1 does have a
    // source table, which means the position alone causes this refusal, and the trace gives a
    // different reason.
    Cursor before = database.Select("select a1 from A");
    trace.Clear();
    before.Update({{0, "z"}});
    before.Delete();
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"VantorCursorUpdate: invalid cursor row or no DB",
                                        "VantorCursorDelete: invalid cursor row or no DB"}));
  }
  EXPECT_EQ(Query(database, "select a1 from A"), (Table{{"x1"}}));
}

TEST_F(CursorTest, ChangesAfterTheDatabaseClosedDoNothing) {
  MakeJoin();
  Cursor cursor = database.Select("select a1 from A");
  ASSERT_TRUE(cursor.Next());
  // The cursor stays open on its row while its database closes under it.
  ASSERT_TRUE(database.Close());
  TraceFile trace(dir.Path("trace.log"));
  cursor.Update({{0, "late"}});
  cursor.Delete();
  EXPECT_TRUE(trace.LinesStartingWith("UPDATE").empty());
  EXPECT_TRUE(trace.LinesStartingWith("DELETE").empty());
  EXPECT_EQ(CellText(cursor.Value(0)), "x1");  // the result is the cursor's own
  // Connecting again through the same handle reads the stored row, which shows that neither the
  // update nor the delete reached it.
  ASSERT_TRUE(database.Connect());
  EXPECT_EQ(Query(database, "select a1 from A"), (Table{{"x1"}}));
}

// ---- Delete
// ---------------------------------------------------------------------------------------

TEST_F(CursorTest, DeleteRemovesTheRowFromEveryTableOfAJoin) {
  MakeJoin();
  // This becomes row 2 of A. Joined with the single row of B it makes two result rows that share
  // the same B row.
  Run(database, {"insert into A values ('w1', 'w2')"});
  TraceFile trace(dir.Path("trace.log"));
  Cursor cursor = database.Select("select a1, b1 from A, B");
  ASSERT_EQ(cursor.RowCount(), 2);
  // The order of the joined rows is not taken for granted. The loop steps until it finds w1, and
  // the ASSERT after it stops the test if the cursor ran off the end.
  while (cursor.Next() && cursor.Value(0).text != "w1") {
  }
  ASSERT_EQ(cursor.Value(0).text, "w1");
  trace.Clear();
  ASSERT_TRUE(cursor.Delete());
  // One joined row stands for one row in each table: row 2 of A and row 1 of B. All trace lines
  // are compared, so nothing else may be written.
  EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"DELETE FROM A WHERE _rowid=2",
                                                     "DELETE FROM B WHERE _rowid=1"}));
  EXPECT_EQ(CellText(cursor.Value(0)), "w1");  // still shown
  EXPECT_EQ(cursor.RowCount(), 2);
  // The other row of A survives, but B's only row is gone, so the same join would now give no rows
  // at all.
  EXPECT_EQ(Query(database, "select a1 from A"), (Table{{"x1"}}));
  EXPECT_EQ(Query(database, "select count(*) from B"), (Table{{"0"}}));
}

}  // namespace
}  // namespace vantor::plugin_test
