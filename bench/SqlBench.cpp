// The SQL benchmark: the same statements run by this engine on a container database and by
// SQLite on a file in the same folder, alternating, each workload timed on its own.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Bench.h"
#include "engine/Dispatch.h"
#include "storage/DatabaseFolder.h"
#include "volume/FolderItem.h"

namespace vantor::bench {
namespace {

constexpr const char* kName = "sql";

// ---- The two engines
// -----------------------------------------------------------------------------

// What a query gave, whatever the row order; both engines must give the same. Integers are
// summed modulo 2^32, since this engine's integers (SUM's too) are 32 bits wide and wrap.
struct Digest {
  int64_t rows = 0;
  int64_t textBytes = 0;
  uint32_t integers = 0;  // the sum of the integer cells, wrapped
  double numbers = 0.0;   // the sum of the other numeric cells

  [[nodiscard]] bool Agrees(const Digest& other) const {
    double scale = std::max(1.0, std::fabs(numbers));
    return rows == other.rows && textBytes == other.textBytes && integers == other.integers &&
           std::fabs(numbers - other.numbers) <= 1e-9 * scale;
  }
  [[nodiscard]] std::string Text() const {
    char text[128];
    std::snprintf(text, sizeof text, "%lld rows, %lld text bytes, integers %u, sum %.6f",
                  static_cast<long long>(rows), static_cast<long long>(textBytes), integers,
                  numbers);
    return text;
  }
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
  // Runs a query and reads every cell of its result.
  [[nodiscard]] virtual bool Query(const char* sql, Digest* digest) = 0;

  std::string mError;  // what the last failure said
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

  bool Query(const char* sql, Digest* digest) override {
    VantorResult result;
    std::unique_ptr<ResultTable> table =
        VantorSQLQuery(TextString::FromText(sql), *mDatabase, &result);
    if (!table) {
      if (Check(result, sql)) mError = std::string(sql) + ": no result table";
      return false;
    }
    *digest = Digest();
    VantorValue value;
    const int32_t columns = table->QtyColumns();
    for (int32_t r = 0; r < table->QtyRows(); ++r) {
      for (int32_t c = 0; c < columns; ++c) {
        if (!table->GetValue(r, c, &value)) {
          mError = "a cell could not be read";
          return false;
        }
        if (value.IsNull()) continue;
        if (IsTextType(value.GetType())) {
          digest->textBytes += value.GetRawString().Length();
        } else if (value.GetType() == kTypeInteger) {
          digest->integers += static_cast<uint32_t>(value.GetInteger());
        } else {
          digest->numbers += value.GetDouble();
        }
      }
      ++digest->rows;
    }
    return true;
  }

 private:
  bool Check(const VantorResult& result, const char* sql) {
    // A query without rows answers "no data", which is no failure here.
    if (result.IsSuccess() || result.State() == kREStateNoData) return true;
    mError = std::string(sql).substr(0, 80) + ": " + std::string(result.Description().View());
    return false;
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

  bool Query(const char* sql, Digest* digest) override {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(mDatabase, sql, -1, &statement, nullptr) != SQLITE_OK) {
      mError = std::string(sql).substr(0, 80) + ": " + sqlite3_errmsg(mDatabase);
      return false;
    }
    *digest = Digest();
    const int columns = sqlite3_column_count(statement);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(statement, c)) {
          case SQLITE_NULL:
            break;
          case SQLITE_TEXT:
            (void)sqlite3_column_text(statement, c);
            digest->textBytes += sqlite3_column_bytes(statement, c);
            break;
          case SQLITE_INTEGER:
            digest->integers += static_cast<uint32_t>(sqlite3_column_int64(statement, c));
            break;
          default:
            digest->numbers += sqlite3_column_double(statement, c);
        }
      }
      ++digest->rows;
    }
    if (step != SQLITE_DONE)
      mError = std::string(sql).substr(0, 80) + ": " + sqlite3_errmsg(mDatabase);
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
  }

 private:
  sqlite3* mDatabase = nullptr;
};

std::unique_ptr<Engine> MakeEngine(bool vantor) {
  if (vantor) return std::make_unique<VantorEngine>();
  return std::make_unique<SqliteEngine>();
}

