// The class functions: making and ending an instance's handle, create-or-connect over the
// DatabaseFile folder item, and the last row identifier and schema data methods.
#include "plugin/DatabaseClass.h"

#include <cstddef>
#include <memory>

#include "engine/Dispatch.h"
#include "foundation/TextString.h"
#include "plugin/Engine.h"
#include "plugin/Handle.h"
#include "plugin/HostServices.h"
#include "plugin/Trace.h"
#include "storage/DatabaseFolder.h"
#include "volume/FolderItem.h"

namespace vantor::plugin {
namespace {

ClassDefinition& Definition();

// The handle of a host instance, as the host knows it; null when the host has none.
Handle* HandleOfInstance(void* instance) {
  return HandleOf(service::GetDBFromZEPHdbDatabase(instance));
}

// The handle inside a host instance's data, where the constructor made it.
Handle* HandleInData(void* instance) {
  if (instance == nullptr) return nullptr;
  return reinterpret_cast<Handle*>(static_cast<unsigned char*>(instance) + Definition().dataOffset);
}

void Constructor(void* instance) {
  Handle* handle = ConstructHandleAt(HandleInData(instance));
  if (handle == nullptr) return;
  service::ConstructDBDatabase(instance, RecordOf(handle), EngineDefinition());
}

// Gives back the DatabaseFile item and the result's message. The database stays open: the host
// closes it through the engine after the destructor. The handle is found where the constructor
// made it, so the item is given back even by a host that never bound the instance to it.
void Destructor(void* instance) {
  Handle* handle = HandleInData(instance);
  if (handle == nullptr) return;
  service::UnlockObject(handle->mDatabaseFile);
  handle->mResult = VantorResult();
}

// Connect (create false) and CreateDatabaseFile (create true).
bool CreateOrConnect(void* instance, bool create) {
  Trace("VantorDatabaseCreateOrConnect");
  Handle* handle = HandleOfInstance(instance);
  if (handle == nullptr) return false;
  if (handle->mDatabase != nullptr) return true;
  std::unique_ptr<FolderItemImp> item = NativeItemOf(handle->mDatabaseFile);
  if (!item) return false;
  std::unique_ptr<DatabaseFolder> folder = DatabaseFolder::Open(*item, create);
  if (!folder) return false;
  // Connecting needs a database there already; nothing is written otherwise.
  if (!create && !folder->DataFileExists(TextString::FromText("_schema.dat"))) return false;
  std::unique_ptr<VantorDatabase> database = OpenDatabase(std::move(folder));
  if (!database || !database->IsUsable()) return false;
  handle->mDatabase = database.release();
  service::SetDBIsConnected(instance, true);
  return true;
}

bool Connect(void* instance) { return CreateOrConnect(instance, false); }

bool CreateDatabaseFile(void* instance) { return CreateOrConnect(instance, true); }

int LastRowID(void* instance, ::TextString* tableName) {
  Handle* handle = HandleOfInstance(instance);
  if (handle == nullptr || handle->mDatabase == nullptr) return 0;
  VantorTable* table = handle->mDatabase->Catalog().Find(FromHostString(tableName));
  return table != nullptr ? table->mLastRowID : 0;
}

::TextString* GetSchemaData(void* instance) {
  Handle* handle = HandleOfInstance(instance);
  if (handle == nullptr || handle->mDatabase == nullptr) return nullptr;
  return ToHostString(handle->mDatabase->GetSchemaData(&handle->mResult));
}

void ReplaceSchemaData(void* instance, ::TextString* newSchema) {
  Handle* handle = HandleOfInstance(instance);
  if (handle == nullptr || handle->mDatabase == nullptr) return;
  handle->mDatabase->ReplaceSchemaData(FromHostString(newSchema), &handle->mResult);
}

// A method's function as the entry stores it; the host casts it back to the declared signature.
template <typename Fn>
ZEPHMethodFn AsMethod(Fn function) {
  return reinterpret_cast<ZEPHMethodFn>(function);
}

constexpr int kMethodCount = 5;

MethodDefinition gMethods[kMethodCount] = {
    {AsMethod(&Connect), nullptr, VANTOR_DECL_CONNECT, 0},
    {AsMethod(&CreateDatabaseFile), nullptr, VANTOR_DECL_CREATE_DATABASE_FILE, 0},
    {AsMethod(&LastRowID), nullptr, VANTOR_DECL_LAST_ROW_ID, 0},
    {AsMethod(&GetSchemaData), nullptr, VANTOR_DECL_GET_SCHEMA_DATA, 0},
    {AsMethod(&ReplaceSchemaData), nullptr, VANTOR_DECL_REPLACE_SCHEMA_DATA, 0},
};

// The three-word copy of gMethods for hosts older than 5.9, filled when first wanted.
ShortMethodDefinition gShortMethods[kMethodCount] = {};

PropertyDefinition gProperties[] = {
    {nullptr,
     VANTOR_PROPERTY_DATABASE_FILE,
     "FolderItem",
     0,
     ZEPH_PROPERTY_HOST_FIELD,
     ZEPH_PROPERTY_HOST_FIELD,
     offsetof(::DatabaseHandle, databaseFile),
     {}},
};

ClassDefinition gClass = {
    .version = VANTOR_ENGINE_VERSION,
    .className = VANTOR_CLASS_NAME,
    .superclassName = VANTOR_SUPERCLASS_NAME,
    .dataSize = sizeof(::DatabaseHandle),
    .dataOffset = 0,
    .constructor = &Constructor,
    .destructor = &Destructor,
    .properties = gProperties,
    .propertyCount = 1,
    .methods = gMethods,
    .methodCount = kMethodCount,
    .reserved = {},
};

ClassDefinition& Definition() { return gClass; }

}  // namespace

ClassDefinition* DatabaseClass(bool shortEntries) {
  if (shortEntries) {
    for (int i = 0; i < kMethodCount; ++i) {
      gShortMethods[i] = {gMethods[i].function, gMethods[i].secondFunction,
                          gMethods[i].declaration};
    }
    gClass.methods = gShortMethods;
  } else {
    gClass.methods = gMethods;
  }
  return &gClass;
}

}  // namespace vantor::plugin
