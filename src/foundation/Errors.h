// Result states: the fixed table of five-character state codes with their default messages, the
// VantorResult every statement reports through, and the parser error codes with their messages.
#pragma once

#include <cstdint>

#include "foundation/TextString.h"

namespace vantor {

// One entry of the state table. States are told apart by identity: compare the address with the
// kREState constants, never the code text.
struct VantorState {
  const char* code;
  const char* message;
};

inline constexpr int kStateCount = 19;
inline constexpr VantorState kStateTable[kStateCount] = {
    {"00000", "Success"},
    {"02000", "No records found."},
    {"01004", "Warning: String truncated on right."},
    {"01S09", "Warning: Invalid SQL keyword."},
    {"07000", "Error: Dynamic SQL error."},
    {"42S01", "Error: Table already exists."},
    {"42S02", "Error: Table not found."},
    {"42S11", "Error: Index already exists."},
    {"42S12", "Error: Index not found."},
    {"42S21", "Error: Column already exists."},
    {"42S22", "Error: Column not found."},
    {"21S01", "Error: Insert value list does not match column list."},
    {"22000", "Error: Data exception."},
    {"22023", "Error: Invalid parameter."},
    {"23000", "Error: Integrity constraint violation."},
    {"25000", "Error: Invalid transaction state."},
    {"25S02", "Error: Transaction in progress."},
    {"0A000", "Error: Unsupported SQL feature."},
    {"72000", "Error: Internal SQL processor error."},
};

inline constexpr const VantorState* kREStateSuccess = &kStateTable[0];
inline constexpr const VantorState* kREStateNoData = &kStateTable[1];
inline constexpr const VantorState* kREStateStringTruncated = &kStateTable[2];
inline constexpr const VantorState* kREStateInvalidKeyword = &kStateTable[3];
inline constexpr const VantorState* kREStateDynamicSQLError = &kStateTable[4];
inline constexpr const VantorState* kREStateTableExists = &kStateTable[5];
inline constexpr const VantorState* kREStateTableNotFound = &kStateTable[6];
inline constexpr const VantorState* kREStateIndexExists = &kStateTable[7];
inline constexpr const VantorState* kREStateIndexNotFound = &kStateTable[8];
inline constexpr const VantorState* kREStateColumnExists = &kStateTable[9];
inline constexpr const VantorState* kREStateColumnNotFound = &kStateTable[10];
inline constexpr const VantorState* kREStateInsertMismatch = &kStateTable[11];
inline constexpr const VantorState* kREStateDataException = &kStateTable[12];
inline constexpr const VantorState* kREStateInvalidParameter = &kStateTable[13];
inline constexpr const VantorState* kREStateConstraintViolation = &kStateTable[14];
inline constexpr const VantorState* kREStateInvalidTransaction = &kStateTable[15];
inline constexpr const VantorState* kREStateTransactionInProgress = &kStateTable[16];
inline constexpr const VantorState* kREStateUnsupported = &kStateTable[17];
inline constexpr const VantorState* kREStateInternalError = &kStateTable[18];

// A state and an optional message that overrides the state's default text. A small value: a
// copy shares the message string. Laid out as the host sees it: the state pointer, then the
// message record pointer.
class VantorResult {
 public:
  VantorResult() noexcept = default;
  explicit VantorResult(const VantorState* state, const TextString& message = TextString()) noexcept
      : mState(state), mMessage(message) {}

  [[nodiscard]] const VantorState* State() const noexcept { return mState; }
  [[nodiscard]] const TextString& Message() const noexcept { return mMessage; }
  [[nodiscard]] bool IsSuccess() const noexcept { return mState == kREStateSuccess; }

  // The message when there is one, else the state's default message as a new string; the empty
  // string for a state that is not in the table.
  [[nodiscard]] TextString Description() const;

 private:
  const VantorState* mState = kREStateSuccess;
  TextString mMessage;
};

// The parser's error codes (its last error), in the order the parser numbers them.
enum ParseError : int32_t {
  kNoError = 0,
  kErrKeywordExpected = 1,
  kErrTableNameExpected = 2,
  kErrRangeVarExpected = 3,
  kErrIndexNameExpected = 4,
  kErrFromExpected = 5,
  kErrIntoExpected = 6,
  kErrSetExpected = 7,
  kErrUnbalancedParens = 8,
  kErrColumnNameExpected = 9,
  kErrCommaOrParenExpected = 10,
  kErrValuesExpected = 11,
  kErrParenExpected = 12,
  kErrEqualsExpected = 13,
  kErrAssignmentValueExpected = 14,
  kErrDataTypeExpected = 15,
  kErrDatetimeIncomplete = 16,
  kErrUnknownFunction = 17,
  kErrNotSupported = 18,
  kErrSyntax = 19,
};

// Writes the result of a parse that ended with `errorCode` into `*result`: success with no
// message for kNoError, otherwise kREStateDynamicSQLError with the error's message (none for a
// code outside the table). Writes nothing when `result` is null.
void ParseErrorResult(int32_t errorCode, VantorResult* result);

}  // namespace vantor
