// The work the crash test's child does, commit by commit, and the model of what the database must
// hold after any number of completed commits. Child and parent share it, so they cannot disagree.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantor::reliability {

// Three tables of one shape, (id integer, k integer, t varchar, n integer): k is the commit that
// inserted the row, id is unique within its table. tags.n names an items.id (the join).
inline constexpr int kTableCount = 3;
inline constexpr const char* kTableNames[kTableCount] = {"items", "tags", "hot"};
enum TableId : int { kItems = 0, kTags = 1, kHot = 2 };

// Indexes created along the way: the commit that creates each, its table, name and columns.
struct IndexPlan {
  int commit;
  TableId table;
  const char* name;
  const char* columns;
};
inline constexpr IndexPlan kIndexes[] = {
    {5, kItems, "byN", "n"},
    {9, kTags, "tagsByN", "n, t"},
};

// Rows of an old commit are deleted this many commits later, so the tables stay small however long
// the test runs.
inline constexpr int kRetention = 30;

struct Row {
  int32_t k = 0;
  std::string t;
  int32_t n = 0;
  bool operator==(const Row&) const = default;
};

using TableState = std::map<int32_t, Row>;  // by id
struct State {
  TableState tables[kTableCount];
  bool operator==(const State&) const = default;
};

// One change. Updates and deletes pick rows by id or by k and touch only rows that exist.
struct Op {
  enum Kind { kInsert, kUpdateId, kUpdateK, kDeleteId, kDeleteK, kDeleteFromK } kind;
  TableId table;
  int32_t key = 0;               // the id, or the k
  Row row;                       // kInsert: the row
  std::optional<std::string> t;  // updates: the new t, when t changes
  std::optional<int32_t> n;      // updates: the new n, when n changes
};

// A text whose length changes from commit to commit, so that rewritten rows sometimes fit where
// they were and sometimes move to the end of their file.
inline std::string Padded(const std::string& head, int length) {
  return head + std::string(static_cast<size_t>(length), 'x');
}

// The changes of commit `c` (c >= 2; commit 1 only creates the tables and changes no rows).
inline std::vector<Op> OpsOf(int c) {
  std::vector<Op> ops;
  auto insert = [&](TableId table, int32_t id, Row row) {
    ops.push_back(Op{Op::kInsert, table, id, std::move(row), {}, {}});
  };
  auto update = [&](Op::Kind kind, TableId table, int32_t key, std::optional<std::string> t,
                    std::optional<int32_t> n) {
    ops.push_back(Op{kind, table, key, {}, std::move(t), n});
  };
  auto remove = [&](Op::Kind kind, TableId table, int32_t key) {
    ops.push_back(Op{kind, table, key, {}, {}, {}});
  };

  for (int j = 0; j < 5 + c % 6; ++j) {
    int32_t id = 10 * c + j;
    insert(kItems, id, Row{c, "item-" + std::to_string(id), (id * 37) % 1000});
  }
  for (int j = 0; j < 3; ++j) {
    int32_t id = 10 * c + j;
    insert(kTags, id, Row{c, "tag-" + std::to_string(id), 10 * c + 3 * j});
  }
  if (c == 2) {
    for (int32_t id = 1; id <= 4; ++id) insert(kHot, id, Row{2, "hot", 0});
  }
  if (c >= 3) {
    update(Op::kUpdateId, kHot, c % 4 + 1, Padded("hot-" + std::to_string(c) + "-", (c * 7) % 90),
           c);
    update(Op::kUpdateId, kHot, (c + 2) % 4 + 1, std::nullopt, c);
  }
  if (c >= 5) {
    update(Op::kUpdateId, kItems, 10 * (c - 3) + c % 5,
           Padded("upd-" + std::to_string(c) + "-", (c * 13) % 70), c);
  }
  if (c >= 7) remove(Op::kDeleteId, kItems, 10 * (c - 6) + (3 * c) % 10);
  if (c >= 8) remove(Op::kDeleteId, kTags, 10 * (c - 7) + c % 3);
  if (c >= 6 && c % 10 == 0) {
    // Many rows rewritten by one statement.
    update(Op::kUpdateK, kItems, c - 4, Padded("bulk-" + std::to_string(c) + "-", c % 40),
           std::nullopt);
  }
  if (c > kRetention + 1) {
    remove(Op::kDeleteK, kItems, c - kRetention);
    remove(Op::kDeleteK, kTags, c - kRetention);
  }
  return ops;
}

