// Tests of SELECT against in-memory tables: the search order without ORDER BY, joins, WHERE,
// grouping, aggregates, DISTINCT, ORDER BY, result-column names and types, binding errors and
// the result states.
#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "engine/Query.h"
#include "foundation/Shortcuts.h"
#include "sql/SQLParser.h"
#include "support/MemoryTable.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// A row's source as a tuple, for comparisons.
RowTuple Source(std::span<const int32_t> source) { return RowTuple(source.begin(), source.end()); }

// Every test gets a fresh catalog and session. Run carries one SQL text through the parser and
// ExecuteSelect and copies the outcome into plain strings. The rows inserted in SetUp are the data
// behind the expected values below, so a changed or added row changes those values too.
class QueryTest : public StringLeakCheck {
 protected:
  void SetUp() override {
    (void)RowIDColumn();  // made once for the process, before the leak check counts
    // The base SetUp runs before the tables are built and the base TearDown after they are gone,
    // so the strings made for a test fall inside the counted span.
    StringLeakCheck::SetUp();
    mCatalog = std::make_unique<VantorCatalog>();
    auto people = std::make_unique<MemoryTable>(
        "People", std::vector<std::pair<std::string, uint8_t>>{
                      {"Name", kTypeString}, {"Age", kTypeInteger}, {"ShoeSize", kTypeInteger}});
    people->Insert({Str("Ann"), Int(30), Int(8)});
    people->Insert({Str("Bob"), Int(25), Int(10)});
    // The lower-case name tells byte order from alphabetical order: ORDER BY Name puts "cid" after
    // "Dee", because lower-case letters have higher byte values than capitals.
    people->Insert({Str("cid"), Int(40), Int(9)});
    people->Insert({Str("Dee"), Int(35), Int(7)});
    auto a = std::make_unique<MemoryTable>(
        "a", std::vector<std::pair<std::string, uint8_t>>{{"id", kTypeInteger}, {"name", kTypeString}});
    a->Insert({Int(1), Str("x")});
    a->Insert({Int(2), Str("y")});
    auto b = std::make_unique<MemoryTable>(
        "b", std::vector<std::pair<std::string, uint8_t>>{{"id", kTypeInteger}, {"total", kTypeDouble}});
    b->Insert({Int(1), Dbl(1.5)});
    b->Insert({Int(2), Dbl(2.5)});
    // Id 3 has no partner in a, so a join on id drops this row, while the unconditioned product
    // still pairs it and gives 2 * 3 = 6 rows.
    b->Insert({Int(3), Dbl(3.5)});
    auto words = std::make_unique<MemoryTable>(
        "Words", std::vector<std::pair<std::string, uint8_t>>{
                     {"w", kTypeString}, {"n", kTypeInteger}, {"d", kTypeDate}});
    words->Insert({Str("abc"), Int(1), Date("2004-01-01")});
    // This row differs from the first only in letter case, which DISTINCT and GROUP BY fold. 256
    // is useful because its lowest byte is 0: with the least significant byte first it is 00 01 00
    // 00 and sorts before 1, which is 01 00 00 00.
    words->Insert({Str("ABC"), Int(256), Date("2004-02-01")});
    words->Insert({Str("b"), Int(2), Null(kTypeDate)});
    words->Insert({Str("a"), Int(256), Date("2004-01-01")});
    // The missing values show how NULL reads elsewhere: this row is found both by w = 'NULL' and
    // by n = 0, and it adds 0 to SUM(n).
    words->Insert({Null(kTypeString), Null(kTypeInteger), Date("1999-12-31")});
    mCatalog->Add(std::move(people));
    mCatalog->Add(std::move(a));
    mCatalog->Add(std::move(b));
    mCatalog->Add(std::move(words));
  }
  void TearDown() override {
    // The catalog and the session are emptied before the base TearDown, because strings they still
    // held at that point would count as leaked.
    mCatalog.reset();
    mSession = VantorSession();
    StringLeakCheck::TearDown();
  }

