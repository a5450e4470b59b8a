// The plug-in's debug trace hook: every host-facing operation reports what it does in short
// lines, which go to the log the environment names and are dropped otherwise.
#pragma once

#include <string_view>

#include "foundation/TextString.h"

namespace vantor::plugin {

// The environment variable naming the trace destination: a file path (lines are appended), or
// "-" for standard error. Unset or empty: lines are dropped. It is read for every line, so a
// host may turn tracing on and off while the plug-in runs.
inline constexpr const char* kTraceVariable = "VANTOR_TRACE";

// Sends one line to the trace destination. Never fails: a log that cannot be written is ignored.
void Trace(std::string_view line);
// The same for engine text; UTF-16 text is written as UTF-8, other text as its bytes.
void Trace(const TextString& line);

}  // namespace vantor::plugin