// What a child commits before its first commit `c`: the rows an earlier, interrupted attempt at
// `c` may have left are removed, so redoing the commit gives exactly its rows.
inline std::vector<Op> CleanupOpsBefore(int c) {
  std::vector<Op> ops;
  for (int table = 0; table < kTableCount; ++table) {
    ops.push_back(Op{Op::kDeleteFromK, static_cast<TableId>(table), c, {}, {}, {}});
  }
  return ops;
}

inline void Apply(const Op& op, State* state) {
  TableState& rows = state->tables[op.table];
  auto change = [&](Row& row) {
    if (op.t) row.t = *op.t;
    if (op.n) row.n = *op.n;
  };
  switch (op.kind) {
    case Op::kInsert:
      rows[op.key] = op.row;
      break;
    case Op::kUpdateId:
      if (auto found = rows.find(op.key); found != rows.end()) change(found->second);
      break;
    case Op::kUpdateK:
      for (auto& [id, row] : rows) {
        if (row.k == op.key) change(row);
      }
      break;
    case Op::kDeleteId:
      rows.erase(op.key);
      break;
    case Op::kDeleteK:
    case Op::kDeleteFromK:
      for (auto it = rows.begin(); it != rows.end();) {
        bool match = op.kind == Op::kDeleteK ? it->second.k == op.key : it->second.k >= op.key;
        it = match ? rows.erase(it) : std::next(it);
      }
      break;
  }
}

// The statement that makes the change.
inline std::string SqlOf(const Op& op) {
  const std::string table = kTableNames[op.table];
  switch (op.kind) {
    case Op::kInsert:
      return "INSERT INTO " + table + " (id, k, t, n) VALUES (" + std::to_string(op.key) + ", " +
             std::to_string(op.row.k) + ", '" + op.row.t + "', " + std::to_string(op.row.n) + ")";
    case Op::kUpdateId:
    case Op::kUpdateK: {
      std::string set;
      if (op.t) set = "t = '" + *op.t + "'";
      if (op.n) set += (set.empty() ? "" : ", ") + std::string("n = ") + std::to_string(*op.n);
      return "UPDATE " + table + " SET " + set + " WHERE " +
             (op.kind == Op::kUpdateId ? "id" : "k") + " = " + std::to_string(op.key);
    }
    case Op::kDeleteId:
      return "DELETE FROM " + table + " WHERE id = " + std::to_string(op.key);
    case Op::kDeleteK:
      return "DELETE FROM " + table + " WHERE k = " + std::to_string(op.key);
    case Op::kDeleteFromK:
      return "DELETE FROM " + table + " WHERE k >= " + std::to_string(op.key);
  }
  return "";
}

inline std::string CreateTableSql(int table) {
  return std::string("CREATE TABLE ") + kTableNames[table] +
         " (id integer, k integer, t varchar, n integer)";
}

inline std::string CreateIndexSql(const IndexPlan& index) {
  return std::string("CREATE INDEX ") + index.name + " ON " + kTableNames[index.table] + " (" +
         index.columns + ")";
}

// The state after commits 1 to `commits`, advanced one commit at a time.
class Model {
 public:
  [[nodiscard]] int Commits() const { return mCommits; }
  [[nodiscard]] const State& Current() const { return mState; }
  void AdvanceTo(int commits) {
    while (mCommits < commits) {
      ++mCommits;
      if (mCommits >= 2) {
        for (const Op& op : OpsOf(mCommits)) Apply(op, &mState);
      }
    }
  }
  // The state one commit further, leaving this model as it is.
  [[nodiscard]] State Next() const {
    Model next = *this;
    next.AdvanceTo(mCommits + 1);
    return next.mState;
  }

 private:
  int mCommits = 0;
  State mState;
};

}  // namespace vantor::reliability