  // Holds copies in standard types, so nothing in it refers to the result table, which is
  // destroyed when Run returns. The defaults describe a statement that never reached
  // ExecuteSelect: no table, and an empty state rather than "00000".
  struct Outcome {
    bool table = false;
    std::vector<std::string> rows;  // cells joined by "|"
    std::vector<std::string> columns;
    std::vector<uint8_t> types;
    std::string state;
    std::string message;
  };

  // The three optional lists go straight to ExecuteSelect, which fills the ones that are given.
  // The statement, the result and the table are local, so a test that needs the ResultTable itself
  // has to call ExecuteSelect directly.
  Outcome Run(std::string_view sql, NameList* fromNames = nullptr, NameList* columnNames = nullptr,
              std::vector<int32_t>* tableNumbers = nullptr) {
    VantorSQLParser parser;
    std::unique_ptr<SQLStatement> node = parser.Parse(TextString::FromText(sql));
    // A non-fatal check is needed because the fatal googletest assertions only work in functions
    // that return void. After a failure the test goes on, and the next check handles a missing
    // node.
    EXPECT_EQ(parser.mLastError, kNoError) << sql;
    Outcome outcome;
    // The kind is tested before the static_cast below, which does no check of its own at run time.
    if (!node || node->Kind() != kStatementSelect) return outcome;
    VantorResult result;
    std::unique_ptr<ResultTable> table =
        ExecuteSelect(static_cast<SQLSelect&>(*node), *mCatalog, mSession, &result, fromNames,
                      columnNames, tableNumbers);
    // State and message are read before the test for a missing table, since a refused query
    // returns no table and these two are then all it reports.
    outcome.state = result.State()->code;
    outcome.message = std::string(result.Description().View());
    if (!table) return outcome;
    outcome.table = true;
    for (int32_t c = 0; c < table->QtyColumns(); ++c) {
      outcome.columns.emplace_back(table->GetColumn(c).mName.View());
      // The type is taken from the column's default value and not from a cell, so a result without
      // rows still has typed columns.
      outcome.types.push_back(table->GetColumn(c).mDefault.GetType());
    }
    for (int32_t r = 0; r < table->QtyRows(); ++r) {
      std::string row;
      for (int32_t c = 0; c < table->QtyColumns(); ++c) {
        VantorValue value;
        EXPECT_TRUE(table->GetValue(r, c, &value));
        // The separator goes before each cell but the first, so an empty cell stays visible: the
        // literals 1e5, '' and a date give "1||DATE 1994-07-09".
        if (c > 0) row += "|";
        row += value.GetString().View();
      }
      outcome.rows.push_back(row);
    }
    return outcome;
  }

  std::unique_ptr<VantorCatalog> mCatalog;
  // Passed to every ExecuteSelect call. It carries the query limits, which stay in force for later
  // runs in the same test until they are set again.
  VantorSession mSession;
};

// The expected rows are in the order they must come. An empty list still expects a table, only one
// without rows.
struct RowsCase {
  const char* sql;
  std::vector<std::string> rows;
};

