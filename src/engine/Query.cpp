// The SELECT executor and query execution: FROM lookup and binding, the depth-first search over
// row combinations, grouping by byte keys, DISTINCT and the final sort.
#include "engine/Query.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/Binder.h"
#include "engine/DistinctIndex.h"
#include "engine/Messages.h"
#include "foundation/Shortcuts.h"
#include "foundation/TextString.h"

namespace vantor {


// The state of one execution: the table being filled and, for an aggregate query, the tuples
// collected for grouping; what they hold and how many combinations were considered, and the
// message of the limit the run went beyond (null while within them).
struct VantorQuery::Run {
  ResultTable* table;
  bool aggregate;
  std::vector<RowTuple> collected;
  std::vector<SlotValue> collectedValues;  // per collected tuple, its slots' values
  QueryLimits limits;
  int64_t bytes = 0;
  int64_t combinations = 0;
  const char* exceeded = nullptr;
  DistinctIndex distinct{ShortcutsEnabled()};
  // An aggregate query of COUNT, SUM and AVG alone computes them as the tuples come
  // (StreamsAggregates) instead of collecting the tuples: one state per result column.
  bool streaming = false;
  std::vector<AggregateState> streamed{};
  std::vector<VantorValue> rowValues{};  // the result row being made, reused from row to row
  // A GROUP BY that StreamsGroups allows keeps one entry per group as the tuples come, found by
  // its key's `same` form, instead of collecting the tuples.
  struct Group {
    std::string order;                   // the key of the tuple the group's row reads
    std::string same;
    std::vector<VantorValue> values;     // the plain columns' values at that tuple
    std::vector<AggregateState> states;  // the aggregate columns' running states
  };
  bool groupStreaming = false;
  std::vector<Group> groups{};
  std::unordered_map<std::string, uint32_t> groupIndex{};
  std::string order{};  // the current tuple's key, reused
  std::string same{};
};

namespace {

int32_t FirstUnchosen(const RowTuple& tuple) {
  for (size_t i = 0; i < tuple.size(); ++i) {
    if (tuple[i] == kInvalidRowID) return static_cast<int32_t>(i);
  }
  return -1;
}

TextString ColumnName(const EvalNode& node) {
  return node.mName.IsEmpty() ? node.Description() : node.mName;
}

// Evaluates each node into a fresh value; a node that fails gives an untyped NULL.
// Evaluates each node into `*values` (one value per node, each fresh); a node that fails gives
// an untyped NULL.
void EvaluateInto(const std::vector<EvalPtr>& nodes, const EvalContext& context,
                  std::vector<VantorValue>* values) {
  values->resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    VantorValue& value = (*values)[i];
    value = VantorValue();
    if (!nodes[i]->Evaluate(context, &value)) value = VantorValue();
  }
}

// Estimates of what a result row and a collected tuple hold: the row's own place (twice, as the
// vectors holding rows grow by doubling), its values with the text they carry, and its tuple.
int64_t RowBytes(std::span<const VantorValue> values, size_t width) {
  auto bytes = static_cast<int64_t>(2 * (sizeof(std::vector<VantorValue>) + sizeof(RowTuple)) + 32 +
                                    values.size() * sizeof(VantorValue) + width * sizeof(int32_t));
  for (const VantorValue& value : values) {
    if (IsTextType(value.GetType()) && !value.IsNull()) bytes += value.GetRawString().Length();
  }
  return bytes;
}

int64_t TupleBytes(size_t width, size_t slots) {
  // The grouping later gives each tuple a key beside it.
  return static_cast<int64_t>(2 * sizeof(RowTuple) + 16 + width * sizeof(int32_t) + 48 +
                              2 * slots * sizeof(SlotValue));
}

// Gives every column node under `node` whose table is one of `tables` a slot: the position of
// its (table, column) pair in `*slots`, added when new.
void AssignSlots(EvalNode* node, size_t tables, std::vector<std::pair<int32_t, int32_t>>* slots) {
  if (node == nullptr) return;
  switch (node->Kind()) {
    case kEvalLiteral:
      return;
    case kEvalColumn: {
      auto* column = static_cast<EvalColumn*>(node);
      if (column->mTable < 0 || static_cast<size_t>(column->mTable) >= tables) return;
      const std::pair<int32_t, int32_t> key{column->mTable, column->mColumn};
      auto found = std::find(slots->begin(), slots->end(), key);
      column->mSlot = static_cast<int32_t>(found - slots->begin());
      if (found == slots->end()) slots->push_back(key);
      return;
    }
    case kEvalCompare: {
      auto* compare = static_cast<EvalCompare*>(node);
      AssignSlots(compare->mLeft.get(), tables, slots);
      AssignSlots(compare->mRight.get(), tables, slots);
      return;
    }
    case kEvalArith: {
      auto* arith = static_cast<EvalArith*>(node);
      AssignSlots(arith->mLeft.get(), tables, slots);
      AssignSlots(arith->mRight.get(), tables, slots);
      return;
    }
    case kEvalLogical:
      for (const EvalPtr& operand : static_cast<EvalLogical*>(node)->mOperands) {
        AssignSlots(operand.get(), tables, slots);
      }
      return;
    case kEvalNot:
      AssignSlots(static_cast<EvalNot*>(node)->mOperand.get(), tables, slots);
      return;
    case kEvalLike: {
      auto* like = static_cast<EvalLike*>(node);
      AssignSlots(like->mValue.get(), tables, slots);
      AssignSlots(like->mPattern.get(), tables, slots);
      AssignSlots(like->mEscape.get(), tables, slots);
      return;
    }
    case kEvalFunction:
      for (const EvalPtr& argument : static_cast<EvalFunction*>(node)->mArguments) {
        AssignSlots(argument.get(), tables, slots);
      }
      return;
    case kEvalAggregate:
      AssignSlots(static_cast<EvalAggregate*>(node)->mArgument.get(), tables, slots);
      return;
  }
}

// The grouping keys of a tuple. `order` is what groups are sorted by: integers as their four
// bytes, least significant first, anything else as its text form, all run together. `same` is
// what tells groups apart: each value on its own (a kind, a length, the bytes), text with its
// letter case folded, integers as they are. Folding the integers' bytes too would put 65 and 97
// ("A" and "a") in one group, and running the values together would put ('ab', 'c') and
// ('a', 'bc') in one.
void GroupKeys(const std::vector<EvalPtr>& groupBy, const EvalContext& context, std::string* order,
               std::string* same) {
  for (const EvalPtr& node : groupBy) {
    VantorValue value;
    if (!node->Evaluate(context, &value)) value = VantorValue();
    const size_t start = order->size();
    const bool integer = value.GetType() == kTypeInteger;
    if (integer) {
      auto n = static_cast<uint32_t>(value.GetInteger());
      for (int shift = 0; shift < 32; shift += 8) order->push_back(static_cast<char>(n >> shift));
    } else {
      order->append(value.GetString().View());
    }
    auto length = static_cast<uint32_t>(order->size() - start);
    same->push_back(integer ? 'i' : 't');
    for (int shift = 24; shift >= 0; shift -= 8) same->push_back(static_cast<char>(length >> shift));
    for (size_t i = start; i < order->size(); ++i) {
      auto byte = static_cast<unsigned char>((*order)[i]);
      same->push_back(static_cast<char>(integer ? byte : FoldByte(byte)));
    }
  }
}

// The two keys of one collected tuple (GroupKeys).
struct GroupKey {
  std::string order;
  std::string same;
};

// The order groups come in, by the keys of their first tuples: the byte order of the keys, then,
// for keys of the same bytes but other values (('ab', 'c') and ('a', 'bc')), the rest of the key.
bool GroupBefore(const std::string& xOrder, const std::string& xSame, const std::string& yOrder,
                 const std::string& ySame) {
  int byBytes = CompareBinary(std::string_view(xOrder), std::string_view(yOrder));
  return byBytes != 0 ? byBytes < 0 : xSame < ySame;
}

// Parts the tuples into groups of equal `same` keys, each group listing its tuples in the order
// they were collected, the groups in the order of their first tuples. Hashed, or (with the
// shortcuts off) through a stable sort of the keys; both give the same groups.
std::vector<std::vector<uint32_t>> FormGroups(const std::vector<GroupKey>& keys, bool hashed) {
  std::vector<std::vector<uint32_t>> groups;
  if (hashed) {
    std::unordered_map<std::string_view, uint32_t> byKey;
    byKey.reserve(keys.size());
    for (uint32_t i = 0; i < keys.size(); ++i) {
      auto [found, added] =
          byKey.emplace(std::string_view(keys[i].same), static_cast<uint32_t>(groups.size()));
      if (added) groups.emplace_back();
      groups[found->second].push_back(i);
    }
    return groups;
  }
  std::vector<uint32_t> order(keys.size());
  for (uint32_t i = 0; i < keys.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&keys](uint32_t a, uint32_t b) { return keys[a].same < keys[b].same; });
  for (size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || keys[order[i]].same != keys[order[i - 1]].same) groups.emplace_back();
    groups.back().push_back(order[i]);
  }
  // In the order of their first tuples, as the hashed way makes them.
  std::sort(groups.begin(), groups.end(),
            [](const auto& a, const auto& b) { return a.front() < b.front(); });
  return groups;
}

