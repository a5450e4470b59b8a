// Expression nodes of a parsed statement. They keep the expression as written (operator texts,
// literal texts and names in their written form) and print themselves as canonical text.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Errors.h"
#include "foundation/TextString.h"
#include "sql/SQLNode.h"

namespace vantor {

class EvalNode;     // a compiled expression (engine)
class VantorTable;  // the table interface (storage)
using EvalPtr = std::unique_ptr<EvalNode>;

// The FROM tables an expression is bound against: per FROM entry, in FROM order, its range
// variable (or table name) and its table.
struct BindScope {
  const NameList* rangeNames = nullptr;
  const std::vector<VantorTable*>* tables = nullptr;
};

// Base of the expression classes. `mLabel` is the alias a select list gave the expression.
class SQLExpr : public SQLNode {
 public:
  // Compiles the expression into a new evaluation node, binding names to `scope`. Every name that
  // cannot be bound writes its message into `*result` (when given) and leaves a gap, so a node
  // may come back whose IsValid() is false; null when nothing could be built.
  [[nodiscard]] virtual EvalPtr Compile(const BindScope& scope, VantorResult* result) const = 0;
  // Compiles one select item into result columns appended to `*nodes`, each named by the label
  // or the canonical text, with its source column name ("" when computed) and FROM-table number
  // (-1 when computed) appended to the lists that are given.
  virtual void AddResultColumns(const BindScope& scope, std::vector<EvalPtr>* nodes,
                                VantorResult* result, NameList* columnNames,
                                std::vector<int32_t>* tableNumbers) const;
  // True only for the name DEFAULT (any letter case).
  [[nodiscard]] virtual bool IsDefaultKeyword() const { return false; }

  TextString mLabel;
};

// An operator application: two operands for arithmetic and comparisons, two or more for AND and
// OR. `mOperator` is the operator as written; AND and OR keep the case of their first use.
class SQLOperator : public SQLExpr {
 public:
  explicit SQLOperator(TextString op) : mOperator(std::move(op)) {}
  [[nodiscard]] EvalPtr Compile(const BindScope& scope, VantorResult* result) const override;
  void AppendDescription(TextBuilder* out) const override;

  NodeList<SQLExpr> mOperands;
  TextString mOperator;
};

class SQLNegate : public SQLExpr {
 public:
  explicit SQLNegate(std::unique_ptr<SQLExpr> operand) : mOperand(std::move(operand)) {}
  [[nodiscard]] EvalPtr Compile(const BindScope& scope, VantorResult* result) const override;
  void AppendDescription(TextBuilder* out) const override;

  std::unique_ptr<SQLExpr> mOperand;
};

class SQLNot : public SQLExpr {
 public:
  explicit SQLNot(std::unique_ptr<SQLExpr> operand) : mOperand(std::move(operand)) {}
  [[nodiscard]] EvalPtr Compile(const BindScope& scope, VantorResult* result) const override;
  void AppendDescription(TextBuilder* out) const override;

  std::unique_ptr<SQLExpr> mOperand;
};

// subject [NOT] LIKE pattern [ESCAPE escape].
class SQLLike : public SQLExpr {
 public:
  [[nodiscard]] EvalPtr Compile(const BindScope& scope, VantorResult* result) const override;
  void AppendDescription(TextBuilder* out) const override;

  std::unique_ptr<SQLExpr> mSubject;
  std::unique_ptr<SQLExpr> mPattern;
  std::unique_ptr<SQLExpr> mEscape;
  bool mNegated = false;
};

// A literal exactly as written: a number or string token (quotes included), TRUE or FALSE, a
// date, time or timestamp literal such as DATE '1994-07-09', or a TRIM mode word (LEADING,
// TRAILING, BOTH).
// `mEscape` is the parser's escape character for number and string tokens, 0 otherwise.
class SQLLiteral : public SQLExpr {
 public:
  SQLLiteral(TextString text, unsigned char escape) : mText(std::move(text)), mEscape(escape) {}
  [[nodiscard]] EvalPtr Compile(const BindScope& scope, VantorResult* result) const override;
  void AppendDescription(TextBuilder* out) const override { out->Add(mText); }

  TextString mText;
  unsigned char mEscape;
};

// A name as written: a column, a qualified column (RV.foo), "*", a qualified star (T.*), or one
// of the words NULL and DEFAULT.
class SQLName : public SQLExpr {
 public:
  explicit SQLName(TextString text) : mText(std::move(text)) {}
  void AppendDescription(TextBuilder* out) const override { out->Add(mText); }
  [[nodiscard]] bool IsDefaultKeyword() const override;
  [[nodiscard]] EvalPtr Compile(const BindScope& scope, VantorResult* result) const override;
  void AddResultColumns(const BindScope& scope, std::vector<EvalPtr>* nodes, VantorResult* result,
                        NameList* columnNames, std::vector<int32_t>* tableNumbers) const override;
  // Binds the name to the first matching column of the FROM tables (or to NULL), appending its
  // source column name and table number to the lists that are given.
  [[nodiscard]] virtual EvalPtr Resolve(const BindScope& scope, VantorResult* result,
                                        NameList* columnNames,
                                        std::vector<int32_t>* tableNumbers) const;

  TextString mText;
};

// A call of a catalogued function. Argument roles: POSITION(second IN first),
// SUBSTRING(first FROM second FOR third), TRIM(third second FROM first) with the third a literal
// LEADING, TRAILING or BOTH; aggregates use the first argument only (none for COUNT(*)).
class SQLFunctionCall : public SQLExpr {
 public:
  explicit SQLFunctionCall(int32_t code) : mCode(code) {}
  [[nodiscard]] EvalPtr Compile(const BindScope& scope, VantorResult* result) const override;
  void AppendDescription(TextBuilder* out) const override;

  int32_t mCode;
  std::unique_ptr<SQLExpr> mFirst;
  std::unique_ptr<SQLExpr> mSecond;
  std::unique_ptr<SQLExpr> mThird;
  bool mDistinct = false;
};

// The literal rule of string literals and aliases: outer quotes dropped, a doubled quote read as
// one, and a byte after the escape character `escape` (0 for none) taken as it is. An escape
// character in the last position stays. The result keeps the text's encoding.
[[nodiscard]] TextString Unquote(const TextString& text, unsigned char escape);

}  // namespace vantor
