// The database handle as the plug-in reads it: the host's DatabaseHandle record seen through the
// engine's types, and the handles the plug-in allocates for databases opened from data sources.
#pragma once

#include <cstddef>

#include "foundation/Errors.h"
#include "storage/Database.h"
#include "vantor/plugin_abi.h"

namespace vantor::plugin {

// The same four words as ::DatabaseHandle: the open database (owned; null while not connected),
// the outcome of the last operation, and the DatabaseFile folder item, which the host writes and
// the plug-in only reads.
struct Handle {
  VantorDatabase* mDatabase = nullptr;
  VantorResult mResult;
  void* mDatabaseFile = nullptr;
};

static_assert(sizeof(Handle) == sizeof(::DatabaseHandle), "a handle is four words");
static_assert(sizeof(VantorResult) == sizeof(::VantorResult), "the result is two words");
static_assert(offsetof(Handle, mResult) == offsetof(::DatabaseHandle, result) &&
                  offsetof(Handle, mDatabaseFile) == offsetof(::DatabaseHandle, databaseFile),
              "the handle's fields lie where the host reads them");

// The engine's view of a handle record; null stays null.
[[nodiscard]] inline Handle* HandleOf(::DatabaseHandle* handle) {
  return reinterpret_cast<Handle*>(handle);
}
[[nodiscard]] inline ::DatabaseHandle* RecordOf(Handle* handle) {
  return reinterpret_cast<::DatabaseHandle*>(handle);
}

// Makes a handle in the `sizeof(Handle)` bytes at `memory` (instance data the host allocated):
// no database, a success result without message, no DatabaseFile.
Handle* ConstructHandleAt(void* memory);

// Commits and deletes the handle's database, if it has one; the handle stays usable.
void CloseHandleDatabase(Handle* handle);

// A new handle for a database opened from a data source. The plug-in keeps every such handle
// until it is unloaded, because the host may call the engine with it for as long as its database
// object lives, closed or not. Null when memory runs out.
[[nodiscard]] Handle* NewDataSourceHandle();
// Ends a data-source handle that was never handed to the host: closes its database and frees it.
void DiscardDataSourceHandle(Handle* handle);

}  // namespace vantor::plugin
