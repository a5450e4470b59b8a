// Which parse trees print as text that the parser reads back as the same tree: the forms whose
// canonical text reads differently, shared by the parser's round-trip test and the SQL fuzz target.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/TextString.h"
#include "sql/FunctionCatalogue.h"
#include "sql/SQLExpr.h"
#include "sql/SQLParser.h"
#include "sql/SQLStatement.h"

namespace vantor {

// Tells whether a clean tree's canonical text reads back as the same tree. A few forms print
// text that the grammar reads differently; they are listed here so that the parser's round-trip
// test and the SQL fuzz target can check every other tree:
// - NOT and LIKE print without parentheses of their own, so inside an arithmetic or comparison
//   operand, or inside a LIKE, they read back with a different shape;
// - the name NOT (a second NOT) prints where a NOT begins a negation;
// - TRIM without LEADING, TRAILING or BOTH prints a leading word, which reads as a bad one;
// - a function name without parentheses prints empty parentheses ("UPPER()"), which do not parse;
// - an alias is stored unquoted, and unquoting it again can change it; and an alias that was
//   a word only with its quote (FROM' reads as the alias FROM) prints as a keyword;
// - a number ending in a lower-case e takes the byte printed after it;
// - a name ending in "." before "*" prints as one word "x.*";
// - an aggregate or a SELECT whose first argument or item is the word DISTINCT, UNIQUE or ALL,
//   and a COUNT whose argument begins with "*" without being "*" alone;
// - ALTER TABLE never prints the word COLUMN, so a column named COLUMN or TO reads differently;
// - every operator prints its own parentheses, so a tree taller than the nesting bound prints
//   text nested deeper than the parser accepts.
class ReadBackCheck {
 public:
  explicit ReadBackCheck(unsigned char escape) : mEscape(escape) {}

  bool Statement(const SQLNode* node) {
    if (auto select = dynamic_cast<const SQLSelect*>(node)) {
      Select(select);
    } else if (auto insert = dynamic_cast<const SQLInsert*>(node)) {
      for (const auto& value : insert->mValues) Expr(value.get(), 1);
      if (insert->mQuery) Select(insert->mQuery.get());
    } else if (auto update = dynamic_cast<const SQLUpdate*>(node)) {
      for (const auto& value : update->mValues) Expr(value.get(), 1);
      Expr(update->mWhere.get(), 1);
    } else if (auto remove = dynamic_cast<const SQLDelete*>(node)) {
      Expr(remove->mWhere.get(), 1);
    } else if (auto alter = dynamic_cast<const SQLAlterTable*>(node)) {
      if (alter->mColumn) {
        std::string_view column = alter->mColumn->mColumnName.View();
        if (CompareNoCase(column, "COLUMN") == 0) mOk = false;
        if (alter->mAction == kAlterRenameColumn && CompareNoCase(column, "TO") == 0) mOk = false;
      }
    }
    return mOk;
  }

 private:
  static std::string Str(const TextString& text) { return std::string(text.View()); }
  static std::string Print(const SQLNode* node) {
    return node ? Str(node->Description()) : std::string();
  }
  static bool IsWordStartByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#';
  }
  // The first word of `text` (up to a blank, "(" or ","), for comparing with a keyword.
  static bool LeadingWordIs(std::string_view text, std::string_view word) {
    size_t end = text.find_first_of(" (),");
    std::string_view first = text.substr(0, end);
    return CompareNoCase(first, word) == 0;
  }

  // Whether `label`, printed as an alias, reads back as the same alias.
  bool AliasReadsBack(const TextString& label) const {
    if (Str(Unquote(label, mEscape)) != Str(label)) return false;
    VantorSQLParser parser(mEscape);
    std::unique_ptr<SQLNode> tree =
        parser.Parse(TextString::FromText("SELECT 1 AS " + Str(label)));
    const auto* select = dynamic_cast<const SQLSelect*>(tree.get());
    return select != nullptr && parser.mLastError == kNoError && select->mItems.size() == 1 &&
           Str(select->mItems[0]->mExpr->mLabel) == Str(label);
  }

  static bool Unbracketed(const SQLExpr* expr) {
    return dynamic_cast<const SQLLike*>(expr) != nullptr ||
           dynamic_cast<const SQLNot*>(expr) != nullptr;
  }

