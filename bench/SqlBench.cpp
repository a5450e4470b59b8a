// The SQL benchmark: the same statements run by this engine on a container database and by
// SQLite on a file in the same folder, alternating, each workload timed on its own and every
// row either engine gave compared with the other's.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Bench.h"
#include "engine/Dispatch.h"
#include "foundation/TextEncoding.h"
#include "storage/DatabaseFolder.h"
#include "storage/Storage.h"
#include "volume/FolderItem.h"

namespace vantor::bench {
namespace {

constexpr const char* kName = "sql";

// ---- What the engines gave
// -----------------------------------------------------------------------

// One cell as both engines' values compare: integers wrapped to 32 bits (this engine's integers,
// SUM's too, are 32 bits wide and wrap; SQLite's are 64), booleans as the integers 1 and 0 (what
// SQLite stores for TRUE and FALSE), doubles as doubles, text as its UTF-8 bytes, NULL as NULL.
struct Cell {
  enum Kind : uint8_t { kNull, kInteger, kReal, kText };
  Kind kind;
  uint32_t length;  // kText: the number of its bytes
  union {
    int32_t integer;  // kInteger
    double real;      // kReal
    size_t offset;    // kText: where its bytes start in the text of the Rows that hold it
  };
};

// Two numbers agree when they are within a billionth of the larger (or of 1 near zero): the two
// engines may add doubles in different orders.
bool NumbersAgree(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
  return std::fabs(a - b) <= 1e-9 * scale;
}

// Every row that the statements of one workload gave one engine, statement after statement.
class Rows {
 public:
  // Starts the rows of the next statement, whose results have `columns` columns.
  void StartStatement(const char* sql, int32_t columns) {
    mStatements.push_back({sql, std::max(columns, 1), mCells.size()});
  }
  // Each adds the next cell of the current row; a row has as many cells as its statement's
  // result has columns.
  void AddNull() { mCells.push_back(Make(Cell::kNull)); }
  void AddInteger(int64_t value) {
    Cell cell = Make(Cell::kInteger);
    cell.integer = static_cast<int32_t>(static_cast<uint32_t>(value));
    mCells.push_back(cell);
  }
  void AddReal(double value) {
    Cell cell = Make(Cell::kReal);
    cell.real = value;
    mCells.push_back(cell);
  }
  void AddText(std::string_view bytes) {
    Cell cell = Make(Cell::kText);
    cell.length = static_cast<uint32_t>(bytes.size());
    cell.offset = mText.size();
    mText.append(bytes);
    mCells.push_back(cell);
  }

  [[nodiscard]] size_t QtyStatements() const { return mStatements.size(); }
  [[nodiscard]] const std::string& Sql(size_t statement) const {
    return mStatements[statement].sql;
  }
  [[nodiscard]] int32_t QtyColumns(size_t statement) const {
    return mStatements[statement].columns;
  }
  [[nodiscard]] size_t QtyRows(size_t statement) const {
    size_t end =
        statement + 1 < mStatements.size() ? mStatements[statement + 1].firstCell : mCells.size();
    return (end - mStatements[statement].firstCell) /
           static_cast<size_t>(mStatements[statement].columns);
  }
  // The first cell of row `row` of the statement's result.
  [[nodiscard]] const Cell* Row(size_t statement, size_t row) const {
    return mCells.data() + mStatements[statement].firstCell +
           row * static_cast<size_t>(mStatements[statement].columns);
  }
  [[nodiscard]] std::string_view Text(const Cell& cell) const {
    return std::string_view(mText).substr(cell.offset, cell.length);
  }

  // "(12, 'name03', 900.5, NULL)"; long texts are cut.
  [[nodiscard]] std::string RowText(size_t statement, size_t row) const {
    std::string text = "(";
    const Cell* cells = Row(statement, row);
    for (int32_t c = 0; c < QtyColumns(statement); ++c) {
      if (c > 0) text += ", ";
      char number[64];
      switch (cells[c].kind) {
        case Cell::kNull:
          text += "NULL";
          break;
        case Cell::kInteger:
          std::snprintf(number, sizeof number, "%d", cells[c].integer);
          text += number;
          break;
        case Cell::kReal:
          std::snprintf(number, sizeof number, "%.17g", cells[c].real);
          text += number;
          break;
        case Cell::kText: {
          std::string_view bytes = Text(cells[c]);
          text += "'" + std::string(bytes.substr(0, 60)) + (bytes.size() > 60 ? "...'" : "'");
          break;
        }
      }
    }
    return text + ")";
  }

 private:
  struct Statement {
    std::string sql;
    int32_t columns;
    size_t firstCell;
  };

  static Cell Make(Cell::Kind kind) {
    Cell cell;
    cell.kind = kind;
    cell.length = 0;
    cell.offset = 0;
    return cell;
  }

