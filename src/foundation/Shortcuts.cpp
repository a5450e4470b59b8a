// The switch over the engine's shortcuts.
#include "foundation/Shortcuts.h"

namespace vantor {
namespace {

bool gShortcutsEnabled = true;

}  // namespace

void SetShortcutsEnabled(bool enabled) { gShortcutsEnabled = enabled; }

bool ShortcutsEnabled() { return gShortcutsEnabled; }

}  // namespace vantor
