// The ZEPHDatabase class the host offers its users: constructor, destructor, the methods Connect,
// CreateDatabaseFile, LastRowID, GetSchemaData and ReplaceSchemaData, and the DatabaseFile
// property.
#pragma once

#include "vantor/plugin_abi.h"

namespace vantor::plugin {

// The class definition registered with the host (23 words). Its method table is the four-word
// table, or with `shortEntries` (hosts older than 5.9) a copy of its first three words per entry;
// both tables live as long as the plug-in. The host writes the data-offset word after
// registration; the class functions read it whenever they turn an instance into its handle.
[[nodiscard]] ClassDefinition* DatabaseClass(bool shortEntries);

}  // namespace vantor::plugin
