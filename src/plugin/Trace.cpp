// The trace hook over the platform's debug log: lines are dropped unless VANTOR_TRACE names a
// destination.
#include "plugin/Trace.h"

#include <optional>
#include <string>

#include "foundation/TextEncoding.h"
#include "platform/Platform.h"

namespace vantor::plugin {

void Trace(std::string_view line) {
  std::optional<std::string> destination = platform::EnvironmentVariable(kTraceVariable);
  if (!destination || destination->empty()) return;
  platform::WriteDebugLine(*destination, line);
}

void Trace(const TextString& line) {
  if (IsUTF16Code(line.Encoding())) {
    Trace(ToUTF8(line).View());
    return;
  }
  Trace(line.View());
}

}  // namespace vantor::plugin
