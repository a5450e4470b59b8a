// Drives the differential test: generates statements for a seed, runs each on this engine and on
// SQLite, compares results and table contents, and shrinks a disagreeing transcript.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "differential/Engines.h"
#include "differential/Generator.h"

namespace vantor::difftest {

struct RunStats {
  int64_t statements = 0;  // SQL statements run on both engines (reopenings not counted)
  int64_t queries = 0;
  int64_t queriesWithRows = 0;
  int64_t changes = 0;       // INSERT, UPDATE, DELETE
  int64_t definitions = 0;   // CREATE, ALTER, DROP
  int64_t transactions = 0;  // COMMIT, ROLLBACK
  int64_t reopenings = 0;
  int64_t rowsCompared = 0;  // result rows and stored rows found equal
  int64_t tableChecks = 0;   // whole-table comparisons after changes
  void Add(const RunStats& other);
};

struct RunOptions {
  int statements = 300;
  GeneratorLimits limits;
  Store store = Store::kMemory;
};

struct RunOutcome {
  bool agreed = true;
  int failedAt = -1;  // index of the disagreeing statement in the transcript
  std::string report;
  RunStats stats;
  std::vector<Statement> transcript;
};

// Both engines over fresh databases.
class Session {
 public:
  explicit Session(Store store);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs `statement` on both engines and compares. With `strict`, a statement that both engines
  // refuse is a fault of the generator and counts as a disagreement. False, with `*report`
  // saying why, when they disagree.
  bool Step(const Statement& statement, bool strict, RunStats* stats, std::string* report);
  [[nodiscard]] Model ReadModel() { return mSqlite.ReadModel(); }

 private:
  bool CompareTables(RunStats* stats, std::string* report);

  std::string mFolder;  // temporary directory of the disk stores
  std::unique_ptr<VantorEngine> mVantor;
  SqliteEngine mSqlite;
  std::set<std::string> mSeenTables;
};

// Generates and runs `options.statements` statements from `seed`; stops at the first
// disagreement.
RunOutcome RunSeed(uint64_t seed, const RunOptions& options);

// Runs a transcript on fresh databases (both refusing a statement is agreement here); the index
// of the first disagreement, or -1.
int Replay(const std::vector<Statement>& transcript, Store store, std::string* report);

// A shorter transcript that still ends in a disagreement: `transcript` must end in one.
std::vector<Statement> Reduce(std::vector<Statement> transcript, Store store);

// The transcript as text, one statement a line in both spellings when they differ.
std::string TranscriptText(const std::vector<Statement>& transcript);

// Reads a transcript in the form TranscriptText writes (a statement a line, its SQLite spelling
// on a following line "    -- SQLite: ..." when it differs); the kind comes from the first word.
std::vector<Statement> ParseTranscript(const std::string& text);

// Orders rows for multiset comparison.
void SortRows(std::vector<Row>* rows);

}  // namespace vantor::difftest
