// The result messages that several statements share, each built in one place from fixed pieces
// around a name.
#pragma once

#include <string_view>

#include "foundation/Errors.h"
#include "foundation/TextString.h"

namespace vantor {

// Each writes its state and message into `*result`; nothing when `result` is null.
// "Error: Table <name> not found." (42S02)
void ReportTableNotFound(VantorResult* result, const TextString& name);
// "Error: Column <name> not found." (42S22)
void ReportColumnNotFound(VantorResult* result, const TextString& name);
// "Error: Table <name> has a transaction in progress." (25000)
void ReportTransactionInProgress(VantorResult* result, const TextString& name);
// "Error: Table <name> is damaged." (72000)
void ReportTableDamaged(VantorResult* result, const TextString& name);
// `state` with the fixed message `message`.
void Report(VantorResult* result, const VantorState* state, std::string_view message);

}  // namespace vantor
