// Result descriptions and the messages of the parser's error codes.
#include "foundation/Errors.h"

namespace vantor {
namespace {

// Indexed by ParseError; code 0 has no message.
constexpr const char* kParseErrorMessages[] = {
    nullptr,
    "SQL Error: keyword expected",
    "SQL Error: table name expected",
    "SQL Error: range variable expected",
    "SQL Error: index name expected",
    "SQL Error: FROM expected",
    "SQL Error: INTO expected",
    "SQL Error: SET expected",
    "SQL Error: unbalanced parentheses",
    "SQL Error: column name expected",
    "SQL Error: comma or parenthesis expected",
    "SQL Error: keyword values expected",
    "SQL Error: parenthesis expected",
    "SQL Error: equals sign expected",
    "SQL Error: assignment value expected",
    "SQL Error: data type expected",
    "SQL Error: datetime literal incomplete",
    "SQL Error: unknown function",
    "SQL Error: feature not supported",
    "SQL Syntax Error",
};
// Ties the array length to the last error code, 19 + 1 = 20 entries: changing one without the
// other stops the build, and the lookup in ParseErrorResult stays within bounds.
static_assert(sizeof kParseErrorMessages / sizeof kParseErrorMessages[0] == kErrSyntax + 1);

}  // namespace

TextString VantorResult::Description() const {
  if (!mMessage.IsEmpty()) return mMessage;
  // The search compares addresses and never dereferences mState, so a null pointer or a state from
  // elsewhere falls through to the empty string.
  for (const VantorState& state : kStateTable) {
    if (&state == mState) return TextString::FromText(state.message);
  }
  return TextString();
}

void ParseErrorResult(int32_t errorCode, VantorResult* result) {
  if (result == nullptr) return;
  if (errorCode == kNoError) {
    *result = VantorResult(kREStateSuccess);
    return;
  }
  TextString message;
  // A negative code or one above 19 skips the array and leaves the message empty, so Description()
  // falls back to the state's default text; code 9 gives "SQL Error: column name expected".
  if (errorCode > kNoError && errorCode <= kErrSyntax) {
    message = TextString::FromText(kParseErrorMessages[errorCode]);
  }
  *result = VantorResult(kREStateDynamicSQLError, message);
}

}  // namespace vantor