// Several expectations follow from the fixture's numbers. SUM(n) over Words is 1 + 256 + 2 + 256 +
// 0 = 515, and MIN(n) is 0 because the NULL counts as 0. COUNT(w) is 5, so the NULL text is
// counted, and COUNT(DISTINCT w) is 4 because "abc" and "ABC" fold together. SUM(Age) / COUNT(*)
// is 130 / 4, which integer division makes 32.
TEST_F(QueryTest, RowsComeInTheOrderTheSearchFindsThem) {
  const RowsCase cases[] = {
      // One table: row-id order without WHERE or with a single-table comparison.
      {"SELECT Name, ShoeSize FROM People", {"Ann|8", "Bob|10", "cid|9", "Dee|7"}},
      {"SELECT Name FROM People WHERE ShoeSize >= 9", {"Bob", "cid"}},
      {"SELECT Name FROM people WHERE 9 <= ShoeSize", {"Bob", "cid"}},
      // AND and OR report no single table, so every tuple is pushed first: reverse order.
      {"SELECT Name FROM People WHERE Age > 20 AND ShoeSize > 7", {"cid", "Bob", "Ann"}},
      {"SELECT Name FROM People WHERE Age = 25 OR Age = 40", {"cid", "Bob"}},
      // Two tables without WHERE: the first table backwards, each with the second forwards.
      {"SELECT a.id, b.id FROM a, b", {"2|1", "2|2", "2|3", "1|1", "1|2", "1|3"}},
      // A join condition binds the first table, then finishes each pair at once.
      {"SELECT a.id, total FROM a, b WHERE a.id = b.id", {"2|2.5", "1|1.5"}},
      {"SELECT x.Name, y.Name FROM People x, People y WHERE x.Age < y.Age AND y.Age < 31",
       {"Bob|Ann"}},
      // WHERE with no table: constant conditions.
      {"SELECT Name FROM People WHERE 1 = 0", {}},
      {"SELECT 1+2", {"3"}},
      {"SELECT 1+2 FROM a", {"3", "3"}},
      // Evaluation across types.
      {"SELECT 7/2, 7.0/2, 'ab'+'cd', 'ab'+1, 1+'ab', 'ab'-1, 1/0, -5, 2*3.5",
       {"3|3.5|abcd|ab1|1ab|NULL|NULL|-5|7"}},
      {"SELECT 'false' = FALSE, 'no' = TRUE, 'a' < 'B', 'B' < 'a', '10' = 10, 10 = '10x'",
       {"1|1|0|1|1|1"}},
      {"SELECT w FROM Words WHERE d = '2004-01-01'", {"abc", "a"}},
      {"SELECT w FROM Words WHERE d LIKE '2004%'", {}},
      {"SELECT w FROM Words WHERE d LIKE 'DATE 2004%'", {"abc", "ABC", "a"}},
      {"SELECT w FROM Words WHERE w = 'NULL'", {"NULL"}},
      {"SELECT w FROM Words WHERE n = 0", {"NULL"}},
      {"SELECT Name FROM People WHERE Name LIKE 'b%'", {"Bob"}},
      {"SELECT Name FROM People WHERE Name NOT LIKE '%e%' AND Age > 0", {"cid", "Bob", "Ann"}},
      {"SELECT Name FROM People WHERE 1/0 = 1 OR Age = 25", {"Bob"}},
      {"SELECT Name FROM People WHERE 1/0 = 1 AND Age = 25", {}},
      {"SELECT UPPER(Name), CHAR_LENGTH(Name) FROM People WHERE Age = 30", {"ANN|3"}},
      // Literals.
      {"SELECT 1234567890, 123456789, 1e5, '', DATE '1994-07-09', TRUE",
       {"1.234568e+9|123456789|1||DATE 1994-07-09|TRUE"}},
      // ORDER BY: byte order, DESC per key, unknown names ignored.
      {"SELECT Name FROM People ORDER BY Name", {"Ann", "Bob", "Dee", "cid"}},
      {"SELECT Name FROM People ORDER BY Name DESC", {"cid", "Dee", "Bob", "Ann"}},
      {"SELECT Name, Age FROM People ORDER BY Age DESC", {"cid|40", "Dee|35", "Ann|30", "Bob|25"}},
      {"SELECT Name FROM People ORDER BY nosuch", {"Ann", "Bob", "cid", "Dee"}},
      {"SELECT Age + 1 AS older FROM People ORDER BY older", {"26", "31", "36", "41"}},
      {"SELECT w FROM Words ORDER BY w", {"ABC", "NULL", "a", "abc", "b"}},
      {"SELECT n FROM Words ORDER BY n", {"NULL", "1", "2", "256", "256"}},
      // DISTINCT folds letter case and keeps the first row emitted.
      {"SELECT DISTINCT w FROM Words WHERE n > 1", {"ABC", "b", "a"}},
      {"SELECT DISTINCT w FROM Words", {"abc", "b", "a", "NULL"}},
      // Aggregates.
      {"SELECT COUNT(*) FROM People WHERE Age > 100", {"0"}},
      {"SELECT COUNT(*), COUNT(w), COUNT(DISTINCT w), SUM(n), MAX(n), MIN(n) FROM Words",
       {"5|5|4|515|256|0"}},
      {"SELECT AVG(id), SUM(total), MAX(total), MIN(name), MAX(name) FROM a, b WHERE a.id = b.id",
       {"1.5|4|2.5|x|y"}},
      {"SELECT MAX(w), MIN(w) FROM Words", {"NULL|a"}},
      {"SELECT COUNT(*) + 1, SUM(Age) / COUNT(*) FROM People", {"5|32"}},
      {"SELECT Name, COUNT(*) FROM People", {"Ann|4"}},
      // GROUP BY: groups ordered by their key bytes, integers least significant byte first (a
      // NULL integer is 0). Keys that differ only in case are one group whatever sorts between
      // them ("a" sorts between "ABC" and "abc"); the group's row reads its first key, "ABC".
      {"SELECT n, COUNT(*) FROM Words GROUP BY n", {"NULL|1", "256|2", "1|1", "2|1"}},
      {"SELECT w, COUNT(*) FROM Words GROUP BY w", {"ABC|2", "NULL|1", "a|1", "b|1"}},
      {"SELECT w, COUNT(*) FROM Words WHERE n > 0 AND w <> 'a' GROUP BY w", {"ABC|2", "b|1"}},
      {"SELECT n, COUNT(*) FROM Words GROUP BY n HAVING COUNT(*) > 1", {"256|2"}},
      {"SELECT Name FROM People GROUP BY Age HAVING Age > 100", {"Ann", "Bob", "cid", "Dee"}},
      {"SELECT DISTINCT COUNT(*) FROM Words GROUP BY n", {"1", "2"}},
  };
  // The checks are non-fatal and print the SQL text, so one failing query doesn't hide the results
  // of those after it.
  for (const RowsCase& c : cases) {
    Outcome outcome = Run(c.sql);
    EXPECT_TRUE(outcome.table) << c.sql << ": " << outcome.message;
    EXPECT_EQ(outcome.rows, c.rows) << c.sql;
  }
}

