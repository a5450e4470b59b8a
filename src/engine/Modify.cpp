// INSERT, UPDATE and DELETE: values compiled and evaluated through the binder, rows found with a
// one-table query on _rowid, changes made through the table's row operations.
#include "engine/Modify.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/Binder.h"
#include "engine/EvalNode.h"
#include "engine/Messages.h"
#include "engine/Query.h"
#include "foundation/Shortcuts.h"
#include "foundation/TextBuilder.h"

namespace vantor {
namespace {

// One SET assignment: the column and its value node (null for DEFAULT).
struct Assignment {
  const ColumnDescriptor* column;
  EvalPtr value;
};

// What carries an UPDATE from compilation to execution.
struct UpdatePlan {
  const VantorCatalog* catalog = nullptr;
  const VantorSession* session = nullptr;
  VantorTable* table = nullptr;
  NameList rangeNames;
  TableList tables;
  std::vector<Assignment> assignments;
  EvalPtr where;
};

// The column named `name` (any letter case), searching from the first column on; -1 when none.
int32_t FindColumnForward(VantorTable& table, const TextString& name) {
  for (int32_t c = 0; c < table.QtyColumns(); ++c) {
    if (CompareNoCase(table.GetColumn(c).mName, name) == 0) return c;
  }
  return -1;
}

// The same searching from the last column back to _rowid.
int32_t FindColumnBackward(VantorTable& table, const TextString& name) {
  for (int32_t c = table.QtyColumns() - 1; c >= 0; --c) {
    if (CompareNoCase(table.GetColumn(c).mName, name) == 0) return c;
  }
  return -1;
}

// The rows of `table` that `where` accepts, found by a one-table query on _rowid in the order
// it finds them. The node is lent to the query and given back. False when the query went beyond
// its limits (reported).
bool RowsWhere(const VantorCatalog& catalog, const VantorSession& session, VantorTable& table,
               EvalPtr* where, std::vector<int32_t>* rowIDs, VantorResult* result,
               const std::function<void(const EvalContext&)>& eachRow) {
  VantorQuery query(catalog, session);
  query.mEachRow = eachRow;
  query.mTables.push_back(&table);
  auto rowID = std::make_unique<EvalColumn>(0, 0);
  rowID->mName = TextString::FromText("_rowid");
  query.mColumns.push_back(std::move(rowID));
  query.mWhere = std::move(*where);
  std::unique_ptr<ResultTable> rows = query.Execute(result);
  *where = std::move(query.mWhere);
  if (!rows) return false;
  for (int32_t r = 0; r < rows->QtyRows(); ++r) {
    VantorValue value;
    if (rows->GetValue(r, 0, &value)) rowIDs->push_back(value.GetInteger());
  }
  return true;
}

// The rows of `table` that `where` accepts (every row without one), in the order a one-table
// query finds them. The node is lent to the query and given back. Where the query finds them,
// `eachRow` (when given) is called for each of them in that order while the row is at hand; the
// caller tells from the count of calls. False, with the reason in `*result`, when the rows
// cannot all be known: the table was found damaged, or the query went beyond its limits.
bool RowsToChange(const VantorCatalog& catalog, const VantorSession& session, VantorTable& table,
                  EvalPtr* where, std::vector<int32_t>* rowIDs, VantorResult* result,
                  const std::function<void(const EvalContext&)>& eachRow = {}) {
  rowIDs->clear();
  if (!*where) {
    table.GetRowIDs(rowIDs);
  } else if (!RowsWhere(catalog, session, table, where, rowIDs, result, eachRow)) {
    return false;
  }
  if (table.IsDamaged()) {
    ReportTableDamaged(result, table.mName);  // the rows found are only part of the table's
    return false;
  }
  return true;
}

// The target columns of an INSERT: the named ones, or every column but _rowid. False (reported)
// when a name matches no column.
bool TargetColumns(const SQLInsert& statement, VantorTable& table, VantorResult* result,
                   std::vector<int32_t>* columns) {
  if (statement.mColumns.empty()) {
    for (int32_t c = 1; c < table.QtyColumns(); ++c) columns->push_back(c);
    return true;
  }
  for (const TextString& name : statement.mColumns) {
    int32_t column = FindColumnForward(table, name);
    if (column < 0) {
      ReportColumnNotFound(result, name);
      return false;
    }
    columns->push_back(column);
  }
  return true;
}

void InsertValues(const SQLInsert& statement, const VantorCatalog& catalog,
                  const VantorSession& session, VantorTable& table,
                  const std::vector<int32_t>& targets, VantorResult* result) {
  if (targets.size() != statement.mValues.size()) {
    if (result != nullptr) *result = VantorResult(kREStateInsertMismatch);
    return;
  }
  // Every value is evaluated before the row is added, so a failing one leaves the table alone.
  std::vector<ColumnValue> row;
  VantorBinder noTables(nullptr, nullptr, result);
  EvalContext constant{nullptr, nullptr, nullptr, &catalog, &session};
  for (size_t i = 0; i < targets.size(); ++i) {
    const ColumnDescriptor& column = table.GetColumn(targets[i]);
    const SQLExpr& expression = *statement.mValues[i];
    VantorValue value;
    if (expression.IsDefaultKeyword()) {
      value = column.mDefault;
    } else {
      EvalPtr node = noTables.Compile(expression);
      if (!node || !node->IsValid()) return;  // the binder's message stands
      if (!node->Evaluate(constant, &value)) {
        if (result != nullptr) {
          *result = VantorResult(kREStateDataException, TextBuilder()
                                                            .Add("Couldn't evaluate value for ")
                                                            .Add(column.mName)
                                                            .Finish());
        }
        return;
      }
      value.ConvertTo(column.mDefault.GetType());
    }
    row.emplace_back(value, column.mColumnID);
  }
  if (table.AddRow(std::move(row)) < 0) {
    Report(result, kREStateConstraintViolation, "Constraint violation.");
  }
}

void InsertSelect(const SQLInsert& statement, const VantorCatalog& catalog,
                  const VantorSession& session, VantorTable& table,
                  const std::vector<int32_t>& targets, VantorResult* result) {
  if (targets.size() != statement.mQuery->mItems.size()) {
    if (result != nullptr) *result = VantorResult(kREStateInsertMismatch);
    return;
  }
  std::unique_ptr<ResultTable> rows = ExecuteSelect(*statement.mQuery, catalog, session, result);
  if (!rows) return;
  for (int32_t r = 0; r < rows->QtyRows(); ++r) {
    const std::span<const VantorValue> values = rows->RowValues(r);
    std::vector<ColumnValue> row;
    for (size_t j = 0; j < targets.size() && j < values.size(); ++j) {
      row.emplace_back(values[j], table.GetColumn(targets[j]).mColumnID);
    }
    (void)table.AddRow(std::move(row));  // a refused row is skipped
  }
}

// Runs the plan: constants evaluated once, per-row values for every row before it changes.
// Reports its failures.
void RunUpdatePlan(UpdatePlan& plan, VantorResult* result) {
  if (plan.assignments.empty()) return;
  std::vector<ColumnValue> values;
  std::vector<bool> perRow;
  EvalContext constant{nullptr, nullptr, nullptr, plan.catalog, plan.session};
  for (const Assignment& assignment : plan.assignments) {
    VantorValue value;
    bool varies = false;
    if (!assignment.value) {
      value = assignment.column->mDefault;
    } else if (!assignment.value->Evaluate(constant, &value)) {
      varies = true;  // it reads columns: evaluated for each row
    }
    values.emplace_back(value, assignment.column->mColumnID);
    perRow.push_back(varies);
  }
  // The values that vary are worked out while the search holds each row, where it finds them,
  // so that a row is not read again; each row's values are those it has before any row
  // changes, as when they are worked out one row at a time below.
  std::vector<VantorValue> early;
  std::vector<uint8_t> earlyOk;  // per row: every value could be worked out
  std::function<void(const EvalContext&)> eachRow;
  if (ShortcutsEnabled() && std::find(perRow.begin(), perRow.end(), true) != perRow.end()) {
    eachRow = [&](const EvalContext& context) {
      bool ok = true;
      for (size_t i = 0; i < values.size(); ++i) {
        if (!perRow[i]) continue;
        VantorValue& value = early.emplace_back();
        ok = ok && plan.assignments[i].value->Evaluate(context, &value);
      }
      earlyOk.push_back(ok ? 1 : 0);
    };
  }
  std::vector<int32_t> rowIDs;
  if (!RowsToChange(*plan.catalog, *plan.session, *plan.table, &plan.where, &rowIDs, result,
                    eachRow)) {
    return;
  }
  const bool found = earlyOk.size() == rowIDs.size() && !earlyOk.empty();
  size_t next = 0;  // the next of `early`
  RowTuple tuple(1, kInvalidRowID);
  EvalContext perRowContext{&tuple, nullptr, &plan.tables, plan.catalog, plan.session};
  for (size_t r = 0; r < rowIDs.size(); ++r) {
    tuple[0] = rowIDs[r];
    if (found && earlyOk[r] == 0) {
      Report(result, kREStateDynamicSQLError, "Error: UPDATE failed.");
      return;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      if (!perRow[i]) continue;
      if (found) {
        static_cast<VantorValue&>(values[i]) = std::move(early[next++]);
        continue;
      }
      VantorValue value;
      if (!plan.assignments[i].value->Evaluate(perRowContext, &value)) {
        Report(result, kREStateDynamicSQLError, "Error: UPDATE failed.");
        return;
      }
      static_cast<VantorValue&>(values[i]) = value;
    }
    (void)plan.table->UpdateRow(rowIDs[r], values);
  }
}

}  // namespace

void ExecuteInsert(const SQLInsert& statement, const VantorCatalog& catalog,
                   const VantorSession& session, VantorResult* result) {
  VantorTable* table = catalog.Find(statement.mTableName);
  if (table == nullptr) {
    ReportTableNotFound(result, statement.mTableName);
    return;
  }
  if (table->IsDamaged()) {
    ReportTableDamaged(result, table->mName);
    return;
  }
  if (statement.mDefaultValues) {
    std::vector<ColumnValue> row;
    for (int32_t c = 1; c < table->QtyColumns(); ++c) {
      const ColumnDescriptor& column = table->GetColumn(c);
      row.emplace_back(column.mDefault, column.mColumnID);
    }
    (void)table->AddRow(std::move(row));
    return;
  }
  std::vector<int32_t> targets;
  if (!TargetColumns(statement, *table, result, &targets)) return;
  if (statement.mQuery) {
    InsertSelect(statement, catalog, session, *table, targets, result);
  } else {
    InsertValues(statement, catalog, session, *table, targets, result);
  }
}

void ExecuteUpdate(const SQLUpdate& statement, const VantorCatalog& catalog,
                   const VantorSession& session, VantorResult* result) {
  VantorTable* table = catalog.Find(statement.mTableName);
  if (table == nullptr) {
    ReportTableNotFound(result, statement.mTableName);
    return;
  }
  UpdatePlan plan;
  plan.catalog = &catalog;
  plan.session = &session;
  plan.table = table;
  plan.rangeNames.push_back(statement.mTableName);
  plan.tables.push_back(table);
  VantorBinder binder(&plan.rangeNames, &plan.tables, result);
  for (size_t i = 0; i < statement.mColumns.size() && i < statement.mValues.size(); ++i) {
    int32_t column = FindColumnBackward(*table, statement.mColumns[i]);
    if (column < 0) {
      ReportColumnNotFound(result, statement.mColumns[i]);
      return;
    }
    const SQLExpr& expression = *statement.mValues[i];
    EvalPtr node;
    if (!expression.IsDefaultKeyword()) {
      node = binder.Compile(expression);
      if (!node) {
        if (result != nullptr) {
          *result = VantorResult(kREStateDataException, TextBuilder()
                                                            .Add("Error: Couldn't evaluate ")
                                                            .Add(expression.Description())
                                                            .Add('.')
                                                            .Finish());
        }
        return;
      }
    }
    plan.assignments.push_back({&table->GetColumn(column), std::move(node)});
  }
  if (statement.mWhere) {
    plan.where = binder.CompileCondition(*statement.mWhere);
    if (!plan.where) return;
  }
  RunUpdatePlan(plan, result);
}

void ExecuteDelete(const SQLDelete& statement, const VantorCatalog& catalog,
                   const VantorSession& session, VantorResult* result) {
  VantorTable* table = catalog.Find(statement.mTableName);
  if (table == nullptr) {
    ReportTableNotFound(result, statement.mTableName);
    return;
  }
  EvalPtr where;
  if (statement.mWhere) {
    NameList rangeNames{table->mName};
    TableList tables{table};
    where = VantorBinder(&rangeNames, &tables, result).CompileCondition(*statement.mWhere);
    if (!where) return;
  }
  std::vector<int32_t> rowIDs;
  if (!RowsToChange(catalog, session, *table, &where, &rowIDs, result)) return;
  for (int32_t rowID : rowIDs) (void)table->DeleteRow(rowID);
}

}  // namespace vantor
