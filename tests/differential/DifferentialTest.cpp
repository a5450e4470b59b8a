// The differential test under `make test`: a fixed range of seeds, each a few hundred generated
// statements run on this engine and on SQLite with every result and table compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "differential/Engines.h"
#include "differential/Generator.h"
#include "differential/Runner.h"
#include "foundation/TextEncoding.h"
#include "foundation/TextString.h"
#include "storage/Table.h"

namespace vantor::difftest {
namespace {

constexpr int kStatementsPerSeed = 250;

class SeedTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    (void)RowIDColumn();
    ForgetLastConversion();
    mLiveAtStart = TextString::LiveRecords();
  }
  void TearDown() override {
    ForgetLastConversion();
    EXPECT_EQ(TextString::LiveRecords(), mLiveAtStart) << "a string record leaked";
  }

  void Run(Store store) {
    RunOptions options;
    options.statements = kStatementsPerSeed;
    options.store = store;
    RunOutcome outcome = RunSeed(static_cast<uint64_t>(GetParam()), options);
    EXPECT_TRUE(outcome.agreed) << outcome.report
                                << "\nreproduce with: make difftest SEEDS=" << GetParam()
                                << " (add DIFFTEST_ARGS=--reduce to shrink it)";
    if (outcome.agreed) {
      EXPECT_EQ(outcome.stats.statements + outcome.stats.reopenings, kStatementsPerSeed);
      EXPECT_GT(outcome.stats.queries, 0);
      EXPECT_GT(outcome.stats.changes, 0);
    }
  }

 private:
  int64_t mLiveAtStart = 0;
};

class InMemory : public SeedTest {};
class InContainer : public SeedTest {};

TEST_P(InMemory, AgreesWithSqlite) { Run(Store::kMemory); }
TEST_P(InContainer, AgreesWithSqlite) { Run(Store::kContainer); }

INSTANTIATE_TEST_SUITE_P(Seeds, InMemory, ::testing::Range(1, 13));
INSTANTIATE_TEST_SUITE_P(Seeds, InContainer, ::testing::Range(101, 103));

// The same seed gives the same statements, so a seed number is a complete bug report.
TEST(Generator, IsDeterministicForASeed) {
  auto statements = [](uint64_t seed) {
    Generator generator(seed, GeneratorLimits{});
    Model model;
    ModelTable table;
    table.name = "t1";
    table.columns = {{"c1", false, 0, true}, {"c2", true, 0, true}};
    table.rows = {{{false, 5, ""}, {true, 0, "ab"}}, {{false, -3, ""}, {true, 0, ""}}};
    model.tables = {table, table};
    model.tables[1].name = "t2";
    model.Derive();
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) {
      Statement statement = generator.Next(model);
      texts.push_back(statement.vantor + "\n" + statement.sqlite);
    }
    return texts;
  };
  EXPECT_EQ(statements(7), statements(7));
  EXPECT_NE(statements(7), statements(8));
}

// Grouping keys are compared without regard to letter case byte by byte, integers included;
// the generator groups only by integers whose bytes no folding touches.
TEST(Generator, GroupsOnlyByIntegersWhoseKeyBytesDoNotFold) {
  EXPECT_TRUE(IsGroupSafe(0));
  EXPECT_TRUE(IsGroupSafe(65));   // 'A'
  EXPECT_FALSE(IsGroupSafe(97));  // 'a' folds onto 'A'
  EXPECT_TRUE(IsGroupSafe(-1));
  EXPECT_FALSE(IsGroupSafe(-11));  // 0xF5 folds
  EXPECT_FALSE(IsGroupSafe(97 * 256));
  EXPECT_TRUE(IsGroupSafe(96 + 256 * 64));
}

