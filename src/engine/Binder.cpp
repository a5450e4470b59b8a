// The binder: expression trees become evaluation nodes, with names resolved to a FROM table and
// a column, and unknown names reported in the caller's result. It switches on the expression's
// kind; the order in which operands are compiled decides which unbound name is reported.
#include "engine/Binder.h"

#include <string_view>

#include "engine/Messages.h"
#include "sql/FunctionCatalogue.h"
#include "storage/Table.h"

namespace vantor {
namespace {

// A name split at its first ".": the table part (empty without a ".") and the column part.
struct SplitName {
  TextString table;
  TextString column;
};

// Only the first dot divides: "T.C" gives table "T" and column "C", while "A.B.C" gives table "A"
// and column "B.C". Callers take an empty table part to mean that every FROM table may be
// searched.
SplitName Split(const TextString& name) {
  int32_t dot = FindByte(name, '.');
  if (dot < 0) return {TextString(), name};
  return {name.Left(dot), name.From(dot + 1)};
}

// The index of the first column of `table` named `column` (any letter case), or -1.
int32_t FindColumnNamed(const VantorTable& table, const TextString& column) {
  for (int32_t c = 0; c < table.QtyColumns(); ++c) {
    if (CompareNoCase(table.GetColumn(c).mName, column) == 0) return c;
  }
  return -1;
}

// Either list may be null and is then skipped. Callers add one entry here for each node that
// becomes a result column, so that entry i of each list describes node i; a column without a
// source passes an empty name and -1.
void AppendSource(NameList* columnNames, std::vector<int32_t>* tableNumbers,
                  const TextString& column, int32_t table) {
  if (columnNames != nullptr) columnNames->push_back(column);
  if (tableNumbers != nullptr) tableNumbers->push_back(table);
}

// The node holds positions: `table` counts FROM entries and `column` counts that table's columns,
// both from 0. The name is carried along as `mName` and plays no part in finding the value.
EvalPtr NamedColumn(int32_t table, int32_t column, const TextString& name) {
  auto node = std::make_unique<EvalColumn>(table, column);
  node->mName = name;
  return node;
}

// Returns 0 for text that is no comparison. CompileOperator uses that to refuse unknown operators,
// so no comparison code may itself be 0.
uint16_t CompareCode(std::string_view op) {
  if (op == "=") return kCompareEqual;
  if (op == "<>") return kCompareNotEqual;
  if (op == "<") return kCompareLess;
  if (op == "<=") return kCompareLessOrEqual;
  if (op == ">") return kCompareGreater;
  if (op == ">=") return kCompareGreaterOrEqual;
  return 0;
}

// The length is tested first, so a text shorter than the prefix, such as "DAT" against "DATE ", is
// refused before any bytes are compared.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The value a literal's text stands for.
VantorValue LiteralValue(const TextString& text, unsigned char escape) {
  // The form of the text alone picks the type, and the branches are tried in order: 'abc' in
  // quotes is a string, 12.5 a double, 42 an integer. The number branches stand last because they
  // take whatever the earlier ones leave.
  std::string_view bytes = text.View();
  VantorValue value;
  if (CompareNoCase(bytes, "TRUE") == 0 || CompareNoCase(bytes, "FALSE") == 0) {
    // Either word leads here, so the second test tells which one it was.
    value.SetBoolean(CompareNoCase(bytes, "TRUE") == 0);
  } else if (!bytes.empty() && bytes.front() == '\'') {
    value.SetString(Unquote(text, escape));
  } else if (StartsWithNoCase(bytes, "DATE ")) {
    // The offset drops the keyword and its blank, 5 bytes here and 10 for TIMESTAMP, leaving the
    // quoted part. Unquote gets 0 instead of the literal's escape byte.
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
    // At most nine bytes without a dot arrive here, and 999999999 is well below the 32-bit limit
    // of 2147483647. The choice rests on length alone, so 1000000000 is already a double.
    value.SetInteger(ParseInteger(bytes));
  }
  return value;
}

}  // namespace

// Searches the range names, not the tables' own names, and the first match wins. The number found
// indexes the name list, so callers check it against TableCount() before they use it on the table
// list.
int32_t VantorBinder::FindRange(const TextString& table) const {
  if (mRangeNames == nullptr) return -1;
  for (size_t i = 0; i < mRangeNames->size(); ++i) {
    if (CompareNoCase((*mRangeNames)[i], table) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Makes no range check on `table`: the callers pass a number already known to be below
// TableCount(). Node and source entry are added in the same pass, which keeps the lists in step.
void VantorBinder::AppendAllColumns(int32_t table, std::vector<EvalPtr>* nodes,
                                    NameList* columnNames,
                                    std::vector<int32_t>* tableNumbers) const {
  const VantorTable& source = TableAt(table);
  for (int32_t c = 0; c < source.QtyColumns(); ++c) {
    const TextString& name = source.GetColumn(c).mName;
    nodes->push_back(NamedColumn(table, c, name));
    AppendSource(columnNames, tableNumbers, name, table);
  }
}

// ---- Result columns -----------------------------------------------------------------------------

void VantorBinder::AddResultColumns(const SQLExpr& item, std::vector<EvalPtr>* nodes,
                                    NameList* columnNames,
                                    std::vector<int32_t>* tableNumbers) const {
  // Anything but a bare name counts as computed. Names inside it are bound by Compile without the
  // source lists, and the whole column gets one entry with an empty name and -1.
  if (item.Kind() != kExprName) {
    EvalPtr node = Compile(item);
    // Leaving before anything is appended keeps nodes and lists equally long. A node that merely
    // has a gap inside is not null and is still added; its unbound name has been reported by then.
    if (!node) return;
    node->mName = item.mLabel.IsEmpty() ? item.Description() : item.mLabel;
    nodes->push_back(std::move(node));
    AppendSource(columnNames, tableNumbers, TextString(), -1);
    return;
  }
  const auto& name = static_cast<const SQLName&>(item);
  SplitName parts = Split(name.mText);
  // Only the column part is tested, so both "*" and "T.*" go on to the expansion below. For other
  // names Resolve adds the source entry itself, and only when it returns a node.
  if (parts.column.View() != "*") {
    EvalPtr node = Resolve(name, columnNames, tableNumbers);
    if (node) nodes->push_back(std::move(node));
    return;
  }
  // A star expands to every column of every FROM table, or of the one its table part names; a
  // label given to a star is ignored.
  if (parts.table.IsEmpty()) {
    for (size_t t = 0; t < TableCount(); ++t) {
      AppendAllColumns(static_cast<int32_t>(t), nodes, columnNames, tableNumbers);
    }
    return;
  }
  int32_t table = FindRange(parts.table);
  if (table < 0 || static_cast<size_t>(table) >= TableCount()) {
    ReportTableNotFound(mResult, parts.table);
    return;
  }
  AppendAllColumns(table, nodes, columnNames, tableNumbers);
}

// ---- Names --------------------------------------------------------------------------------------

EvalPtr VantorBinder::Resolve(const SQLName& expr, NameList* columnNames,
                              std::vector<int32_t>* tableNumbers) const {
  // The whole text is compared, before any column is looked up. A column called NULL therefore
  // cannot be reached by its bare name, but "T.NULL" still goes to the lookup.
  if (CompareNoCase(expr.mText.View(), "NULL") == 0) {
    AppendSource(columnNames, tableNumbers, TextString(), -1);
    return std::make_unique<EvalLiteral>(VantorValue());
  }
  SplitName parts = Split(expr.mText);
  // Without a label the node is named by the full text as written, so "T.C" keeps its table part,
  // while the source list receives just "C".
  const TextString& name = expr.mLabel.IsEmpty() ? expr.mText : expr.mLabel;
  if (parts.table.IsEmpty()) {
    // The first FROM table with such a column wins; there is no ambiguity error.
    for (size_t t = 0; t < TableCount(); ++t) {
      int32_t column = FindColumnNamed(TableAt(static_cast<int32_t>(t)), parts.column);
      if (column >= 0) {
        AppendSource(columnNames, tableNumbers, parts.column, static_cast<int32_t>(t));
        return NamedColumn(static_cast<int32_t>(t), column, name);
      }
    }
    // Reached when no FROM table has the column, and also when there are no tables at all, as the
    // loop then does not run.
    ReportColumnNotFound(mResult, parts.column);
    return nullptr;
  }
  int32_t table = FindRange(parts.table);
  if (table < 0 || static_cast<size_t>(table) >= TableCount()) {
    ReportTableNotFound(mResult, parts.table);
    return nullptr;
  }
  int32_t column = FindColumnNamed(TableAt(table), parts.column);
  if (column < 0) {
    ReportColumnNotFound(mResult, parts.column);
    return nullptr;
  }
  AppendSource(columnNames, tableNumbers, parts.column, table);
  return NamedColumn(table, column, name);
}

// ---- Expressions --------------------------------------------------------------------------------

EvalPtr VantorBinder::Compile(const SQLExpr& expr) const {
  // Kind() must name the object's real class, since the casts below are not checked at run time. A
  // kind without a case ends in the null at the bottom.
  switch (expr.Kind()) {
    case kExprOperator:
      return CompileOperator(static_cast<const SQLOperator&>(expr));
    // Minus x is built as 0 - x and so follows the rules of EvalArith: integers stay integers,
    // doubles stay doubles, a string operand fails, and the smallest 32-bit integer wraps back to
    // itself.
    case kExprNegate: {
      VantorValue zero;
      zero.SetInteger(0);
      return std::make_unique<EvalArith>(
          '-', std::make_unique<EvalLiteral>(zero),
          CompileOperand(static_cast<const SQLNegate&>(expr).mOperand));
    }
    case kExprNot:
      return std::make_unique<EvalNot>(CompileOperand(static_cast<const SQLNot&>(expr).mOperand));
    case kExprLike:
      return CompileLike(static_cast<const SQLLike&>(expr));
    case kExprLiteral: {
      const auto& literal = static_cast<const SQLLiteral&>(expr);
      return std::make_unique<EvalLiteral>(LiteralValue(literal.mText, literal.mEscape));
    }
    case kExprName:
      return Resolve(static_cast<const SQLName&>(expr), nullptr, nullptr);
    case kExprFunctionCall:
      return CompileFunctionCall(static_cast<const SQLFunctionCall&>(expr));
  }
  return nullptr;
}

// Compile may return a node although an operand deep inside is missing. IsValid() looks through
// the tree for such gaps, and a condition that has one is dropped as a whole.
EvalPtr VantorBinder::CompileCondition(const SQLExpr& condition) const {
  EvalPtr node = Compile(condition);
  if (!node || !node->IsValid()) return nullptr;
  return node;
}

// An absent expression and one that could not be built both give null, which the callers store as
// a gap in the node above.
EvalPtr VantorBinder::CompileOperand(const std::unique_ptr<SQLExpr>& expr) const {
  return expr ? Compile(*expr) : nullptr;
}

EvalPtr VantorBinder::CompileOperator(const SQLOperator& expr) const {
  std::string_view op = expr.mOperator.View();
  if (CompareNoCase(op, "AND") == 0 || CompareNoCase(op, "OR") == 0) {
    std::vector<EvalPtr> operands;
    operands.reserve(expr.mOperands.size());
    // These operands are compiled left to right, the opposite of the two-operand case below, so
    // unbound names are reported in that order too.
    for (const auto& operand : expr.mOperands) operands.push_back(CompileOperand(operand));
    if (CompareNoCase(op, "AND") == 0) return std::make_unique<EvalAnd>(std::move(operands));
    return std::make_unique<EvalOr>(std::move(operands));
  }
  bool arithmetic = op == "+" || op == "-" || op == "*" || op == "/";
  uint16_t comparison = CompareCode(op);
  // An operator that is neither arithmetic nor a comparison builds nothing, and neither does a
  // known one without exactly two operands; the accesses to operands 0 and 1 below depend on this.
  if ((!arithmetic && comparison == 0) || expr.mOperands.size() != 2) return nullptr;
  // The second operand first: when both fail to bind, the message names the leftmost name.
  EvalPtr right = CompileOperand(expr.mOperands[1]);
  EvalPtr left = CompileOperand(expr.mOperands[0]);
  // Each arithmetic operator is one byte long, so its first byte is the whole operator.
  if (arithmetic) return std::make_unique<EvalArith>(op.front(), std::move(left), std::move(right));
  return std::make_unique<EvalCompare>(comparison, std::move(left), std::move(right));
}

EvalPtr VantorBinder::CompileLike(const SQLLike& expr) const {
  if (!expr.mSubject || !expr.mPattern) return nullptr;
  // Compiled from last to first, as for comparisons, so that an unbound name in the subject is
  // reported after one in the pattern or the escape.
  EvalPtr escape = CompileOperand(expr.mEscape);
  EvalPtr pattern = CompileOperand(expr.mPattern);
  EvalPtr subject = CompileOperand(expr.mSubject);
  EvalPtr like =
      std::make_unique<EvalLike>(std::move(subject), std::move(pattern), std::move(escape));
  // NOT LIKE is a LIKE inside an EvalNot. When the LIKE cannot be evaluated the EvalNot fails as
  // well, so such a row satisfies neither form.
  if (expr.mNegated) return std::make_unique<EvalNot>(std::move(like));
  return like;
}

EvalPtr VantorBinder::CompileFunctionCall(const SQLFunctionCall& expr) const {
  // All three arguments are compiled before the kind of function is known to matter, so an unbound
  // name in the second or third is reported even for an aggregate, which keeps only the first.
  EvalPtr first = CompileOperand(expr.mFirst);
  EvalPtr second = CompileOperand(expr.mSecond);
  EvalPtr third = CompileOperand(expr.mThird);
  if (IsAggregateFunction(expr.mCode)) {
    // The subtraction turns the function code into the aggregate's own number, with kFuncAvg
    // becoming 0. The aggregate function codes must therefore run in the same order as the numbers
    // EvalAggregate switches on.
    return std::make_unique<EvalAggregate>(std::move(first), expr.mCode - kFuncAvg,
                                           expr.mDistinct);
  }
  return std::make_unique<EvalFunction>(expr.mCode, std::move(first), std::move(second),
                                        std::move(third));
}

}  // namespace vantor