// ---- Keyed join ---------------------------------------------------------------------------------
//
// When the WHERE is `x = y`, or an AND with such an operand, where x is a column of the table
// being bound and y a column of a table already bound, a row whose x differs from the current y
// makes that operand false and so the whole WHERE false: it can never give a result. The rows are
// then looked up by y in a hash table of the table's rows by x instead of being walked one by one;
// each key's rows are chained in the walk's order, so the rows that remain come in the same order.
// It is used only where `=` means equality of a key: both sides integers (compared as integers),
// or both strings of one encoding (compared byte by byte). It is given up when any row's x is
// neither, and a tuple whose y is not of the table's kind walks every row.
class JoinLookup {
 public:
  // Finds an operand to join `table` on; false when there is none.
  bool Find(const EvalNode& where, int32_t table, const RowTuple& tuple) {
    if (where.Kind() == kEvalLogical) {
      const auto& logical = static_cast<const EvalLogical&>(where);
      if (!logical.mIsAnd) return false;
      for (const EvalPtr& operand : logical.mOperands) {
        if (operand && Take(*operand, table, tuple)) return true;
      }
      return false;
    }
    return Take(where, table, tuple);
  }

  // Files every row under the key of its column of `table`; false (the lookup unusable) when a
  // row's key cannot be read or is of another kind than the first row's, or when the table would
  // hold more than `maxBytes`. `context` gives the query's tables, catalog and session; its tuple
  // is replaced by a probe.
  bool Build(const std::vector<int32_t>& rowIDs, int32_t table, size_t width, EvalContext context,
             int64_t maxBytes) {
    RowTuple probe(width, kInvalidRowID);
    context.tuple = &probe;
    VantorValue value;
    std::vector<int32_t> integers;
    std::vector<uint32_t> ends;  // for text keys: where each key ends in mText
    for (size_t position = 0; position < rowIDs.size(); ++position) {
      probe[static_cast<size_t>(table)] = rowIDs[position];
      if (!mInner->Evaluate(context, &value)) return false;
      const Kind kind = KindOf(value);
      if (position == 0) mKind = kind;
      if (kind == kNone || kind != mKind) return false;
      if (kind == kInteger) {
        integers.push_back(value.GetInteger());
      } else {
        const TextString text = value.GetString();
        if (position == 0) mEncoding = text.Encoding();
        if (text.Encoding() != mEncoding) return false;
        mText.append(text.View());
        ends.push_back(static_cast<uint32_t>(mText.size()));
      }
      const int64_t held = static_cast<int64_t>(mText.size() + (position + 1) * kBytesPerRow);
      if (held > maxBytes) return false;
    }
    // Chained from the last row back, so that each chain runs in the walk's order.
    mNext.assign(rowIDs.size(), kEnd);
    for (size_t position = rowIDs.size(); position-- > 0;) {
      const auto row = static_cast<uint32_t>(position);
      if (mKind == kInteger) {
        Link(&mByInteger, integers[position], row);
      } else {
        const uint32_t start = position == 0 ? 0 : ends[position - 1];
        Link(&mByText, std::string_view(mText).substr(start, ends[position] - start), row);
      }
    }
    return true;
  }