// The comparison itself notices what it must: a missing row, an extra row, a changed cell.
TEST(Comparison, MultisetsOfRowsDiffer) {
  std::vector<Row> a = {{"i1", "'a'"}, {"i2", "'b'"}, {"i1", "'a'"}};
  std::vector<Row> b = {{"i2", "'b'"}, {"i1", "'a'"}, {"i1", "'a'"}};
  std::vector<Row> c = {{"i2", "'b'"}, {"i1", "'a'"}};
  SortRows(&a);
  SortRows(&b);
  SortRows(&c);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// A disagreement shrinks to the statements that still show it.
TEST(Reduce, KeepsTheStatementsThatShowADisagreement) {
  std::vector<Statement> transcript;
  auto add = [&](StatementKind kind, const std::string& vantor, const std::string& sqlite) {
    Statement statement;
    statement.kind = kind;
    statement.vantor = vantor;
    statement.sqlite = sqlite;
    transcript.push_back(statement);
  };
  add(StatementKind::kDefinition, "CREATE TABLE t1 (c1 integer)",
      "CREATE TABLE t1 (c1 INTEGER NOT NULL DEFAULT 0)");
  add(StatementKind::kChange, "INSERT INTO t1 VALUES (1)", "INSERT INTO t1 VALUES (1)");
  add(StatementKind::kQuery, "SELECT c1 FROM t1", "SELECT c1 FROM t1");
  add(StatementKind::kChange, "INSERT INTO t1 VALUES (2)", "INSERT INTO t1 VALUES (2)");
  add(StatementKind::kCommit, "COMMIT", "COMMIT");
  // Planted: the two spellings ask for different things.
  add(StatementKind::kQuery, "SELECT c1 FROM t1 WHERE c1 = 2", "SELECT c1 FROM t1 WHERE c1 = 1");
  std::string report;
  ASSERT_EQ(Replay(transcript, Store::kMemory, &report), 5) << report;
  std::vector<Statement> reduced = Reduce(transcript, Store::kMemory);
  ASSERT_EQ(reduced.size(), 3u) << TranscriptText(reduced);
  EXPECT_EQ(reduced[0].kind, StatementKind::kDefinition);
  EXPECT_EQ(reduced[2].vantor, "SELECT c1 FROM t1 WHERE c1 = 2");
}

// ---- The differences of dialect the generator stays clear of -------------------------------
// Each case runs the same setup on both engines and shows what each answers, so README.md and
// the generator's restrictions stay true to both engines.

struct Answers {
  std::vector<Row> vantor;
  std::vector<Row> sqlite;
};

class Dialect : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)RowIDColumn();
  }

  // A statement for both engines; `sqlite` empty means the same text.
  void Both(const std::string& vantor, const std::string& sqlite = "") {
    ExecResult v = mVantor.Execute(vantor);
    ExecResult s = mSqlite.Execute(sqlite.empty() ? vantor : sqlite);
    ASSERT_TRUE(v.ok) << vantor << ": " << v.message;
    ASSERT_TRUE(s.ok) << (sqlite.empty() ? vantor : sqlite) << ": " << s.message;
  }

  void End(bool commit) {
    ASSERT_TRUE(mVantor.Execute(commit ? "COMMIT" : "ROLLBACK").ok);
    ASSERT_TRUE(mSqlite.EndTransaction(commit).ok);
  }

  // A table t (c1 integer, c2 text, c3 text) with SQLite's columns defaulting as ours do.
  void MakeTable() {
    Both("CREATE TABLE t (c1 integer, c2 text, c3 text)",
         "CREATE TABLE t (c1 INTEGER NOT NULL DEFAULT 0, c2 TEXT NOT NULL DEFAULT '', c3 TEXT NOT "
         "NULL DEFAULT '')");
  }

  Answers Ask(const std::string& vantor, const std::string& sqlite = "") {
    QueryResult v = mVantor.Query(vantor);
    QueryResult s = mSqlite.Query(sqlite.empty() ? vantor : sqlite);
    EXPECT_TRUE(v.ok) << vantor << ": " << v.message;
    EXPECT_TRUE(s.ok) << (sqlite.empty() ? vantor : sqlite) << ": " << s.message;
    return {v.rows, s.rows};
  }

  VantorEngine mVantor{Store::kMemory, ""};
  SqliteEngine mSqlite;
};

using Rows = std::vector<Row>;

TEST_F(Dialect, DoublePercentDoesNotMatchTheEmptyRest) {
  Answers a = Ask("SELECT '' LIKE '%%', 'a' LIKE 'a%%', 'a' LIKE 'a%'");
  EXPECT_EQ(a.vantor, (Rows{{"i0", "i0", "i1"}}));
  EXPECT_EQ(a.sqlite, (Rows{{"i1", "i1", "i1"}}));
}

TEST_F(Dialect, AggregatesOfNothingReadZero) {
  MakeTable();
  Answers a = Ask("SELECT SUM(c1), MIN(c1), MAX(c2), AVG(c1), COUNT(*) FROM t");
  EXPECT_EQ(a.vantor, (Rows{{"i0", "i0", "''", "NULL", "i0"}}));  // the AVG is NaN
  EXPECT_EQ(a.sqlite, (Rows{{"NULL", "NULL", "NULL", "NULL", "i0"}}));
}