  std::vector<Statement> mStatements;
  std::vector<Cell> mCells;
  std::string mText;
};

// Whether two cells hold the same value: NULL only NULL, text the same bytes, integers the same
// integer, numbers of either kind within the tolerance of NumbersAgree.
bool CellsAgree(const Rows& a, const Cell& x, const Rows& b, const Cell& y) {
  if (x.kind == Cell::kNull || y.kind == Cell::kNull) return x.kind == y.kind;
  if (x.kind == Cell::kText || y.kind == Cell::kText) {
    return x.kind == y.kind && a.Text(x) == b.Text(y);
  }
  if (x.kind == Cell::kInteger && y.kind == Cell::kInteger) return x.integer == y.integer;
  return NumbersAgree(x.kind == Cell::kInteger ? x.integer : x.real,
                      y.kind == Cell::kInteger ? y.integer : y.real);
}

// A total order of the cells of one engine's rows, for putting rows the engines may give in any
// order into one order: NULL, then numbers by value (NaN first), then text by its bytes.
int CompareCells(const Rows& rows, const Cell& x, const Cell& y) {
  auto rank = [](const Cell& cell) {
    return cell.kind == Cell::kNull ? 0 : cell.kind == Cell::kText ? 2 : 1;
  };
  if (rank(x) != rank(y)) return rank(x) < rank(y) ? -1 : 1;
  if (x.kind == Cell::kNull) return 0;
  if (x.kind == Cell::kText) return rows.Text(x).compare(rows.Text(y));
  double u = x.kind == Cell::kInteger ? x.integer : x.real;
  double v = y.kind == Cell::kInteger ? y.integer : y.real;
  if (std::isnan(u) || std::isnan(v))
    return std::isnan(u) == std::isnan(v) ? 0 : std::isnan(u) ? -1 : 1;
  if (u != v) return u < v ? -1 : 1;
  return static_cast<int>(x.kind) - static_cast<int>(y.kind);
}

// The order in which a statement's rows are compared with the other engine's: the rows as given,
// except that each run of consecutive rows equal on column `orderedBy` (the whole result when it
// is -1) is sorted by all its cells, since the engines may give such rows in any order.
std::vector<size_t> ComparedOrder(const Rows& rows, size_t statement, int32_t orderedBy) {
  const size_t count = rows.QtyRows(statement);
  const int32_t columns = rows.QtyColumns(statement);
  std::vector<size_t> order(count);
  for (size_t r = 0; r < count; ++r) order[r] = r;
  auto rowLess = [&](size_t p, size_t q) {
    const Cell* x = rows.Row(statement, p);
    const Cell* y = rows.Row(statement, q);
    for (int32_t c = 0; c < columns; ++c) {
      int comparison = CompareCells(rows, x[c], y[c]);
      if (comparison != 0) return comparison < 0;
    }
    return false;
  };
  if (orderedBy < 0 || orderedBy >= columns) {
    std::sort(order.begin(), order.end(), rowLess);
    return order;
  }
  for (size_t start = 0; start < count;) {
    size_t end = start + 1;
    const Cell& key = rows.Row(statement, start)[orderedBy];
    while (end < count && CellsAgree(rows, key, rows, rows.Row(statement, end)[orderedBy])) ++end;
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(start),
              order.begin() + static_cast<std::ptrdiff_t>(end), rowLess);
    start = end;
  }
  return order;
}

// The first difference between the two engines' rows of one workload, or "" when every
// statement gave both the same rows (compared in the order ComparedOrder gives).
std::string Difference(const Rows& vantor, const Rows& sqlite, int32_t orderedBy) {
  if (vantor.QtyStatements() != sqlite.QtyStatements()) {
    return "vantor ran " + std::to_string(vantor.QtyStatements()) + " statements, sqlite " +
           std::to_string(sqlite.QtyStatements());
  }
  for (size_t s = 0; s < vantor.QtyStatements(); ++s) {
    const std::string where = "`" + vantor.Sql(s) + "`";
    const int32_t columns = vantor.QtyColumns(s);
    if (columns != sqlite.QtyColumns(s)) {
      return where + ": vantor gave " + std::to_string(columns) + " columns, sqlite " +
             std::to_string(sqlite.QtyColumns(s));
    }
    const size_t vantorRows = vantor.QtyRows(s);
    const size_t sqliteRows = sqlite.QtyRows(s);
    const std::vector<size_t> vantorOrder = ComparedOrder(vantor, s, orderedBy);
    const std::vector<size_t> sqliteOrder = ComparedOrder(sqlite, s, orderedBy);
    for (size_t r = 0; r < std::max(vantorRows, sqliteRows); ++r) {
      if (r < vantorRows && r < sqliteRows) {
        const Cell* x = vantor.Row(s, vantorOrder[r]);
        const Cell* y = sqlite.Row(s, sqliteOrder[r]);
        bool same = true;
        for (int32_t c = 0; same && c < columns; ++c) same = CellsAgree(vantor, x[c], sqlite, y[c]);
        if (same) continue;
      }
      return where + ": vantor gave " + std::to_string(vantorRows) + " rows, sqlite " +
             std::to_string(sqliteRows) + "; they differ first at row " + std::to_string(r + 1) +
             (orderedBy < 0 ? " (both sorted)" : " (ties of the order sorted)") + ": vantor " +
             (r < vantorRows ? vantor.RowText(s, vantorOrder[r]) : "(no more rows)") + ", sqlite " +
             (r < sqliteRows ? sqlite.RowText(s, sqliteOrder[r]) : "(no more rows)");
    }
  }
  return "";
}

// ---- The two engines
// -----------------------------------------------------------------------------

// Time summed over the stretches between each Start and the Stop after it.
class Meter {
 public:
  void Start() { mWatch.Restart(); }
  void Stop() { mSeconds += mWatch.Seconds(); }
  [[nodiscard]] double Seconds() const { return mSeconds; }

