// The switch over the engine's shortcuts: faster ways (a hash join, ...) of computing exactly the
// results the plain ways compute. Tests run everything both ways and expect the same output.
#pragma once

namespace vantor {

// On by default. Process-wide: set it from one thread while no statement runs.
void SetShortcutsEnabled(bool enabled);
[[nodiscard]] bool ShortcutsEnabled();

}  // namespace vantor
