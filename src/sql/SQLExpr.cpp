// Canonical text of expression nodes and the literal unquoting rule.
#include "sql/SQLExpr.h"

#include <string>

#include "sql/FunctionCatalogue.h"

namespace vantor {

// Prints expression trees as text and strips the quoting from literals. Description makes one
// builder and passes it down through AppendDescription; nodes print their children with
// AppendNode, which skips a missing child. Operators write their own parentheses, so the text
// shows the shape of the tree: a + b * c prints as (a+(b*c)). Unquote stands apart from printing
// and works on the written text of a token.
TextString SQLNode::Description() const {
  TextBuilder out;
  AppendDescription(&out);
  return out.Finish();
}

void SQLOperator::AppendDescription(TextBuilder* out) const {
  // One-character operators sit between their operands; longer ones (<>, <=, >=, AND, OR) with
  // a blank on each side.
  bool spaced = mOperator.Length() != 1;
  // With the blanks decided by operator length, a = 1 AND b <> 2 prints as ((a=1) AND (b <> 2)).
  out->Add('(');
  for (size_t i = 0; i < mOperands.size(); ++i) {
    if (i > 0) {
      if (spaced) out->Add(' ');
      out->Add(mOperator);
      if (spaced) out->Add(' ');
    }
    AppendNode(out, mOperands[i].get());
  }
  out->Add(')');
}

void SQLNegate::AppendDescription(TextBuilder* out) const {
  // The parentheses keep nested signs apart: a negated -5 prints as -(-(5)) and not as --5.
  out->Add("-(");
  AppendNode(out, mOperand.get());
  out->Add(')');
}

void SQLNot::AppendDescription(TextBuilder* out) const {
  out->Add("NOT (");
  AppendNode(out, mOperand.get());
  out->Add(')');
}

void SQLLike::AppendDescription(TextBuilder* out) const {
  // Adds no parentheses of its own, unlike SQLOperator, so under AND it prints as (a LIKE 'x%' AND
  // b).
  AppendNode(out, mSubject.get());
  out->Add(mNegated ? " NOT LIKE " : " LIKE ");
  AppendNode(out, mPattern.get());
  if (mEscape) {
    out->Add(" ESCAPE ");
    AppendNode(out, mEscape.get());
  }
}

bool SQLExpr::IsDefaultKeyword() const {
  // The kind test must come first: only SQLName passes kExprName to the base, which makes the cast
  // valid. The string 'DEFAULT' is a literal and does not count.
  return mKind == kExprName &&
         CompareNoCase(static_cast<const SQLName*>(this)->mText.View(), "DEFAULT") == 0;
}

void SQLFunctionCall::AppendDescription(TextBuilder* out) const {
  out->Add(FunctionName(mCode));
  switch (mCode) {
    case kFuncCurrentDate:
    case kFuncCurrentTime:
    case kFuncCurrentTimestamp:
      return;
    case kFuncPosition:
      out->Add('(');
      // The argument written first is stored in mSecond, so it is printed first.
      AppendNode(out, mSecond.get());
      out->Add(" IN ");
      AppendNode(out, mFirst.get());
      out->Add(')');
      return;
    case kFuncSubstring:
      out->Add('(');
      AppendNode(out, mFirst.get());
      out->Add(" FROM ");
      AppendNode(out, mSecond.get());
      if (mThird) {
        out->Add(" FOR ");
        AppendNode(out, mThird.get());
      }
      out->Add(')');
      return;
    case kFuncTrim:
      out->Add('(');
      if (mThird) {
        AppendNode(out, mThird.get());
        out->Add(' ');
      }
      if (mSecond) {
        AppendNode(out, mSecond.get());
        out->Add(' ');
      }
      // FROM appears only when something stands before it; a plain TRIM(s) has neither mode nor
      // characters.
      if (mThird || mSecond) out->Add("FROM ");
      AppendNode(out, mFirst.get());
      out->Add(')');
      return;
    default:
      out->Add('(');
      if (mDistinct) out->Add("DISTINCT ");
      if (mFirst) {
        AppendNode(out, mFirst.get());
      } else if (mCode == kFuncCount) {
        out->Add('*');
      }
      for (const SQLExpr* extra : {mSecond.get(), mThird.get()}) {
        if (extra != nullptr) {
          out->Add(", ");
          AppendNode(out, extra);
        }
      }
      out->Add(')');
      return;
  }
}

TextString Unquote(const TextString& text, unsigned char escape) {
  std::string_view bytes = text.View();
  bool opens = !bytes.empty() && bytes.front() == '\'';
  // A lone quote counts as the opening one only, so it is not removed twice and the result is
  // empty.
  bool closes = bytes.size() >= (opens ? 2u : 1u) && bytes.back() == '\'';
  if (opens) bytes.remove_prefix(1);
  if (closes) bytes.remove_suffix(1);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Skipping the first byte of a pair and pushing the second turns it''s into it's and, with a
    // backslash as escape, a\'b into a'b.
    if (i + 1 < bytes.size()) {
      if (bytes[i] == '\'' && bytes[i + 1] == '\'') {
        ++i;
      } else if (escape != 0 && static_cast<unsigned char>(bytes[i]) == escape) {
        ++i;
      }
    }
    out.push_back(bytes[i]);
  }
  TextString result = TextString::FromBytes(out.data(), static_cast<int32_t>(out.size()));
  result.SetEncoding(text.Encoding());
  return result;
}

}  // namespace vantor
