// A hash index over rows of values that agrees with how DISTINCT compares them.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "foundation/Value.h"

namespace vantor {

// Rows of values (a DISTINCT result's rows, or the single values of an aggregate's DISTINCT) found
// by a hash of their values, so that a new row is compared only with the rows it may equal
// instead of with every row so far. The hash must agree with
// `Equals`, which compares by the left value's type (text without regard to letter case, in a
// common encoding): it does while every column's non-NULL values have one type, and its texts
// one encoding. Once a row breaks that, the index is given up and every row is compared, as it
// is with the shortcuts switched off.
class DistinctIndex {
 public:
  explicit DistinctIndex(bool usable) : mUsable(usable) {}

  // The hash of `values`, after checking that they keep to their columns' type and encoding;
  // false (the index given up) when they do not.
  [[nodiscard]] bool Hash(std::span<const VantorValue> values, uint64_t* hash);

  // The rows filed under `hash`.
  [[nodiscard]] auto Candidates(uint64_t hash) const { return mRows.equal_range(hash); }
  void File(uint64_t hash, int32_t row) { mRows.emplace(hash, row); }

 private:
  static constexpr int kNoTypeYet = -1;

  bool GiveUp() {
    mUsable = false;
    mRows.clear();
    return false;
  }

  bool mUsable;
  std::vector<int> mTypes;            // per column: the type of its non-NULL values
  std::vector<uint64_t> mEncodings;   // per column: its texts' encoding + 1, or 0 before one
  std::unordered_multimap<uint64_t, int32_t> mRows;
};


}  // namespace vantor