 private:
  Stopwatch mWatch;
  double mSeconds = 0.0;
};

// What reading a result's cells adds up, so that the reads are work the program keeps: each
// text's length, the integers and the other numbers (the same reads both engines' times held in
// the earlier rounds of RESULTS.md).
struct Sink {
  int64_t textBytes = 0;
  uint32_t integers = 0;
  double numbers = 0.0;
};

// One engine as the benchmark drives it: every statement is a text the engine parses.
class Engine {
 public:
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  virtual ~Engine() = default;

  [[nodiscard]] virtual const char* Name() const = 0;
  // Opens the database at `path`, creating it when missing.
  [[nodiscard]] virtual bool Open(const std::string& path) = 0;
  // Closes without committing anything more.
  virtual void Close() = 0;
  // Starts the transaction that a following Commit ends, where the engine needs one.
  [[nodiscard]] virtual bool Begin() = 0;
  [[nodiscard]] virtual bool Execute(const char* sql) = 0;
  [[nodiscard]] virtual bool Commit() = 0;
  // Runs a query and reads every cell of its result while `meter` runs (the caller started it),
  // then, with the meter stopped, adds the statement and its rows to `rows`. The meter runs
  // again when this returns.
  [[nodiscard]] virtual bool Query(const char* sql, Meter* meter, Rows* rows) = 0;

  // Runs a query outside any measured time and adds its rows to `rows`.
  [[nodiscard]] bool ReadBack(const char* sql, Rows* rows) {
    Meter unmeasured;
    unmeasured.Start();
    return Query(sql, &unmeasured, rows);
  }

  std::string mError;  // what the last failure said
  Sink mSink;
};

class VantorEngine : public Engine {
 public:
  [[nodiscard]] const char* Name() const override { return "vantor"; }

  bool Open(const std::string& path) override {
    NativeFolderItem item(TextString::FromText(path));
    std::unique_ptr<DatabaseFolder> folder = DatabaseFolder::Open(item, true);
    if (folder) mDatabase = OpenDatabase(std::move(folder));
    if (mDatabase && mDatabase->IsUsable()) return true;
    mError = "cannot open " + path;
    return false;
  }
  void Close() override { mDatabase.reset(); }
  // Every change waits for COMMIT.
  bool Begin() override { return true; }

  bool Execute(const char* sql) override {
    VantorResult result;
    VantorSQLExecute(TextString::FromText(sql), *mDatabase, &result);
    return Check(result, sql);
  }
  bool Commit() override { return Execute("COMMIT"); }

  bool Query(const char* sql, Meter* meter, Rows* rows) override {
    VantorResult result;
    std::unique_ptr<ResultTable> table =
        VantorSQLQuery(TextString::FromText(sql), *mDatabase, &result);
    if (!table) {
      if (Check(result, sql)) mError = std::string(sql) + ": no result table";
      return false;
    }
    bool ok = ReadCells(*table, nullptr);
    meter->Stop();
    if (ok) {
      rows->StartStatement(sql, table->QtyColumns());
      ok = ReadCells(*table, rows);
    }
    meter->Start();
    // Letting the result go is part of the query, as SQLite's finalize is.
    table.reset();
    return ok;
  }

 private:
  bool Check(const VantorResult& result, const char* sql) {
    // A query without rows, and a change that changed nothing, answer "no data", which is no
    // failure here: the rows read back after each change show what it did.
    if (result.IsSuccess() || result.State() == kREStateNoData) return true;
    mError = std::string(sql).substr(0, 80) + ": " + std::string(result.Description().View());
    return false;
  }

  // Reads every cell of `table`, into the sink or, when `rows` is given, into it.
  bool ReadCells(ResultTable& table, Rows* rows) {
    VantorValue value;
    const int32_t columns = table.QtyColumns();
    for (int32_t r = 0; r < table.QtyRows(); ++r) {
      for (int32_t c = 0; c < columns; ++c) {
        if (!table.GetValue(r, c, &value)) {
          mError = "a cell could not be read";
          return false;
        }
        if (rows != nullptr) {
          Record(value, rows);
        } else if (value.IsNull()) {
          continue;
        } else if (IsTextType(value.GetType())) {
          mSink.textBytes += value.GetRawString().Length();
        } else if (value.GetType() == kTypeInteger) {
          mSink.integers += static_cast<uint32_t>(value.GetInteger());
        } else {
          mSink.numbers += value.GetDouble();
        }
      }
    }
    return true;
  }

