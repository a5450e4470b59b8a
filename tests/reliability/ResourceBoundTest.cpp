// Statements that push the engine's bounds: SQL texts of 10 MB, expressions nested to the parser's
// limits and beyond, LIKE patterns with hundreds of "%" and long literals against long texts,
// 100,000 columns, 100,000 rows, and joins whose results would not fit in memory. Each case runs
// in a forked child whose address space is limited and whose peak resident size must stay under
// a generous bound (both left out under the sanitizers and the memory checker, which reserve
// address space of their own); the time bound is the CTest TIMEOUT.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Dispatch.h"
#include "sql/SQLParser.h"
#include "storage/Database.h"
#include "support/BorrowedDataFiles.h"
#include "support/MemoryDataFiles.h"
#include "volume/BinaryStream.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace vantor {
namespace {

// ---- Running a case in a bounded child --------------------------------------------------------

constexpr rlim_t kAddressLimit = rlim_t{3} << 30;  // what a case may map
constexpr long kPeakLimitKB = 1536L * 1024;        // what a case may keep resident

// True when a sanitizer or the memory checker watches the process: they map far more than the
// program asks for, so neither limit says anything about the engine then.
bool MemoryIsWatched() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
#if defined(RUNNING_ON_VALGRIND)
  if (RUNNING_ON_VALGRIND) return true;
#endif
  return false;
#endif
}

// The failures a case found, as lines of text: a child reports them through a pipe.
class Checks {
 public:
  void Expect(bool holds, const std::string& what) {
    if (!holds) mFailures += what + "\n";
  }
  void Equal(const std::string& actual, const std::string& expected, const std::string& what) {
    if (actual != expected) {
      mFailures +=
          what + ":\n    expected: " + Cut(expected) + "\n    actual:   " + Cut(actual) + "\n";
    }
  }
  [[nodiscard]] const std::string& Failures() const { return mFailures; }

 private:
  static std::string Cut(const std::string& text) {
    return text.size() <= 200
               ? text
               : text.substr(0, 200) + "... (" + std::to_string(text.size()) + " bytes)";
  }
  std::string mFailures;
};

// Runs `body` in a forked child under the address limit and checks, in the test, that it ended
// normally with no failure and stayed under the resident limit.
void RunBounded(const std::function<void(Checks&)>& body) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (!MemoryIsWatched()) {
      rlimit limit{kAddressLimit, kAddressLimit};
      (void)::setrlimit(RLIMIT_AS, &limit);
    }
    Checks checks;
    body(checks);
    const std::string& failures = checks.Failures();
    for (size_t written = 0; written < failures.size();) {
      ssize_t n = ::write(pipeEnds[1], failures.data() + written, failures.size() - written);
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    ::_exit(failures.empty() ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer); n > 0;
       n = ::read(pipeEnds[0], buffer, sizeof buffer)) {
    report.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                              : "exit status " + std::to_string(WEXITSTATUS(status)))
      << "\n"
      << report;
  if (!MemoryIsWatched()) {
    EXPECT_LT(usage.ru_maxrss, kPeakLimitKB) << "peak resident size in KB";
  }
}

// ---- The engine over data files in memory -----------------------------------------------------

// A database over files that outlive it, so that it can be closed and opened again.
class Engine {
 public:
  Engine() { Open(); }

  void Open() {
    mDatabase.reset();
    mDatabase = OpenDatabase(std::make_unique<BorrowedDataFiles>(&mFiles));
  }
  // Commits, closes and opens the database again.
  void Reopen() {
    (void)Execute("COMMIT");
    Open();
  }

  // The statement's state and message.
  std::string Execute(const std::string& sql) {
    VantorResult result;
    VantorSQLExecute(TextString::FromText(sql), *mDatabase, &result);
    return Outcome(result);
  }

  // The query's state and message, then its rows as "cell | cell" lines (none without a table).
  std::string Query(const std::string& sql, int32_t* columns = nullptr) {
    VantorResult result;
    std::unique_ptr<ResultTable> table =
        VantorSQLQuery(TextString::FromText(sql), *mDatabase, &result);
    std::string text = Outcome(result);
    if (columns != nullptr) *columns = table ? table->QtyColumns() : -1;
    if (!table) return text;
    for (int32_t r = 0; r < table->QtyRows(); ++r) {
      text += "\n";
      for (int32_t c = 0; c < table->QtyColumns(); ++c) {
        VantorValue value;
        if (c > 0) text += " | ";
        text += table->GetValue(r, c, &value) ? std::string(value.GetString().View()) : "?";
      }
    }
    return text;
  }

