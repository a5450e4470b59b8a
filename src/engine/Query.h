// The query engine: runs SELECT statements by a depth-first search over row combinations of the
// FROM tables, pruned by the WHERE condition, then groups, removes duplicates and sorts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/EvalNode.h"
#include "foundation/Errors.h"
#include "sql/SQLStatement.h"
#include "storage/Database.h"
#include "storage/Table.h"

namespace vantor {

// One query, filled, executed once and destroyed. The tables are not owned; the nodes are. UPDATE
// and DELETE fill one by hand with a single _rowid column to find the rows they change.
class VantorQuery {
 public:
  explicit VantorQuery(const VantorDatabase* database) : mDatabase(database) {}

  // Runs the query: the result table has one column per result node (named by the node's name or
  // description, typed by its GetType) and one row per emitted tuple or group. Non-aggregate rows
  // keep the tuple they came from as their source. Null when the query went beyond one of the
  // database's QueryLimits; `*result` (when given) then says which ("Error: Query result too
  // large." or "Error: Query examines too many row combinations.", both 72000).
  [[nodiscard]] std::unique_ptr<ResultTable> Execute(VantorResult* result = nullptr) const;

  const VantorDatabase* mDatabase;
  TableList mTables;                // the FROM tables; a position is a table number
  std::vector<EvalPtr> mColumns;    // result columns
  EvalPtr mWhere;
  std::vector<EvalPtr> mGroupBy;
  EvalPtr mHaving;
  std::vector<int32_t> mOrderColumns;     // result-column positions, most significant first
  std::vector<int32_t> mOrderDirections;  // +1 ascending, -1 descending
  bool mDistinct = false;

 private:
  struct Run;
  void Finish(const RowTuple& tuple, Run* run) const;
  void AddGroups(Run* run) const;
  void AddRowIfNew(std::vector<VantorValue>&& values, RowTuple&& source, Run* run) const;
  // Counts `bytes` more held by the run; false (the run over its limit) when they do not fit.
  [[nodiscard]] bool Hold(int64_t bytes, Run* run) const;
  [[nodiscard]] bool Passes(const EvalNode& condition, const EvalContext& context) const;
};

// Runs `select` against `database`. Errors go into `*result` (when given): an unknown FROM table,
// a binding error in WHERE, GROUP BY or HAVING, a FROM table found damaged, or a query beyond the
// database's QueryLimits gives null; binding errors in the select list leave their message and
// still return a table. A table without rows sets kREStateNoData when nothing else was reported.
// The optional lists receive the FROM tables' own names and, per result column, its source column
// name ("" when computed) and FROM-table number (-1 when computed).
[[nodiscard]] std::unique_ptr<ResultTable> ExecuteSelect(const SQLSelect& select,
                                                         const VantorDatabase& database,
                                                         VantorResult* result,
                                                         NameList* fromNames = nullptr,
                                                         NameList* columnNames = nullptr,
                                                         std::vector<int32_t>* tableNumbers = nullptr);

}  // namespace vantor