// Groups are sorted by their keys' bytes, integers as four bytes, least significant first, and
// the values of several columns run together; yet which rows form a group is as SQLite has it.
TEST_F(Dialect, GroupsComeInKeyByteOrderButHoldOnlyLikeValues) {
  MakeTable();
  for (const char* value : {"1", "256", "65", "97"}) {
    Both(std::string("INSERT INTO t (c1) VALUES (") + value + ")");
  }
  Answers a = Ask("SELECT c1, COUNT(*) FROM t GROUP BY c1");
  // Key bytes 00 01 00 00, 01 00 00 00, 41 ("A") ..., 61 ("a") ...: no letter case for integers.
  EXPECT_EQ(a.vantor, (Rows{{"i256", "i1"}, {"i1", "i1"}, {"i65", "i1"}, {"i97", "i1"}}));
  SortRows(&a.vantor);
  SortRows(&a.sqlite);
  EXPECT_EQ(a.vantor, a.sqlite);

  Both("INSERT INTO t (c2, c3) VALUES ('ab', 'c')");
  Both("INSERT INTO t (c2, c3) VALUES ('a', 'bc')");
  a = Ask("SELECT c2, c3, COUNT(*) FROM t WHERE c1 = 0 GROUP BY c2, c3");
  SortRows(&a.vantor);
  SortRows(&a.sqlite);
  EXPECT_EQ(a.vantor, a.sqlite);
  EXPECT_EQ(a.vantor.size(), 2u);
}

TEST_F(Dialect, MinMaxDistinctAndGroupsFoldLetterCaseWhileComparisonsDoNot) {
  MakeTable();
  Both("INSERT INTO t (c2) VALUES ('a')");
  Both("INSERT INTO t (c2) VALUES ('B')");
  Both("INSERT INTO t (c2) VALUES ('A')");
  Answers a = Ask("SELECT MIN(c2), MAX(c2), COUNT(DISTINCT c2) FROM t");
  EXPECT_EQ(a.vantor, (Rows{{"'a'", "'B'", "i2"}}));
  EXPECT_EQ(a.sqlite, (Rows{{"'A'", "'a'", "i3"}}));
  a = Ask("SELECT c2 FROM t WHERE c2 < 'a' ORDER BY c2");
  EXPECT_EQ(a.vantor, a.sqlite);
  EXPECT_EQ(a.vantor, (Rows{{"'A'"}, {"'B'"}}));
}

TEST_F(Dialect, GroupByWithoutAnAggregateDoesNotGroup) {
  MakeTable();
  Both("INSERT INTO t (c1) VALUES (1)");
  Both("INSERT INTO t (c1) VALUES (1)");
  Answers a = Ask("SELECT c1 FROM t GROUP BY c1");
  EXPECT_EQ(a.vantor, (Rows{{"i1"}, {"i1"}}));
  EXPECT_EQ(a.sqlite, (Rows{{"i1"}}));
}

TEST_F(Dialect, HavingWithoutGroupByIsNotApplied) {
  MakeTable();
  Answers a = Ask("SELECT COUNT(*) FROM t HAVING COUNT(*) > 100");
  EXPECT_EQ(a.vantor, (Rows{{"i0"}}));
  EXPECT_EQ(a.sqlite, Rows{});
}

TEST_F(Dialect, IntegersAreThirtyTwoBitsAndTenDigitsMakeADouble) {
  Answers a = Ask("SELECT 65536 * 65536, 1234567890, 1e5");
  EXPECT_EQ(a.vantor, (Rows{{"i0", "r1234567890", "i1"}}));
  EXPECT_EQ(a.sqlite, (Rows{{"i4294967296", "i1234567890", "r100000"}}));
}

TEST_F(Dialect, DivisionByZeroCannotBeEvaluated) {
  MakeTable();
  Both("INSERT INTO t (c1) VALUES (0)");
  Answers a = Ask("SELECT 1 / c1 FROM t");
  EXPECT_EQ(a.vantor, (Rows{{"<failed>"}}));
  EXPECT_EQ(a.sqlite, (Rows{{"NULL"}}));
  a = Ask("SELECT c1 FROM t WHERE NOT 1 / c1 = 5");
  EXPECT_EQ(a.vantor, Rows{});  // the row whose condition fails is dropped
  EXPECT_EQ(a.sqlite, Rows{});  // NOT NULL is NULL
}

TEST_F(Dialect, ColumnsDefaultToZeroAndEmptyAndNullReadsAsText) {
  Both("CREATE TABLE u (c1 integer, c2 text)", "CREATE TABLE u (c1 INTEGER, c2 TEXT)");
  Both("INSERT INTO u (c1) VALUES (1)");
  Answers a = Ask("SELECT c2, NULL = 0, UPPER(NULL) FROM u");
  EXPECT_EQ(a.vantor, (Rows{{"''", "i1", "'NULL'"}}));
  EXPECT_EQ(a.sqlite, (Rows{{"NULL", "NULL", "NULL"}}));
}

