// The SELECT executor and query execution: FROM lookup and binding, the depth-first search over
// row combinations, grouping by byte keys, DISTINCT and the final sort.
#include "engine/Query.h"

#include <algorithm>
#include <string>

#include "engine/Messages.h"

namespace vantor {

// The state of one execution: the table being filled and, for an aggregate query, the tuples
// collected for grouping.
struct VantorQuery::Run {
  ResultTable* table;
  bool aggregate;
  std::vector<RowTuple> collected;
};

namespace {

int32_t FirstUnchosen(const RowTuple& tuple) {
  for (size_t i = 0; i < tuple.size(); ++i) {
    if (tuple[i] == kInvalidRowID) return static_cast<int32_t>(i);
  }
  return -1;
}

TextString ColumnName(const EvalNode& node) {
  return node.mName.IsEmpty() ? node.Description() : node.mName;
}

// Evaluates each node into a fresh value; a node that fails gives an untyped NULL.
std::vector<VantorValue> EvaluateAll(const std::vector<EvalPtr>& nodes,
                                     const EvalContext& context) {
  std::vector<VantorValue> values(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i]->Evaluate(context, &values[i])) values[i] = VantorValue();
  }
  return values;
}

// The grouping key of a tuple: integers as their four bytes, least significant first, anything
// else as its text form, all run together.
std::string GroupKey(const std::vector<EvalPtr>& groupBy, const EvalContext& context) {
  std::string key;
  for (const EvalPtr& node : groupBy) {
    VantorValue value;
    if (!node->Evaluate(context, &value)) value = VantorValue();
    if (value.GetType() == kTypeInteger) {
      auto n = static_cast<uint32_t>(value.GetInteger());
      for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<char>(n >> shift));
    } else {
      key.append(value.GetString().View());
    }
  }
  return key;
}

}  // namespace

bool VantorQuery::Passes(const EvalNode& condition, const EvalContext& context) const {
  VantorValue value;
  return condition.Evaluate(context, &value) && value.GetInteger() != 0;
}

std::unique_ptr<ResultTable> VantorQuery::Execute() const {
  auto table = std::make_unique<ResultTable>();
  bool aggregate = false;
  for (const EvalPtr& column : mColumns) {
    table->AddColumn(ColumnName(*column), column->GetType(mTables));
    aggregate = aggregate || column->HasAggregate();
  }
  Run run{table.get(), aggregate, {}};

  // Each table's row ids, read once: an inner table of a join is walked once per outer row.
  std::vector<std::vector<int32_t>> rowIDs(mTables.size());
  std::vector<bool> rowIDsRead(mTables.size(), false);

  std::vector<RowTuple> stack;
  stack.emplace_back(mTables.size(), kInvalidRowID);
  RowTuple next;
  while (!stack.empty()) {
    RowTuple tuple = std::move(stack.back());
    stack.pop_back();
    int32_t first = FirstUnchosen(tuple);
    if (first < 0) {
      Finish(tuple, &run);
      continue;
    }
    // Bind the table the WHERE needs next; once it is bound, "single" says the WHERE can be
    // decided for each new tuple before it is pushed.
    int32_t chosen = first;
    bool single = true;
    if (mWhere) {
      bool whereSingle = false;
      int32_t pending = mWhere->PendingTable(tuple, &whereSingle);
      if (pending >= 0 && static_cast<size_t>(pending) < tuple.size() &&
          tuple[static_cast<size_t>(pending)] == kInvalidRowID) {
        chosen = pending;
        single = whereSingle;
      } else {
        single = false;
      }
    }
    auto index = static_cast<size_t>(chosen);
    if (!rowIDsRead[index]) {
      mTables[index]->GetRowIDs(&rowIDs[index]);
      rowIDsRead[index] = true;
    }
    EvalContext context{&next, nullptr, &mTables, mDatabase};
    for (int32_t rowID : rowIDs[index]) {
      next = tuple;
      next[index] = rowID;
      bool complete = FirstUnchosen(next) < 0;
      if (single && complete) {
        Finish(next, &run);
        continue;
      }
      if (mWhere && single) {
        VantorValue value;
        // A WHERE that cannot be evaluated yet does not drop the tuple.
        if (mWhere->Evaluate(context, &value) && value.GetInteger() == 0) continue;
      }
      stack.push_back(next);
    }
  }
  if (aggregate) AddGroups(&run);
  if (!mOrderColumns.empty()) table->Sort(mOrderColumns, mOrderDirections);
  return table;
}

void VantorQuery::Finish(const RowTuple& tuple, Run* run) const {
  EvalContext context{&tuple, nullptr, &mTables, mDatabase};
  if (mWhere && !Passes(*mWhere, context)) return;
  if (run->aggregate) {
    run->collected.push_back(tuple);
    return;
  }
  AddRowIfNew(EvaluateAll(mColumns, context), RowTuple(tuple), run->table);
}

