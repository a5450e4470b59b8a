// Evaluation of compiled expressions: comparisons across types, arithmetic, logic, LIKE,
// functions and aggregates, with the pending-table answers that order the join's search.
#include "engine/EvalNode.h"

#include <limits>
#include <span>

#include "engine/DistinctIndex.h"
#include "engine/Functions.h"
#include "foundation/Shortcuts.h"
#include "foundation/TextBuilder.h"
#include "sql/FunctionCatalogue.h"

namespace vantor {
namespace {

// A missing operand waits for no table and answers -1, like one whose tables already have their
// rows. The null argument means that the caller works out `single` for itself.
int32_t PendingOf(const EvalPtr& node, const RowTuple& tuple) {
  return node ? node->PendingTable(tuple, nullptr) : -1;
}

void SetSingle(bool* single, bool value) {
  if (single != nullptr) *single = value;
}

// The first of three operands' answers that names a table, and whether every other answer that
// names one names the same table.
int32_t FirstPending(const int32_t (&answers)[3], bool* single) {
  // For example, (-1, 2, 2) chooses 2 and is single, (1, -1, 2) chooses 1 and is not, and three
  // times -1 gives -1 and counts as single.
  int32_t chosen = -1;
  for (int32_t answer : answers) {
    if (answer != -1) {
      chosen = answer;
      break;
    }
  }
  bool alone = true;
  for (int32_t answer : answers) {
    if (answer != -1 && answer != chosen) alone = false;
  }
  SetSingle(single, alone);
  return chosen;
}

// Null counts as invalid, being the gap the binder leaves for something it could not build.
// Aggregates below treats the same null as simply holding no aggregate.
bool Valid(const EvalPtr& node) { return node && node->IsValid(); }

bool Aggregates(const EvalPtr& node) { return node && node->HasAggregate(); }

// A gap is described by empty text, so a comparison without its right side reads "(A.0 == )".
TextString Describe(const EvalPtr& node) { return node ? node->Description() : TextString(); }

// Names the types that are compared through their text. Plain strings belong to them, so a string
// on the left of a comparison makes it a text comparison.
bool IsDateText(uint8_t type) {
  return type == kTypeString || type == kTypeDate || type == kTypeTime || type == kTypeTimestamp;
}

// A text form without its leading "DATE ", "TIME " or "TIMESTAMP " (any letter case), so that a
// date compares with a string by its bare date.
TextString WithoutDatePrefix(const TextString& text) {
  // Each prefix ends in a blank, so "TIME " cannot match the start of "TIMESTAMP " and the order
  // of the list does not matter.
  for (std::string_view prefix : {"DATE ", "TIME ", "TIMESTAMP "}) {
    auto length = static_cast<int32_t>(prefix.size());
    if (text.Length() >= length &&
        CompareNoCase(text.Bytes(), length, prefix.data(), length) == 0) {
      return text.From(length);
    }
  }
  return text;
}

// `order` is the result of a three-way comparison, of which only the sign counts. An unknown
// operator never holds.
bool Holds(uint16_t op, int order) {
  switch (op) {
    case kCompareLess: return order < 0;
    case kCompareGreater: return order > 0;
    case kCompareEqual: return order == 0;
    case kCompareNotEqual: return order != 0;
    case kCompareLessOrEqual: return order <= 0;
    case kCompareGreaterOrEqual: return order >= 0;
    default: return false;
  }
}

// Doubles are not reduced to a three-way order first: a NaN is neither less nor greater, so (a >
// b) - (a < b) would give 0 and make it equal to everything.
bool HoldsForDoubles(uint16_t op, double a, double b) {
  switch (op) {
    case kCompareLess: return a < b;
    case kCompareGreater: return a > b;
    case kCompareEqual: return a == b;
    case kCompareNotEqual: return a != b;  // with a NaN only <> holds
    case kCompareLessOrEqual: return a <= b;
    case kCompareGreaterOrEqual: return a >= b;
    default: return false;
  }
}

// Descriptions write == and != where the SQL text has = and <>. CompareCode in the binder does not
// know these two spellings, so a description cannot be bound again as it stands.
const char* OperatorText(uint16_t op) {
  switch (op) {
    case kCompareLess: return "<";
    case kCompareGreater: return ">";
    case kCompareEqual: return "==";
    case kCompareNotEqual: return "!=";
    case kCompareLessOrEqual: return "<=";
    case kCompareGreaterOrEqual: return ">=";
    default: return "?";
  }
}

// "(" + left + " " + op + " " + right + ")".
TextString Binary(const EvalPtr& left, std::string_view op, const EvalPtr& right) {
  return TextBuilder().Add('(').Add(Describe(left)).Add(' ').Add(op).Add(' ').Add(Describe(right))
      .Add(')').Finish();
}

// Wrapping 32-bit arithmetic; false for division by zero.
bool IntegerArith(char op, int32_t a, int32_t b, int32_t* result) {
  // Unsigned arithmetic wraps by definition, while signed overflow is undefined in C++. With it
  // 2147483647 + 1 gives -2147483648.
  auto ua = static_cast<uint32_t>(a);
  auto ub = static_cast<uint32_t>(b);
  switch (op) {
    case '+': *result = static_cast<int32_t>(ua + ub); return true;
    case '-': *result = static_cast<int32_t>(ua - ub); return true;
    case '*': *result = static_cast<int32_t>(ua * ub); return true;
    case '/':
      if (b == 0) return false;
      // The one quotient that does not fit wraps back to the dividend.
      *result = (a == std::numeric_limits<int32_t>::min() && b == -1) ? a : a / b;
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Literal and column -------------------------------------------------------------------------

uint8_t EvalLiteral::GetType(const TableList& /*tables*/) const { return mValue.GetType(); }

bool EvalLiteral::Evaluate(const EvalContext& /*context*/, VantorValue* out) const {
  *out = mValue;
  return true;
}

TextString EvalLiteral::Description() const {
  switch (mValue.GetType()) {
    case kTypeNone: return TextString::FromText("NULL");
    case kTypeString:
      return TextBuilder().Add('\'').Add(mValue.GetString()).Add('\'').Finish();
    case kTypeInteger: return IntegerText(mValue.GetInteger());
    default: return TextString::FromText("???");
  }
}

int32_t EvalLiteral::PendingTable(const RowTuple& /*tuple*/, bool* single) const {
  SetSingle(single, true);
  return -1;
}

// The type comes from the column's default value and needs no row. A table or column number out of
// range gives kTypeNone instead of an error.
uint8_t EvalColumn::GetType(const TableList& tables) const {
  if (mTable < 0 || static_cast<size_t>(mTable) >= tables.size()) return kTypeNone;
  const VantorTable* table = tables[static_cast<size_t>(mTable)];
  if (mColumn < 0 || mColumn >= table->QtyColumns()) return kTypeNone;
  return table->GetColumn(mColumn).mDefault.GetType();
}

bool EvalColumn::Evaluate(const EvalContext& context, VantorValue* out) const {
  // There are two ways to a value: a slot filled beforehand, or a read from the table by row ID. A
  // column with a slot still takes the second way when the context carries no slot values.
  if (mSlot >= 0) {
    const SlotValue* values = context.values;
    // The group's first values serve only when no tuple is current. With a tuple set they could
    // belong to a different row, and the table has to be read instead.
    if (values == nullptr && context.tuple == nullptr && context.groupValues != nullptr &&
        !context.groupValues->empty()) {
      values = context.groupValues->front();  // a plain column in a group reads its first tuple
    }
    if (values != nullptr) {
      const SlotValue& slot = values[mSlot];
      // An unreadable slot settles the matter: the column fails and `*out` stays untouched, with
      // no second attempt on the table.
      if (slot.readable) *out = slot.value;
      return slot.readable;
    }
  }
  const RowTuple* tuple = context.tuple;
  if (tuple == nullptr) {
    if (context.group == nullptr || context.group->empty()) return false;
    tuple = context.group->front();  // a plain column in a group reads its first tuple
  }
  // The tuple and the table list are indexed by the same FROM number, so it must lie within both.
  if (mTable < 0 || static_cast<size_t>(mTable) >= tuple->size() || context.tables == nullptr ||
      static_cast<size_t>(mTable) >= context.tables->size()) {
    return false;
  }
  int32_t rowID = (*tuple)[static_cast<size_t>(mTable)];
  // This FROM table has no row in the tuple, so the column has no value. PendingTable reads the
  // same mark as a table still to be filled.
  if (rowID == kInvalidRowID) return false;
  return (*context.tables)[static_cast<size_t>(mTable)]->GetValue(rowID, mColumn, out);
}

TextString EvalColumn::Description() const {
  TextBuilder text;
  text.Add(static_cast<char>('A' + mTable)).Add('.').Add(IntegerText(mColumn));
  return text.Finish();
}

// The other nodes' answers are built from this one. A column of table 1 answers 1 while the tuple
// has no row for that table, and -1 once it has.
int32_t EvalColumn::PendingTable(const RowTuple& tuple, bool* single) const {
  SetSingle(single, true);
  if (mTable < 0 || static_cast<size_t>(mTable) >= tuple.size()) return -1;
  return tuple[static_cast<size_t>(mTable)] == kInvalidRowID ? mTable : -1;
}

// ---- Comparison ---------------------------------------------------------------------------------

bool EvalCompare::Evaluate(const EvalContext& context, VantorValue* out) const {
  // The left value is evaluated straight into `*out`, where Compare expects to find it and then
  // replaces it by the outcome.
  if (!mLeft || !mRight) return false;
  if (!mLeft->Evaluate(context, out)) return false;
  return Compare(context, out);
}

// On entry `*out` must hold the left value; on success it holds 1 or 0. After a failure it still
// holds the left value, which must not be taken for an outcome.
bool EvalCompare::Compare(const EvalContext& context, VantorValue* out) const {
  if (!mRight) return false;
  VantorValue& left = *out;
  // A constant is compared where it is, unless it needs converting; a copy of it is what it
  // would evaluate to.
  VantorValue evaluated;
  const VantorValue* literal =
      mRight->Kind() == kEvalLiteral ? &static_cast<const EvalLiteral&>(*mRight).mValue : nullptr;
  // With a boolean on exactly one side both must be converted. The constant belongs to the node
  // and serves for every row, so it is evaluated into a copy that may be changed.
  if (literal != nullptr &&
      (left.GetType() == kTypeBoolean) != (literal->GetType() == kTypeBoolean)) {
    literal = nullptr;
  }
  if (literal == nullptr) {
    if (!mRight->Evaluate(context, &evaluated)) return false;
    if (left.GetType() == kTypeBoolean || evaluated.GetType() == kTypeBoolean) {
      left.ConvertTo(kTypeBoolean);
      evaluated.ConvertTo(kTypeBoolean);
    }
  }
  const VantorValue& right = literal != nullptr ? *literal : evaluated;
  bool holds = false;
  // The left type alone chooses the text path: '5' < 10 compares two texts, while 10 > '5'
  // compares two integers.
  if (IsDateText(left.GetType())) {
    TextString leftText = left.GetString();
    TextString rightText = right.GetString();
    // The prefix goes only when a date, time or timestamp meets a plain string. Two strings, or
    // two values of the date kinds, are compared with their text forms unchanged.
    if (right.GetType() == kTypeString && left.GetType() != kTypeString) {
      leftText = WithoutDatePrefix(leftText);
    } else if (left.GetType() == kTypeString && right.GetType() != kTypeString) {
      rightText = WithoutDatePrefix(rightText);
    }
    // CompareBinary orders these texts, not the CompareNoCase that MAX and MIN use below.
    holds = Holds(mOperator, CompareBinary(leftText, rightText));
  } else if (left.GetType() == kTypeDouble || right.GetType() == kTypeDouble) {
    holds = HoldsForDoubles(mOperator, left.GetDouble(), right.GetDouble());
  } else {
    int32_t a = left.GetInteger();
    int32_t b = right.GetInteger();
    // Gives 1, 0 or -1 without subtracting, since a - b would overflow for 2147483647 and -1.
    holds = Holds(mOperator, (a > b) - (a < b));
  }
  out->SetInteger(holds ? 1 : 0);
  return true;
}

// Tells whether Compare would come down to comparing two numbers for a left value of this type,
// and hands out the right one. An integer column against the literal 10 gives 10.0; a string
// column, a NULL or a right side that is no literal gives false and leaves `*constant` alone.
bool EvalCompare::NumberConstant(uint8_t leftType, double* constant) const {
  if (!mRight || mRight->Kind() != kEvalLiteral) return false;
  const VantorValue& literal = static_cast<const EvalLiteral&>(*mRight).mValue;
  if (literal.IsNull()) return false;
  // Compare then takes the doubles' path, or the integers' path with two integers (or two
  // booleans), which a double holds exactly; no side is converted.
  const bool numbers = (leftType == kTypeInteger || leftType == kTypeDouble) &&
                       (literal.GetType() == kTypeInteger || literal.GetType() == kTypeDouble);
  const bool booleans = leftType == kTypeBoolean && literal.GetType() == kTypeBoolean;
  if (!numbers && !booleans) return false;
  *constant = literal.GetDouble();
  return true;
}

// Agrees with Compare only for left values of a type that NumberConstant accepted, and with the
// constant it supplied.
bool EvalCompare::HoldsForNumber(double left, double constant) const {
  return HoldsForDoubles(mOperator, left, constant);
}

// Tries the operator on one sample pair for each way two numbers can stand to each other. For <=
// the outcomes are less true, equal true, greater false and unordered false, so a caller need not
// look at the operator itself.
void EvalCompare::NumberOutcomes(bool* less, bool* equal, bool* greater, bool* unordered) const {
  *less = HoldsForNumber(0.0, 1.0);
  *equal = HoldsForNumber(0.0, 0.0);
  *greater = HoldsForNumber(1.0, 0.0);
  *unordered = HoldsForNumber(std::numeric_limits<double>::quiet_NaN(), 0.0);
}

TextString EvalCompare::Description() const { return Binary(mLeft, OperatorText(mOperator), mRight); }

// The left side's table is named first. For A.0 = B.1 with no rows chosen the answer is 0 and not
// single; once table 0 has its row, the answer is 1 and single.
int32_t EvalCompare::PendingTable(const RowTuple& tuple, bool* single) const {
  int32_t l = PendingOf(mLeft, tuple);
  int32_t r = PendingOf(mRight, tuple);
  SetSingle(single, l != -1 ? (r == -1 || r == l) : true);
  return l != -1 ? l : r;
}

bool EvalCompare::IsValid() const { return Valid(mLeft) && Valid(mRight); }

bool EvalCompare::HasAggregate() const {
  return mLeft && mRight && (mLeft->HasAggregate() || mRight->HasAggregate());
}

// ---- Arithmetic ---------------------------------------------------------------------------------

uint8_t EvalArith::GetType(const TableList& tables) const {
  // Mirrors the choices Evaluate makes, but from the operands' declared types. One numeric side is
  // enough, so an integer plus a boolean counts as an integer.
  if (!mLeft || !mRight) return kTypeNone;
  uint8_t left = mLeft->GetType(tables);
  uint8_t right = mRight->GetType(tables);
  if (left == kTypeString || right == kTypeString) return mOperator == '+' ? kTypeString : kTypeNone;
  auto numeric = [](uint8_t type) { return type == kTypeDouble || type == kTypeInteger; };
  if (!numeric(left) && !numeric(right)) return kTypeNone;
  return left == kTypeDouble || right == kTypeDouble ? kTypeDouble : kTypeInteger;
}

bool EvalArith::Evaluate(const EvalContext& context, VantorValue* out) const {
  if (!mLeft || !mRight) return false;
  VantorValue right;
  // The left value is written to `*out` before the right one is known, so after a failure `*out`
  // may hold a mere operand.
  if (!mLeft->Evaluate(context, out) || !mRight->Evaluate(context, &right)) return false;
  uint8_t leftType = out->GetType();
  uint8_t rightType = right.GetType();
  // One string is enough to make + join both sides as text. Each other operator fails on a string
  // instead of converting it to a number.
  if (leftType == kTypeString || rightType == kTypeString) {
    if (mOperator != '+') return false;
    out->SetString(Concat(out->GetString(), right.GetString()));
    return true;
  }
  auto numeric = [](uint8_t type) { return type == kTypeDouble || type == kTypeInteger; };
  if (!numeric(leftType) && !numeric(rightType)) return false;
  // Double division by zero does not fail but gives an infinity or a NaN. With two integers the
  // same division goes through IntegerArith below and leaves the expression without a value.
  if (leftType == kTypeDouble || rightType == kTypeDouble) {
    double a = out->GetDouble();
    double b = right.GetDouble();
    double result = 0.0;
    switch (mOperator) {
      case '+': result = a + b; break;
      case '-': result = a - b; break;
      case '*': result = a * b; break;
      case '/': result = a / b; break;
      default: return false;
    }
    out->SetDouble(result);
    return true;
  }
  int32_t result = 0;
  if (!IntegerArith(mOperator, out->GetInteger(), right.GetInteger(), &result)) return false;
  out->SetInteger(result);
  return true;
}

TextString EvalArith::Description() const {
  // The operator is a single char without a terminator, so the view is given its length of 1.
  return Binary(mLeft, std::string_view(&mOperator, 1), mRight);
}

int32_t EvalArith::PendingTable(const RowTuple& tuple, bool* single) const {
  int32_t l = PendingOf(mLeft, tuple);
  int32_t r = PendingOf(mRight, tuple);
  SetSingle(single, !(l == -1 && r == -1));
  return l != -1 ? l : r;
}

bool EvalArith::IsValid() const { return Valid(mLeft) && Valid(mRight); }

bool EvalArith::HasAggregate() const {
  return mLeft && mRight && (mLeft->HasAggregate() || mRight->HasAggregate());
}

// ---- AND, OR, NOT -------------------------------------------------------------------------------

bool EvalLogical::Evaluate(const EvalContext& context, VantorValue* out) const {
  bool failed = false;
  VantorValue value;
  for (const EvalPtr& operand : mOperands) {
    if (!operand || !operand->Evaluate(context, &value)) {
      failed = true;  // remembered; a deciding operand later still wins
      continue;
    }
    bool isTrue = value.GetInteger() != 0;
    // AND and OR share this test: a false operand decides an AND, a true one an OR, and the
    // operands after it are not evaluated. An AND of one failed and one false operand is therefore
    // false, not failed.
    if (isTrue != mIsAnd) {
      out->SetInteger(isTrue ? 1 : 0);
      return true;
    }
  }
  // No operand decided the result, so an AND comes out true and an OR false, but this counts only
  // when none failed. With no operands at all, AND gives 1 and OR gives 0.
  out->SetInteger(mIsAnd ? 1 : 0);
  return !failed;
}

TextString EvalLogical::Description() const {
  TextBuilder text;
  text.Add('(');
  for (size_t i = 0; i < mOperands.size(); ++i) {
    if (i > 0) text.Add(mIsAnd ? " AND " : " OR ");
    text.Add(Describe(mOperands[i]));
  }
  return text.Add(')').Finish();
}

int32_t EvalLogical::PendingTable(const RowTuple& tuple, bool* single) const {
  SetSingle(single, mOperands.empty());
  return mOperands.empty() ? -1 : PendingOf(mOperands.back(), tuple);
}

bool EvalLogical::IsValid() const {
  for (const EvalPtr& operand : mOperands) {
    if (!Valid(operand)) return false;
  }
  return true;
}

bool EvalLogical::HasAggregate() const {
  for (const EvalPtr& operand : mOperands) {
    if (Aggregates(operand)) return true;
  }
  return false;
}

bool EvalNot::Evaluate(const EvalContext& context, VantorValue* out) const {
  // A failed operand stays a failure instead of turning into true, so a condition without a value
  // is not met by negating it.
  if (!mOperand || !mOperand->Evaluate(context, out)) return false;
  out->SetInteger(out->GetInteger() == 0 ? 1 : 0);
  return true;
}

TextString EvalNot::Description() const {
  return TextBuilder().Add("NOT ").Add(Describe(mOperand)).Finish();
}

int32_t EvalNot::PendingTable(const RowTuple& tuple, bool* single) const {
  if (!mOperand) {
    SetSingle(single, true);
    return -1;
  }
  return mOperand->PendingTable(tuple, single);
}

bool EvalNot::IsValid() const { return Valid(mOperand); }

bool EvalNot::HasAggregate() const { return Aggregates(mOperand); }

// ---- LIKE ---------------------------------------------------------------------------------------

bool EvalLike::Evaluate(const EvalContext& context, VantorValue* out) const {
  if (!mValue || !mPattern) return false;
  VantorValue value;
  VantorValue pattern;
  if (!mValue->Evaluate(context, &value) || !mPattern->Evaluate(context, &pattern)) return false;
  unsigned char escape = 0;
  // Without an ESCAPE clause the matcher is given 0. An escape text that is empty or longer than
  // one byte makes the whole LIKE fail, which a NOT around it does not turn into a match.
  if (mEscape) {
    VantorValue escapeValue;
    if (!mEscape->Evaluate(context, &escapeValue)) return false;
    TextString escapeText = escapeValue.GetString();
    if (escapeText.Length() != 1) return false;
    escape = escapeText.Bytes()[0];
  }
  // Both sides are taken as text whatever their type, so a number can be matched against a pattern
  // as well.
  out->SetInteger(WildcardMatch(value.GetString(), pattern.GetString(), escape) ? 1 : 0);
  return true;
}

TextString EvalLike::Description() const {
  TextBuilder text;
  text.Add(Describe(mValue)).Add(" LIKE ").Add(Describe(mPattern));
  if (mEscape) text.Add(" ESCAPE ").Add(mEscape->Description());
  return text.Finish();
}

int32_t EvalLike::PendingTable(const RowTuple& tuple, bool* single) const {
  const int32_t answers[] = {PendingOf(mValue, tuple), PendingOf(mPattern, tuple),
                             PendingOf(mEscape, tuple)};
  return FirstPending(answers, single);
}

bool EvalLike::IsValid() const { return Valid(mValue) && Valid(mPattern); }

bool EvalLike::HasAggregate() const { return Aggregates(mValue) || Aggregates(mPattern); }

// ---- Functions ----------------------------------------------------------------------------------

uint8_t EvalFunction::GetType(const TableList& /*tables*/) const { return FunctionResultType(mCode); }

bool EvalFunction::Evaluate(const EvalContext& context, VantorValue* out) const {
  // Absent arguments keep their default value and are passed on all the same, so the function is
  // always given three pointers. An argument that is present but cannot be evaluated fails the
  // call before the function runs.
  VantorValue values[3];
  for (int i = 0; i < 3; ++i) {
    if (mArguments[i] && !mArguments[i]->Evaluate(context, &values[i])) return false;
  }
  return VantorFuncEval(mCode, context.catalog, context.session, &values[0], &values[1],
                       &values[2], out);
}

TextString EvalFunction::Description() const {
  TextBuilder text;
  text.Add(FunctionName(mCode)).Add('(');
  // A flag rather than the index decides about the comma, since an absent argument may come before
  // a present one.
  bool first = true;
  for (const EvalPtr& argument : mArguments) {
    if (!argument) continue;
    if (!first) text.Add(", ");
    first = false;
    text.Add(argument->Description());
  }
  return text.Add(')').Finish();
}

int32_t EvalFunction::PendingTable(const RowTuple& tuple, bool* single) const {
  int32_t answers[3];
  bool singles[3] = {true, true, true};
  for (int i = 0; i < 3; ++i) {
    answers[i] = mArguments[i] ? mArguments[i]->PendingTable(tuple, &singles[i]) : -1;
  }
  // Equal answers, whether one shared table or three times -1, are single only if all three
  // arguments exist and are single themselves. Otherwise FirstPending decides, so (2, -1, -1)
  // gives 2 and single.
  if (answers[0] == answers[1] && answers[1] == answers[2]) {
    bool allSingle = true;
    for (int i = 0; i < 3; ++i) allSingle = allSingle && mArguments[i] && singles[i];
    SetSingle(single, allSingle);
    return answers[0];
  }
  return FirstPending(answers, single);
}

bool EvalFunction::HasAggregate() const {
  for (const EvalPtr& argument : mArguments) {
    if (Aggregates(argument)) return true;
  }
  return false;
}

// ---- Aggregates ---------------------------------------------------------------------------------

bool EvalAggregate::Accumulates() const {
  // Tells whether the aggregate can be built tuple by tuple with Start, Accumulate and Conclude,
  // without keeping the group. DISTINCT has to look back at earlier values, and MAX and MIN have
  // no part in Add or Conclude, so these need Evaluate.
  if (mDistinct) return false;
  if (!mArgument) return mAggregate == kAggregateCount;
  return mAggregate == kAggregateCount || mAggregate == kAggregateSum ||
         mAggregate == kAggregateAvg;
}

AggregateState EvalAggregate::Start(const TableList* tables) const {
  // The empty list stands in when the context has no tables; a column argument then gets
  // kTypeNone. The type is settled once here because it decides how SUM adds up.
  static const TableList kNoTables;
  AggregateState state;
  if (mArgument) state.argumentType = mArgument->GetType(tables != nullptr ? *tables : kNoTables);
  return state;
}

// COUNT(*) counts each tuple. With an argument, a tuple for which it cannot be evaluated adds
// nothing, not even to the count.
void EvalAggregate::Accumulate(const EvalContext& context, AggregateState* state) const {
  if (!mArgument) {
    ++state->count;
    return;
  }
  VantorValue value;
  if (mArgument->Evaluate(context, &value)) Add(value, state);
}

void EvalAggregate::Add(const VantorValue& value, AggregateState* state) const {
  // Counted for every aggregate, since AVG divides by this number and COUNT returns it.
  ++state->count;
  if (mAggregate == kAggregateAvg ||
      (mAggregate == kAggregateSum && state->argumentType == kTypeDouble)) {
    state->sum += value.GetDouble();
  } else if (mAggregate == kAggregateSum) {
    // Added as unsigned so that an overflow wraps. Negative values still come out right: 5 and -2
    // are added as 5 and 4294967294, which Conclude's cast to 32 bits turns into 3.
    state->integerSum += static_cast<uint32_t>(value.GetInteger());
  }
}

void EvalAggregate::Conclude(const AggregateState& state, VantorValue* out) const {
  // The choices must match those in Add, since each branch reads the field that Add filled for the
  // same aggregate and argument type.
  if (mAggregate == kAggregateAvg) {
    out->SetDouble(state.sum / static_cast<double>(state.count));  // no values give NaN
  } else if (mAggregate == kAggregateSum && state.argumentType == kTypeDouble) {
    out->SetDouble(state.sum);
  } else if (mAggregate == kAggregateSum) {
    out->SetInteger(static_cast<int32_t>(state.integerSum));
  } else {
    out->SetInteger(static_cast<int32_t>(state.count));
  }
}

// Works on the whole group in three steps: collect the argument's values, drop repeats for
// DISTINCT, then combine them. AVG, COUNT and SUM end in the same Add and Conclude as the
// tuple-by-tuple way, so both ways follow one set of rules.
bool EvalAggregate::Evaluate(const EvalContext& context, VantorValue* out) const {
  if (context.group == nullptr) return false;
  if (!mArgument && mAggregate != kAggregateCount) return false;
  const std::vector<const RowTuple*>& group = *context.group;
  if (!mArgument) {
    out->SetInteger(static_cast<int32_t>(group.size()));
    return true;
  }

  // The argument's values, one per tuple it could be evaluated for.
  std::vector<VantorValue> values;
  values.reserve(group.size());
  // The argument sees one tuple at a time and no group, so an aggregate nested inside it fails to
  // evaluate.
  EvalContext each{nullptr, nullptr, context.tables, context.catalog, context.session};
  const std::vector<const SlotValue*>* read = context.groupValues;
  for (size_t i = 0; i < group.size(); ++i) {
    each.tuple = group[i];
    // The slot values run parallel to the group, entry i belonging to tuple i. Where there are
    // none, null sends the columns to the table instead.
    each.values = read != nullptr && i < read->size() ? (*read)[i] : nullptr;
    VantorValue value;
    if (mArgument->Evaluate(each, &value)) values.push_back(std::move(value));
  }
  // MAX and MIN ignore DISTINCT, as repeated values cannot change their result.
  bool useDistinct =
      mDistinct && (mAggregate == kAggregateAvg || mAggregate == kAggregateCount || mAggregate == kAggregateSum);
  if (useDistinct) {
    // The first of each run of equal values is kept; earlier values are found through a hash
    // while the values allow one (DistinctIndex), by comparing with each otherwise.
    std::vector<VantorValue> kept;
    DistinctIndex index(ShortcutsEnabled());
    for (VantorValue& value : values) {
      auto seenBefore = [&](size_t earlier) { return kept[earlier].Equals(value); };
      uint64_t hash = 0;
      const bool hashed = index.Hash(std::span<const VantorValue>(&value, 1), &hash);
      bool seen = false;
      if (hashed) {
        auto [first, last] = index.Candidates(hash);
        // A shared hash only makes two values candidates; Equals has the last word, so a collision
        // does not lose a value.
        for (auto it = first; it != last && !seen; ++it) {
          seen = seenBefore(static_cast<size_t>(it->second));
        }
      } else {
        // `kept` holds every distinct value so far, hashed or not. The scan therefore misses
        // nothing even when the index gives up halfway and clears its own entries.
        for (size_t earlier = 0; earlier < kept.size() && !seen; ++earlier) {
          seen = seenBefore(earlier);
        }
      }
      if (seen) continue;
      // Filed before the push, while kept.size() is still the position the value is about to take.
      if (hashed) index.File(hash, static_cast<int32_t>(kept.size()));
      kept.push_back(std::move(value));
    }
    values = std::move(kept);
  }
  AggregateState state = Start(context.tables);
  const uint8_t argumentType = state.argumentType;

  switch (mAggregate) {
    case kAggregateAvg:
    case kAggregateCount:
    case kAggregateSum:
      for (const VantorValue& value : values) Add(value, &state);
      Conclude(state, out);
      return true;
    case kAggregateMax:
    case kAggregateMin: {
      bool wantMax = mAggregate == kAggregateMax;
      // The declared type of the argument picks the way of comparing, not the types of the values
      // found.
      if (argumentType == kTypeInteger) {
        // Starting from the first value rather than 0 keeps groups of negative numbers right: the
        // MAX of -5 and -3 is -3. Without any value the result is 0.
        int32_t best = values.empty() ? 0 : values.front().GetInteger();
        for (const VantorValue& value : values) {
          int32_t x = value.GetInteger();
          if (wantMax ? x > best : x < best) best = x;
        }
        out->SetInteger(best);
      } else if (argumentType == kTypeDouble) {
        double best = values.empty() ? 0.0 : values.front().GetDouble();
        for (const VantorValue& value : values) {
          double x = value.GetDouble();
          if (wantMax ? x > best : x < best) best = x;
        }
        out->SetDouble(best);
      } else {
        // All other types are compared as text without regard to letter case, and the result is a
        // string, empty when there are no values. Only a strictly better value replaces the best,
        // so of 'abc' and 'ABC' the earlier one is kept.
        TextString best = values.empty() ? TextString() : values.front().GetString();
        for (const VantorValue& value : values) {
          TextString x = value.GetString();
          int order = CompareNoCase(x, best);
          if (wantMax ? order > 0 : order < 0) best = x;
        }
        out->SetString(best);
      }
      return true;
    }
    default:
      return false;
  }
}

TextString EvalAggregate::Description() const {
  // Indexed by the aggregate's number, so the order here must follow the kAggregate constants,
  // with SUM as the last.
  static constexpr const char* kNames[] = {"AVG", "COUNT", "MAX", "MIN", "SUM"};
  TextBuilder text;
  text.Add(mAggregate >= 0 && mAggregate <= kAggregateSum ? kNames[mAggregate] : "???").Add('(');
  if (mArgument) {
    text.Add(mArgument->Description());
  } else if (mAggregate == kAggregateCount) {
    text.Add('*');
  }
  return text.Add(')').Finish();
}

int32_t EvalAggregate::PendingTable(const RowTuple& tuple, bool* single) const {
  // Without an argument no column is read, so there is no table to wait for.
  if (!mArgument) {
    SetSingle(single, true);
    return -1;
  }
  return mArgument->PendingTable(tuple, single);
}

bool EvalAggregate::IsValid() const {
  // An aggregate needs a valid argument, except that COUNT may have none, which is how COUNT(*)
  // arrives here.
  return Valid(mArgument) || (mAggregate == kAggregateCount && !mArgument);
}

}  // namespace vantor