// Four people give 16 pairs, and dropping the four where both names are equal leaves 12. The first
// table is walked backwards and the second forwards, so Dee with Ann comes first and Ann with Dee
// last.
TEST_F(QueryTest, ASelfJoinPairsEveryNameWithEveryOther) {
  Outcome outcome = Run("SELECT x.Name, y.Name FROM People x, People y WHERE x.Name <> y.Name");
  // Fatal, because front() and back() on an empty vector are undefined behaviour.
  ASSERT_EQ(outcome.rows.size(), 12u);
  EXPECT_EQ(outcome.rows.front(), "Dee|Ann");
  EXPECT_EQ(outcome.rows.back(), "Ann|Dee");
  for (const std::string& row : outcome.rows) {
    // Splits the row at the separator that Run put between the two cells. This works because none
    // of the names contains "|".
    EXPECT_NE(row.substr(0, row.find('|')), row.substr(row.find('|') + 1)) << row;
  }
}

// The two lists run in parallel: types[i] belongs to columns[i].
struct ColumnsCase {
  const char* sql;
  std::vector<std::string> columns;
  std::vector<uint8_t> types;
};

// An alias names its column, except on b.*, where it is ignored. Without one, the name is the
// expression written back as text, with parentheses around arithmetic, and a plain column keeps
// the query's spelling, as in "nAmE". A star puts "_rowid" before the columns of each table. The
// type is the declared one and can differ from a value's: AVG(id) is typed as an integer here,
// though the rows test gets 1.5 from it.
TEST_F(QueryTest, ResultColumnsAreNamedAndTyped) {
  const ColumnsCase cases[] = {
      {"SELECT Age+1, Age+1 AS b, People.Age, Name n FROM People",
       {"(Age+1)", "b", "People.Age", "n"},
       {kTypeInteger, kTypeInteger, kTypeInteger, kTypeString}},
      {"SELECT * FROM a, b",
       {"_rowid", "id", "name", "_rowid", "id", "total"},
       {kTypeInteger, kTypeInteger, kTypeString, kTypeInteger, kTypeInteger, kTypeDouble}},
      {"SELECT x.* FROM b AS x", {"_rowid", "id", "total"}, {kTypeInteger, kTypeInteger, kTypeDouble}},
      {"SELECT b.* AS ignored, 1 FROM a, b", {"_rowid", "id", "total", "1"},
       {kTypeInteger, kTypeInteger, kTypeDouble, kTypeInteger}},
      {"SELECT NULL, 'x', 1.5, total*2, name+1, name-1, COUNT(*), AVG(id) FROM a, b",
       {"NULL", "'x'", "1.5", "(total*2)", "(name+1)", "(name-1)", "COUNT(*)", "AVG(id)"},
       {kTypeNone, kTypeString, kTypeDouble, kTypeDouble, kTypeString, kTypeNone, kTypeInteger,
        kTypeInteger}},
      {"SELECT UPPER(name), POSITION('a' IN name), CURRENT_DATE, d FROM a, Words",
       {"UPPER(name)", "POSITION('a' IN name)", "CURRENT_DATE", "d"},
       {kTypeString, kTypeInteger, kTypeString, kTypeDate}},
      {"SELECT NAME, nAmE FROM a", {"NAME", "nAmE"}, {kTypeString, kTypeString}},
  };
  for (const ColumnsCase& c : cases) {
    Outcome outcome = Run(c.sql);
    EXPECT_EQ(outcome.columns, c.columns) << c.sql;
    EXPECT_EQ(outcome.types, c.types) << c.sql;
  }
}

