// Killing a process in the middle of its work loses nothing it committed: a child process runs
// commit after commit on one database and is killed with SIGKILL at random moments; after each
// kill the database must open, every query must run, and every row of every COMMIT that returned
// must be there with its values. The next child carries on with the same database, so any damage
// would pile up. The seed is printed; VANTOR_CRASH_SEED replays it and VANTOR_CRASH_KILLS sets
// how many kills a case makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugin/PluginFixture.h"
#include "reliability/ChildProcess.h"
#include "reliability/CrashWorkload.h"

namespace vantor::reliability {
namespace {

using plugin_test::CellText;
using plugin_test::Cursor;
using plugin_test::Database;
using Clock = std::chrono::steady_clock;
using Table = std::vector<std::vector<std::string>>;

uint64_t SettingOr(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// The integer a cell shows; anything else (NULL, say) as the smallest integer, which no row has.
int32_t Number(const std::string& cell) {
  char* end = nullptr;
  long value = std::strtol(cell.c_str(), &end, 10);
  return cell.empty() || *end != '\0' ? INT32_MIN : static_cast<int32_t>(value);
}

std::string Describe(const Table& table) {
  std::string text;
  for (const auto& row : table) {
    text += " (";
    for (size_t i = 0; i < row.size(); ++i) text += (i > 0 ? ", " : "") + row[i];
    text += ")";
  }
  return text;
}

std::string Describe(const std::optional<Row>& row) {
  if (!row) return "(absent)";
  return "{k " + std::to_string(row->k) + ", t '" + row->t + "', n " + std::to_string(row->n) + "}";
}

// How the rows an interrupted commit touches were found.
struct Outcome {
  int untouched = 0;  // the interrupted commit left no trace
  int complete = 0;   // all of its changes were there
  int partial = 0;    // some of its rows were changed and some not
};

class CrashTest : public plugin_test::StartedPluginTest {
 protected:
  // The rows of a select, or nullopt (with the reason in `*problem`) when it gives no cursor.
  std::optional<Table> Select(Database& database, const std::string& sql, std::string* problem) {
    Cursor cursor = database.Select(sql);
    if (!cursor.IsValid()) {
      *problem += sql + " failed: " + database.LastErrorString().value_or("(no message)") + "\n";
      return std::nullopt;
    }
    return plugin_test::Rows(cursor);
  }

  // Opens the database as a user would and compares it with the model, which has run every
  // commit that was reported; the one after it may have been cut short, so each row it touches
  // may be as before it or as after it. Answers what is wrong, or "" when nothing is.
  std::string Check(const std::string& path, const Model& model, Outcome* outcome) {
    std::string problem;
    Database database = Instance(path);
    if (!database.Connect()) {
      // Before the first commit returned, the database may not exist yet.
      return model.Commits() == 0 ? "" : "the database does not open\n";
    }
    const State& before = model.Current();
    const State after = model.Next();
    if (!Select(database, "SELECT * FROM _schema", &problem)) return problem;
    if (model.Commits() == 0) return problem;

    bool sawOld = false;
    bool sawNew = false;
    TableState found[kTableCount];
    for (int table = 0; table < kTableCount; ++table) {
      const std::string name = kTableNames[table];
      std::optional<Table> rows = Select(database, "SELECT id, k, t, n FROM " + name, &problem);
      std::optional<Table> all = Select(database, "SELECT * FROM " + name, &problem);
      std::optional<Table> count = Select(database, "SELECT COUNT(*) FROM " + name, &problem);
      if (!rows || !all || !count) continue;
      for (const auto& row : *rows) {
        int32_t id = Number(row[0]);
        Row value{Number(row[1]), row[2], Number(row[3])};
        if (!found[table].emplace(id, value).second) {
          problem += name + ": row " + row[0] + " is there twice\n";
        }
      }
      const std::string total = std::to_string(rows->size());
      if (all->size() != rows->size() || *count != Table{{total}}) {
        problem += name + ": " + total + " rows, but SELECT * gives " +
                   std::to_string(all->size()) + " and COUNT(*) " +
                   (count->empty() ? "nothing" : count->front().front()) + "\n";
      }
      std::set<int32_t> ids;
      for (const TableState& state : {found[table], before.tables[table], after.tables[table]}) {
        for (const auto& entry : state) ids.insert(entry.first);
      }
      for (int32_t id : ids) {
        auto look = [id](const TableState& state) -> std::optional<Row> {
          auto it = state.find(id);
          return it == state.end() ? std::nullopt : std::optional<Row>(it->second);
        };
        std::optional<Row> actual = look(found[table]);
        std::optional<Row> old = look(before.tables[table]);
        std::optional<Row> fresh = look(after.tables[table]);
        if (old == fresh) {
          if (actual != old) {
            problem += name + " row " + std::to_string(id) + ": " + Describe(actual) +
                       ", committed as " + Describe(old) + "\n";
          }
        } else if (actual == old) {
          sawOld = true;
        } else if (actual == fresh) {
          sawNew = true;
        } else {
          problem += name + " row " + std::to_string(id) + ": " + Describe(actual) + ", neither " +
                     Describe(old) + " before the interrupted commit nor " + Describe(fresh) +
                     " after it\n";
        }
      }
    }

    // Every index committed is there, and the queries that read through them, join and group
    // agree with the rows.
    for (const IndexPlan& index : kIndexes) {
      if (model.Commits() < index.commit) continue;
      Cursor names = database.IndexSchema(kTableNames[index.table]);
      Table listed = plugin_test::Rows(names);
      if (std::find(listed.begin(), listed.end(), std::vector<std::string>{index.name}) ==
          listed.end()) {
        problem += std::string("index ") + index.name + " is missing\n";
      }
    }
    Table byN;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const auto& [id, row] : found[kItems]) pairs.emplace_back(row.n, id);
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [n, id] : pairs) byN.push_back({std::to_string(id), std::to_string(n)});
    if (auto rows =
            Select(database, "SELECT id, n FROM items WHERE n >= 0 ORDER BY n, id", &problem);
        rows && *rows != byN) {
      problem += "items ordered by n:" + Describe(*rows) + "\nbut the rows:" + Describe(byN) + "\n";
    }
    Table joined;
    for (const auto& [id, tag] : found[kTags]) {
      if (auto item = found[kItems].find(tag.n); item != found[kItems].end()) {
        joined.push_back({std::to_string(id), std::to_string(item->first), item->second.t});
      }
    }
    if (auto rows = Select(database,
                           "SELECT tags.id, items.id, items.t FROM tags, items "
                           "WHERE tags.n = items.id ORDER BY tags.id",
                           &problem);
        rows && *rows != joined) {
      problem += "the join of tags and items:" + Describe(*rows) +
                 "\nbut the rows:" + Describe(joined) + "\n";
    }
    // Grouping counts the rows of each k.
    std::map<std::string, int> perK;
    for (const auto& [id, row] : found[kItems]) ++perK[std::to_string(row.k)];
    if (auto rows = Select(database, "SELECT k, COUNT(*) FROM items GROUP BY k", &problem)) {
      std::map<std::string, int> grouped;
      for (const auto& row : *rows) {
        if (!grouped.emplace(row[0], Number(row[1])).second) {
          problem += "items grouped by k give k " + row[0] + " twice\n";
        }
      }
      if (grouped != perK) problem += "items grouped by k:" + Describe(*rows) + "\n";
    }
    if (problem.empty()) {
      ++(sawOld && sawNew ? outcome->partial : sawNew ? outcome->complete : outcome->untouched);
    }
    return problem;
  }

