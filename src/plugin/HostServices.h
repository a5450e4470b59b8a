// The host's services as the plug-in calls them (each resolved by name on first use and cached),
// the conversions between host strings and engine strings, and holders of host references.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/TextString.h"
#include "vantor/plugin_abi.h"
#include "volume/FolderItem.h"

namespace vantor::plugin {

// Keeps `resolver` for every later look-up and forgets what earlier look-ups found, since a new
// resolver may offer other services. Null leaves every service missing.
void SetResolver(ZEPHResolver resolver);

// One function per service of the host. A service the resolver does not supply is skipped: the
// call does nothing and answers 0, 0.0, null or false. Strings and objects the host answers are
// owned references of the caller, as the host's contract has it.
namespace service {

void RegisterPluginVersion(int version);
// The host's version; 0.0 when the host does not tell.
[[nodiscard]] double QXVersion();
void RegisterDBEngine(DBEngineDefinition* engine);
void RegisterDBCursor(DBCursorDefinition* cursor);
void RegisterClass(ClassDefinition* definition);
void RegisterDataSourceInterface(const char* entryName, VantorDataSourceChooseFn choose);
void RegisterDataSource(const char* key, VantorDataSourceOpenFn open);
void DesignAddDataSource(::TextString* displayName, const char* key, const void* data, int length);
void ConstructDBDatabase(void* instance, ::DatabaseHandle* handle, DBEngineDefinition* engine);
[[nodiscard]] ::DatabaseHandle* GetDBFromZEPHdbDatabase(void* hostDatabase);
void SetDBIsConnected(void* hostDatabase, bool connected);
[[nodiscard]] void* DatabaseFromDBDatabase(::DatabaseHandle* handle, DBEngineDefinition* engine);
[[nodiscard]] void* CursorFromDBCursor(::VantorCursor* cursor, DBCursorDefinition* definition);
[[nodiscard]] ::TextString* BuildString(const void* bytes, int length);
void SetStringEncoding(::TextString* s, uint32_t encoding);
// Null is ignored: the empty string holds no reference.
void UnlockString(::TextString* s);
// Null is ignored.
void UnlockObject(void* object);
[[nodiscard]] ::TextString* PathFromFolderItem(void* folderItem);
// A host method found by its declaration, or null; callers cast it to the declared signature.
[[nodiscard]] void* LoadGlobalMethod(const char* declaration);
[[nodiscard]] void* LoadObjectMethod(void* object, const char* declaration);
// True with the property's text in *out (an owned host string, null for an empty value); false
// leaves *out null.
[[nodiscard]] bool GetPropValueString(void* object, const char* propertyName, ::TextString** out);

}  // namespace service

// The text of a host string (borrowed, never kept) as a new engine string with the same bytes and
// encoding. Null, a record without a buffer, a length that is not positive or a length beyond the
// stated buffer size read as the empty string.
[[nodiscard]] TextString FromHostString(const ::TextString* s);

// A new host string (owned by the caller) with the bytes of `s`, tagged with its encoding; null
// for the empty string and when the host cannot build strings.
[[nodiscard]] ::TextString* ToHostString(const TextString& s);

// A native folder item for the path of a host folder item (ZEPHpathFromFolderItem, whose string
// is given back at once); null when the host has no path for it.
[[nodiscard]] std::unique_ptr<FolderItemImp> NativeItemOf(void* hostFolderItem);

// One owned reference to a host string, given back with ZEPHUnlockString when the holder goes.
class HostString {
 public:
  HostString() = default;
  explicit HostString(::TextString* s) : mString(s) {}
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;
  ~HostString() { service::UnlockString(mString); }

  [[nodiscard]] ::TextString* Get() const { return mString; }
  // The slot to pass to a service that answers through an out parameter. REQUIRES: empty.
  [[nodiscard]] ::TextString** Out() { return &mString; }

 private:
  ::TextString* mString = nullptr;
};

// One owned reference to a host object, given back with ZEPHUnlockObject when the holder goes.
class HostObject {
 public:
  HostObject() = default;
  explicit HostObject(void* object) : mObject(object) {}
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  ~HostObject() { service::UnlockObject(mObject); }

  [[nodiscard]] void* Get() const { return mObject; }

 private:
  void* mObject = nullptr;
};

}  // namespace vantor::plugin