  VantorDatabase& Database() { return *mDatabase; }

 private:
  static std::string Outcome(const VantorResult& result) {
    return std::string(result.State()->code) + " " + std::string(result.Description().View());
  }

  MemoryDataFiles mFiles;
  std::unique_ptr<VantorDatabase> mDatabase;
};

const std::string kOk = "00000 Success";
const std::string kSyntaxError = "07000 SQL Syntax Error";

// `count` copies of `piece`, parted by `separator`.
std::string Repeat(const std::string& piece, size_t count, const std::string& separator = "") {
  std::string text;
  text.reserve((piece.size() + separator.size()) * count);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += piece;
  }
  return text;
}

class ResourceBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)RowIDColumn();
  }
};

// ---- SQL text of 10 MB ------------------------------------------------------------------------

TEST_F(ResourceBoundTest, TenMegabytesOfSqlText) {
  RunBounded([](Checks& checks) {
    Engine engine;
    checks.Equal(engine.Execute("CREATE TABLE t (a varchar, b integer)"), kOk, "create");
    const std::string value(10 << 20, 'x');
    checks.Equal(engine.Execute("INSERT INTO t (a, b) VALUES ('" + value + "', 123456)"), kOk,
                 "an INSERT of 10 MB");
    // A WHERE of 10 MB: some 700,000 comparisons joined by OR, one of them true.
    std::string where;
    for (int32_t n = 0; where.size() < (10u << 20); ++n) {
      where += (n > 0 ? " OR b = " : "b = ") + std::to_string(n);
    }
    checks.Equal(engine.Query("SELECT OCTET_LENGTH(a), b FROM t WHERE " + where),
                 kOk + "\n10485760 | 123456", "a SELECT with a WHERE of 10 MB");
    checks.Equal(
        engine.Query("SELECT b FROM t WHERE " + where.substr(0, where.find(" OR ", 1 << 20))),
        "02000 No records found.", "a SELECT with a WHERE of 1 MB that holds no row");
    engine.Reopen();
    checks.Equal(engine.Query("SELECT OCTET_LENGTH(a) FROM t"), kOk + "\n10485760",
                 "the value of 10 MB after opening again");
  });
}

// ---- Nesting ----------------------------------------------------------------------------------

struct NestingCase {
  std::string what;
  std::string sql;
  std::string outcome;
};

// `depth` calls of `function` around `inner`.
std::string Calls(const std::string& function, size_t depth, const std::string& inner) {
  return Repeat(function + "(", depth) + inner + Repeat(")", depth);
}

TEST_F(ResourceBoundTest, ExpressionsNestedToTheParsersLimitsAndBeyond) {
  RunBounded([](Checks& checks) {
    Engine engine;
    const size_t nesting = kMaxExpressionNesting;
    const size_t height = kMaxExpressionHeight;
    const size_t huge = 5 << 20;  // pieces of two bytes: 10 MB of text
    const NestingCase cases[] = {
        {"parentheses at the limit", "SELECT " + Calls("", nesting - 1, "7"), kOk + "\n7"},
        {"parentheses beyond the limit", "SELECT " + Calls("", nesting, "7"), kSyntaxError},
        {"10 MB of parentheses", "SELECT " + Calls("", huge / 2, "7"), kSyntaxError},
        {"10 MB of open parentheses", "SELECT " + std::string(10 << 20, '('), kSyntaxError},
        // Each call is one level taller than its argument.
        {"calls at the height limit", "SELECT " + Calls("LOWER", height - 1, "'A'"), kOk + "\na"},
        {"calls beyond the height limit", "SELECT " + Calls("LOWER", height, "'A'"), kSyntaxError},
        {"calls of 10 MB", "SELECT " + Calls("LOWER", huge / 3, "'A'"), kSyntaxError},
        {"a sum at the height limit", "SELECT " + Repeat("1", height, "+"),
         kOk + "\n" + std::to_string(height)},
        {"a sum beyond the height limit", "SELECT " + Repeat("1", height + 1, "+"), kSyntaxError},
        {"a sum of 10 MB", "SELECT " + Repeat("1", huge, "+"), kSyntaxError},
        // An AND of many operands is one node, not a tall tree.
        {"an AND of 10 MB", "SELECT 1 = 1 AND " + Repeat("1 = 1", huge / 5, " AND "), kOk + "\n1"},
    };
    for (const NestingCase& c : cases) {
      std::string outcome = engine.Query(c.sql);
      checks.Equal(outcome, c.outcome, c.what);
    }
  });
}

// ---- LIKE -------------------------------------------------------------------------------------

