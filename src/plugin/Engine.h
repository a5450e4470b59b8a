// The engine definition the host calls for every database object: close, execute, select, the
// table/field/index schema cursors, the last error code and text, and the column types.
#pragma once

#include "foundation/TextString.h"
#include "plugin/Handle.h"
#include "vantor/plugin_abi.h"

namespace vantor::plugin {

// The engine definition registered with the host: 28 words, version 7, flags 0x1C00, the engine
// functions in their slots and null elsewhere. Every function accepts a null handle and a handle
// without a database, answering null, 0 or nothing.
[[nodiscard]] DBEngineDefinition* EngineDefinition();

// Runs `sql` on the handle's database as the select slot does: a host cursor (an owned reference
// for the caller) when the text starts with "select " (any letter case) and the query gives a
// result table; otherwise null, with the text run as a statement when it is no select. The
// outcome is in the handle's result. Null without a handle or database.
[[nodiscard]] void* SelectOnHandle(Handle* handle, const TextString& sql);

// True when the module's static data is in place: the column-type table holds 3 for Integer. A
// host that maps the library without running its initialisation would see 0.
[[nodiscard]] bool StaticDataInitialised();

}  // namespace vantor::plugin