  // Replaces `*rows` by the positions (in the walk's list) of the rows that can match the
  // current tuple, in ascending order; false when the tuple's key is not of the table's kind, and
  // every row must be walked.
  [[nodiscard]] bool Matches(const EvalContext& context, std::vector<int32_t>* rows) const {
    VantorValue value;
    if (!mOuter->Evaluate(context, &value) || KindOf(value) != mKind) return false;
    uint32_t row = kEnd;
    if (mKind == kInteger) {
      auto found = mByInteger.find(value.GetInteger());
      if (found != mByInteger.end()) row = found->second;
    } else {
      const TextString text = value.GetString();
      if (text.Encoding() != mEncoding) return false;
      auto found = mByText.find(text.View());
      if (found != mByText.end()) row = found->second;
    }
    rows->clear();
    for (; row != kEnd; row = mNext[row]) rows->push_back(static_cast<int32_t>(row));
    return true;
  }

 private:
  // The kinds of key `=` compares as a plain equality of keys.
  enum Kind { kNone, kInteger, kText };
  static constexpr uint32_t kEnd = UINT32_MAX;
  // What a row costs the lookup besides its text: its chain link and its share of the table.
  static constexpr int64_t kBytesPerRow = 48;

  static Kind KindOf(const VantorValue& value) {
    if (value.GetType() == kTypeInteger) return kInteger;
    if (value.GetType() == kTypeString) return kText;
    return kNone;
  }

  template <typename Map, typename Key>
  void Link(Map* map, const Key& key, uint32_t row) {
    auto [found, added] = map->try_emplace(key, row);
    if (!added) {
      mNext[row] = found->second;
      found->second = row;
    }
  }

  bool Take(const EvalNode& node, int32_t table, const RowTuple& tuple) {
    if (node.Kind() != kEvalCompare) return false;
    const auto& compare = static_cast<const EvalCompare&>(node);
    if (compare.mOperator != kCompareEqual || !IsColumn(compare.mLeft) ||
        !IsColumn(compare.mRight)) {
      return false;
    }
    const auto* left = static_cast<const EvalColumn*>(compare.mLeft.get());
    const auto* right = static_cast<const EvalColumn*>(compare.mRight.get());
    if (right->mTable == table) std::swap(left, right);
    if (left->mTable != table || right->mTable == table || right->mTable < 0 ||
        static_cast<size_t>(right->mTable) >= tuple.size() ||
        tuple[static_cast<size_t>(right->mTable)] == kInvalidRowID) {
      return false;
    }
    mInner = left;
    mOuter = right;
    return true;
  }

  static bool IsColumn(const EvalPtr& node) { return node && node->Kind() == kEvalColumn; }

  const EvalColumn* mInner = nullptr;  // the column of the table being bound
  const EvalColumn* mOuter = nullptr;  // the column of a table already bound
  Kind mKind = kNone;
  uint32_t mEncoding = 0;  // of every text key
  std::string mText;       // the text keys, one after the other
  // Per key its first row (a position in the walk), and per row the next row of its key.
  std::unordered_map<int32_t, uint32_t> mByInteger;
  std::unordered_map<std::string_view, uint32_t> mByText;
  std::vector<uint32_t> mNext;
};

}  // namespace