  static void Record(const VantorValue& value, Rows* rows) {
    if (value.IsNull()) {
      rows->AddNull();
    } else if (value.GetType() == kTypeInteger || value.GetType() == kTypeBoolean) {
      rows->AddInteger(value.GetInteger());
    } else if (value.GetType() == kTypeDouble) {
      rows->AddReal(value.GetDouble());
    } else {
      TextString text = value.GetRawString();
      const uint32_t encoding = text.Encoding();
      if (encoding != kEncodingASCII && encoding != kEncodingUTF8 && encoding != kEncodingUnknown) {
        text = ToUTF8(text);
      }
      rows->AddText(text.View());
    }
  }

  std::unique_ptr<VantorDatabase> mDatabase;
};

// SQLite with its default settings (a rollback journal beside the file, full synchronisation).
class SqliteEngine : public Engine {
 public:
  ~SqliteEngine() override { Close(); }
  [[nodiscard]] const char* Name() const override { return "sqlite"; }

  bool Open(const std::string& path) override {
    if (sqlite3_open_v2(path.c_str(), &mDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) == SQLITE_OK) {
      return true;
    }
    mError = "cannot open " + path;
    Close();
    return false;
  }
  void Close() override {
    if (mDatabase != nullptr) sqlite3_close(mDatabase);
    mDatabase = nullptr;
  }
  bool Begin() override { return Execute("BEGIN"); }

  bool Execute(const char* sql) override {
    char* message = nullptr;
    if (sqlite3_exec(mDatabase, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    mError = std::string(sql).substr(0, 80) + ": " + (message != nullptr ? message : "?");
    sqlite3_free(message);
    return false;
  }
  bool Commit() override { return Execute("COMMIT"); }

  // SQLite hands its rows over one at a time, so keeping them would add to its measured time:
  // the statement runs a second time, unmeasured, for the rows to compare.
  bool Query(const char* sql, Meter* meter, Rows* rows) override {
    bool ok = Run(sql, nullptr);
    meter->Stop();
    ok = ok && Run(sql, rows);
    meter->Start();
    return ok;
  }

 private:
  // Runs `sql` and reads every cell, into the sink or, when `rows` is given, into it.
  bool Run(const char* sql, Rows* rows) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(mDatabase, sql, -1, &statement, nullptr) != SQLITE_OK) {
      mError = std::string(sql).substr(0, 80) + ": " + sqlite3_errmsg(mDatabase);
      return false;
    }
    const int columns = sqlite3_column_count(statement);
    if (rows != nullptr) rows->StartStatement(sql, columns);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        if (rows != nullptr) {
          Record(statement, c, rows);
          continue;
        }
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_NULL:
            break;
          case SQLITE_TEXT:
            (void)sqlite3_column_text(statement, c);
            mSink.textBytes += sqlite3_column_bytes(statement, c);
            break;
          case SQLITE_INTEGER:
            mSink.integers += static_cast<uint32_t>(sqlite3_column_int64(statement, c));
            break;
          default:
            mSink.numbers += sqlite3_column_double(statement, c);
        }
      }
    }
    if (step != SQLITE_DONE)
      mError = std::string(sql).substr(0, 80) + ": " + sqlite3_errmsg(mDatabase);
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
  }

  static void Record(sqlite3_stmt* statement, int column, Rows* rows) {
    switch (sqlite3_column_type(statement, column)) {
      case SQLITE_NULL:
        rows->AddNull();
        break;
      case SQLITE_INTEGER:
        rows->AddInteger(sqlite3_column_int64(statement, column));
        break;
      case SQLITE_FLOAT:
        rows->AddReal(sqlite3_column_double(statement, column));
        break;
      default: {
        // Text, and the bytes of a blob.
        const void* bytes = sqlite3_column_blob(statement, column);
        const int length = sqlite3_column_bytes(statement, column);
        rows->AddText(bytes == nullptr ? std::string_view()
                                       : std::string_view(static_cast<const char*>(bytes),
                                                          static_cast<size_t>(length)));
      }
    }
  }

  sqlite3* mDatabase = nullptr;
};

std::unique_ptr<Engine> MakeEngine(bool vantor) {
  if (vantor) return std::make_unique<VantorEngine>();
  return std::make_unique<SqliteEngine>();
}

// ---- The data and the workloads
// ------------------------------------------------------------------

// Row i of t (1 <= i <= N): 100 names in turn, scores spread over 0 .. 1000.6, every other flag.
struct RowOfT {
  explicit RowOfT(int32_t i)
      : id(i),
        name(static_cast<int>((static_cast<int64_t>(i) * 37) % 100)),
        tenths(static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % 10007)),
        flag(i % 2 == 0) {}
  int32_t id;
  int name;  // the name is "name" and this in two digits
  int32_t tenths;
  bool flag;
};

