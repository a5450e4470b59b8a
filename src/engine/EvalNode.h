// Evaluation nodes: compiled expressions that compute a value for the current row of a join or for
// the current group, report their type, print themselves and guide the join's search order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/TextString.h"
#include "foundation/Value.h"
#include "storage/Table.h"

namespace vantor {

class VantorCatalog;
struct VantorSession;

using TableList = std::vector<VantorTable*>;

// What a node is evaluated against: the current tuple (or none), the current group of tuples
// (or none), the query's tables, and the catalog and session the SQL functions read (LAST_ROWID
// and the clock texts). A column node reads the current tuple, or the group's first tuple when
// there is no current tuple.
// A column's value read once for a tuple, so that the tuple's later evaluations (grouping keys,
// aggregates) need not read its table again; `readable` is false when the read failed.
struct SlotValue {
  VantorValue value;
  bool readable = false;
};

struct EvalContext {
  const RowTuple* tuple = nullptr;
  const std::vector<const RowTuple*>* group = nullptr;
  const TableList* tables = nullptr;
  const VantorCatalog* catalog = nullptr;
  const VantorSession* session = nullptr;
  // The values read for the current tuple, by slot (EvalColumn::mSlot), or null; with a group,
  // one row of them per tuple of the group, in the group's order.
  const SlotValue* values = nullptr;
  const std::vector<const SlotValue*>* groupValues = nullptr;
};

// What an evaluation node is; the join planner reads it instead of asking for types.
enum EvalKind : int32_t {
  kEvalLiteral = 0,
  kEvalColumn = 1,
  kEvalCompare = 2,
  kEvalArith = 3,
  kEvalLogical = 4,
  kEvalNot = 5,
  kEvalLike = 6,
  kEvalFunction = 7,
  kEvalAggregate = 8,
};

// A node owns its operands. Nodes are immutable once built and may be evaluated any number of
// times. Truth values are the integers 1 and 0; NULL takes part through its readings.
class EvalNode {
 public:
  explicit EvalNode(EvalKind kind) : mKind(kind) {}
  EvalNode(const EvalNode&) = delete;
  EvalNode& operator=(const EvalNode&) = delete;
  virtual ~EvalNode() = default;

  // The type code of the values the node produces, against the query's tables.
  [[nodiscard]] virtual uint8_t GetType(const TableList& /*tables*/) const { return kTypeInteger; }
  // Computes the node's value into `*out`. False when it cannot be evaluated in this context; the
  // output is then not to be relied on.
  [[nodiscard]] virtual bool Evaluate(const EvalContext& context, VantorValue* out) const = 0;
  // A printable form: the result column's name when the node has none.
  [[nodiscard]] virtual TextString Description() const = 0;
  // The table, not yet chosen in `tuple`, that the node needs, or -1; `*single` (when given) says
  // whether it is the only one.
  [[nodiscard]] virtual int32_t PendingTable(const RowTuple& tuple, bool* single) const = 0;
  // False when a required operand is missing; such a node never evaluates.
  [[nodiscard]] virtual bool IsValid() const { return true; }
  [[nodiscard]] virtual bool HasAggregate() const { return false; }
  [[nodiscard]] EvalKind Kind() const { return mKind; }

  TextString mName;  // the alias or canonical text of a select item

 private:
  const EvalKind mKind;
};

using EvalPtr = std::unique_ptr<EvalNode>;

class EvalLiteral : public EvalNode {
 public:
  explicit EvalLiteral(const VantorValue& value) : EvalNode(kEvalLiteral), mValue(value) {}
  [[nodiscard]] uint8_t GetType(const TableList& tables) const override;
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;

  VantorValue mValue;
};

// A column of one FROM table: the table's number in FROM order and the column's index in it. A
// query that reads the values of its tuples once gives the column a slot: its value is then taken
// from the context's values where there are some.
class EvalColumn : public EvalNode {
 public:
  EvalColumn(int32_t table, int32_t column)
      : EvalNode(kEvalColumn), mTable(table), mColumn(column) {}
  [[nodiscard]] uint8_t GetType(const TableList& tables) const override;
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;

  int32_t mTable;
  int32_t mColumn;
  int32_t mSlot = -1;
};

// Comparison operator codes: a two-character operator is its first character times 256 plus the
// second.
inline constexpr uint16_t kCompareLess = 0x3C;             // <
inline constexpr uint16_t kCompareGreater = 0x3E;          // >
inline constexpr uint16_t kCompareEqual = 0x3D3D;          // ==
inline constexpr uint16_t kCompareNotEqual = 0x213D;       // !=
inline constexpr uint16_t kCompareLessOrEqual = 0x3C3D;    // <=
inline constexpr uint16_t kCompareGreaterOrEqual = 0x3E3D;  // >=

class EvalCompare : public EvalNode {
 public:
  EvalCompare(uint16_t op, EvalPtr left, EvalPtr right)
      : EvalNode(kEvalCompare), mOperator(op), mLeft(std::move(left)), mRight(std::move(right)) {}
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  // The rest of Evaluate once the left side's value is in `*out`: the right side is evaluated and
  // compared with it, and `*out` becomes the answer. A scan that reads the left side itself
  // calls this, so that a row is judged exactly as Evaluate judges it.
  [[nodiscard]] bool Compare(const EvalContext& context, VantorValue* out) const;
  // For a comparison with a constant, where every left side of `leftType` (integer, double or
  // boolean, never NULL) compares as its number against one number: that number in `*constant`,
  // and HoldsForNumber then answers as Compare would. False where the constant does not allow it.
  [[nodiscard]] bool NumberConstant(uint8_t leftType, double* constant) const;
  [[nodiscard]] bool HoldsForNumber(double left, double constant) const;
  // Whether HoldsForNumber holds for a left number below the constant, equal to it, above it,
  // and unordered with it (a NaN): all it depends on.
  void NumberOutcomes(bool* less, bool* equal, bool* greater, bool* unordered) const;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;
  [[nodiscard]] bool IsValid() const override;
  [[nodiscard]] bool HasAggregate() const override;