bool VantorQuery::Passes(const EvalNode& condition, const EvalContext& context) const {
  VantorValue value;
  return condition.Evaluate(context, &value) && value.GetInteger() != 0;
}

bool VantorQuery::Hold(int64_t bytes, Run* run) const {
  if (run->exceeded != nullptr) return false;
  run->bytes += bytes;
  if (run->bytes <= run->limits.maxBytes) return true;
  run->exceeded = "Error: Query result too large.";
  return false;
}

bool VantorQuery::CountsRowsOnly() const {
  if (mTables.size() != 1 || mWhere || !mGroupBy.empty() || mColumns.empty()) return false;
  return std::all_of(mColumns.begin(), mColumns.end(), [](const EvalPtr& column) {
    if (column->Kind() != kEvalAggregate) return false;
    const auto& aggregate = static_cast<const EvalAggregate&>(*column);
    return aggregate.mAggregate == kAggregateCount && !aggregate.mArgument;
  });
}

void VantorQuery::CountRows(Run* run) const {
  const int64_t rows = mTables.front()->QtyRows();
  // Collecting the rows would stop at the first row past the combination limit, or at the first
  // whose tuple no longer fits (the combination is counted first).
  const int64_t tupleBytes = TupleBytes(1, mSlots.size());
  const int64_t pastCombinations = std::max<int64_t>(run->limits.maxCombinations, 0) + 1;
  const int64_t pastBytes =
      std::max<int64_t>(run->limits.maxBytes - run->bytes, -1) / tupleBytes + 1;
  if (rows >= std::min(pastCombinations, pastBytes)) {
    run->exceeded = pastCombinations <= pastBytes
                        ? "Error: Query examines too many row combinations."
                        : "Error: Query result too large.";
    return;
  }
  run->combinations += rows;
  run->bytes += rows * tupleBytes;
  std::vector<VantorValue> values(mColumns.size());
  for (VantorValue& value : values) value.SetInteger(static_cast<int32_t>(rows));
  run->table->AppendRow(std::move(values), RowTuple());
}

bool VantorQuery::FindRowsByKey(const Run& run, std::vector<int32_t>* rowIDs,
                                bool* whereHolds) const {
  if (!ShortcutsEnabled() || mTables.size() != 1 || !mWhere) return false;
  // An operand `column = integer` (either way round) of the WHERE, or of an AND that is the WHERE.
  auto keyOf = [](const EvalNode& node, int32_t* column, int32_t* key) {
    if (node.Kind() != kEvalCompare) return false;
    const auto& compare = static_cast<const EvalCompare&>(node);
    if (compare.mOperator != kCompareEqual || !compare.mLeft || !compare.mRight) return false;
    const EvalNode* side = compare.mLeft.get();
    const EvalNode* other = compare.mRight.get();
    if (side->Kind() != kEvalColumn) std::swap(side, other);
    if (side->Kind() != kEvalColumn || other->Kind() != kEvalLiteral) return false;
    const auto& named = static_cast<const EvalColumn&>(*side);
    const VantorValue& value = static_cast<const EvalLiteral&>(*other).mValue;
    if (named.mTable != 0 || value.GetType() != kTypeInteger || value.IsNull()) return false;
    *column = named.mColumn;
    *key = value.GetInteger();
    return true;
  };
  std::vector<const EvalNode*> operands{mWhere.get()};
  if (mWhere->Kind() == kEvalLogical && static_cast<const EvalLogical&>(*mWhere).mIsAnd) {
    operands.clear();
    for (const EvalPtr& operand : static_cast<const EvalLogical&>(*mWhere).mOperands) {
      if (operand) operands.push_back(operand.get());
    }
  }
  for (const EvalNode* operand : operands) {
    int32_t column = 0;
    int32_t key = 0;
    if (!keyOf(*operand, &column, &key)) continue;
    std::vector<int32_t> found;
    int64_t bound = 0;
    if (!mTables[0]->FindRowsWithInteger(column, key, &found, &bound)) continue;
    // The walk over every row stops at the combination limit; skipping rows must not hide that.
    if (bound > run.limits.maxCombinations - run.combinations) return false;
    *rowIDs = std::move(found);
    // The rows found are those whose cell `=` finds equal to the key.
    *whereHolds = operand == mWhere.get();
    return true;
  }
  return false;
}

