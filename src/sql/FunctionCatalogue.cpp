// The function catalogue: seventeen names in code order, looked up without regard to case.
#include "sql/FunctionCatalogue.h"

namespace vantor {
namespace {

// Maps function names to codes and back through one table whose index is the code, so the order
// here must match FunctionCode.
constexpr const char* kFunctionNames[kFunctionCount] = {
    "BIT_LENGTH", "OCTET_LENGTH", "CHAR_LENGTH", "CURRENT_DATE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "LOWER", "UPPER", "POSITION", "SUBSTRING",
    "TRIM", "LAST_ROWID", "AVG", "COUNT", "MAX",
    "MIN", "SUM",
};

}  // namespace

bool LookupFunction(TextString* name, int32_t* code) {
  // The long spelling has no row of its own; rewriting it first lets the loop find it and gives
  // the caller the canonical name.
  if (CompareNoCase(name->View(), "CHARACTER_LENGTH") == 0) {
    *name = TextString::FromText(kFunctionNames[kFuncCharLength]);
  }
  for (int32_t i = 0; i < kFunctionCount; ++i) {
    if (CompareNoCase(name->View(), kFunctionNames[i]) == 0) {
      *code = i;
      return true;
    }
  }
  return false;
}

TextString FunctionName(int32_t code) {
  if (code < 0 || code >= kFunctionCount) return TextString();
  return TextString::FromText(kFunctionNames[code]);
}

}  // namespace vantor
