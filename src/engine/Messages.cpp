// Shared result messages.
#include "engine/Messages.h"

#include "foundation/TextBuilder.h"

namespace vantor {
namespace {

// Joins the two fixed pieces and the name into one text and overwrites the whole of `*result` with
// it; the pieces must bring their own spaces, since none are added around the name.
void ReportAround(VantorResult* result, const VantorState* state, std::string_view before,
                  const TextString& name, std::string_view after) {
  // Tested before the text is built, so a caller that wants no result doesn't pay for the joining.
  if (result == nullptr) return;
  *result = VantorResult(state, TextBuilder().Add(before).Add(name).Add(after).Finish());
}

}  // namespace

// ExecuteInsert, ExecuteUpdate and ExecuteDelete pass the name as the statement spells it, having
// no table to take one from.
void ReportTableNotFound(VantorResult* result, const TextString& name) {
  ReportAround(result, kREStateTableNotFound, "Error: Table ", name, " not found.");
}

void ReportColumnNotFound(VantorResult* result, const TextString& name) {
  ReportAround(result, kREStateColumnNotFound, "Error: Column ", name, " not found.");
}

void ReportTransactionInProgress(VantorResult* result, const TextString& name) {
  ReportAround(result, kREStateInvalidTransaction, "Error: Table ", name,
               " has a transaction in progress.");
}

// RowsToChange reports this after its search, replacing whatever `*result` held.
void ReportTableDamaged(VantorResult* result, const TextString& name) {
  ReportAround(result, kREStateInternalError, "Error: Table ", name, " is damaged.");
}

// The text is used as given: a caller wanting the "Error: " prefix or the full stop must include
// it.
void Report(VantorResult* result, const VantorState* state, std::string_view message) {
  if (result != nullptr) *result = VantorResult(state, TextString::FromText(message));
}

}  // namespace vantor