// Checks the three lists a caller can ask for. The column names and table numbers have one entry
// per result column, so a star adds one for each column it expands to.
TEST_F(QueryTest, TheOutputListsNameTheSources) {
  NameList fromNames;
  NameList columnNames;
  std::vector<int32_t> tableNumbers;
  Outcome outcome = Run("SELECT b.id, a.name, id+1, * FROM A, B", &fromNames, &columnNames,
                        &tableNumbers);
  ASSERT_TRUE(outcome.table);
  std::vector<std::string> from;
  for (const TextString& name : fromNames) from.emplace_back(name.View());
  EXPECT_EQ(from, (std::vector<std::string>{"a", "b"})) << "the tables' own spelling";
  std::vector<std::string> sources;
  for (const TextString& name : columnNames) sources.emplace_back(name.View());
  EXPECT_EQ(sources, (std::vector<std::string>{"id", "name", "", "_rowid", "id", "name", "_rowid",
                                               "id", "total"}));
  // The numbers are positions in FROM, starting at 0: b.id gives 1 and a.name gives 0. The
  // computed id+1 has no single source, so it gets -1 here and an empty name above. The star then
  // adds three entries for a and three for b.
  EXPECT_EQ(tableNumbers, (std::vector<int32_t>{1, 0, -1, 0, 0, 0, 1, 1, 1}));
}

// The table flag is kept apart from the state because an error doesn't always mean that no table
// comes back.
struct FailureCase {
  const char* sql;
  bool table;
  const char* state;
  const char* message;
  std::vector<std::string> columns;
};