  // Runs `kills` children on the database at `path`, each killed at a random moment, checking
  // the database after each.
  void KillRepeatedly(const std::string& path, int kills) {
    const uint64_t seed = SettingOr("VANTOR_CRASH_SEED", std::random_device{}());
    kills = static_cast<int>(SettingOr("VANTOR_CRASH_KILLS", static_cast<uint64_t>(kills)));
    std::cout << "crash test seed " << seed << " (VANTOR_CRASH_SEED replays it), " << kills
              << " kills" << std::endl;
    RecordProperty("seed", std::to_string(seed));
    std::mt19937_64 random(seed);
    Model model;
    Outcome outcome;
    const std::string errors = dir.Path("child-errors.txt");
    for (int kill = 0; kill < kills; ++kill) {
      const int first = model.Commits() + 1;
      // A sixth of the kills come very soon after the start, while the plug-in loads and the
      // database opens; a sixth just after a COMMIT returned, inside the next one; the rest at
      // any moment of the first fifth of a second after the database opened. Times count from
      // the child's own reports, so a slow machine (or a sanitizer) shifts them all alike.
      const int kind = static_cast<int>(random() % 6);
      const auto delay = std::chrono::microseconds(kind == 0   ? random() % 3000
                                                   : kind == 1 ? random() % 2000
                                                               : random() % 200000);
      std::ostringstream context;
      context << "seed " << seed << ", kill " << kill << ", first commit " << first << ", "
              << (kind == 0   ? "after the start, "
                  : kind == 1 ? "after a commit, "
                              : "")
              << delay.count() << " us";
      SCOPED_TRACE(context.str());

      ChildProcess child(VANTOR_CRASH_CHILD_PATH, {"work", path, std::to_string(first)}, errors);
      ASSERT_TRUE(child.Started());
      int reported = model.Commits();
      auto note = [&](const std::string& line) {
        if (line == "open") return;
        int number = Number(line);
        EXPECT_EQ(number, reported + 1) << "commits are reported in order";
        reported = std::max(reported, number);
      };
      const auto patience = std::chrono::seconds(60);
      if (kind != 0) {
        EXPECT_EQ(child.ReadLine(Clock::now() + patience), "open") << child.ErrorText();
      }
      if (kind == 1) {
        if (auto line = child.ReadLine(Clock::now() + patience)) note(*line);
      }
      const auto deadline = Clock::now() + delay;
      while (auto line = child.ReadLine(deadline)) note(*line);
      ASSERT_FALSE(child.EndOfOutput() && child.HasEnded())
          << "the child ended by itself with status " << child.Status() << ":\n"
          << child.ErrorText();
      child.Kill();
      for (const std::string& line : child.DrainLines()) note(line);
      ASSERT_EQ(child.Status(), 128 + SIGKILL) << child.ErrorText();
      model.AdvanceTo(reported);

      std::string problem = Check(path, model, &outcome);
      ASSERT_EQ(problem, "") << "after " << model.Commits() << " committed commits";
    }
    std::cout << "commits that returned: " << model.Commits() << "; the interrupted commit had "
              << "left no trace " << outcome.untouched << " times, was complete "
              << outcome.complete << " times and partly done " << outcome.partial << " times\n";
    EXPECT_GE(model.Commits(), kills / 4) << "too few commits to say much";
  }
};

TEST_F(CrashTest, KillsLoseNoCommittedRowInAContainer) {
  KillRepeatedly(dir.Path("crash.vantor"), 200);
}

TEST_F(CrashTest, KillsLoseNoCommittedRowInADirectory) {
  std::filesystem::create_directory(dir.Path("crash"));
  KillRepeatedly(dir.Path("crash"), 60);
}

}  // namespace
}  // namespace vantor::reliability