  void Select(const SQLSelect* select) {
    if (!select->mDistinct && !select->mItems.empty()) {
      std::string first = Print(select->mItems[0].get());
      for (std::string_view word : {"DISTINCT", "UNIQUE", "ALL"}) {
        if (LeadingWordIs(first, word)) mOk = false;
      }
    }
    for (const auto& item : select->mItems) {
      const TextString& label = item->mExpr->mLabel;
      if (!label.IsEmpty() && !AliasReadsBack(label)) mOk = false;
      Expr(item->mExpr.get(), 1);
    }
    Expr(select->mWhere.get(), 1);
    Expr(select->mHaving.get(), 1);
  }

  void Expr(const SQLExpr* expr, int nesting) {
    if (expr == nullptr) return;
    if (nesting > kMaxExpressionNesting - 10) mOk = false;
    if (auto op = dynamic_cast<const SQLOperator*>(expr)) {
      bool list = CompareNoCase(op->mOperator.View(), "AND") == 0 ||
                  CompareNoCase(op->mOperator.View(), "OR") == 0;
      for (size_t i = 0; i < op->mOperands.size(); ++i) {
        const SQLExpr* operand = op->mOperands[i].get();
        if (!list && Unbracketed(operand)) mOk = false;
        auto name = dynamic_cast<const SQLName*>(operand);
        if (name && op->mOperator.View() == "*" && i + 1 < op->mOperands.size() &&
            name->mText.View().ends_with('.')) {
          mOk = false;
        }
        Expr(operand, nesting + 1);
      }
    } else if (auto negate = dynamic_cast<const SQLNegate*>(expr)) {
      Expr(negate->mOperand.get(), nesting + 1);
    } else if (auto negation = dynamic_cast<const SQLNot*>(expr)) {
      Expr(negation->mOperand.get(), nesting + 1);
    } else if (auto like = dynamic_cast<const SQLLike*>(expr)) {
      for (const SQLExpr* part :
           {like->mSubject.get(), like->mPattern.get(), like->mEscape.get()}) {
        if (Unbracketed(part)) mOk = false;
        Expr(part, nesting);
      }
    } else if (auto name = dynamic_cast<const SQLName*>(expr)) {
      if (CompareNoCase(name->mText.View(), "NOT") == 0) mOk = false;
    } else if (auto literal = dynamic_cast<const SQLLiteral*>(expr)) {
      std::string_view text = literal->mText.View();
      if (!text.empty() && text[0] >= '0' && text[0] <= '9' && text.ends_with('e')) mOk = false;
    } else if (auto call = dynamic_cast<const SQLFunctionCall*>(expr)) {
      Call(call, nesting);
    }
  }

  void Call(const SQLFunctionCall* call, int nesting) {
    switch (call->mCode) {
      case kFuncCurrentDate:
      case kFuncCurrentTime:
      case kFuncCurrentTimestamp:
        return;
      case kFuncPosition:
      case kFuncSubstring:
        if (!call->mFirst || !call->mSecond) mOk = false;
        break;
      case kFuncTrim:
        if (!call->mFirst) mOk = false;
        if (!call->mThird) {
          std::string next = Print(call->mSecond ? call->mSecond.get() : call->mFirst.get());
          if (!next.empty() && IsWordStartByte(next[0])) mOk = false;
        }
        break;
      case kFuncCount:
      case kFuncAvg:
      case kFuncMax:
      case kFuncMin:
      case kFuncSum:
        if (!call->mFirst && call->mCode != kFuncCount) mOk = false;
        if (call->mFirst && !call->mDistinct) {
          std::string first = Print(call->mFirst.get());
          if (LeadingWordIs(first, "DISTINCT") || LeadingWordIs(first, "ALL")) mOk = false;
          if (call->mCode == kFuncCount && first.starts_with('*') && first != "*") mOk = false;
        }
        break;
      default:
        if (!call->mFirst) mOk = false;
        break;
    }
    for (const SQLExpr* arg : {call->mFirst.get(), call->mSecond.get(), call->mThird.get()}) {
      Expr(arg, nesting + 1);
    }
  }

  unsigned char mEscape;
  bool mOk = true;
};

}  // namespace vantor