void VantorQuery::ScanOneTable(Run* run) const {
  RowTuple row(1, kInvalidRowID);
  // Every row of a table read without a condition becomes a result row: room for them all is
  // made at once where the count is known and the rows may take that much.
  if (!mWhere && !run->aggregate && !mDistinct) {
    const int64_t rows = mTables.front()->KnownRowCount();
    const auto width = static_cast<int64_t>(mColumns.size());
    const int64_t bytes = rows * (width * static_cast<int64_t>(sizeof(VantorValue)) +
                                  2 * static_cast<int64_t>(sizeof(size_t)) + 8);
    if (rows > 0 && bytes <= run->limits.maxBytes - run->bytes) {
      run->table->ReserveRows(static_cast<size_t>(rows), static_cast<size_t>(width), 1);
    }
  }
  // A row the WHERE's first condition rejects, the scan may reject on its own, the row costing
  // its combination all the same. Where the limit is met, the row goes on to meet it below.
  const EvalCompare* first = FirstColumnComparison();
  const EvalContext context = TupleContext(nullptr);
  ScanTest test;
  // Where the WHERE is that comparison alone, a row the test found it to hold for is not judged
  // again: `held` carries the answer from the test to the row's finishing.
  bool held = false;
  const bool whereIsFirst = first == mWhere.get();
  if (first != nullptr) {
    test.column = static_cast<const EvalColumn&>(*first->mLeft).mColumn;
    auto rejected = [run] {
      if (run->combinations >= run->limits.maxCombinations) return false;
      ++run->combinations;
      return true;
    };
    test.mayPass = [&, rejected](VantorValue* value) {
      if (!first->Compare(context, value)) return true;
      held = value->GetInteger() != 0;
      return held || !rejected();
    };
    const uint8_t type = mTables.front()->GetColumn(test.column).mDefault.GetType();
    ScanTest::Numbers numbers;
    if (first->NumberConstant(type, &numbers.constant)) {
      first->NumberOutcomes(&numbers.less, &numbers.equal, &numbers.greater, &numbers.unordered);
      numbers.held = &held;
      numbers.counted = &run->combinations;
      numbers.limit = run->limits.maxCombinations;
      test.numbers = numbers;
    }
  }
  mTables.front()->ScanRows(
      [&](int32_t rowID) {
        const bool holds = held && whereIsFirst;
        held = false;
        if (++run->combinations > run->limits.maxCombinations) {
          run->exceeded = "Error: Query examines too many row combinations.";
          return false;
        }
        row[0] = rowID;
        Finish(row, run, holds);
        return true;
      },
      first != nullptr ? &test : nullptr);
}

const EvalCompare* VantorQuery::FirstColumnComparison() const {
  if (!ShortcutsEnabled() || mTables.size() != 1 || !mWhere) return nullptr;
  // Only the first operand of an AND: the operands after it are not evaluated for a row it
  // rejects, so leaving the row out evaluates nothing the WHERE would have evaluated.
  const EvalNode* node = mWhere.get();
  if (node->Kind() == kEvalLogical) {
    const auto& logical = static_cast<const EvalLogical&>(*node);
    if (!logical.mIsAnd || logical.mOperands.empty()) return nullptr;
    node = logical.mOperands.front().get();
  }
  if (node == nullptr || node->Kind() != kEvalCompare) return nullptr;
  const auto& compare = static_cast<const EvalCompare&>(*node);
  if (!compare.mLeft || !compare.mRight || compare.mLeft->Kind() != kEvalColumn ||
      compare.mRight->Kind() != kEvalLiteral) {
    return nullptr;
  }
  const auto& column = static_cast<const EvalColumn&>(*compare.mLeft);
  return column.mTable == 0 && column.mColumn >= 1 ? &compare : nullptr;
}

bool VantorQuery::DecidesEachRow() const {
  if (mTables.size() != 1) return false;
  if (!mWhere) return true;
  bool single = false;
  return mWhere->PendingTable(RowTuple(1, kInvalidRowID), &single) == 0 && single;
}

void VantorQuery::Walk(Run* run) const {
  // One table whose WHERE is decided row by row: its rows are finished as a scan meets them,
  // as the search below would finish them, in the same order.
  std::vector<int32_t> found;
  bool foundHold = false;  // the WHERE holds for every row found by key
  const bool foundByKey = FindRowsByKey(*run, &found, &foundHold);
  if (!foundByKey && ShortcutsEnabled() && DecidesEachRow()) {
    ScanOneTable(run);
    return;
  }
  // Each table's row ids, read once: an inner table of a join is walked once per outer row.
  std::vector<std::vector<int32_t>> rowIDs(mTables.size());
  std::vector<bool> rowIDsRead(mTables.size(), false);
  // Each table's lookup for a join, made the first time the table is bound after another.
  std::vector<std::unique_ptr<JoinLookup>> lookups(mTables.size());
  std::vector<bool> lookupTried(mTables.size(), !ShortcutsEnabled() || !mWhere);
  std::vector<int32_t> matches;
  if (foundByKey) {  // a one-table query whose rows its key found
    rowIDs[0] = std::move(found);
    rowIDsRead[0] = true;
  }

  std::vector<RowTuple> stack;
  stack.emplace_back(mTables.size(), kInvalidRowID);
  RowTuple next;
  while (!stack.empty() && run->exceeded == nullptr) {
    RowTuple tuple = std::move(stack.back());
    stack.pop_back();
    int32_t first = FirstUnchosen(tuple);
    if (first < 0) {
      Finish(tuple, run);
      continue;
    }
    // Bind the table the WHERE needs next; once it is bound, "single" says the WHERE can be
    // decided for each new tuple before it is pushed.
    int32_t chosen = first;
    bool single = true;
    if (mWhere) {
      bool whereSingle = false;
      int32_t pending = mWhere->PendingTable(tuple, &whereSingle);
      if (pending >= 0 && static_cast<size_t>(pending) < tuple.size() &&
          tuple[static_cast<size_t>(pending)] == kInvalidRowID) {
        chosen = pending;
        single = whereSingle;
      } else {
        single = false;
      }
    }
    auto index = static_cast<size_t>(chosen);
    if (!rowIDsRead[index]) {
      mTables[index]->GetRowIDs(&rowIDs[index]);
      rowIDsRead[index] = true;
    }
    // Once the WHERE is decided here, a row it rejects costs one combination and nothing more,
    // so a join lookup may skip it (counting it still: the limit is met exactly where the walk
    // would meet it).
    if (single && !lookupTried[index]) {
      lookupTried[index] = true;
      auto lookup = std::make_unique<JoinLookup>();
      if (lookup->Find(*mWhere, chosen, tuple) &&
          lookup->Build(rowIDs[index], chosen, mTables.size(), TupleContext(nullptr),
                        run->limits.maxBytes - run->bytes)) {
        lookups[index] = std::move(lookup);
      }
    }
    const std::vector<int32_t>& all = rowIDs[index];
    bool keyed = false;
    if (single && lookups[index]) {
      EvalContext bound = TupleContext(&tuple);
      keyed = lookups[index]->Matches(bound, &matches);
    }
    const size_t count = keyed ? matches.size() : all.size();
    size_t walked = 0;  // the rows of `all` counted so far
    auto skipTo = [&](size_t position) {
      run->combinations += static_cast<int64_t>(position - walked);
      walked = position;
      if (run->combinations <= run->limits.maxCombinations) return true;
      run->exceeded = "Error: Query examines too many row combinations.";
      return false;
    };
    EvalContext context = TupleContext(&next);
    for (size_t i = 0; i < count; ++i) {
      const size_t position = keyed ? static_cast<size_t>(matches[i]) : i;
      if (!skipTo(position)) break;
      ++walked;
      const int32_t rowID = all[position];
      if (++run->combinations > run->limits.maxCombinations) {
        run->exceeded = "Error: Query examines too many row combinations.";
        break;
      }
      next = tuple;
      next[index] = rowID;
      bool complete = FirstUnchosen(next) < 0;
      if (single && complete) {
        Finish(next, run, foundHold);
        continue;
      }
      if (mWhere && single) {
        VantorValue value;
        // A WHERE that cannot be evaluated yet does not drop the tuple.
        if (mWhere->Evaluate(context, &value) && value.GetInteger() == 0) continue;
      }
      stack.push_back(next);
    }
    if (keyed && run->exceeded == nullptr) (void)skipTo(all.size());
  }
}

