// Random statements inside the part of the SQL dialect that Vantor shares with SQLite, each written
// for both engines, chosen against a model of the database's current tables, rows and indexes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vantor::difftest {

// A small deterministic generator (splitmix64), the same on every platform for a seed.
class Random {
 public:
  explicit Random(uint64_t seed) : mState(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}
  uint64_t Next() {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1; 0 when n <= 1.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t mState;
};

// One stored value: the common dialect has integers and strings, never NULL.
struct Cell {
  bool text = false;
  int64_t number = 0;
  std::string str;
};

struct ModelColumn {
  std::string name;
  bool text = false;
  // Derived from the rows by Model::Derive().
  int64_t maxAbs = 0;     // the largest magnitude an integer column holds
  bool groupSafe = true;  // every value's grouping key compares exactly without regard to case
};

struct ModelIndex {
  std::string name;
  std::vector<std::string> columns;
};

struct ModelTable {
  std::string name;
  std::vector<ModelColumn> columns;
  std::vector<std::vector<Cell>> rows;  // in column order
  std::vector<ModelIndex> indexes;
};

// The database as it is right now (read back from the reference engine after every change).
struct Model {
  std::vector<ModelTable> tables;
  // Fills the derived column facts from the rows.
  void Derive();
};

enum class StatementKind { kQuery, kChange, kDefinition, kCommit, kRollback, kReopen };

// One generated statement in both spellings. A query with ORDER BY lists the result positions
// it sorts by: the sequence of those cells must agree, the rows as a whole as multisets.
struct Statement {
  StatementKind kind = StatementKind::kQuery;
  std::string vantor;
  std::string sqlite;
  std::vector<int> orderColumns;
};

struct GeneratorLimits {
  int maxRowsPerTable = 12;
  int maxTables = 3;
  int maxColumns = 5;
  int maxJoin = 3;
  int64_t maxTuples = 2000;  // a join of more rows than this gets fewer tables
};

// A 32-bit integer whose four grouping-key bytes (least significant first) are each left alone
// by the engine's case folding, so keys of such integers group exactly.
[[nodiscard]] bool IsGroupSafe(int64_t value);

class Generator {
 public:
  Generator(uint64_t seed, GeneratorLimits limits);

  // The next statement for the database `model` describes.
  [[nodiscard]] Statement Next(const Model& model);

 private:
  struct Impl;
  Random mRandom;
  GeneratorLimits mLimits;
  // Tables with rows or indexes changed since the last COMMIT or ROLLBACK: this engine refuses to
  // alter or drop them until then.
  std::set<std::string> mPending;
  // Tables dropped since then: this engine keeps their names (and files) until COMMIT.
  std::set<std::string> mDropped;
  int mNextTable = 1;
  int mNextColumn = 1;
  int mNextIndex = 1;
  friend struct Impl;
};

}  // namespace vantor::difftest
