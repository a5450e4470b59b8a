// Expression nodes of a parsed statement. They keep the expression as written (operator texts,
// literal texts and names in their written form) and print themselves as canonical text.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/TextString.h"
#include "sql/SQLNode.h"

namespace vantor {

// What an expression node is; the binder and the printers switch on it.
enum ExprKind : int32_t {
  kExprOperator = 0,
  kExprNegate = 1,
  kExprNot = 2,
  kExprLike = 3,
  kExprLiteral = 4,
  kExprName = 5,
  kExprFunctionCall = 6,
};

// Base of the expression classes. `mLabel` is the alias a select list gave the expression.
class SQLExpr : public SQLNode {
 public:
  [[nodiscard]] ExprKind Kind() const { return mKind; }
  // True only for a name that is the word DEFAULT (any letter case).
  [[nodiscard]] bool IsDefaultKeyword() const;

  TextString mLabel;

 protected:
  explicit SQLExpr(ExprKind kind) : mKind(kind) {}

 private:
  const ExprKind mKind;
};

// An operator application: two operands for arithmetic and comparisons, two or more for AND and
// OR. `mOperator` is the operator as written; AND and OR keep the case of their first use.
class SQLOperator : public SQLExpr {
 public:
  explicit SQLOperator(TextString op) : SQLExpr(kExprOperator), mOperator(std::move(op)) {}
  void AppendDescription(TextBuilder* out) const override;

  NodeList<SQLExpr> mOperands;
  TextString mOperator;
};

class SQLNegate : public SQLExpr {
 public:
  explicit SQLNegate(std::unique_ptr<SQLExpr> operand)
      : SQLExpr(kExprNegate), mOperand(std::move(operand)) {}
  void AppendDescription(TextBuilder* out) const override;

  std::unique_ptr<SQLExpr> mOperand;
};

class SQLNot : public SQLExpr {
 public:
  explicit SQLNot(std::unique_ptr<SQLExpr> operand)
      : SQLExpr(kExprNot), mOperand(std::move(operand)) {}
  void AppendDescription(TextBuilder* out) const override;

  std::unique_ptr<SQLExpr> mOperand;
};

// subject [NOT] LIKE pattern [ESCAPE escape].
class SQLLike : public SQLExpr {
 public:
  SQLLike() : SQLExpr(kExprLike) {}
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
  SQLLiteral(TextString text, unsigned char escape)
      : SQLExpr(kExprLiteral), mText(std::move(text)), mEscape(escape) {}
  void AppendDescription(TextBuilder* out) const override { out->Add(mText); }

  TextString mText;
  unsigned char mEscape;
};

// A name as written: a column, a qualified column (RV.foo), "*", a qualified star (T.*), or one
// of the words NULL and DEFAULT.
class SQLName : public SQLExpr {
 public:
  explicit SQLName(TextString text) : SQLExpr(kExprName), mText(std::move(text)) {}
  void AppendDescription(TextBuilder* out) const override { out->Add(mText); }

  TextString mText;
};

// A call of a catalogued function. Argument roles: POSITION(second IN first),
// SUBSTRING(first FROM second FOR third), TRIM(third second FROM first) with the third a literal
// LEADING, TRAILING or BOTH; aggregates use the first argument only (none for COUNT(*)).
class SQLFunctionCall : public SQLExpr {
 public:
  explicit SQLFunctionCall(int32_t code) : SQLExpr(kExprFunctionCall), mCode(code) {}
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