std::unique_ptr<ResultTable> VantorQuery::Execute(VantorResult* result) {
  auto table = std::make_unique<ResultTable>();
  bool aggregate = false;
  for (const EvalPtr& column : mColumns) {
    table->AddColumn(ColumnName(*column), column->GetType(mTables));
    aggregate = aggregate || column->HasAggregate();
  }
  // The tuples of an aggregate query are evaluated again after the search (keys, aggregates,
  // HAVING): the columns that needs are read once, while the search has each row at hand.
  mSlots.clear();
  if (aggregate) {
    for (const EvalPtr& column : mColumns) AssignSlots(column.get(), mTables.size(), &mSlots);
    for (const EvalPtr& key : mGroupBy) AssignSlots(key.get(), mTables.size(), &mSlots);
    AssignSlots(mHaving.get(), mTables.size(), &mSlots);
  }
  Run run{table.get(), aggregate, {}, {}, mSession->mQueryLimits};
  if (aggregate && ShortcutsEnabled() && StreamsAggregates()) {
    run.streaming = true;
    for (const EvalPtr& column : mColumns) {
      run.streamed.push_back(static_cast<const EvalAggregate&>(*column).Start(&mTables));
    }
  }
  run.groupStreaming = aggregate && ShortcutsEnabled() && StreamsGroups();
  if (aggregate && ShortcutsEnabled() && CountsRowsOnly()) {
    CountRows(&run);
  } else {
    Walk(&run);
    if (aggregate && run.exceeded == nullptr) AddGroups(&run);
  }
  if (run.exceeded != nullptr) {
    Report(result, kREStateInternalError, run.exceeded);
    return nullptr;
  }
  if (!mOrderColumns.empty()) table->Sort(mOrderColumns, mOrderDirections);
  return table;
}

void VantorQuery::Finish(const RowTuple& tuple, Run* run, bool whereHolds) const {
  EvalContext context = TupleContext(&tuple);
  if (mWhere && !whereHolds && !Passes(*mWhere, context)) return;
  if (run->aggregate) {
    // Streamed or not, the tuple counts against the limits as a collected one.
    if (!Hold(TupleBytes(tuple.size(), mSlots.size()), run)) return;
    if (run->streaming) {
      for (size_t i = 0; i < mColumns.size(); ++i) {
        static_cast<const EvalAggregate&>(*mColumns[i]).Accumulate(context, &run->streamed[i]);
      }
      return;
    }
    if (run->groupStreaming) {
      StreamGroup(context, run);
      return;
    }
    run->collected.push_back(tuple);
    for (const auto& [number, column] : mSlots) {
      SlotValue& slot = run->collectedValues.emplace_back();
      slot.readable = mTables[static_cast<size_t>(number)]->GetValue(
          tuple[static_cast<size_t>(number)], column, &slot.value);
    }
    return;
  }
  if (mEachRow) mEachRow(context);
  EvaluateInto(mColumns, context, &run->rowValues);
  AddRowIfNew(run->rowValues, tuple, run);
}