// ---- The data and the workloads
// ------------------------------------------------------------------

// Row i of t (1 <= i <= N): 100 names in turn, scores spread over 0 .. 1000.6, every other flag.
std::string InsertText(int32_t i) {
  int32_t tenths = static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % 10007);
  char text[128];
  std::snprintf(text, sizeof text, "INSERT INTO t VALUES (%d, 'name%02d', %d.%d, %s)", i,
                static_cast<int>((static_cast<int64_t>(i) * 37) % 100), tenths / 10, tenths % 10,
                i % 2 == 0 ? "TRUE" : "FALSE");
  return text;
}

constexpr const char* kCreateT =
    "CREATE TABLE t (id integer, name varchar, score double, flag boolean)";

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

enum Step { kLoad, kScan, kAggregate, kGroup, kSort, kJoin, kUpdate, kDelete, kReopen, kSteps };

struct StepInfo {
  const char* name;
  double target;  // the highest acceptable ratio of this engine's time to SQLite's
};

const StepInfo kStepInfo[kSteps] = {
    {"1 bulk load", 1.0}, {"2 filtered scan", 1.5}, {"3 aggregate", 1.5},
    {"4 group", 1.5},     {"5 sort", 1.5},          {"6 join", 3.0},
    {"7 update", 1.0},    {"8 delete", 1.0},        {"9 reopen", 1.0},
};

// The rows a step's time is divided by for its cost per row.
int64_t StepRows(int step, int32_t n) { return step == kJoin ? JoinRows(n) : n; }

struct Pass {
  double seconds[kSteps] = {};
  Digest digests[kSteps];
};

