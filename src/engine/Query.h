// The query engine: runs SELECT statements by a depth-first search over row combinations of the
// FROM tables, pruned by the WHERE condition, then groups, removes duplicates and sorts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/EvalNode.h"
#include "foundation/Errors.h"
#include "sql/SQLStatement.h"
#include "storage/Catalog.h"
#include "storage/Session.h"
#include "storage/Table.h"

namespace vantor {

// One query, filled, executed once and destroyed. The tables, the catalog and the session are not
// owned and must outlive it; the nodes are owned. UPDATE and DELETE fill one by hand with a single
// _rowid column to find the rows they change.
class VantorQuery {
 public:
  VantorQuery(const VantorCatalog& catalog, const VantorSession& session)
      : mCatalog(&catalog), mSession(&session) {}

  // Runs the query: the result table has one column per result node (named by the node's name or
  // description, typed by its GetType) and one row per emitted tuple or group. Non-aggregate rows
  // keep the tuple they came from as their source. Null when the query went beyond one of the
  // session's QueryLimits; `*result` (when given) then says which ("Error: Query result too
  // large." or "Error: Query examines too many row combinations.", both 72000).
  [[nodiscard]] std::unique_ptr<ResultTable> Execute(VantorResult* result = nullptr);

  const VantorCatalog* mCatalog;
  const VantorSession* mSession;
  TableList mTables;                // the FROM tables; a position is a table number
  std::vector<EvalPtr> mColumns;    // result columns
  EvalPtr mWhere;
  std::vector<EvalPtr> mGroupBy;
  EvalPtr mHaving;
  std::vector<int32_t> mOrderColumns;     // result-column positions, most significant first
  std::vector<int32_t> mOrderDirections;  // +1 ascending, -1 descending
  bool mDistinct = false;
  // Called for each tuple that becomes a result row of a query without aggregates, while its
  // rows are at hand (before the row is made), with the tuple's context: a change statement
  // reads what it needs of each row it will change there.
  std::function<void(const EvalContext&)> mEachRow;

 private:
  // The (table, column) pairs whose values each collected tuple keeps, by slot (EvalColumn).
  std::vector<std::pair<int32_t, int32_t>> mSlots;

  struct Run;
  // The depth-first search over row combinations: every complete tuple the WHERE keeps is
  // finished (a result row, or a tuple collected for grouping).
  void Walk(Run* run) const;
  // A one-table query whose WHERE (if any) is decided for each row on its own: the search
  // finishes each row in the table's order, which a scan of the table does without listing them.
  [[nodiscard]] bool DecidesEachRow() const;
  void ScanOneTable(Run* run) const;
  // The comparison of a column of the one table with a constant that decides a row before any
  // other part of the WHERE is evaluated (the WHERE, or the first operand of an AND), or null.
  [[nodiscard]] const EvalCompare* FirstColumnComparison() const;
  // For a one-table query whose WHERE holds `column = integer`, the rows the table finds by that
  // key (through an index, or _rowid), in the order of all its rows; false when it cannot tell.
  // `*whereHolds` tells whether the WHERE, being that comparison alone, holds for them all.
  [[nodiscard]] bool FindRowsByKey(const Run& run, std::vector<int32_t>* rowIDs,
                                   bool* whereHolds) const;
  // COUNT(*) alone, over one table without WHERE or GROUP BY: answered from the table's row
  // count instead of collecting its rows, with the limits met where collecting would meet them.
  [[nodiscard]] bool CountsRowsOnly() const;
  void CountRows(Run* run) const;
  // Whether every result column is an aggregate that can be computed as the tuples come
  // (EvalAggregate::Accumulates), with no GROUP BY or HAVING.
  [[nodiscard]] bool StreamsAggregates() const;
  // Whether a GROUP BY (without HAVING) has only plain columns and aggregates whose result the
  // order of a group's tuples cannot change; its groups are then kept as the tuples come.
  [[nodiscard]] bool StreamsGroups() const;
  void StreamGroup(const EvalContext& context, Run* run) const;
  // Makes the tuple a result row or a tuple of a group, unless the WHERE rejects it; with
  // `whereHolds`, the WHERE is known to hold for it.
  void Finish(const RowTuple& tuple, Run* run, bool whereHolds = false) const;
  void AddGroups(Run* run) const;
  // Appends the row (its values moved out of the span) unless DISTINCT finds it already there.
  void AddRowIfNew(std::span<VantorValue> values, std::span<const int32_t> source,
                   Run* run) const;
  // Counts `bytes` more held by the run; false (the run over its limit) when they do not fit.
  [[nodiscard]] bool Hold(int64_t bytes, Run* run) const;
  [[nodiscard]] bool Passes(const EvalNode& condition, const EvalContext& context) const;
  [[nodiscard]] EvalContext TupleContext(const RowTuple* tuple) const {
    return {tuple, nullptr, &mTables, mCatalog, mSession};
  }
  [[nodiscard]] EvalContext GroupContext(const std::vector<const RowTuple*>* group) const {
    return {nullptr, group, &mTables, mCatalog, mSession};
  }
};

// Runs `select` against the tables of `catalog`. Errors go into `*result` (when given): an unknown
// FROM table, a binding error in WHERE, GROUP BY or HAVING, a FROM table found damaged, or a query
// beyond the session's QueryLimits gives null; binding errors in the select list leave their message and
// still return a table. A table without rows sets kREStateNoData when nothing else was reported.
// The optional lists receive the FROM tables' own names and, per result column, its source column
// name ("" when computed) and FROM-table number (-1 when computed).
[[nodiscard]] std::unique_ptr<ResultTable> ExecuteSelect(const SQLSelect& select,
                                                         const VantorCatalog& catalog,
                                                         const VantorSession& session,
                                                         VantorResult* result,
                                                         NameList* fromNames = nullptr,
                                                         NameList* columnNames = nullptr,
                                                         std::vector<int32_t>* tableNumbers = nullptr);

}  // namespace vantor