void VantorQuery::AddRowIfNew(std::span<VantorValue> values, std::span<const int32_t> source,
                              Run* run) const {
  ResultTable* table = run->table;
  auto isDuplicateOf = [&](int32_t row) {
    const std::span<const VantorValue> stored = table->RowValues(row);
    bool duplicate = stored.size() == values.size();
    for (size_t i = 0; duplicate && i < values.size(); ++i) duplicate = values[i].Equals(stored[i]);
    return duplicate;
  };
  uint64_t hash = 0;
  const bool hashed = mDistinct && run->distinct.Hash(values, &hash);
  if (hashed) {
    auto [first, last] = run->distinct.Candidates(hash);
    for (auto it = first; it != last; ++it) {
      if (isDuplicateOf(it->second)) return;
    }
  } else if (mDistinct) {
    for (int32_t row = table->QtyRows() - 1; row >= 0; --row) {
      if (isDuplicateOf(row)) return;
    }
  }
  if (!Hold(RowBytes(values, source.size()), run)) return;
  if (hashed) run->distinct.File(hash, table->QtyRows());
  table->AppendRow(values, source);
}

bool VantorQuery::StreamsAggregates() const {
  if (!mGroupBy.empty() || mHaving || mColumns.empty()) return false;
  return std::all_of(mColumns.begin(), mColumns.end(), [](const EvalPtr& column) {
    return column->Kind() == kEvalAggregate &&
           static_cast<const EvalAggregate&>(*column).Accumulates();
  });
}

bool VantorQuery::StreamsGroups() const {
  if (mGroupBy.empty() || mHaving || mColumns.empty()) return false;
  return std::all_of(mColumns.begin(), mColumns.end(), [this](const EvalPtr& column) {
    if (!column->HasAggregate()) return true;
    if (column->Kind() != kEvalAggregate) return false;
    const auto& aggregate = static_cast<const EvalAggregate&>(*column);
    // A group's tuples are taken in the byte order of their keys, which is not known while they
    // come: only aggregates that order cannot change (a count, a sum of integers) stream.
    return aggregate.Accumulates() &&
           (aggregate.mAggregate == kAggregateCount ||
            (aggregate.mAggregate == kAggregateSum &&
             aggregate.Start(&mTables).argumentType != kTypeDouble));
  });
}

void VantorQuery::StreamGroup(const EvalContext& context, Run* run) const {
  run->order.clear();
  run->same.clear();
  GroupKeys(mGroupBy, context, &run->order, &run->same);
  auto [found, added] =
      run->groupIndex.try_emplace(run->same, static_cast<uint32_t>(run->groups.size()));
  if (added) {
    Run::Group& group = run->groups.emplace_back();
    group.same = run->same;
    group.values.resize(mColumns.size());
    group.states.resize(mColumns.size());
    for (size_t i = 0; i < mColumns.size(); ++i) {
      if (mColumns[i]->HasAggregate()) {
        group.states[i] = static_cast<const EvalAggregate&>(*mColumns[i]).Start(&mTables);
      }
    }
  }
  Run::Group& group = run->groups[found->second];
  // The group's row reads its first tuple in the byte order of the keys, the earliest of equal
  // ones.
  if (added || CompareBinary(std::string_view(run->order), std::string_view(group.order)) < 0) {
    group.order = run->order;
    for (size_t i = 0; i < mColumns.size(); ++i) {
      if (mColumns[i]->HasAggregate()) continue;
      VantorValue& value = group.values[i];
      value = VantorValue();
      if (!mColumns[i]->Evaluate(context, &value)) value = VantorValue();
    }
  }
  for (size_t i = 0; i < mColumns.size(); ++i) {
    if (mColumns[i]->HasAggregate()) {
      static_cast<const EvalAggregate&>(*mColumns[i]).Accumulate(context, &group.states[i]);
    }
  }
}