void VantorQuery::AddRowIfNew(std::vector<VantorValue>&& values, RowTuple&& source,
                              ResultTable* table) const {
  if (mDistinct) {
    for (int32_t row = table->QtyRows() - 1; row >= 0; --row) {
      const std::vector<VantorValue>& stored = table->RowValues(row);
      bool duplicate = stored.size() == values.size();
      for (size_t i = 0; duplicate && i < values.size(); ++i) {
        duplicate = values[i].Equals(stored[i]);
      }
      if (duplicate) return;
    }
  }
  table->AddRow(std::move(values), std::move(source));
}

void VantorQuery::AddGroups(Run* run) const {
  if (mGroupBy.empty()) {
    // One row over everything collected, even when nothing was: COUNT(*) of nothing is 0.
    std::vector<const RowTuple*> group;
    group.reserve(run->collected.size());
    for (const RowTuple& tuple : run->collected) group.push_back(&tuple);
    EvalContext context{nullptr, &group, &mTables, mDatabase};
    run->table->AddRow(EvaluateAll(mColumns, context), RowTuple());
    return;
  }
  struct Keyed {
    const RowTuple* tuple;
    std::string key;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(run->collected.size());
  for (const RowTuple& tuple : run->collected) {
    EvalContext context{&tuple, nullptr, &mTables, mDatabase};
    keyed.push_back({&tuple, GroupKey(mGroupBy, context)});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return CompareBinary(std::string_view(a.key), std::string_view(b.key)) < 0;
  });
  // Keys sort by their bytes, but a group ends only where the key differs without regard to
  // letter case from the key that started it.
  size_t start = 0;
  while (start < keyed.size()) {
    size_t end = start + 1;
    while (end < keyed.size() &&
           CompareNoCase(std::string_view(keyed[end].key), std::string_view(keyed[start].key)) == 0) {
      ++end;
    }
    std::vector<const RowTuple*> group;
    group.reserve(end - start);
    for (size_t i = start; i < end; ++i) group.push_back(keyed[i].tuple);
    EvalContext context{nullptr, &group, &mTables, mDatabase};
    if (!mHaving || Passes(*mHaving, context)) {
      AddRowIfNew(EvaluateAll(mColumns, context), RowTuple(), run->table);
    }
    start = end;
  }
}

// ---- SELECT -------------------------------------------------------------------------------------

namespace {

// Compiles a WHERE or HAVING condition; null when it cannot be used.
EvalPtr CompileCondition(const SQLExpr& condition, const BindScope& scope, VantorResult* result) {
  EvalPtr node = condition.Compile(scope, result);
  if (!node || !node->IsValid()) return nullptr;
  return node;
}

}  // namespace

std::unique_ptr<ResultTable> ExecuteSelect(const SQLSelect& select, const VantorDatabase& database,
                                           VantorResult* result, NameList* fromNames,
                                           NameList* columnNames,
                                           std::vector<int32_t>* tableNumbers) {
  VantorQuery query(&database);
  NameList rangeNames;
  for (const auto& ref : select.mFrom) {
    VantorTable* table = database.FindTable(ref->mTableName);
    if (table == nullptr) {
      ReportTableNotFound(result, ref->mTableName);
      return nullptr;
    }
    query.mTables.push_back(table);
    if (fromNames != nullptr) fromNames->push_back(table->mName);
    rangeNames.push_back(ref->mRangeVariable.IsEmpty() ? ref->mTableName : ref->mRangeVariable);
  }
  BindScope scope{&rangeNames, &query.mTables};

  for (const auto& item : select.mItems) {
    if (item->mExpr) {
      item->mExpr->AddResultColumns(scope, &query.mColumns, result, columnNames, tableNumbers);
    }
  }
  if (select.mWhere) {
    query.mWhere = CompileCondition(*select.mWhere, scope, result);
    if (!query.mWhere) return nullptr;
  }
  for (const auto& entry : select.mGroupBy) {
    if (CompareNoCase(entry->mText.View(), "NULL") == 0) return nullptr;
    EvalPtr node = entry->Compile(scope, result);
    if (!node) return nullptr;
    query.mGroupBy.push_back(std::move(node));
  }
  if (select.mHaving) {
    query.mHaving = CompileCondition(*select.mHaving, scope, result);
    if (!query.mHaving) return nullptr;
  }
  for (size_t i = 0; i < select.mOrderBy.size(); ++i) {
    // ORDER BY names a result column; a name that matches none is ignored.
    for (size_t c = 0; c < query.mColumns.size(); ++c) {
      if (CompareNoCase(ColumnName(*query.mColumns[c]), select.mOrderBy[i]) == 0) {
        query.mOrderColumns.push_back(static_cast<int32_t>(c));
        bool descending = i < select.mOrderDescending.size() && select.mOrderDescending[i];
        query.mOrderDirections.push_back(descending ? -1 : 1);
        break;
      }
    }
  }
  query.mDistinct = select.mDistinct;

  std::unique_ptr<ResultTable> table = query.Execute();
  if (result != nullptr && (!table || table->QtyRows() == 0) &&
      result->State() == kREStateSuccess) {
    *result = VantorResult(kREStateNoData);
  }
  return table;
}

}  // namespace vantor