std::string InsertText(int32_t i) {
  const RowOfT row(i);
  char text[128];
  std::snprintf(text, sizeof text, "INSERT INTO t VALUES (%d, 'name%02d', %d.%d, %s)", row.id,
                row.name, row.tenths / 10, row.tenths % 10, row.flag ? "TRUE" : "FALSE");
  return text;
}

// The bytes a record of t holds on average over N rows, header and body: the encoded size the
// memory of pending rows is judged by.
double EncodedBytesPerRow(int32_t n) {
  int64_t total = 0;
  std::vector<ColumnValue> values(4);
  for (int32_t i = 1; i <= n; ++i) {
    const RowOfT row(i);
    char name[16];
    std::snprintf(name, sizeof name, "name%02d", row.name);
    values[0] = ColumnValue(VantorValue(), 1);
    values[0].SetInteger(row.id);
    values[1] = ColumnValue(VantorValue(), 2);
    values[1].SetString(TextString::FromText(name));
    values[2] = ColumnValue(VantorValue(), 3);
    values[2].SetDouble(row.tenths / 10.0);
    values[3] = ColumnValue(VantorValue(), 4);
    values[3].SetBoolean(row.flag);
    total += 12 + RecordBodySize(values);
  }
  return n > 0 ? static_cast<double>(total) / n : 0.0;
}

constexpr const char* kCreateT =
    "CREATE TABLE t (id integer, name varchar, score double, flag boolean)";

// How t is read back after each change to it.
constexpr const char* kReadBackT = "SELECT id, name, score, flag FROM t";

// The number of rows of each join table at N rows: sqrt(N) * 10.
int32_t JoinRows(int32_t n) {
  return static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(n)) * 10.0));
}

// Two tables of `m` rows whose keys match one to one, the second written in another order.
bool LoadJoinTables(Engine& engine, int32_t m) {
  if (!engine.Begin() || !engine.Execute("CREATE TABLE a (k integer, v varchar)") ||
      !engine.Execute("CREATE TABLE b (k integer, w varchar)")) {
    return false;
  }
  char text[96];
  for (int32_t i = 1; i <= m; ++i) {
    std::snprintf(text, sizeof text, "INSERT INTO a VALUES (%d, 'a%d')", i, i);
    if (!engine.Execute(text)) return false;
  }
  for (int32_t i = m; i >= 1; --i) {
    std::snprintf(text, sizeof text, "INSERT INTO b VALUES (%d, 'b%d')", i, i);
    if (!engine.Execute(text)) return false;
  }
  return engine.Commit();
}

// The number of distinct tags in u, and of point lookups in it.
constexpr int32_t kTags = 5000;
constexpr int32_t kLookups = 10000;

// Table u of `n` rows for DISTINCT and the point lookups: keys 1 .. n with an index on them, and
// kTags tags spread over the rows (as many tags as rows below kTags rows).
bool LoadLookupTable(Engine& engine, int32_t n) {
  if (!engine.Begin() || !engine.Execute("CREATE TABLE u (k integer, tag varchar)")) return false;
  char text[96];
  for (int32_t i = 1; i <= n; ++i) {
    std::snprintf(text, sizeof text, "INSERT INTO u VALUES (%d, 'tag%04d')", i,
                  static_cast<int>((static_cast<int64_t>(i) * 7919) % kTags));
    if (!engine.Execute(text)) return false;
  }
  return engine.Execute("CREATE INDEX uk ON u (k)") && engine.Commit();
}

// Point lookup j (0 <= j < kLookups) at N rows: one key of u, the keys visited out of order.
std::string LookupText(int32_t j, int32_t n) {
  char text[96];
  std::snprintf(text, sizeof text, "SELECT k, tag FROM u WHERE k = %d",
                static_cast<int>(1 + (static_cast<int64_t>(j) * 7919) % n));
  return text;
}

// The steps in the order of the printed tables; RunPass runs them in its own order.
enum Step {
  kLoad,
  kScan,
  kAggregate,
  kGroup,
  kSort,
  kJoin,
  kUpdate,
  kDelete,
  kReopen,
  kCount,
  kDistinct,
  kLookup,
  kSteps
};

struct StepInfo {
  const char* name;
  double target;      // the highest acceptable ratio of this engine's time to SQLite's
  int32_t orderedBy;  // the result column the step's query orders by, or -1
};

const StepInfo kStepInfo[kSteps] = {
    {"1 bulk load", 1.0, -1}, {"2 filtered scan", 1.5, -1}, {"3 aggregate", 1.5, -1},
    {"4 group", 1.5, -1},     {"5 sort", 1.5, 1},           {"6 join", 1.5, -1},
    {"7 update", 1.0, -1},    {"8 delete", 1.0, -1},        {"9 reopen", 1.0, -1},
    {"10 count(*)", 1.5, -1}, {"11 distinct", 1.5, -1},     {"12 point lookup", 1.5, -1},
};

// The highest acceptable growth of this engine's cost per row from the smallest size measured to
// the largest.
constexpr double kGrowthTarget = 1.3;