// Where a name fails to bind decides what is returned. In the select list the error is reported
// along with a table: a bare unknown column is left out, while nosuch+1 keeps its place. In FROM,
// WHERE, GROUP BY or HAVING there is no table. With two unknown names the message shows which one
// is reported: the second for the AND, the left one for the plain comparison. A search that finds
// nothing gives "02000", but COUNT(*) still produces one row and so succeeds.
TEST_F(QueryTest, BindingErrorsAndEmptyResultsAreReported) {
  const FailureCase cases[] = {
      {"SELECT * FROM nosuch", false, "42S02", "Error: Table nosuch not found.", {}},
      {"SELECT nosuch, Name FROM People", true, "42S22", "Error: Column nosuch not found.",
       {"Name"}},
      {"SELECT Name, nosuch+1 FROM People", true, "42S22", "Error: Column nosuch not found.",
       {"Name", "(nosuch+1)"}},
      {"SELECT Name FROM People WHERE nosuch = 1", false, "42S22",
       "Error: Column nosuch not found.", {}},
      {"SELECT Name FROM People WHERE first = 1 AND second = 2", false, "42S22",
       "Error: Column second not found.", {}},
      {"SELECT Name FROM People WHERE left1 = right1", false, "42S22",
       "Error: Column left1 not found.", {}},
      {"SELECT t.* FROM People AS x", true, "42S02", "Error: Table t not found.", {}},
      {"SELECT q.Name FROM People", true, "42S02", "Error: Table q not found.", {}},
      {"SELECT People.nosuch FROM People", true, "42S22", "Error: Column nosuch not found.", {}},
      {"SELECT Name FROM People GROUP BY nosuch", false, "42S22",
       "Error: Column nosuch not found.", {}},
      {"SELECT COUNT(*) FROM People GROUP BY null", false, "00000", "Success", {}},
      {"SELECT Name FROM People HAVING nosuch > 1", false, "42S22",
       "Error: Column nosuch not found.", {}},
      {"SELECT Name FROM People WHERE Age > 100", true, "02000", "No records found.", {"Name"}},
      {"SELECT COUNT(*) FROM People WHERE Age > 100", true, "00000", "Success", {"COUNT(*)"}},
  };
  for (const FailureCase& c : cases) {
    Outcome outcome = Run(c.sql);
    EXPECT_EQ(outcome.table, c.table) << c.sql;
    EXPECT_EQ(outcome.state, c.state) << c.sql;
    EXPECT_EQ(outcome.message, c.message) << c.sql;
    EXPECT_EQ(outcome.columns, c.columns) << c.sql;
  }
}

TEST_F(QueryTest, NamesBindToTheFirstMatchingTableWithoutRegardToCase) {
  NameList columnNames;
  std::vector<int32_t> tableNumbers;
  Run("SELECT id, B.ID, NAME FROM a, b", nullptr, &columnNames, &tableNumbers);
  EXPECT_EQ(tableNumbers, (std::vector<int32_t>{0, 1, 0}));
}

TEST_F(QueryTest, ResultRowsKeepTheTuplesTheyCameFrom) {
  VantorSQLParser parser;
  // Parsed and executed here rather than through Run, which keeps only strings and drops the row
  // sources along with the table.
  std::unique_ptr<SQLStatement> node =
      parser.Parse(TextString::FromText("SELECT a.id FROM a, b WHERE a.id = b.id"));
  VantorResult result;
  std::unique_ptr<ResultTable> table =
      ExecuteSelect(static_cast<SQLSelect&>(*node), *mCatalog, mSession, &result);
  ASSERT_EQ(table->QtyRows(), 2);
  ASSERT_FALSE(table->GetRowSource(0).empty());
  // A source holds one row id per table in FROM order. The join walks a backwards, so the first
  // result row is the pair with id 2 on both sides.
  EXPECT_EQ(Source(table->GetRowSource(0)), (RowTuple{2, 2}));
  // Index 2 is one past the last row, and asking for its source gives an empty span instead of
  // failing.
  EXPECT_TRUE(table->GetRowSource(2).empty());
}