struct LikeCase {
  std::string what;
  int32_t row;  // 1: 100 KB of "a", 2: 4 MB of "a"
  std::string pattern;
  bool matches;
};

TEST_F(ResourceBoundTest, LikeWithHundredsOfPercentsAndLongLiteralsAgainstLongTexts) {
  RunBounded([](Checks& checks) {
    Engine engine;
    checks.Equal(engine.Execute("CREATE TABLE texts (t varchar)"), kOk, "create");
    const size_t shortText = 100 << 10;
    const size_t longText = 4 << 20;
    for (size_t length : {shortText, longText}) {
      checks.Equal(
          engine.Execute("INSERT INTO texts (t) VALUES ('" + std::string(length, 'a') + "')"), kOk,
          "insert");
    }
    const std::string manyPercents = Repeat("%a", 300);
    const LikeCase cases[] = {
        {"300 percent runs, then a byte that is not there", 1, manyPercents + "%b", false},
        {"300 percent runs", 1, manyPercents + "%", true},
        {"300 percent runs of underscores", 1, Repeat("%_", 300) + "%", true},
        {"600 percent signs in a row", 1, std::string(600, '%') + "b", false},
        {"a literal of 50 KB not at the end", 1, "%" + std::string(50 << 10, 'a') + "b", false},
        {"a literal of 50 KB at the end", 1, "%" + std::string(50 << 10, 'a'), true},
        {"25,000 literals parted by underscores after the last percent", 1,
         "%a" + Repeat("_a", 25000) + "b", false},
        {"a literal of 2 MB not at the end", 2, "%" + std::string(2 << 20, 'a') + "b", false},
        {"a literal of 2 MB between percents", 2, "%" + std::string(2 << 20, 'a') + "%", true},
        {"a literal of 2 MB followed by another", 2,
         "%" + std::string(2 << 20, 'a') + "%" + std::string(1 << 20, 'a') + "b%", false},
        {"a million literals parted by underscores after the last percent", 2,
         "%a" + Repeat("_a", 1 << 20) + "b", false},
    };
    for (const LikeCase& c : cases) {
      checks.Equal(engine.Query("SELECT COUNT(*) FROM texts WHERE _rowid = " +
                                std::to_string(c.row) + " AND t LIKE '" + c.pattern + "'"),
                   kOk + "\n" + (c.matches ? "1" : "0"), c.what);
    }
  });
}

// ---- 100,000 columns --------------------------------------------------------------------------

TEST_F(ResourceBoundTest, HundredThousandColumns) {
  RunBounded([](Checks& checks) {
    Engine engine;
    constexpr int32_t kColumns = 100000;
    std::string create = "CREATE TABLE wide (";
    std::string insert = "INSERT INTO wide VALUES (";
    std::string select = "SELECT ";
    for (int32_t i = 0; i < kColumns; ++i) {
      const std::string separator = i > 0 ? ", " : "";
      create += separator + "c" + std::to_string(i) + " integer";
      insert += separator + std::to_string(i);
      select += separator + std::to_string(i) + " + 1";
    }
    checks.Equal(engine.Execute(create + ")"), kOk, "CREATE TABLE with 100,000 columns");
    checks.Equal(engine.Execute(insert + ")"), kOk, "INSERT of 100,000 values");
    int32_t columns = 0;
    std::string all = engine.Query("SELECT * FROM wide", &columns);
    checks.Expect(columns == kColumns + 1, "SELECT * gives _rowid and 100,000 columns");
    checks.Equal(all.substr(all.size() - 14), " 99998 | 99999", "the last cells of SELECT *");
    std::string computed = engine.Query(select, &columns);
    checks.Expect(columns == kColumns, "a SELECT of 100,000 expressions gives 100,000 columns");
    checks.Equal(computed.substr(computed.size() - 7), " 100000", "its last cell");
    engine.Reopen();
    checks.Equal(engine.Query("SELECT c0, c99999 FROM wide"), kOk + "\n0 | 99999",
                 "the row after opening again");
    checks.Equal(engine.Query("SELECT COUNT(*) FROM _schema"), kOk + "\n100007",
                 "the schema rows: seven of its own and 100,000");
  });
}

// ---- 100,000 rows and joins beyond the query limits -------------------------------------------

constexpr int32_t kRows = 1 << 17;  // 131,072