void VantorQuery::AddGroups(Run* run) const {
  if (run->groupStreaming) {
    // Groups come in the order of their first keys (GroupBefore), as collected groups do.
    std::vector<uint32_t> order(run->groups.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [run](uint32_t a, uint32_t b) {
      const Run::Group& x = run->groups[a];
      const Run::Group& y = run->groups[b];
      return GroupBefore(x.order, x.same, y.order, y.same);
    });
    for (uint32_t index : order) {
      Run::Group& group = run->groups[index];
      for (size_t i = 0; i < mColumns.size(); ++i) {
        if (mColumns[i]->HasAggregate()) {
          static_cast<const EvalAggregate&>(*mColumns[i]).Conclude(group.states[i],
                                                                   &group.values[i]);
        }
      }
      AddRowIfNew(group.values, {}, run);
    }
    return;
  }
  if (run->streaming) {
    std::vector<VantorValue> values(mColumns.size());
    for (size_t i = 0; i < mColumns.size(); ++i) {
      static_cast<const EvalAggregate&>(*mColumns[i]).Conclude(run->streamed[i], &values[i]);
    }
    run->table->AppendRow(std::move(values), RowTuple());
    return;
  }
  // Each collected tuple's values, read when it was collected.
  std::vector<const SlotValue*> read(run->collected.size(), nullptr);
  if (!mSlots.empty()) {
    for (size_t i = 0; i < read.size(); ++i) read[i] = &run->collectedValues[i * mSlots.size()];
  }
  if (mGroupBy.empty()) {
    // One row over everything collected, even when nothing was: COUNT(*) of nothing is 0.
    std::vector<const RowTuple*> group;
    group.reserve(run->collected.size());
    for (const RowTuple& tuple : run->collected) group.push_back(&tuple);
    EvalContext context = GroupContext(&group);
    context.groupValues = &read;
    EvaluateInto(mColumns, context, &run->rowValues);
    run->table->AppendRow(run->rowValues, {});
    return;
  }
  // Every tuple's keys, in the order the tuples were collected.
  std::vector<GroupKey> keys(run->collected.size());
  for (size_t i = 0; i < run->collected.size(); ++i) {
    EvalContext context = TupleContext(&run->collected[i]);
    context.values = read[i];
    GroupKeys(mGroupBy, context, &keys[i].order, &keys[i].same);
  }
  std::vector<std::vector<uint32_t>> groups = FormGroups(keys, ShortcutsEnabled());
  // Within a group, tuples come in the byte order of their keys (keys differ only where text
  // differs in letter case), those of equal keys as they were collected; the group's row reads
  // its first tuple.
  for (std::vector<uint32_t>& members : groups) {
    const std::string& first = keys[members.front()].order;
    const bool alike = std::all_of(members.begin(), members.end(),
                                   [&](uint32_t member) { return keys[member].order == first; });
    if (alike) continue;
    std::stable_sort(members.begin(), members.end(), [&keys](uint32_t a, uint32_t b) {
      return CompareBinary(std::string_view(keys[a].order), std::string_view(keys[b].order)) < 0;
    });
  }
  std::sort(groups.begin(), groups.end(),
            [&keys](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
              const GroupKey& x = keys[a.front()];
              const GroupKey& y = keys[b.front()];
              return GroupBefore(x.order, x.same, y.order, y.same);
            });
  std::vector<const RowTuple*> group;
  std::vector<const SlotValue*> groupRead;
  for (const std::vector<uint32_t>& members : groups) {
    group.clear();
    groupRead.clear();
    for (uint32_t member : members) {
      group.push_back(&run->collected[member]);
      groupRead.push_back(read[member]);
    }
    EvalContext context = GroupContext(&group);
    context.groupValues = &groupRead;
    if (!mHaving || Passes(*mHaving, context)) {
      EvaluateInto(mColumns, context, &run->rowValues);
      AddRowIfNew(run->rowValues, {}, run);
    }
  }
}

// ---- SELECT -------------------------------------------------------------------------------------

std::unique_ptr<ResultTable> ExecuteSelect(const SQLSelect& select, const VantorCatalog& catalog,
                                           const VantorSession& session, VantorResult* result,
                                           NameList* fromNames, NameList* columnNames,
                                           std::vector<int32_t>* tableNumbers) {
  VantorQuery query(catalog, session);
  NameList rangeNames;
  for (const auto& ref : select.mFrom) {
    VantorTable* table = catalog.Find(ref->mTableName);
    if (table == nullptr) {
      ReportTableNotFound(result, ref->mTableName);
      return nullptr;
    }
    query.mTables.push_back(table);
    if (fromNames != nullptr) fromNames->push_back(table->mName);
    rangeNames.push_back(ref->mRangeVariable.IsEmpty() ? ref->mTableName : ref->mRangeVariable);
  }
  VantorBinder binder(&rangeNames, &query.mTables, result);

  for (const auto& item : select.mItems) {
    if (item->mExpr) {
      binder.AddResultColumns(*item->mExpr, &query.mColumns, columnNames, tableNumbers);
    }
  }
  if (select.mWhere) {
    query.mWhere = binder.CompileCondition(*select.mWhere);
    if (!query.mWhere) return nullptr;
  }
  for (const auto& entry : select.mGroupBy) {
    if (CompareNoCase(entry->mText.View(), "NULL") == 0) return nullptr;
    EvalPtr node = binder.Compile(*entry);
    if (!node) return nullptr;
    query.mGroupBy.push_back(std::move(node));
  }
  if (select.mHaving) {
    query.mHaving = binder.CompileCondition(*select.mHaving);
    if (!query.mHaving) return nullptr;
  }
  for (size_t i = 0; i < select.mOrderBy.size(); ++i) {
    // ORDER BY names a result column; a name that matches none is ignored.
    for (size_t c = 0; c < query.mColumns.size(); ++c) {
      if (CompareNoCase(ColumnName(*query.mColumns[c]), select.mOrderBy[i]) == 0) {
        query.mOrderColumns.push_back(static_cast<int32_t>(c));
        bool descending = i < select.mOrderDescending.size() && select.mOrderDescending[i];
        query.mOrderDirections.push_back(descending ? -1 : 1);
        break;
      }
    }
  }
  query.mDistinct = select.mDistinct;

  std::unique_ptr<ResultTable> table = query.Execute(result);
  if (!table) return nullptr;
  // A table found damaged (before or while the query read it) answered only part of its rows.
  for (const VantorTable* from : query.mTables) {
    if (from->IsDamaged()) {
      ReportTableDamaged(result, from->mName);
      return nullptr;
    }
  }
  if (result != nullptr && (!table || table->QtyRows() == 0) &&
      result->State() == kREStateSuccess) {
    *result = VantorResult(kREStateNoData);
  }
  return table;
}

}  // namespace vantor