// The shortcuts (a join looking its rows up instead of walking them, COUNT(*) answered from the
// row count, DISTINCT through a hash, aggregates computed as the tuples come) give what the walk
// gives: the same rows in the same order, and the same refusal at every combination limit and
// every memory limit, since the rows they skip are still counted where the walk would count them.
TEST_F(QueryTest, ShortcutsGiveWhatTheWalkGivesAtEveryLimit) {
  // Each query runs with the shortcuts off and on at every limit, which makes 2 limits * 41 steps
  // * 2 = 164 runs. A new shortcut needs a query here that can take it, or its agreement with the
  // walk goes unchecked.
  const char* const queries[] = {
      "SELECT a.name, b.total FROM a, b WHERE a.id = b.id",
      "SELECT a.name, b.total FROM b, a WHERE b.id = a.id AND b.total > 2",
      "SELECT Name, name FROM People, a, b WHERE a.id = b.id AND b.id = People.ShoeSize - 7",
      // Duplicate keys, text keys (a missing text among them), and keys of two types.
      "SELECT x.w, y.d FROM Words x, Words y WHERE x.n = y.n",
      "SELECT x.n, y.d FROM Words x, Words y WHERE y.w = x.w",
      "SELECT x.w, y.w FROM Words x, Words y WHERE x.w = y.d",
      "SELECT x.n, y.w FROM Words x, Words y WHERE x.n = y.w",
      "SELECT COUNT(*) FROM Words",
      "SELECT COUNT(*) AS n, COUNT(*) FROM People",
      "SELECT COUNT(DISTINCT w), SUM(DISTINCT n), AVG(DISTINCT d) FROM Words",
      "SELECT DISTINCT x.n, y.w FROM Words x, Words y",
      // Aggregates computed as the tuples come: over a join, with a WHERE, of texts and dates.
      "SELECT COUNT(n), SUM(n), AVG(d), COUNT(*), SUM(d), COUNT(w), AVG(w) FROM Words",
      "SELECT SUM(x.n), AVG(y.d), COUNT(y.w) FROM Words x, Words y WHERE x.n = y.n",
      "SELECT AVG(d), SUM(n), COUNT(*) FROM Words WHERE n > 1",
      // Groups kept as the tuples come: texts alike but for letter case, the row from the first
      // key in byte order; several keys; a plain column beside the key; groups over a join.
      "SELECT w, COUNT(*), SUM(n) FROM Words GROUP BY w",
      "SELECT n, w, COUNT(w), d FROM Words GROUP BY n",
      "SELECT COUNT(*), w FROM Words GROUP BY d, w",
      "SELECT x.w, COUNT(y.n) FROM Words x, Words y WHERE x.n = y.n GROUP BY x.w",
  };
  // The pointer to member lets one loop tighten either limit. The step scales the loop counter:
  // combinations go from 0 to 40 one at a time, bytes from 0 to 640 in steps of 16.
  struct Limit {
    const char* name;
    int64_t QueryLimits::*field;
    int64_t step;
  };
  const Limit limits[] = {{"combinations", &QueryLimits::maxCombinations, 1},
                          {"bytes", &QueryLimits::maxBytes, 16}};
  for (const char* sql : queries) {
    for (const Limit& limit : limits) {
      bool refused = false;
      bool answered = false;
      for (int64_t step = 0; step <= 40; ++step) {
        // Starting again from the defaults loosens the other limit, so a refusal can be put down
        // to the one being tried.
        mSession.mQueryLimits = QueryLimits();
        mSession.mQueryLimits.*limit.field = step * limit.step;
        // The switch isn't part of the session, so it is set before both runs. The second setting
        // leaves the shortcuts on when the loop ends.
        SetShortcutsEnabled(false);
        Outcome walked = Run(sql);
        SetShortcutsEnabled(true);
        Outcome quick = Run(sql);
        const std::string where = std::string(sql) + " at " + limit.name + " " +
                                  std::to_string(step * limit.step);
        EXPECT_EQ(quick.table, walked.table) << where;
        EXPECT_EQ(quick.rows, walked.rows) << where;
        // The messages are compared as well as the rows, so both ways have to refuse with the same
        // words and not merely both fail.
        EXPECT_EQ(quick.message, walked.message) << where;
        refused = refused || !walked.table;
        answered = answered || !walked.rows.empty();
      }
      // Guards against a comparison that proves nothing: if no limit tried were low enough to
      // refuse the query, the refusals would never have been compared.
      EXPECT_TRUE(refused) << sql << ": the " << limit.name << " limits tried must refuse it";
      // Only the combination limits have to let the query through as well. For bytes, a range in
      // which every run is refused is accepted.
      if (limit.field == &QueryLimits::maxCombinations) {
        EXPECT_TRUE(answered) << sql << ": the combination limits tried must answer it";
      }
    }
  }
  mSession.mQueryLimits = QueryLimits();
}