// The rows a step's time is divided by for its cost per row: the point lookups by their number.
int64_t StepRows(int step, int32_t n) {
  return step == kJoin ? JoinRows(n) : step == kLookup ? kLookups : n;
}

// What one engine did in one round: each step's measured time and the rows it is judged by
// (the query's result; for the bulk load, the update and the delete, t read back afterwards).
struct Pass {
  double seconds[kSteps] = {};
  Rows rows[kSteps];
};

// The statement texts of one size, the same for every pass.
struct Statements {
  std::vector<std::string> inserts;
  std::vector<std::string> lookups;
};

// Runs every step once on a fresh database at `path`; false (with the engine's error) at the
// first failure.
bool RunPass(Engine& engine, const std::string& path, const Statements& statements, int32_t n,
             Pass* pass) {
  const Options& options = GetOptions();
  auto timed = [&](int step, auto&& body) {
    Meter meter;
    meter.Start();
    bool ok = body(&meter);
    // Under a profiler the step asked for runs again and again, so that it dominates the profile.
    for (int32_t again = 1; ok && step + 1 == options.profileStep && again < options.profileRepeats;
         ++again) {
      ok = body(&meter);
    }
    meter.Stop();
    pass->seconds[step] = meter.Seconds();
    return ok;
  };
  auto query = [&](int step, const char* sql) {
    return timed(step, [&](Meter* meter) { return engine.Query(sql, meter, &pass->rows[step]); });
  };
  auto change = [&](int step, const std::string& sql) {
    return timed(step,
                 [&](Meter*) {
                   return engine.Begin() && engine.Execute(sql.c_str()) && engine.Commit();
                 }) &&
           engine.ReadBack(kReadBackT, &pass->rows[step]);
  };
  if (!engine.Open(path)) return false;
  bool ok = timed(kLoad, [&](Meter*) {
    if (!engine.Begin() || !engine.Execute(kCreateT)) return false;
    for (const std::string& insert : statements.inserts) {
      if (!engine.Execute(insert.c_str())) return false;
    }
    return engine.Commit();
  });
  ok = ok && engine.ReadBack(kReadBackT, &pass->rows[kLoad]);
  ok = ok && LoadJoinTables(engine, JoinRows(n));
  ok = ok && query(kScan, "SELECT id, name FROM t WHERE score > 900");
  ok = ok && query(kAggregate, "SELECT COUNT(*), SUM(id), AVG(score) FROM t WHERE flag = TRUE");
  ok = ok && query(kGroup, "SELECT name, COUNT(*) FROM t GROUP BY name");
  ok = ok && query(kSort, "SELECT id, name FROM t ORDER BY name");
  ok = ok && query(kJoin, "SELECT a.v, b.w FROM a, b WHERE a.k = b.k");
  ok = ok && query(kCount, "SELECT COUNT(*) FROM t");
  ok = ok && change(kUpdate, "UPDATE t SET score = score + 1 WHERE id < " + std::to_string(n / 10));
  ok = ok && change(kDelete, "DELETE FROM t WHERE id > " + std::to_string(9 * (n / 10)));
  ok = ok && timed(kReopen, [&](Meter* meter) {
         engine.Close();
         return engine.Open(path) &&
                engine.Query("SELECT COUNT(*) FROM t", meter, &pass->rows[kReopen]);
       });
  // u comes after the reopen, so that the steps before it see the database they always saw.
  ok = ok && LoadLookupTable(engine, n);
  ok = ok && query(kDistinct, "SELECT DISTINCT tag FROM u");
  ok = ok && timed(kLookup, [&](Meter* meter) {
         for (const std::string& lookup : statements.lookups) {
           if (!engine.Query(lookup.c_str(), meter, &pass->rows[kLookup])) return false;
         }
         return true;
       });
  engine.Close();
  return ok;
}

// Whether the two engines' passes of one round gave the same rows at every step; each
// difference fails the run with the first row where the two differ.
bool Agree(const Pass& vantor, const Pass& sqlite, int32_t n, int32_t round) {
  bool agree = true;
  for (int step = 0; step < kSteps; ++step) {
    std::string difference =
        Difference(vantor.rows[step], sqlite.rows[step], kStepInfo[step].orderedBy);
    if (difference.empty()) continue;
    Fail(kName, std::string(kStepInfo[step].name) + " at N=" + std::to_string(n) + ", " +
                    (round == 0 ? std::string("warm-up") : "round " + std::to_string(round)) +
                    ": " + difference);
    agree = false;
  }
  return agree;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The peak resident memory of this process in bytes (Linux's VmHWM), or -1.
int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return -1;
}

// The peak memory one engine's bulk load of `n` rows adds to the process, measured in a process
// of its own (this program run again); -1 when it could not be had.
int64_t LoadMemory(bool vantor, int32_t n, const ScratchDir& dir) {
  const std::string out = dir.Path(std::string("memory-") + (vantor ? "vantor" : "sqlite"));
  const std::string command = "'" + GetOptions().program +
                              "' --memory-child=" + (vantor ? "vantor," : "sqlite,") +
                              std::to_string(n) + "," + out;
  if (GetOptions().program.empty() || std::system(command.c_str()) != 0) return -1;
  std::ifstream in(out);
  long long bytes = -1;
  in >> bytes;
  return in ? bytes : -1;
}

struct SizeResult {
  int32_t n = 0;
  double vantor[kSteps] = {};
  double sqlite[kSteps] = {};
};

// One size's statements and the times its measured rounds gave, each engine's per step.
struct SizePlan {
  int32_t n = 0;
  int32_t repetitions = 0;
  int32_t roundsRun = 0;  // the warm-up included
  Statements statements;
  std::vector<double> times[2][kSteps];
};

void PrepareSize(int32_t n, int32_t repetitions, SizePlan* plan) {
  plan->n = n;
  plan->repetitions = repetitions;
  plan->statements.inserts.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) plan->statements.inserts.push_back(InsertText(i));
  plan->statements.lookups.reserve(kLookups);
  for (int32_t j = 0; j < kLookups; ++j) plan->statements.lookups.push_back(LookupText(j, n));
}