// A table `t` of kRows rows, b a short text: each doubling adds to every row one whose a is one
// more, so a = 1 + k in 17-choose-k rows, from 1 to 18.
void MakeRows(Engine& engine, Checks& checks) {
  checks.Equal(engine.Execute("CREATE TABLE t (a integer, b varchar)"), kOk, "create");
  checks.Equal(engine.Execute("INSERT INTO t (a, b) VALUES (1, 'row')"), kOk, "insert");
  for (int doubling = 0; doubling < 17; ++doubling) {
    checks.Equal(engine.Execute("INSERT INTO t (a, b) SELECT a + 1, b FROM t"), kOk,
                 "INSERT ... SELECT doubling the rows");
  }
  checks.Equal(engine.Execute("COMMIT"), kOk, "commit");
}

TEST_F(ResourceBoundTest, HundredThousandRows) {
  RunBounded([](Checks& checks) {
    Engine engine;
    MakeRows(engine, checks);
    const std::string count = std::to_string(kRows);
    checks.Equal(engine.Query("SELECT COUNT(*), MIN(a), MAX(a) FROM t"),
                 kOk + "\n" + count + " | 1 | 18", "COUNT, MIN and MAX");
    std::string all = engine.Query("SELECT * FROM t");
    checks.Expect(std::count(all.begin(), all.end(), '\n') == kRows, "SELECT * gives every row");
    checks.Equal(engine.Query("SELECT a, b FROM t ORDER BY a DESC").substr(0, 25),
                 kOk + "\n18 | row\n17", "ORDER BY");
    checks.Equal(engine.Query("SELECT a, COUNT(*) FROM t GROUP BY a HAVING a > 16"),
                 kOk + "\n17 | 17\n18 | 1", "GROUP BY");
    checks.Equal(engine.Query("SELECT DISTINCT b FROM t"), kOk + "\nrow", "DISTINCT");
    checks.Equal(engine.Execute("UPDATE t SET b = 'changed' WHERE a > 9"), kOk, "UPDATE");
    checks.Equal(engine.Execute("DELETE FROM t WHERE a = 18"), kOk, "DELETE");
    engine.Reopen();
    checks.Equal(engine.Query("SELECT b, COUNT(*) FROM t GROUP BY b"),
                 kOk + "\nchanged | 65535\nrow | 65536", "the rows after opening again");
  });
}

TEST_F(ResourceBoundTest, JoinsBeyondTheQueryLimitsFailCleanly) {
  RunBounded([](Checks& checks) {
    Engine engine;
    MakeRows(engine, checks);
    // 131,072 squared: some 17 billion rows, which no memory holds.
    const std::string tooLarge = "72000 Error: Query result too large.";
    checks.Equal(engine.Query("SELECT * FROM t AS x, t AS y"), tooLarge, "a cross join");
    checks.Equal(engine.Query("SELECT COUNT(*) FROM t AS x, t AS y"), tooLarge,
                 "an aggregate over a cross join");
    checks.Equal(engine.Execute("INSERT INTO t (a, b) SELECT x.a, y.b FROM t AS x, t AS y"),
                 tooLarge, "an INSERT from a cross join");
    checks.Equal(engine.Query("SELECT COUNT(*) FROM t"), kOk + "\n" + std::to_string(kRows),
                 "the table after the refused INSERT");
    // A WHERE that drops every combination holds nothing, but the work is bounded too.
    engine.Database().Session().mQueryLimits.maxCombinations = 1 << 20;
    checks.Equal(engine.Query("SELECT COUNT(*) FROM t AS x, t AS y WHERE x.a + y.a = 0"),
                 "72000 Error: Query examines too many row combinations.",
                 "a cross join dropped by its WHERE");
    checks.Equal(engine.Execute("DELETE FROM t WHERE a + 0 = 1 OR a + 0 = 2"), kOk,
                 "a DELETE within the limits");
    checks.Equal(engine.Query("SELECT COUNT(*) FROM t"), kOk + "\n" + std::to_string(kRows - 18),
                 "the table after the DELETE");
  });
}

// ---- Reading a whole file of absurd length ----------------------------------------------------

// A stream that claims far more bytes than it holds, as a damaged length field does.
class ShortStream : public MemoryStream {
 public:
  explicit ShortStream(std::string bytes) : MemoryStream(std::move(bytes)) {}
  [[nodiscard]] int32_t GetLength() override { return INT32_MAX; }
};

TEST_F(ResourceBoundTest, ReadingAWholeStreamOfAbsurdLengthHoldsOnlyItsBytes) {
  RunBounded([](Checks& checks) {
    ShortStream stream("ten bytes!");
    std::string bytes;
    checks.Expect(!stream.ReadAll(&bytes), "the stream cannot be read whole");
    checks.Equal(bytes, "ten bytes!", "what arrived");
  });
}

}  // namespace
}  // namespace vantor
