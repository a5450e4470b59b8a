// The _TABLES table: a read-only table answered from fixed data instead of files, a
// process-wide instance that no database lists.
#pragma once

#include "storage/Table.h"

namespace vantor {

// The _TABLES table: one column TableName (string) and one row, row 1, holding "_TABLES". Made on
// the first call; the same object afterwards, alive until the process ends. Refuses changes.
[[nodiscard]] VantorTable& TablesTable();

}  // namespace vantor