  uint16_t mOperator;
  EvalPtr mLeft;
  EvalPtr mRight;
};

// + - * /: text joins for + when either side is a string; doubles when either side is a double;
// otherwise wrapping 32-bit integers, where division by zero cannot be evaluated.
class EvalArith : public EvalNode {
 public:
  EvalArith(char op, EvalPtr left, EvalPtr right)
      : EvalNode(kEvalArith), mOperator(op), mLeft(std::move(left)), mRight(std::move(right)) {}
  [[nodiscard]] uint8_t GetType(const TableList& tables) const override;
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;
  [[nodiscard]] bool IsValid() const override;
  [[nodiscard]] bool HasAggregate() const override;

  char mOperator;
  EvalPtr mLeft;
  EvalPtr mRight;
};

// AND and OR over an ordered list of operands (an entry may be missing). A deciding operand
// (false for AND, true for OR) wins over one that fails to evaluate.
class EvalLogical : public EvalNode {
 public:
  EvalLogical(bool isAnd, std::vector<EvalPtr> operands)
      : EvalNode(kEvalLogical), mIsAnd(isAnd), mOperands(std::move(operands)) {}
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;
  [[nodiscard]] bool IsValid() const override;
  [[nodiscard]] bool HasAggregate() const override;

  bool mIsAnd;
  std::vector<EvalPtr> mOperands;
};

class EvalAnd : public EvalLogical {
 public:
  explicit EvalAnd(std::vector<EvalPtr> operands) : EvalLogical(true, std::move(operands)) {}
};

class EvalOr : public EvalLogical {
 public:
  explicit EvalOr(std::vector<EvalPtr> operands) : EvalLogical(false, std::move(operands)) {}
};

class EvalNot : public EvalNode {
 public:
  explicit EvalNot(EvalPtr operand) : EvalNode(kEvalNot), mOperand(std::move(operand)) {}
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;
  [[nodiscard]] bool IsValid() const override;
  [[nodiscard]] bool HasAggregate() const override;

  EvalPtr mOperand;
};

class EvalLike : public EvalNode {
 public:
  EvalLike(EvalPtr value, EvalPtr pattern, EvalPtr escape)
      : EvalNode(kEvalLike),
        mValue(std::move(value)),
        mPattern(std::move(pattern)),
        mEscape(std::move(escape)) {}
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;
  [[nodiscard]] bool IsValid() const override;
  [[nodiscard]] bool HasAggregate() const override;

  EvalPtr mValue;
  EvalPtr mPattern;
  EvalPtr mEscape;
};

// A scalar SQL function; absent arguments are passed as untyped NULLs.
class EvalFunction : public EvalNode {
 public:
  EvalFunction(int32_t code, EvalPtr first, EvalPtr second, EvalPtr third)
      : EvalNode(kEvalFunction),
        mCode(code),
        mArguments{std::move(first), std::move(second), std::move(third)} {}
  [[nodiscard]] uint8_t GetType(const TableList& tables) const override;
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;
  [[nodiscard]] bool HasAggregate() const override;

  int32_t mCode;
  EvalPtr mArguments[3];
};

enum AggregateKind : int32_t {
  kAggregateAvg = 0,
  kAggregateCount = 1,
  kAggregateMax = 2,
  kAggregateMin = 3,
  kAggregateSum = 4,
};

// AVG, COUNT, MAX, MIN or SUM over the context's group. A tuple for which the argument cannot be
// evaluated is skipped.
// The running state of a COUNT, SUM or AVG over values met one at a time, in the order met.
struct AggregateState {
  uint8_t argumentType = kTypeNone;
  int64_t count = 0;
  double sum = 0.0;
  uint32_t integerSum = 0;  // wrapping 32-bit arithmetic
};

class EvalAggregate : public EvalNode {
 public:
  EvalAggregate(EvalPtr argument, int32_t kind, bool distinct)
      : EvalNode(kEvalAggregate),
        mArgument(std::move(argument)),
        mAggregate(kind),
        mDistinct(distinct) {}
  [[nodiscard]] bool Evaluate(const EvalContext& context, VantorValue* out) const override;
  [[nodiscard]] TextString Description() const override;
  [[nodiscard]] int32_t PendingTable(const RowTuple& tuple, bool* single) const override;
  [[nodiscard]] bool IsValid() const override;
  [[nodiscard]] bool HasAggregate() const override { return true; }

  // COUNT, SUM and AVG without DISTINCT can be computed as the tuples are met: Start, then
  // Accumulate per tuple, then Conclude gives what Evaluate gives over the group of them all.
  [[nodiscard]] bool Accumulates() const;
  [[nodiscard]] AggregateState Start(const TableList* tables) const;
  // Adds the argument's value for the tuple of `context` (nothing when it cannot be evaluated).
  void Accumulate(const EvalContext& context, AggregateState* state) const;
  void Conclude(const AggregateState& state, VantorValue* out) const;

  EvalPtr mArgument;
  int32_t mAggregate;  // an AggregateKind
  bool mDistinct;

 private:
  void Add(const VantorValue& value, AggregateState* state) const;
};

}  // namespace vantor