// A scan compares a column's numbers with a constant without making values: wherever the
// comparison offers its constant as a number, the answer must be Compare's for every left side.
TEST_F(QueryTest, ComparingNumbersAgreesWithComparingValues) {
  auto boolean = [](bool b) {
    VantorValue v;
    v.SetBoolean(b);
    return v;
  };
  // NaN is neither less than, equal to nor greater than any number, so it is what exercises the
  // unordered outcome below.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The text "900" and the NULL are here to be turned down: the count at the end leaves no room
  // for either being offered as a number.
  const VantorValue constants[] = {Int(0),         Int(-3),    Int(900),          Dbl(899.5),
                                   Dbl(-0.0),      Dbl(nan),   Dbl(1e300),        boolean(true),
                                   boolean(false), Str("900"), Null(kTypeInteger)};
  struct Side {
    uint8_t type;
    std::vector<VantorValue> values;
  };
  const Side sides[] = {
      {kTypeInteger, {Int(0), Int(-3), Int(900), Int(901), Int(INT32_MIN), Int(INT32_MAX)}},
      {kTypeDouble, {Dbl(0.0), Dbl(-0.0), Dbl(899.5), Dbl(900.0), Dbl(nan), Dbl(-1e300)}},
      {kTypeBoolean, {boolean(true), boolean(false)}},
  };
  const uint16_t operators[] = {kCompareLess,     kCompareGreater,     kCompareEqual,
                                kCompareNotEqual, kCompareLessOrEqual, kCompareGreaterOrEqual};
  // Counts the combinations that were really tested. Without it, a NumberConstant that always
  // declined would skip every check and the test would still pass.
  int offered = 0;
  for (const VantorValue& constant : constants) {
    for (uint16_t op : operators) {
      // The left literal is only a placeholder. NumberConstant is told the left side's type, and
      // Compare gets the left value through its argument.
      EvalCompare compare(op, std::make_unique<EvalLiteral>(Int(0)),
                          std::make_unique<EvalLiteral>(constant));
      for (const Side& side : sides) {
        double number = 0.0;
        if (!compare.NumberConstant(side.type, &number)) continue;
        ++offered;
        // The scan's test of a number, made from the comparison's outcomes, answers alike.
        ScanTest::Numbers scan;
        // The scan's test consists of the constant and four flags, one for each way two numbers
        // can relate. All of them are filled in before the first call of Holds.
        scan.constant = number;
        compare.NumberOutcomes(&scan.less, &scan.equal, &scan.greater, &scan.unordered);
        for (const VantorValue& left : side.values) {
          // Compare overwrites its argument with the truth value, so it works on a copy and leaves
          // the left value for the two checks that follow.
          VantorValue judged = left;
          ASSERT_TRUE(compare.Compare(EvalContext{}, &judged));
          // Reading the left side as a double loses nothing for integers: every 32-bit integer,
          // INT32_MIN and INT32_MAX included, has an exact double.
          EXPECT_EQ(compare.HoldsForNumber(left.GetDouble(), number), judged.GetInteger() != 0)
              << left.GetString().View() << " " << op << " " << constant.GetString().View();
          EXPECT_EQ(scan.Holds(left.GetDouble()), judged.GetInteger() != 0)
              << left.GetString().View() << " " << op << " " << constant.GetString().View();
        }
      }
    }
  }
  // Seven numeric constants are offered for both the integer and the double side, and two booleans
  // for the boolean side alone: 7 * 2 + 2 = 16 for each of six operators, 96 in all.
  EXPECT_EQ(offered, 6 * (7 * 2 + 2)) << "numbers against numbers, booleans against booleans";
}

}  // namespace
}  // namespace vantor
