// The service cache: each service is looked up through the host's resolver once and kept, a
// missing one as missing. Also the copying of strings across the boundary.
#include "plugin/HostServices.h"

#include <cstddef>

namespace vantor::plugin {
namespace {

// Each value indexes kServiceNames and both cache arrays. A new service goes before kServiceCount,
// with its name at the same position in the name table; otherwise a later entry would be looked up
// under the wrong name and cast to the wrong function type.
enum Service : size_t {
  kRegisterPluginVersion,
  kGetQXVersion,
  kRegisterDBEngine,
  kRegisterDBCursor,
  kRegisterClass,
  kRegisterDataSourceInterface,
  kRegisterDataSource,
  kDesignAddDataSource,
  kConstructDBDatabase,
  kGetDBFromZEPHdbDatabase,
  kSetDBIsConnected,
  kDatabaseFromDBDatabase,
  kCursorFromDBCursor,
  kBuildString,
  kSetStringEncoding,
  kUnlockString,
  kUnlockObject,
  kPathFromFolderItem,
  kLoadGlobalMethod,
  kLoadObjectMethod,
  kGetPropValueString,
  kServiceCount
};

// The names the host knows its services by, in the order of Service.
constexpr const char* kServiceNames[kServiceCount] = {
    "RegisterPluginVersion",    "ZEPHGetQXVersion",
    "PluginRegisterDBEngine",   "PluginRegisterDBCursor",
    "PluginRegisterClass",      "RegisterDataSourceInterface",
    "RegisterDataSource",       "DesignAddDataSource",
    "ZEPHConstructDBDatabase",  "ZEPHGetDBFromZEPHdbDatabase",
    "ZEPHSetDBIsConnected",     "ZEPHdbDatabaseFromDBDatabase",
    "ZEPHdbCursorFromDBCursor", "ZEPHBuildString",
    "ZEPHSetStringEncoding",    "ZEPHUnlockString",
    "ZEPHUnlockObject",         "ZEPHpathFromFolderItem",
    "ZEPHLoadGlobalMethod",     "ZEPHLoadObjectMethod",
    "ZEPHGetPropValueString",
};

// A null in "found" may mean missing or not yet asked for; "looked" tells the two apart, so an
// absent service is asked for only once.
struct Cache {
  ZEPHResolver resolver = nullptr;
  bool looked[kServiceCount] = {};
  void* found[kServiceCount] = {};
};

// The cache is built on the first call, so it does not depend on the order in which static objects
// of other files are initialised.
Cache& TheCache() {
  static Cache cache;
  return cache;
}

// The service as the function type `Fn`, or null when the host does not supply it.
template <typename Fn>
Fn Find(Service which) {
  // Fn is not checked against the service: each caller must pair the function type with its own
  // Service value.
  Cache& cache = TheCache();
  if (!cache.looked[which]) {
    // Without a resolver the answer null is kept too, so a service used before SetResolver counts
    // as missing until SetResolver clears the cache.
    cache.found[which] = cache.resolver != nullptr ? cache.resolver(kServiceNames[which]) : nullptr;
    cache.looked[which] = true;
  }
  // A service arrives as a data pointer; on the platforms we serve both fill one word.
  return reinterpret_cast<Fn>(cache.found[which]);
}

}  // namespace

// Replacing the whole cache also forgets the functions and the misses found through an earlier
// resolver, so every service is looked up again.
void SetResolver(ZEPHResolver resolver) { TheCache() = Cache{resolver, {}, {}}; }

namespace service {

// The wrappers that return nothing quietly do nothing when the host lacks the service, so a caller
// gets no sign of it.
void RegisterPluginVersion(int version) {
  if (auto fn = Find<RegisterPluginVersionFn>(kRegisterPluginVersion)) fn(version);
}

// A missing service gives 0.0, which a version comparison reads as an older host.
double QXVersion() {
  auto fn = Find<ZEPHGetQXVersionFn>(kGetQXVersion);
  return fn != nullptr ? fn() : 0.0;
}

// The host receives the definition's address, not a copy made here; EngineDefinition supplies a
// static object for this.
void RegisterDBEngine(DBEngineDefinition* engine) {
  if (auto fn = Find<PluginRegisterDBEngineFn>(kRegisterDBEngine)) fn(engine);
}

void RegisterDBCursor(DBCursorDefinition* cursor) {
  if (auto fn = Find<PluginRegisterDBCursorFn>(kRegisterDBCursor)) fn(cursor);
}

void RegisterClass(ClassDefinition* definition) {
  if (auto fn = Find<PluginRegisterClassFn>(kRegisterClass)) fn(definition);
}

void RegisterDataSourceInterface(const char* entryName, VantorDataSourceChooseFn choose) {
  if (auto fn = Find<RegisterDataSourceInterfaceFn>(kRegisterDataSourceInterface)) {
    fn(entryName, choose);
  }
}

void RegisterDataSource(const char* key, VantorDataSourceOpenFn open) {
  if (auto fn = Find<RegisterDataSourceFn>(kRegisterDataSource)) fn(key, open);
}

void DesignAddDataSource(::TextString* displayName, const char* key, const void* data, int length) {
  if (auto fn = Find<DesignAddDataSourceFn>(kDesignAddDataSource)) {
    fn(displayName, key, data, length);
  }
}

// The class constructor calls this to tie an instance to its handle and the engine;
// GetDBFromZEPHdbDatabase later asks for the handle by the instance.
void ConstructDBDatabase(void* instance, ::DatabaseHandle* handle, DBEngineDefinition* engine) {
  if (auto fn = Find<ZEPHConstructDBDatabaseFn>(kConstructDBDatabase)) fn(instance, handle, engine);
}

::DatabaseHandle* GetDBFromZEPHdbDatabase(void* hostDatabase) {
  auto fn = Find<ZEPHGetDBFromZEPHdbDatabaseFn>(kGetDBFromZEPHdbDatabase);
  // The null for a missing service passes through HandleOf unchanged, so the class methods treat
  // it as an instance without a handle.
  return fn != nullptr ? fn(hostDatabase) : nullptr;
}

void SetDBIsConnected(void* hostDatabase, bool connected) {
  if (auto fn = Find<ZEPHSetDBIsConnectedFn>(kSetDBIsConnected)) fn(hostDatabase, connected);
}

// Null means that no host object was made, so the caller still has the handle to deal with.
void* DatabaseFromDBDatabase(::DatabaseHandle* handle, DBEngineDefinition* engine) {
  auto fn = Find<ZEPHdbDatabaseFromDBDatabaseFn>(kDatabaseFromDBDatabase);
  return fn != nullptr ? fn(handle, engine) : nullptr;
}

void* CursorFromDBCursor(::VantorCursor* cursor, DBCursorDefinition* definition) {
  auto fn = Find<ZEPHdbCursorFromDBCursorFn>(kCursorFromDBCursor);
  return fn != nullptr ? fn(cursor, definition) : nullptr;
}

::TextString* BuildString(const void* bytes, int length) {
  // The length is passed separately, so the bytes need no terminator.
  auto fn = Find<ZEPHBuildStringFn>(kBuildString);
  return fn != nullptr ? fn(bytes, length) : nullptr;
}

void SetStringEncoding(::TextString* s, uint32_t encoding) {
  if (auto fn = Find<ZEPHSetStringEncodingFn>(kSetStringEncoding)) fn(s, encoding);
}

void UnlockString(::TextString* s) {
  // Null is dropped before the lookup, so callers can give back a string they may never have
  // received.
  if (s == nullptr) return;
  if (auto fn = Find<ZEPHUnlockStringFn>(kUnlockString)) fn(s);
}

void UnlockObject(void* object) {
  // The class destructor relies on this test: its DatabaseFile item is null when the property was
  // never set.
  if (object == nullptr) return;
  if (auto fn = Find<ZEPHUnlockObjectFn>(kUnlockObject)) fn(object);
}

::TextString* PathFromFolderItem(void* folderItem) {
  auto fn = Find<ZEPHpathFromFolderItemFn>(kPathFromFolderItem);
  return fn != nullptr ? fn(folderItem) : nullptr;
}

void* LoadGlobalMethod(const char* declaration) {
  auto fn = Find<ZEPHLoadGlobalMethodFn>(kLoadGlobalMethod);
  // The first argument is the object that owns the method; a global method has none, so null is
  // passed.
  return fn != nullptr ? fn(nullptr, declaration) : nullptr;
}

void* LoadObjectMethod(void* object, const char* declaration) {
  auto fn = Find<ZEPHLoadObjectMethodFn>(kLoadObjectMethod);
  return fn != nullptr ? fn(object, declaration) : nullptr;
}

// On every false return with a usable "out", *out is null, so a caller can release it without
// first checking the answer.
bool GetPropValueString(void* object, const char* propertyName, ::TextString** out) {
  if (out == nullptr) return false;
  *out = nullptr;
  auto fn = Find<ZEPHGetPropValueStringFn>(kGetPropValueString);
  if (fn == nullptr) return false;
  // Only a true answer lets the host's string through; whatever a refusing host left in *out is
  // cleared below.
  if (fn(object, propertyName, out)) return true;
  *out = nullptr;  // a refusal hands nothing over
  return false;
}

}  // namespace service

// Copies the text, so the result does not depend on how long the host keeps its string. A null
// string, a missing buffer and a length of zero or less all give an empty text.
TextString FromHostString(const ::TextString* s) {
  if (s == nullptr || s->buffer == nullptr || s->length <= 0) return {};
  // buffer[0] is the length byte and a terminator follows the text.
  if (s->bufferSize > 0 && s->length > s->bufferSize - 1) return {};
  TextString copy = TextString::FromBytes(s->buffer + 1, s->length);
  // The bytes are copied unconverted, so the encoding has to travel with them; HasSelectPrefix,
  // for one, depends on it.
  copy.SetEncoding(s->encoding);
  return copy;
}

::TextString* ToHostString(const TextString& s) {
  // An empty text becomes null, which FromHostString turns back into an empty text, so the two
  // functions agree on both sides.
  if (s.IsEmpty()) return nullptr;
  ::TextString* made = service::BuildString(s.Bytes(), s.Length());
  // BuildString takes bytes only, so the encoding is set on the finished string. The same null
  // result stands for an empty text and for a failed build.
  if (made != nullptr) service::SetStringEncoding(made, s.Encoding());
  return made;
}

// Turns the host's folder item into the engine's own kind by way of its path; the caller owns the
// result.
std::unique_ptr<FolderItemImp> NativeItemOf(void* hostFolderItem) {
  if (hostFolderItem == nullptr) return nullptr;
  HostString path(service::PathFromFolderItem(hostFolderItem));
  TextString native = FromHostString(path.Get());
  // This one test covers a missing path service, a null path and an empty one. Whether a file
  // exists at the path is not tested here.
  if (native.IsEmpty()) return nullptr;
  return std::make_unique<NativeFolderItem>(native);
}

}  // namespace vantor::plugin