TEST_F(Dialect, UnlikeTypesCompareByTheLeftSide) {
  Answers a = Ask("SELECT 10 = '10', '10' = 10, '9' < 10");
  EXPECT_EQ(a.vantor, (Rows{{"i1", "i1", "i0"}}));
  EXPECT_EQ(a.sqlite, (Rows{{"i0", "i0", "i0"}}));
}

TEST_F(Dialect, OrderByIgnoresNamesThatAreNoResultColumn) {
  MakeTable();
  Both("INSERT INTO t (c1, c2) VALUES (2, 'x')");
  Both("INSERT INTO t (c1, c2) VALUES (1, 'y')");
  Answers a = Ask("SELECT c2 FROM t ORDER BY c1");
  EXPECT_EQ(a.vantor, (Rows{{"'x'"}, {"'y'"}}));  // row order: the table's
  EXPECT_EQ(a.sqlite, (Rows{{"'y'"}, {"'x'"}}));
}

TEST_F(Dialect, StarIncludesTheRowIdentifier) {
  MakeTable();
  Both("INSERT INTO t (c1) VALUES (5)");
  Answers a = Ask("SELECT * FROM t");
  EXPECT_EQ(a.vantor, (Rows{{"i1", "i5", "''", "''"}}));
  EXPECT_EQ(a.sqlite, (Rows{{"i5", "''", "''"}}));
}

TEST_F(Dialect, ARenamedColumnWithALongerNameMovesToTheEnd) {
  MakeTable();
  End(true);
  Both("ALTER TABLE t RENAME c1 TO c100", "ALTER TABLE t RENAME COLUMN c1 TO c100");
  End(true);
  End(false);  // reloads the tables from the schema table
  Both("INSERT INTO t VALUES (7, 'x', 'y')", "INSERT INTO t VALUES ('x', 'y', 7)");
  EXPECT_EQ(mVantor.Dump("t").columns, (std::vector<std::string>{"c2", "c3", "c100"}));
  EXPECT_EQ(mSqlite.Dump("t").columns, (std::vector<std::string>{"c100", "c2", "c3"}));
}

TEST_F(Dialect, DefinitionsWaitForPendingChanges) {
  MakeTable();
  End(true);
  Both("INSERT INTO t (c1) VALUES (1)");
  ExecResult refused = mVantor.Execute("ALTER TABLE t ADD c4 integer");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "25000 Error: Table t has a transaction in progress.");
  End(true);
  Both("CREATE INDEX i1 ON t (c1)");
  EXPECT_FALSE(mVantor.Execute("DROP TABLE t").ok);  // a new index is pending too
  End(true);
  Both("DROP TABLE t");
  EXPECT_EQ(mVantor.Execute("CREATE TABLE t (c1 integer)").message,
            "25000 Error: Table t has a transaction in progress.");  // its files go at COMMIT
  End(true);
  EXPECT_TRUE(mVantor.Execute("CREATE TABLE t (c1 integer)").ok);
}

TEST_F(Dialect, SpellingsDiffer) {
  MakeTable();
  // Expressions that only one engine reads.
  EXPECT_FALSE(mVantor.Query("SELECT TRIM(c2) FROM t")
                   .ok);  // a word after TRIM( is LEADING, TRAILING or BOTH
  EXPECT_TRUE(mVantor.Query("SELECT TRIM((c2)) FROM t").ok);
  EXPECT_FALSE(mVantor.Query("SELECT - -5").ok);
  EXPECT_FALSE(mVantor.Query("SELECT c1 FROM t WHERE c1 != 1").ok);
  EXPECT_FALSE(mVantor.Query("SELECT c1 FROM t WHERE c1 IN (1, 2)").ok);
  EXPECT_FALSE(mVantor.Query("SELECT c1 FROM t -- comment").ok);
  EXPECT_FALSE(mVantor.Query("SELECT c1\nFROM t").ok);  // a line feed does not end a word
  EXPECT_EQ(mVantor.Query("SELECT 'a' + 'b'").rows, (Rows{{"'ab'"}}));
  EXPECT_EQ(mSqlite.Query("SELECT 'a' + 'b'").rows, (Rows{{"i0"}}));
  End(true);
  EXPECT_FALSE(
      mVantor.Execute("ALTER TABLE t DROP COLUMN c3").ok);  // RESTRICT or CASCADE must follow
  EXPECT_TRUE(mVantor.Execute("ALTER TABLE t DROP COLUMN c3 CASCADE").ok);
}

}  // namespace
}  // namespace vantor::difftest