// Runs the next round of `plan`'s size, both engines, the first round being the warm-up; false
// when an engine failed or the two disagreed. The engine that goes first alternates. The two
// engines' rows are compared after every round, outside the measured time.
bool RunRound(const ScratchDir& dir, SizePlan* plan) {
  const int32_t round = plan->roundsRun++;
  std::unique_ptr<Pass> passes[2];
  for (int order = 0; order < 2; ++order) {
    bool vantor = (order + round) % 2 == 0;
    std::unique_ptr<Engine> engine = MakeEngine(vantor);
    const std::string path =
        dir.Path(std::string(engine->Name()) + "-" + std::to_string(plan->n) + "-" +
                 std::to_string(round) + (vantor ? ".vantor" : ".sqlite"));
    int side = vantor ? 0 : 1;
    passes[side] = std::make_unique<Pass>();
    if (!RunPass(*engine, path, plan->statements, plan->n, passes[side].get())) {
      Fail(kName, std::string(engine->Name()) + " at N=" + std::to_string(plan->n) + ": " +
                      engine->mError);
      return false;
    }
    std::error_code error;
    std::filesystem::remove(path, error);
    if (round == 0) continue;
    for (int step = 0; step < kSteps; ++step)
      plan->times[side][step].push_back(passes[side]->seconds[step]);
  }
  return Agree(*passes[0], *passes[1], plan->n, round);
}

// Measures every size: one warm-up round of each, then the measured rounds, the sizes' rounds
// following one another, so that the machine's speed, which wanders over the minutes of a run,
// weighs on every size alike (the growth of a cost per row compares times of the same minutes).
// A size with fewer repetitions takes part in the last of the rounds. False when an engine
// failed or the two disagreed in any round.
bool MeasureSizes(const std::vector<int32_t>& sizes, const std::vector<int32_t>& repetitions,
                  std::vector<SizeResult>* results) {
  ScratchDir dir;
  if (!dir.Ok()) {
    Fail(kName, "no temporary directory");
    return false;
  }
  std::vector<SizePlan> plans(sizes.size());
  int32_t rounds = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    PrepareSize(sizes[i], repetitions[i], &plans[i]);
    rounds = std::max(rounds, repetitions[i]);
  }
  for (int32_t round = 0; round <= rounds; ++round) {
    for (SizePlan& plan : plans) {
      if (round > 0 && round <= rounds - plan.repetitions) continue;
      if (!RunRound(dir, &plan)) return false;
    }
  }
  for (const SizePlan& plan : plans) {
    SizeResult result;
    result.n = plan.n;
    for (int step = 0; step < kSteps; ++step) {
      result.vantor[step] = Median(plan.times[0][step]);
      result.sqlite[step] = Median(plan.times[1][step]);
    }
    results->push_back(result);
  }
  return true;
}

void PrintSize(const SizeResult& size, int32_t repetitions) {
  std::printf("\nN = %d rows (join: %d x %d), median of %d runs after one warm-up\n", size.n,
              JoinRows(size.n), JoinRows(size.n), repetitions);
  std::printf("  %-18s %12s %12s %8s %8s\n", "workload", "vantor ms", "sqlite ms", "ratio",
              "target");
  for (int step = 0; step < kSteps; ++step) {
    double ratio = size.sqlite[step] > 0 ? size.vantor[step] / size.sqlite[step] : 0.0;
    std::printf("  %-18s %12.2f %12.2f %8.2f %7.1f%s\n", kStepInfo[step].name,
                size.vantor[step] * 1e3, size.sqlite[step] * 1e3, ratio, kStepInfo[step].target,
                ratio > kStepInfo[step].target ? "  MISSED" : "");
  }
  std::fflush(stdout);
}

