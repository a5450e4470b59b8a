// The binder: turns expression trees into evaluation nodes, binding names to the FROM tables of a
// statement and reporting the names it cannot bind.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/EvalNode.h"
#include "foundation/Errors.h"
#include "sql/SQLExpr.h"

namespace vantor {

// Binds against the FROM tables: per FROM entry, in FROM order, its range name (its range
// variable, or its table name) and its table; either list may be absent (no tables, as for the
// values of an INSERT). Every name that cannot be bound writes its message into the result record
// (when given). The binder only reads the lists and the tables' columns; they must outlive it.
class VantorBinder {
 public:
  VantorBinder(const NameList* rangeNames, const TableList* tables, VantorResult* result)
      : mRangeNames(rangeNames), mTables(tables), mResult(result) {}

  // Compiles `expr` into a new evaluation node. A name that cannot be bound leaves a gap, so a
  // node may come back whose IsValid() is false; null when nothing could be built.
  [[nodiscard]] EvalPtr Compile(const SQLExpr& expr) const;
  // Compiles a condition (WHERE, HAVING); null when it cannot be used because a name in it could
  // not be bound.
  [[nodiscard]] EvalPtr CompileCondition(const SQLExpr& condition) const;
  // Compiles one select item into result columns appended to `*nodes`, each named by the label
  // or the canonical text, with its source column name ("" when computed) and FROM-table number
  // (-1 when computed) appended to the lists that are given. A star expands to every column of
  // every FROM table, or of the one its table part names.
  void AddResultColumns(const SQLExpr& item, std::vector<EvalPtr>* nodes, NameList* columnNames,
                        std::vector<int32_t>* tableNumbers) const;
  // Binds a name to the first matching column of the FROM tables (or to NULL), appending its
  // source column name and table number to the lists that are given.
  [[nodiscard]] EvalPtr Resolve(const SQLName& name, NameList* columnNames,
                                std::vector<int32_t>* tableNumbers) const;

 private:
  [[nodiscard]] EvalPtr CompileOperand(const std::unique_ptr<SQLExpr>& expr) const;
  [[nodiscard]] EvalPtr CompileOperator(const SQLOperator& op) const;
  [[nodiscard]] EvalPtr CompileLike(const SQLLike& like) const;
  [[nodiscard]] EvalPtr CompileFunctionCall(const SQLFunctionCall& call) const;
  [[nodiscard]] size_t TableCount() const { return mTables ? mTables->size() : 0; }
  [[nodiscard]] VantorTable& TableAt(int32_t number) const {
    return *(*mTables)[static_cast<size_t>(number)];
  }
  // The number of the first FROM entry whose range name is `table` (any letter case), or -1.
  [[nodiscard]] int32_t FindRange(const TextString& table) const;
  // Appends a column node for every column of FROM table `table`, named by the column's name.
  void AppendAllColumns(int32_t table, std::vector<EvalPtr>* nodes, NameList* columnNames,
                        std::vector<int32_t>* tableNumbers) const;

  const NameList* mRangeNames;
  const TableList* mTables;
  VantorResult* mResult;
};

}  // namespace vantor
