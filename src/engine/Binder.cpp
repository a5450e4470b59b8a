// Binding: expression trees compile themselves into evaluation nodes, with names resolved to a
// FROM table and a column, and unknown names reported in the caller's result.
#include <string_view>

#include "engine/EvalNode.h"
#include "engine/Messages.h"
#include "foundation/TextBuilder.h"
#include "sql/FunctionCatalogue.h"
#include "sql/SQLExpr.h"
#include "storage/Table.h"

namespace vantor {
namespace {

EvalPtr CompileOperand(const std::unique_ptr<SQLExpr>& expr, const BindScope& scope,
                       VantorResult* result) {
  return expr ? expr->Compile(scope, result) : nullptr;
}

// A name split at its first ".": the table part (empty without a ".") and the column part.
struct SplitName {
  TextString table;
  TextString column;
};

SplitName Split(const TextString& name) {
  int32_t dot = FindByte(name, '.');
  if (dot < 0) return {TextString(), name};
  return {name.Left(dot), name.From(dot + 1)};
}

// The number of the first FROM entry whose range name is `table` (any letter case), or -1.
int32_t FindRange(const BindScope& scope, const TextString& table) {
  if (scope.rangeNames == nullptr) return -1;
  for (size_t i = 0; i < scope.rangeNames->size(); ++i) {
    if (CompareNoCase((*scope.rangeNames)[i], table) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// The index of the first column of `table` named `column` (any letter case), or -1.
int32_t FindColumnNamed(const VantorTable& table, const TextString& column) {
  for (int32_t c = 0; c < table.QtyColumns(); ++c) {
    if (CompareNoCase(table.GetColumn(c).mName, column) == 0) return c;
  }
  return -1;
}

size_t TableCount(const BindScope& scope) { return scope.tables ? scope.tables->size() : 0; }

VantorTable& TableAt(const BindScope& scope, int32_t number) {
  return *(*scope.tables)[static_cast<size_t>(number)];
}

void AppendSource(NameList* columnNames, std::vector<int32_t>* tableNumbers,
                  const TextString& column, int32_t table) {
  if (columnNames != nullptr) columnNames->push_back(column);
  if (tableNumbers != nullptr) tableNumbers->push_back(table);
}

EvalPtr NamedColumn(int32_t table, int32_t column, const TextString& name) {
  auto node = std::make_unique<EvalColumn>(table, column);
  node->mName = name;
  return node;
}

// Appends a column node for every column of FROM table `table`, named by the column's name.
void AppendAllColumns(const BindScope& scope, int32_t table, std::vector<EvalPtr>* nodes,
                      NameList* columnNames, std::vector<int32_t>* tableNumbers) {
  const VantorTable& source = TableAt(scope, table);
  for (int32_t c = 0; c < source.QtyColumns(); ++c) {
    const TextString& name = source.GetColumn(c).mName;
    nodes->push_back(NamedColumn(table, c, name));
    AppendSource(columnNames, tableNumbers, name, table);
  }
}

uint16_t CompareCode(std::string_view op) {
  if (op == "=") return kCompareEqual;
  if (op == "<>") return kCompareNotEqual;
  if (op == "<") return kCompareLess;
  if (op == "<=") return kCompareLessOrEqual;
  if (op == ">") return kCompareGreater;
  if (op == ">=") return kCompareGreaterOrEqual;
  return 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The value a literal's text stands for.
VantorValue LiteralValue(const TextString& text, unsigned char escape) {
  std::string_view bytes = text.View();
  VantorValue value;
  if (CompareNoCase(bytes, "TRUE") == 0 || CompareNoCase(bytes, "FALSE") == 0) {
    value.SetBoolean(CompareNoCase(bytes, "TRUE") == 0);
  } else if (!bytes.empty() && bytes.front() == '\'') {
    value.SetString(Unquote(text, escape));
  } else if (StartsWithNoCase(bytes, "DATE ")) {
    value.SetDate(Unquote(text.From(5), 0));  // stored as written, not normalised
  } else if (StartsWithNoCase(bytes, "TIME ")) {
    value.SetTime(Unquote(text.From(5), 0));
  } else if (StartsWithNoCase(bytes, "TIMESTAMP ")) {
    value.SetTimestamp(Unquote(text.From(10), 0));
  } else if (CompareNoCase(bytes, "LEADING") == 0 || CompareNoCase(bytes, "TRAILING") == 0 ||
             CompareNoCase(bytes, "BOTH") == 0) {
    value.SetString(text);
  } else if (bytes.size() >= 10 || bytes.find('.') != std::string_view::npos) {
    // Ten or more digits do not fit an integer reading: such numbers are doubles.
    value.SetDouble(ParseDouble(bytes));
  } else {
    value.SetInteger(ParseInteger(bytes));
  }
  return value;
}

}  // namespace

// ---- Result columns -----------------------------------------------------------------------------

void SQLExpr::AddResultColumns(const BindScope& scope, std::vector<EvalPtr>* nodes,
                               VantorResult* result, NameList* columnNames,
                               std::vector<int32_t>* tableNumbers) const {
  EvalPtr node = Compile(scope, result);
  if (!node) return;
  node->mName = mLabel.IsEmpty() ? Description() : mLabel;
  nodes->push_back(std::move(node));
  AppendSource(columnNames, tableNumbers, TextString(), -1);
}

void SQLName::AddResultColumns(const BindScope& scope, std::vector<EvalPtr>* nodes,
                               VantorResult* result, NameList* columnNames,
                               std::vector<int32_t>* tableNumbers) const {
  SplitName parts = Split(mText);
  if (parts.column.View() != "*") {
    EvalPtr node = Resolve(scope, result, columnNames, tableNumbers);
    if (node) nodes->push_back(std::move(node));
    return;
  }
  // A star expands to every column of every FROM table, or of the one its table part names; a
  // label given to a star is ignored.
  if (parts.table.IsEmpty()) {
    for (size_t t = 0; t < TableCount(scope); ++t) {
      AppendAllColumns(scope, static_cast<int32_t>(t), nodes, columnNames, tableNumbers);
    }
    return;
  }
  int32_t table = FindRange(scope, parts.table);
  if (table < 0 || static_cast<size_t>(table) >= TableCount(scope)) {
    ReportTableNotFound(result, parts.table);
    return;
  }
  AppendAllColumns(scope, table, nodes, columnNames, tableNumbers);
}

// ---- Names --------------------------------------------------------------------------------------

EvalPtr SQLName::Compile(const BindScope& scope, VantorResult* result) const {
  return Resolve(scope, result, nullptr, nullptr);
}

EvalPtr SQLName::Resolve(const BindScope& scope, VantorResult* result, NameList* columnNames,
                         std::vector<int32_t>* tableNumbers) const {
  if (CompareNoCase(mText.View(), "NULL") == 0) {
    AppendSource(columnNames, tableNumbers, TextString(), -1);
    return std::make_unique<EvalLiteral>(VantorValue());
  }
  SplitName parts = Split(mText);
  const TextString& name = mLabel.IsEmpty() ? mText : mLabel;
  if (parts.table.IsEmpty()) {
    // The first FROM table with such a column wins; there is no ambiguity error.
    for (size_t t = 0; t < TableCount(scope); ++t) {
      int32_t column = FindColumnNamed(TableAt(scope, static_cast<int32_t>(t)), parts.column);
      if (column >= 0) {
        AppendSource(columnNames, tableNumbers, parts.column, static_cast<int32_t>(t));
        return NamedColumn(static_cast<int32_t>(t), column, name);
      }
    }
    ReportColumnNotFound(result, parts.column);
    return nullptr;
  }
  int32_t table = FindRange(scope, parts.table);
  if (table < 0 || static_cast<size_t>(table) >= TableCount(scope)) {
    ReportTableNotFound(result, parts.table);
    return nullptr;
  }
  int32_t column = FindColumnNamed(TableAt(scope, table), parts.column);
  if (column < 0) {
    ReportColumnNotFound(result, parts.column);
    return nullptr;
  }
  AppendSource(columnNames, tableNumbers, parts.column, table);
  return NamedColumn(table, column, name);
}

// ---- Operators ----------------------------------------------------------------------------------

EvalPtr SQLOperator::Compile(const BindScope& scope, VantorResult* result) const {
  std::string_view op = mOperator.View();
  if (CompareNoCase(op, "AND") == 0 || CompareNoCase(op, "OR") == 0) {
    std::vector<EvalPtr> operands;
    operands.reserve(mOperands.size());
    for (const auto& operand : mOperands) operands.push_back(CompileOperand(operand, scope, result));
    if (CompareNoCase(op, "AND") == 0) return std::make_unique<EvalAnd>(std::move(operands));
    return std::make_unique<EvalOr>(std::move(operands));
  }
  bool arithmetic = op == "+" || op == "-" || op == "*" || op == "/";
  uint16_t comparison = CompareCode(op);
  if ((!arithmetic && comparison == 0) || mOperands.size() != 2) return nullptr;
  // The second operand first: when both fail to bind, the message names the leftmost name.
  EvalPtr right = CompileOperand(mOperands[1], scope, result);
  EvalPtr left = CompileOperand(mOperands[0], scope, result);
  if (arithmetic) return std::make_unique<EvalArith>(op.front(), std::move(left), std::move(right));
  return std::make_unique<EvalCompare>(comparison, std::move(left), std::move(right));
}

EvalPtr SQLNegate::Compile(const BindScope& scope, VantorResult* result) const {
  VantorValue zero;
  zero.SetInteger(0);
  return std::make_unique<EvalArith>('-', std::make_unique<EvalLiteral>(zero),
                                     CompileOperand(mOperand, scope, result));
}

EvalPtr SQLNot::Compile(const BindScope& scope, VantorResult* result) const {
  return std::make_unique<EvalNot>(CompileOperand(mOperand, scope, result));
}

EvalPtr SQLLike::Compile(const BindScope& scope, VantorResult* result) const {
  if (!mSubject || !mPattern) return nullptr;
  EvalPtr escape = CompileOperand(mEscape, scope, result);
  EvalPtr pattern = CompileOperand(mPattern, scope, result);
  EvalPtr subject = CompileOperand(mSubject, scope, result);
  EvalPtr like =
      std::make_unique<EvalLike>(std::move(subject), std::move(pattern), std::move(escape));
  if (mNegated) return std::make_unique<EvalNot>(std::move(like));
  return like;
}

EvalPtr SQLLiteral::Compile(const BindScope& /*scope*/, VantorResult* /*result*/) const {
  return std::make_unique<EvalLiteral>(LiteralValue(mText, mEscape));
}

EvalPtr SQLFunctionCall::Compile(const BindScope& scope, VantorResult* result) const {
  EvalPtr first = CompileOperand(mFirst, scope, result);
  EvalPtr second = CompileOperand(mSecond, scope, result);
  EvalPtr third = CompileOperand(mThird, scope, result);
  if (IsAggregateFunction(mCode)) {
    return std::make_unique<EvalAggregate>(std::move(first), mCode - kFuncAvg, mDistinct);
  }
  return std::make_unique<EvalFunction>(mCode, std::move(first), std::move(second),
                                        std::move(third));
}

}  // namespace vantor