void PrintGrowth(const std::vector<SizeResult>& sizes) {
  std::printf(
      "\nvantor cost per row (us; join per row of one table, point lookup per query)\n  %-18s",
      "workload");
  for (const SizeResult& size : sizes)
    std::printf(" %11s", ("N=" + std::to_string(size.n)).c_str());
  std::printf(" %8s %6s\n", "growth", "target");
  for (int step = 0; step < kSteps; ++step) {
    std::printf("  %-18s", kStepInfo[step].name);
    for (const SizeResult& size : sizes) {
      std::printf(" %11.3f", size.vantor[step] * 1e6 / static_cast<double>(StepRows(step, size.n)));
    }
    const SizeResult& small = sizes.front();
    const SizeResult& large = sizes.back();
    double growth = (large.vantor[step] / static_cast<double>(StepRows(step, large.n))) /
                    (small.vantor[step] / static_cast<double>(StepRows(step, small.n)));
    std::printf(" %7.2fx %5.1fx%s\n", growth, kGrowthTarget,
                sizes.size() > 1 && growth > kGrowthTarget ? "  MISSED" : "");
  }
  std::fflush(stdout);
}

}  // namespace

void SqlWorkload() {
  const Options& options = GetOptions();
  std::vector<int32_t> sizes = options.rows;
  if (sizes.empty())
    sizes =
        options.quick ? std::vector<int32_t>{2000} : std::vector<int32_t>{10000, 100000, 1000000};
  if (options.profileStep > 0) {
    // One pass of this engine at the first size, for a profiler to watch.
    ScratchDir dir;
    Statements statements;
    const int32_t n = sizes.front();
    for (int32_t i = 1; i <= n; ++i) statements.inserts.push_back(InsertText(i));
    for (int32_t j = 0; j < kLookups; ++j) statements.lookups.push_back(LookupText(j, n));
    std::unique_ptr<Engine> engine = MakeEngine(true);
    Pass pass;
    if (!dir.Ok() || !RunPass(*engine, dir.Path("profile.vantor"), statements, n, &pass)) {
      Fail(kName, "the profiled pass: " + engine->mError);
    }
    return;
  }
  std::vector<int32_t> repetitions;
  for (int32_t n : sizes) {
    // Fewer runs where one run takes long, but never one alone by default: a single run of a
    // large size moves by a tenth with the machine's speed. One with --quick.
    repetitions.push_back(options.repetitions > 0 ? options.repetitions
                          : options.quick         ? 1
                          : n >= 100000           ? 3
                                                  : 5);
  }
  std::vector<SizeResult> results;
  if (!MeasureSizes(sizes, repetitions, &results)) return;
  for (size_t i = 0; i < results.size(); ++i) PrintSize(results[i], repetitions[i]);
  PrintGrowth(results);

  ScratchDir dir;
  const int32_t n = sizes.back();
  // At most 1.5 times the rows' encoded size and 16 bytes a row.
  const double encoded = EncodedBytesPerRow(n);
  const double memoryTarget = 1.5 * encoded + 16.0;
  std::printf(
      "\npeak memory of the bulk load of %d rows, each engine in a process of its own "
      "(encoded: %.1f bytes a row)\n",
      n, encoded);
  for (bool vantor : {true, false}) {
    int64_t bytes = dir.Ok() ? LoadMemory(vantor, n, dir) : -1;
    if (bytes < 0) {
      Fail(kName, std::string("the memory run of ") + (vantor ? "vantor" : "sqlite"));
      continue;
    }
    double perRow = static_cast<double>(bytes) / n;
    char target[64];
    std::snprintf(target, sizeof target, "  MISSED (target %.1f)", memoryTarget);
    std::printf("  %-8s %10.1f MB  %8.1f bytes per row%s\n", vantor ? "vantor" : "sqlite",
                static_cast<double>(bytes) / 1048576.0, perRow,
                vantor && perRow > memoryTarget ? target : "");
  }
  std::fflush(stdout);
}

int SqlMemoryChild(const std::string& request) {
  // "SIDE,N,FILE"
  size_t first = request.find(',');
  size_t second = first == std::string::npos ? first : request.find(',', first + 1);
  if (second == std::string::npos) return 2;
  const bool vantor = request.substr(0, first) == "vantor";
  const int32_t n = std::atoi(request.substr(first + 1, second - first - 1).c_str());
  const std::string out = request.substr(second + 1);
  ScratchDir dir;
  std::unique_ptr<Engine> engine = MakeEngine(vantor);
  if (!dir.Ok() || n <= 0 || !engine->Open(dir.Path(vantor ? "m.vantor" : "m.sqlite"))) return 1;
  // The rows are made one at a time, so the figure is the engine's alone.
  const int64_t before = PeakResidentBytes();
  bool ok = engine->Begin() && engine->Execute(kCreateT);
  for (int32_t i = 1; ok && i <= n; ++i) ok = engine->Execute(InsertText(i).c_str());
  ok = ok && engine->Commit();
  const int64_t after = PeakResidentBytes();
  engine->Close();
  if (!ok || before < 0 || after < 0) return 1;
  std::ofstream file(out);
  file << (after - before) << "\n";
  return file ? 0 : 1;
}

}  // namespace vantor::bench