// Runs every step once on a fresh database at `path`; false (with the engine's error) at the
// first failure.
bool RunPass(Engine& engine, const std::string& path, const std::vector<std::string>& inserts,
             int32_t n, Pass* pass) {
  Stopwatch watch;
  auto timed = [&](int step, auto&& body) {
    watch.Restart();
    bool ok = body();
    pass->seconds[step] = watch.Seconds();
    return ok;
  };
  auto query = [&](int step, const std::string& sql) {
    return timed(step, [&] { return engine.Query(sql.c_str(), &pass->digests[step]); });
  };
  if (!engine.Open(path)) return false;
  bool ok = timed(kLoad, [&] {
    if (!engine.Begin() || !engine.Execute(kCreateT)) return false;
    for (const std::string& insert : inserts) {
      if (!engine.Execute(insert.c_str())) return false;
    }
    return engine.Commit();
  });
  ok = ok && LoadJoinTables(engine, JoinRows(n));
  ok = ok && query(kScan, "SELECT id, name FROM t WHERE score > 900");
  ok = ok && query(kAggregate, "SELECT COUNT(*), SUM(id), AVG(score) FROM t WHERE flag = TRUE");
  ok = ok && query(kGroup, "SELECT name, COUNT(*) FROM t GROUP BY name");
  ok = ok && query(kSort, "SELECT id, name FROM t ORDER BY name");
  ok = ok && query(kJoin, "SELECT a.v, b.w FROM a, b WHERE a.k = b.k");
  const std::string update = "UPDATE t SET score = score + 1 WHERE id < " + std::to_string(n / 10);
  ok = ok && timed(kUpdate, [&] {
         return engine.Begin() && engine.Execute(update.c_str()) && engine.Commit();
       });
  const std::string remove = "DELETE FROM t WHERE id > " + std::to_string(9 * (n / 10));
  ok = ok && timed(kDelete, [&] {
         return engine.Begin() && engine.Execute(remove.c_str()) && engine.Commit();
       });
  ok =
      ok && timed(kReopen, [&] {
        engine.Close();
        return engine.Open(path) && engine.Query("SELECT COUNT(*) FROM t", &pass->digests[kReopen]);
      });
  engine.Close();
  return ok;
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

// Runs the workloads at `n` rows; false when an engine failed or the two disagreed.
bool MeasureSize(int32_t n, int32_t repetitions, SizeResult* result) {
  ScratchDir dir;
  if (!dir.Ok()) {
    Fail(kName, "no temporary directory");
    return false;
  }
  std::vector<std::string> inserts;
  inserts.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) inserts.push_back(InsertText(i));

  std::vector<double> times[2][kSteps];
  Pass first[2];
  // One warm-up round, then the measured ones; the engine that goes first alternates.
  for (int32_t round = 0; round <= repetitions; ++round) {
    for (int order = 0; order < 2; ++order) {
      bool vantor = (order + round) % 2 == 0;
      std::unique_ptr<Engine> engine = MakeEngine(vantor);
      const std::string path = dir.Path(std::string(engine->Name()) + "-" + std::to_string(round) +
                                        (vantor ? ".vantor" : ".sqlite"));
      Pass pass;
      if (!RunPass(*engine, path, inserts, n, &pass)) {
        Fail(kName,
             std::string(engine->Name()) + " at N=" + std::to_string(n) + ": " + engine->mError);
        return false;
      }
      std::error_code error;
      std::filesystem::remove(path, error);
      int side = vantor ? 0 : 1;
      if (round == 0) first[side] = pass;
      if (round == 0) continue;
      for (int step = 0; step < kSteps; ++step) times[side][step].push_back(pass.seconds[step]);
    }
  }
  bool agree = true;
  for (int step = kScan; step < kSteps; ++step) {
    if (step == kUpdate || step == kDelete) continue;
    if (!first[0].digests[step].Agrees(first[1].digests[step])) {
      Fail(kName, std::string(kStepInfo[step].name) + " at N=" + std::to_string(n) +
                      ": vantor gave " + first[0].digests[step].Text() + ", sqlite " +
                      first[1].digests[step].Text());
      agree = false;
    }
  }
  result->n = n;
  for (int step = 0; step < kSteps; ++step) {
    result->vantor[step] = Median(times[0][step]);
    result->sqlite[step] = Median(times[1][step]);
  }
  return agree;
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
  std::printf("\nvantor cost per row (us; join per row of one table)\n  %-18s", "workload");
  for (const SizeResult& size : sizes)
    std::printf(" %11s", ("N=" + std::to_string(size.n)).c_str());
  std::printf(" %8s\n", "growth");
  for (int step = 0; step < kSteps; ++step) {
    std::printf("  %-18s", kStepInfo[step].name);
    for (const SizeResult& size : sizes) {
      std::printf(" %11.3f", size.vantor[step] * 1e6 / static_cast<double>(StepRows(step, size.n)));
    }
    const SizeResult& small = sizes.front();
    const SizeResult& large = sizes.back();
    double growth = (large.vantor[step] / static_cast<double>(StepRows(step, large.n))) /
                    (small.vantor[step] / static_cast<double>(StepRows(step, small.n)));
    std::printf(" %7.2fx%s\n", growth, sizes.size() > 1 && growth > 1.5 ? "  MISSED" : "");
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
  std::vector<SizeResult> results;
  for (int32_t n : sizes) {
    // Fewer runs where one run takes long.
    int32_t repetitions = options.repetitions > 0 ? options.repetitions
                          : n >= 1000000          ? 1
                          : n >= 100000           ? 3
                                                  : 5;
    SizeResult result;
    if (!MeasureSize(n, repetitions, &result)) return;
    PrintSize(result, repetitions);
    results.push_back(result);
  }
  PrintGrowth(results);

  ScratchDir dir;
  const int32_t n = sizes.back();
  std::printf("\npeak memory of the bulk load of %d rows, each engine in a process of its own\n",
              n);
  for (bool vantor : {true, false}) {
    int64_t bytes = dir.Ok() ? LoadMemory(vantor, n, dir) : -1;
    if (bytes < 0) {
      Fail(kName, std::string("the memory run of ") + (vantor ? "vantor" : "sqlite"));
      continue;
    }
    double perRow = static_cast<double>(bytes) / n;
    std::printf("  %-8s %10.1f MB  %8.1f bytes per row%s\n", vantor ? "vantor" : "sqlite",
                static_cast<double>(bytes) / 1048576.0, perRow,
                vantor && perRow > 200.0 ? "  MISSED (target 200)" : "");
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
