// The SQL functions the parser recognises by name: their codes (positions in the catalogue) and
// canonical names.
#pragma once

#include <cstdint>

#include "foundation/TextString.h"

namespace vantor {

enum FunctionCode : int32_t {
  kFuncBitLength = 0,
  kFuncByteLength = 1,  // OCTET_LENGTH
  kFuncCharLength = 2,  // also written CHARACTER_LENGTH
  kFuncCurrentDate = 3,
  kFuncCurrentTime = 4,
  kFuncCurrentTimestamp = 5,
  kFuncLowercase = 6,
  kFuncUppercase = 7,
  kFuncPosition = 8,
  kFuncSubstring = 9,
  kFuncTrim = 10,
  kFuncLastRowID = 11,
  kFuncAvg = 12,
  kFuncCount = 13,
  kFuncMax = 14,
  kFuncMin = 15,
  kFuncSum = 16,
};

inline constexpr int32_t kFunctionCount = 17;

// Finds the function `*name` names, without regard to letter case. CHARACTER_LENGTH is first
// rewritten in `*name` as CHAR_LENGTH. Returns false when no function has the name.
[[nodiscard]] bool LookupFunction(TextString* name, int32_t* code);

// The canonical (upper-case) name of function `code` as a new string; empty for an unknown code.
[[nodiscard]] TextString FunctionName(int32_t code);

// True for the aggregate functions AVG, COUNT, MAX, MIN and SUM.
[[nodiscard]] constexpr bool IsAggregateFunction(int32_t code) {
  return code >= kFuncAvg && code <= kFuncSum;
}

}  // namespace vantor
