// The comparison loop of the differential test: both engines side by side, statement by statement,
// and the shrinking of a transcript that shows a disagreement to the statements that matter.
#include "differential/Runner.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace vantor::difftest {
namespace {

// Creates a fresh directory and returns its path, or an empty string if that fails. mkdtemp writes
// the unique name over the six X characters in place, which is why it gets the string's own
// writable buffer and why the same string is returned.
std::string MakeTempFolder() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "vantor-diff-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

// For reports only: the cells "a" and "b" become "a | b", and an empty row becomes an empty text.
// Comparisons work on the rows themselves.
std::string RowText(const Row& row) {
  std::string out;
  for (size_t i = 0; i < row.size(); ++i) out += (i > 0 ? " | " : "") + row[i];
  return out;
}

// Up to `limit` rows of each side that the other lacks.
std::string RowDifference(std::vector<Row> vantor, std::vector<Row> sqlite) {
  // Both lists arrive by value, so callers keep their order. set_difference needs its two inputs
  // sorted the same way.
  SortRows(&vantor);
  SortRows(&sqlite);
  std::vector<Row> onlyVantor;
  std::vector<Row> onlySqlite;
  // Duplicates count: a row that Vantor gives three times and SQLite once is listed twice here.
  std::set_difference(vantor.begin(), vantor.end(), sqlite.begin(), sqlite.end(),
                      std::back_inserter(onlyVantor));
  std::set_difference(sqlite.begin(), sqlite.end(), vantor.begin(), vantor.end(),
                      std::back_inserter(onlySqlite));
  std::string out = "  rows: Vantor " + std::to_string(vantor.size()) + ", SQLite " +
                    std::to_string(sqlite.size()) + "\n";
  // The cap holds for each side separately. The totals above it stay complete.
  const size_t limit = 12;
  for (size_t i = 0; i < onlyVantor.size() && i < limit; ++i)
    out += "  only Vantor: " + RowText(onlyVantor[i]) + "\n";
  for (size_t i = 0; i < onlySqlite.size() && i < limit; ++i)
    out += "  only SQLite: " + RowText(onlySqlite[i]) + "\n";
  return out;
}

// Cuts each row down to its sort cells and keeps the order of the rows. Rows that tie may then
// come in either order: (1, a), (1, b) and (1, b), (1, a) sorted by position 0 both give 1, 1.
std::vector<Row> Keys(const std::vector<Row>& rows, const std::vector<int>& columns) {
  std::vector<Row> keys;
  for (const Row& row : rows) {
    Row key;
    for (int column : columns) {
      // A position past the end of the row yields a marker instead of reading out of bounds. A
      // negative one becomes a huge size_t and ends up the same way.
      key.push_back(static_cast<size_t>(column) < row.size() ? row[static_cast<size_t>(column)]
                                                             : "<missing>");
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

// ParseTranscript reads this text back, so the opening words of the reopen line and the "--
// SQLite: " mark must match what it looks for.
std::string StatementText(const Statement& statement) {
  switch (statement.kind) {
    case StatementKind::kReopen:
      return "-- close and reopen (SQLite: COMMIT)";
    default:
      break;
  }
  if (statement.vantor == statement.sqlite) return statement.vantor;
  return statement.vantor + "\n    -- SQLite: " + statement.sqlite;
}

// What the generator relies on for the stored data: no capital letters in strings (letter case
// is folded by DISTINCT, MIN, MAX and grouping) and integers far from the 32-bit limits.
std::string CheckPremises(const Model& model) {
  // Returns the first cell that breaks a premise, or an empty string when all hold. The bounds are
  // inclusive: 10000 and -10000 pass, 10001 is reported.
  for (const ModelTable& table : model.tables) {
    for (const auto& row : table.rows) {
      for (const Cell& cell : row) {
        if (cell.text && std::any_of(cell.str.begin(), cell.str.end(),
                                     [](char ch) { return ch >= 'A' && ch <= 'Z'; })) {
          return "table " + table.name + " holds the string '" + cell.str + "'";
        }
        if (!cell.text && (cell.number > 10000 || cell.number < -10000)) {
          return "table " + table.name + " holds the integer " + std::to_string(cell.number);
        }
      }
    }
  }
  return "";
}

}  // namespace

void RunStats::Add(const RunStats& other) {
  statements += other.statements;
  queries += other.queries;
  queriesWithRows += other.queriesWithRows;
  changes += other.changes;
  definitions += other.definitions;
  transactions += other.transactions;
  reopenings += other.reopenings;
  rowsCompared += other.rowsCompared;
  tableChecks += other.tableChecks;
}

// Any fixed order would do, as it only lines up equal rows for comparison. Cells compare as text,
// so "10" sorts before "9".
void SortRows(std::vector<Row>* rows) { std::sort(rows->begin(), rows->end()); }

// The orderColumns of a query are not written, so a transcript read back from this text has its
// results compared without regard to row order.
std::string TranscriptText(const std::vector<Statement>& transcript) {
  std::string out;
  for (const Statement& statement : transcript) out += StatementText(statement) + "\n";
  return out;
}

std::vector<Statement> ParseTranscript(const std::string& text) {
  static const std::string kSqliteMark = "-- SQLite: ";
  std::vector<Statement> transcript;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack a newline. Then end is the text's size, and start moves past it,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    // This test and the reopen test below must come before the general skipping of "--" lines,
    // since both begin with those characters. The SQLite spelling belongs to the statement read
    // just before it; with none before it, the line is dropped.
    if (line.rfind(kSqliteMark, 0) == 0) {
      if (!transcript.empty()) transcript.back().sqlite = line.substr(kSqliteMark.size());
      continue;
    }
    Statement statement;
    // Both spellings stay empty, because Step handles a reopening by its kind alone.
    if (line.rfind("-- close and reopen", 0) == 0) {
      statement.kind = StatementKind::kReopen;
      transcript.push_back(statement);
      continue;
    }
    if (line.rfind("--", 0) == 0) continue;
    std::string word = line.substr(0, line.find(' '));
    for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (word == "SELECT") {
      statement.kind = StatementKind::kQuery;
    } else if (word == "INSERT" || word == "UPDATE" || word == "DELETE") {
      statement.kind = StatementKind::kChange;
    } else if (word == "COMMIT") {
      statement.kind = StatementKind::kCommit;
    } else if (word == "ROLLBACK") {
      statement.kind = StatementKind::kRollback;
    } else {
      // Whatever the words above don't match, such as CREATE, ALTER or DROP, counts as a
      // definition.
      statement.kind = StatementKind::kDefinition;
    }
    // Both engines get the same text unless a following "-- SQLite: " line replaces the second
    // spelling.
    statement.vantor = statement.sqlite = line;
    transcript.push_back(statement);
  }
  return transcript;
}

// ---- Session --------------------------------------------------------------------------------

Session::Session(Store store) {
  // The folder must exist before the engine is built on it. For the memory store mFolder stays
  // empty, which also tells the destructor that there is nothing to delete.
  if (store != Store::kMemory) mFolder = MakeTempFolder();
  mVantor = std::make_unique<VantorEngine>(store, mFolder);
}

Session::~Session() {
  // The engine goes first, so that it is not still using the folder when that is deleted.
  mVantor.reset();
  if (!mFolder.empty()) {
    std::error_code error;
    // The overload with an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(mFolder, error);
  }
}

bool Session::CompareTables(RunStats* stats, std::string* report) {
  std::vector<std::string> names = mSqlite.TableNames();
  // Names are remembered for the whole session, so a table that SQLite has dropped is still looked
  // up in Vantor and must be gone there too.
  for (const std::string& name : names) mSeenTables.insert(name);
  for (const std::string& name : mSeenTables) {
    TableDump vantor = mVantor->Dump(name);
    TableDump sqlite = mSqlite.Dump(name);
    ++stats->tableChecks;
    if (vantor.exists != sqlite.exists) {
      *report += "table " + name +
                 (sqlite.exists ? " exists in SQLite only\n" : " exists in Vantor only\n");
      return false;
    }
    // Missing on both sides is agreement, and there is nothing further to compare.
    if (!sqlite.exists) continue;
    if (vantor.columns != sqlite.columns) {
      std::string v;
      std::string s;
      for (const std::string& c : vantor.columns) v += " " + c;
      for (const std::string& c : sqlite.columns) s += " " + c;
      *report += "table " + name + " has the columns" + v + " in Vantor and" + s + " in SQLite\n";
      return false;
    }
    if (vantor.indexes != sqlite.indexes) {
      std::string v;
      std::string s;
      for (const std::string& c : vantor.indexes) v += " " + c;
      for (const std::string& c : sqlite.indexes) s += " " + c;
      *report += "table " + name + " has the indexes" + v + " in Vantor and" + s + " in SQLite\n";
      return false;
    }
    // A table has no promised row order, so contents are compared as multisets.
    SortRows(&vantor.rows);
    SortRows(&sqlite.rows);
    if (vantor.rows != sqlite.rows) {
      *report +=
          "table " + name + " holds different rows\n" + RowDifference(vantor.rows, sqlite.rows);
      return false;
    }
    stats->rowsCompared += static_cast<int64_t>(sqlite.rows.size());
  }
  return true;
}

// Runs one statement on both engines and returns whether they agree, adding the reason to the
// report if not. With strict set, a refusal by both is a failure too; without it, that counts as
// agreement.
bool Session::Step(const Statement& statement, bool strict, RunStats* stats, std::string* report) {
  if (!mVantor->IsOpen()) {
    *report += "this engine's database is not open\n";
    return false;
  }
  if (statement.kind == StatementKind::kQuery) {
    ++stats->statements;
    ++stats->queries;
    QueryResult vantor = mVantor->Query(statement.vantor);
    QueryResult sqlite = mSqlite.Query(statement.sqlite);
    if (!vantor.ok || !sqlite.ok) {
      if (!vantor.ok && !sqlite.ok && !strict) return true;
      *report += "query refused: Vantor " + (vantor.ok ? std::string("ok") : vantor.message) +
                 "; SQLite " + (sqlite.ok ? std::string("ok") : sqlite.message) + "\n";
      return false;
    }
    if (vantor.columns.size() != sqlite.columns.size()) {
      *report += "Vantor gives " + std::to_string(vantor.columns.size()) + " columns, SQLite " +
                 std::to_string(sqlite.columns.size()) + "\n";
      return false;
    }
    for (size_t c = 0; c < sqlite.columns.size(); ++c) {
      // The generator's aliases are r0, r1, ...: both engines name such a column by its alias.
      const std::string& name = sqlite.columns[c];
      // "r12" passes as an alias, while "r" and "rate" do not. Names of other columns are left
      // uncompared.
      bool alias = name.size() > 1 && name[0] == 'r' &&
                   name.find_first_not_of("0123456789", 1) == std::string::npos;
      if (alias && vantor.columns[c] != name) {
        *report += "column " + std::to_string(c + 1) + " is named " + vantor.columns[c] +
                   " by Vantor and " + name + " by SQLite\n";
        return false;
      }
    }
    // Sorted copies, because the order check below needs the rows as each engine delivered them.
    std::vector<Row> v = vantor.rows;
    std::vector<Row> s = sqlite.rows;
    SortRows(&v);
    SortRows(&s);
    if (v != s) {
      *report += "results differ\n" + RowDifference(vantor.rows, sqlite.rows);
      return false;
    }
    // Equal multisets were established above, so both sides have the same number of rows and the
    // listing below can index both with one counter.
    if (!statement.orderColumns.empty() &&
        Keys(vantor.rows, statement.orderColumns) != Keys(sqlite.rows, statement.orderColumns)) {
      *report += "rows come in a different order\n";
      for (size_t i = 0; i < vantor.rows.size() && i < 20; ++i) {
        *report += "  Vantor: " + RowText(vantor.rows[i]) +
                   "    SQLite: " + RowText(sqlite.rows[i]) + "\n";
      }
      return false;
    }
    stats->rowsCompared += static_cast<int64_t>(s.size());
    if (!s.empty()) ++stats->queriesWithRows;
    return true;
  }

  ExecResult vantor;
  ExecResult sqlite;
  switch (statement.kind) {
    case StatementKind::kCommit:
    case StatementKind::kRollback:
      ++stats->statements;
      ++stats->transactions;
      vantor = mVantor->Execute(statement.vantor);
      sqlite = mSqlite.EndTransaction(statement.kind == StatementKind::kCommit);
      break;
    case StatementKind::kReopen:
      ++stats->reopenings;
      // A reopening is paired with a COMMIT in SQLite: changes pending at the close are expected
      // to be kept.
      vantor = mVantor->Reopen();
      sqlite = mSqlite.EndTransaction(true);
      break;
    default:
      ++stats->statements;
      ++(statement.kind == StatementKind::kChange ? stats->changes : stats->definitions);
      vantor = mVantor->Execute(statement.vantor);
      sqlite = mSqlite.Execute(statement.sqlite);
      break;
  }
  if (!vantor.ok || !sqlite.ok) {
    // When both refuse and strict is off, control still goes on to the table comparison, so a
    // refused statement that left a trace in one engine is noticed.
    if (vantor.ok || sqlite.ok || strict) {
      *report += "statement refused: Vantor " + (vantor.ok ? std::string("ok") : vantor.message) +
                 "; SQLite " + (sqlite.ok ? std::string("ok") : sqlite.message) + "\n";
      return false;
    }
  }
  return CompareTables(stats, report);
}

// ---- Runs -----------------------------------------------------------------------------------

RunOutcome RunSeed(uint64_t seed, const RunOptions& options) {
  RunOutcome outcome;
  Session session(options.store);
  Generator generator(seed, options.limits);
  Model model = session.ReadModel();
  for (int i = 0; i < options.statements; ++i) {
    Statement statement = generator.Next(model);
    // Recorded before it runs, so that on failure the transcript ends with the failing statement.
    outcome.transcript.push_back(statement);
    std::string report;
    // Strict, since the generator is meant to produce only statements that both engines accept.
    if (!session.Step(statement, true, &outcome.stats, &report)) {
      outcome.agreed = false;
      outcome.failedAt = i;
      outcome.report = "seed " + std::to_string(seed) + ", statement " + std::to_string(i + 1) +
                       ":\n  " + StatementText(statement) + "\n" + report;
      return outcome;
    }
    // Queries leave the data alone, so the model is read again only after other statements. The
    // next statement is chosen from it, so it must be current.
    if (statement.kind != StatementKind::kQuery) {
      model = session.ReadModel();
      std::string fault = CheckPremises(model);
      if (!fault.empty()) {
        outcome.agreed = false;
        outcome.failedAt = i;
        outcome.report = "seed " + std::to_string(seed) + ", statement " + std::to_string(i + 1) +
                         ": the generator left its common part: " + fault + "\n  " +
                         StatementText(statement) + "\n";
        return outcome;
      }
    }
  }
  return outcome;
}

// Starts from a new session and returns the zero-based index of the first disagreement, or -1 if
// there is none. It is not strict: once Reduce has removed a CREATE, a later INSERT into that
// table is refused by both engines and should not pass for a disagreement.
int Replay(const std::vector<Statement>& transcript, Store store, std::string* report) {
  Session session(store);
  RunStats stats;
  for (size_t i = 0; i < transcript.size(); ++i) {
    std::string why;
    if (!session.Step(transcript[i], false, &stats, &why)) {
      if (report != nullptr) *report = why;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Each candidate is accepted if it still shows some disagreement, not necessarily the original
// one. A transcript that replays without any comes back unchanged.
std::vector<Statement> Reduce(std::vector<Statement> transcript, Store store) {
  auto keep = [&](std::vector<Statement> candidate) {
    int at = Replay(candidate, store, nullptr);
    if (at < 0) return false;
    // Statements after the disagreement are cut off, so the last one is again the one that fails.
    candidate.resize(static_cast<size_t>(at) + 1);
    transcript = std::move(candidate);
    return true;
  };
  // Queries before the last statement change nothing: try without all of them first.
  std::vector<Statement> withoutQueries;
  // Writing i + 1 on the left avoids the wraparound that size() - 1 would give for an empty
  // transcript.
  for (size_t i = 0; i + 1 < transcript.size(); ++i) {
    if (transcript[i].kind != StatementKind::kQuery) withoutQueries.push_back(transcript[i]);
  }
  if (!transcript.empty()) withoutQueries.push_back(transcript.back());
  (void)keep(withoutQueries);
  // Tries to remove large pieces first, then halves: 9 statements give pieces of 4, 2 and 1. The
  // starting size is at least 1, so the exit at 1 is always reached.
  for (size_t chunk = std::max<size_t>(1, transcript.size() / 2);; chunk /= 2) {
    size_t start = 0;
    while (start + 1 < transcript.size()) {
      // The cap keeps the last statement, the failing one, out of every removed piece. With 5
      // statements and pieces of 3, the first try removes positions 0 to 2, the second only
      // position 3.
      size_t end = std::min(start + chunk, transcript.size() - 1);
      std::vector<Statement> candidate(transcript.begin(),
                                       transcript.begin() + static_cast<std::ptrdiff_t>(start));
      candidate.insert(candidate.end(), transcript.begin() + static_cast<std::ptrdiff_t>(end),
                       transcript.end());
      // After a success start stays put, because keep has replaced the transcript and new
      // statements now stand at that position. After a failure the piece is needed and is skipped.
      if (!keep(candidate)) start = end;
    }
    if (chunk == 1) break;
  }
  return transcript;
}

}  // namespace vantor::difftest
