// The host: loading the plug-in, the services it resolves by name, the registrations it makes,
// the dialogs answered through the front end, and the data-source registry.
#include "host/Host.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "host/Declaration.h"
#include "host/Text.h"
#include "platform/Platform.h"

namespace vantor::host {

namespace {

// The services are plain functions without a context argument, so they find their host through
// this pointer. The first Host sets it and that host's destructor clears it.
Host* gCurrent = nullptr;

// Method tables longer than this are taken for garbage rather than read.
constexpr uintptr_t kMaxMethods = 4096;
// The same bound for property tables: the count is read from the plug-in's record, and a wild one
// would send the loop through unrelated memory.
constexpr uintptr_t kMaxProperties = 4096;
// The version from which method entries have four words.
constexpr double kFourWordMethodsVersion = 5.9;

// The path without trailing slashes ("" for the root).
std::string WithoutTrailingSlash(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Save information: the item's path relative to the base when it lies inside it, otherwise the
// item's absolute path.
std::string SaveInfoFor(const std::string& item, const std::string& base) {
  // For the base "/a/b/" the prefix is "/a/b", so "/a/b/c.db" becomes "c.db". "/a/bc/d" shares the
  // prefix text, but the next character is not a slash, so it stays absolute.
  const std::string prefix = WithoutTrailingSlash(base);
  // The length test keeps the index of the slash in range and guarantees that something remains
  // after it.
  if (item.size() > prefix.size() + 1 && item.compare(0, prefix.size(), prefix) == 0 &&
      item[prefix.size()] == '/') {
    return item.substr(prefix.size() + 1);
  }
  return item;
}

// The counterpart of SaveInfoFor: absolute text is used as it stands, anything else is appended to
// the base. This is plain text joining; ".." is not resolved and the disk is not consulted. For
// the base "/" the prefix is empty, so the result has one slash.
std::string Locate(const std::string& base, const std::string& saveInfo) {
  if (!saveInfo.empty() && saveInfo.front() == '/') return saveInfo;
  return WithoutTrailingSlash(base) + "/" + saveInfo;
}

std::string WorkingDirectory() {
  // The error_code overload reports failure without throwing, for instance when the working
  // directory has been removed; "/" then serves as the base.
  std::error_code error;
  std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string("/") : path.string();
}

// A service's address for the resolver; the explicit type makes a wrong signature an error.
template <typename Fn>
void* ServiceAddress(Fn function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

// The services and host methods, as plain functions acting on the current host. Each answers
// 0, null or false, or does nothing, when no host is current or a pointer is not one of the
// host's own.
struct HostServices {
  // ---- Registration ----
  static void RegisterPluginVersion(int version) {
    // The number is just stored; nothing in the registration depends on it.
    if (Host* host = gCurrent) host->mPluginVersion = version;
  }
  static double GetQXVersion() { return gCurrent != nullptr ? gCurrent->mVersion : 0.0; }

  static void RegisterDBEngine(DBEngineDefinition* engine) {
    Host* host = gCurrent;
    if (host == nullptr) return;
    if (engine == nullptr) {
      ++host->mRefused;
      return;
    }
    // The record's address is kept, not a copy, so the plug-in must leave it in place while the
    // host uses it. When several are registered, Engine answers the first.
    host->mEngines.push_back(engine);
  }
  static void RegisterDBCursor(DBCursorDefinition* definition) {
    Host* host = gCurrent;
    if (host == nullptr) return;
    if (definition == nullptr) {
      ++host->mRefused;
      return;
    }
    host->mCursorDefinitions.push_back(definition);
  }
  static void RegisterClass(ClassDefinition* definition) {
    Host* host = gCurrent;
    if (host == nullptr) return;
    // A class without a name is refused here because FindClass compares className without a null
    // test.
    if (definition == nullptr || definition->className == nullptr) {
      ++host->mRefused;
      return;
    }
    // Our instances carry a header in front of their data.
    definition->dataOffset = kInstanceDataOffset;
    // Duplicate names are not rejected; FindClass returns the earliest registration.
    host->mClasses.push_back(definition);
  }
  static void RegisterDataSourceInterface(const char* entryName, VantorDataSourceChooseFn choose) {
    Host* host = gCurrent;
    if (host == nullptr) return;
    // Both parts are required, because ChooseDataSource calls the function without testing it.
    if (entryName == nullptr || choose == nullptr) {
      ++host->mRefused;
      return;
    }
    host->mInterfaces.push_back({entryName, choose});
  }
  static void RegisterDataSource(const char* key, VantorDataSourceOpenFn open) {
    Host* host = gCurrent;
    if (host == nullptr) return;
    if (key == nullptr || open == nullptr) {
      ++host->mRefused;
      return;
    }
    // A key may be registered twice. OpenDataSource then uses the later entry.
    host->mKinds.push_back({key, open});
  }
  static void DesignAddDataSource(TextString* displayName, const char* key, const void* data,
                                  int length) {
    Host* host = gCurrent;
    if (host == nullptr) return;
    // A null pointer is acceptable when the length is 0, which describes a source without data. A
    // negative length must be stopped here because it is used in pointer arithmetic below.
    if (key == nullptr || length < 0 || (data == nullptr && length > 0)) {
      ++host->mRefused;
      return;
    }
    // Name, key and data go into a record of the host's own, so the plug-in may reuse its data
    // buffer once this call returns.
    DataSourceRecord record{ReadText(displayName), key, {}};
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (length > 0) record.data.assign(bytes, bytes + length);
    host->mSources.push_back(std::move(record));
  }

  // ---- Host databases and cursors ----
  static void ConstructDBDatabase(void* instance, DatabaseHandle* handle,
                                  DBEngineDefinition* engine) {
    Host* host = gCurrent;
    if (host == nullptr) return;
    // The lookup demands a class instance, so a plain database that already came with a handle
    // cannot be bound again through this service.
    auto* object = host->mObjects.FindAs<HostInstance>(instance);
    // A null engine is let through: the object then has a handle, but EngineHandle reports it as
    // unbound.
    if (object == nullptr || handle == nullptr) {
      ++host->mRefused;
      return;
    }
    object->Bind(handle, engine);
  }
  static DatabaseHandle* GetDBFromZEPHdbDatabase(void* hostDatabase) {
    Host* host = gCurrent;
    if (host == nullptr) return nullptr;
    auto* object = host->mObjects.FindAs<HostDatabase>(hostDatabase);
    // An unknown object simply answers null here and is not counted as refused by this function,
    // unlike in the service below.
    return object != nullptr ? object->Handle() : nullptr;
  }
  static void SetDBIsConnected(void* hostDatabase, bool connected) {
    Host* host = gCurrent;
    if (host == nullptr) return;
    auto* object = host->mObjects.FindAs<HostDatabase>(hostDatabase);
    if (object == nullptr) {
      ++host->mRefused;
      return;
    }
    object->SetConnected(connected);
  }
  static void* DatabaseFromDBDatabase(DatabaseHandle* handle, DBEngineDefinition* engine) {
    Host* host = gCurrent;
    if (host == nullptr) return nullptr;
    if (handle == nullptr || engine == nullptr) {
      ++host->mRefused;
      return nullptr;
    }
    auto object = std::make_unique<HostDatabase>(handle, engine);
    // The starting state is read from the handle once. Later changes have to be announced through
    // SetDBIsConnected.
    object->SetConnected(handle->database != nullptr);
    // The table takes ownership of the object and the caller receives the reference.
    // OpenDataSource takes over such a reference when the plug-in returns it.
    return host->mObjects.Add(std::move(object));
  }
  static void* CursorFromDBCursor(VantorCursor* cursor, DBCursorDefinition* definition) {
    Host* host = gCurrent;
    if (host == nullptr) return nullptr;
    // Without a definition the host could never end the cursor.
    if (cursor == nullptr || definition == nullptr) {
      ++host->mRefused;
      return nullptr;
    }
    // The answer is the pointer that Database::Adopt later looks up and takes over from a select
    // or schema function.
    return host->mObjects.Add(std::make_unique<HostCursor>(cursor, definition));
  }

  // ---- Strings and objects ----
  static TextString* BuildString(const void* bytes, int length) {
    Host* host = gCurrent;
    return host != nullptr ? host->mStrings.Make(bytes, length) : nullptr;
  }
  static void SetStringEncoding(TextString* s, uint32_t encoding) {
    // A null string is skipped without being counted, so setting the encoding of a missing string
    // is harmless to the tallies.
    if (Host* host = gCurrent; host != nullptr && s != nullptr) {
      (void)host->mStrings.SetEncoding(s, encoding);  // a refusal is counted by the table
    }
  }
  static void UnlockString(TextString* s) {
    if (Host* host = gCurrent) (void)host->mStrings.Release(s);  // counted when refused
  }
  static void UnlockObject(void* object) {
    if (Host* host = gCurrent) (void)host->mObjects.Release(object);  // counted when refused
  }
  static TextString* PathFromFolderItem(void* folderItem) {
    Host* host = gCurrent;
    if (host == nullptr) return nullptr;
    auto* item = host->mObjects.FindAs<HostFolderItem>(folderItem);
    if (item == nullptr) return nullptr;
    // Each call makes a new string that the receiver has to give back through UnlockString.
    return host->mStrings.Make(item->Path(), VANTOR_ENCODING_UTF8);
  }
  static void* LoadGlobalMethod(void* /*unused*/, const char* declaration) {
    if (gCurrent == nullptr || declaration == nullptr) return nullptr;
    // Matching goes by signature, so a plug-in may name its parameters differently or omit
    // defaults and still find the method. A different parameter type makes the lookup answer null.
    if (SameDeclaration(declaration, ZEPH_DECL_GET_SAVE_FOLDER_ITEM)) {
      return ServiceAddress<ZEPHGetSaveFolderItemMethod>(&GetSaveFolderItem);
    }
    if (SameDeclaration(declaration, ZEPH_DECL_GET_OPEN_FOLDER_ITEM)) {
      return ServiceAddress<ZEPHGetOpenFolderItemMethod>(&GetOpenFolderItem);
    }
    if (SameDeclaration(declaration, ZEPH_DECL_GET_FOLDER_ITEM)) {
      return ServiceAddress<ZEPHGetFolderItemMethod>(&GetFolderItem);
    }
    return nullptr;
  }
  static void* LoadObjectMethod(void* object, const char* declaration) {
    Host* host = gCurrent;
    if (host == nullptr || declaration == nullptr) return nullptr;
    // The lookup accepts any kind of host object first; the kind then decides which methods exist
    // for it.
    HostObject* found = host->mObjects.Find(object);
    if (found == nullptr) return nullptr;
    if (found->Kind() == ObjectKind::kFolderItem) {
      if (SameDeclaration(declaration, ZEPH_DECL_GET_SAVE_INFO)) {
        return ServiceAddress<ZEPHGetSaveInfoMethod>(&GetSaveInfo);
      }
      if (SameDeclaration(declaration, ZEPH_DECL_GET_RELATIVE)) {
        return ServiceAddress<ZEPHGetRelativeMethod>(&GetRelative);
      }
      return nullptr;
    }
    // Instances answer with functions that the plug-in itself listed in its class definition. A
    // plain database or a cursor fails the cast and has no methods here.
    if (auto* instance = dynamic_cast<HostInstance*>(found)) {
      return ServiceAddress<ZEPHMethodFn>(host->FindMethod(instance->Definition(), declaration));
    }
    return nullptr;
  }
  static bool GetPropValueString(void* object, const char* propertyName, TextString** out) {
    // The output is cleared before the other checks, so a caller that ignores the result reads
    // null and not a leftover pointer.
    if (out == nullptr) return false;
    *out = nullptr;
    Host* host = gCurrent;
    if (host == nullptr || propertyName == nullptr) return false;
    auto* item = host->mObjects.FindAs<HostFolderItem>(object);
    // "Name" in any letter case is the one property served, and folder items are the one kind that
    // has it.
    if (item == nullptr || !EqualsNoCase(propertyName, "Name")) return false;
    *out = host->mStrings.Make(item->Name(), VANTOR_ENCODING_UTF8);
    return true;
  }

  // ---- Host methods found by declaration ----
  static void* AskForItem(const DialogRequest& request) {
    Host* host = gCurrent;
    // With no front end installed to answer dialogs, the request behaves like a cancelled one.
    if (host == nullptr || !host->mDialogAnswer) return nullptr;
    std::optional<std::string> path = host->mDialogAnswer(request);
    // A missing path and an empty one are both treated as a cancel, so no folder item with an
    // empty path comes out of a dialog.
    if (!path || path->empty()) return nullptr;
    return host->mObjects.Add(std::make_unique<HostFolderItem>(std::move(*path)));
  }
  static void* GetSaveFolderItem(TextString* filter, TextString* defName) {
    // Both strings are copied into the request, so the front end never handles the plug-in's
    // references.
    return AskForItem({DialogRequest::Kind::kSave, ReadText(filter), ReadText(defName)});
  }
  static void* GetOpenFolderItem(TextString* filter) {
    return AskForItem({DialogRequest::Kind::kOpen, ReadText(filter), {}});
  }
  static TextString* GetSaveInfo(void* item, void* base, int /*mode*/) {
    Host* host = gCurrent;
    if (host == nullptr) return nullptr;
    auto* target = host->mObjects.FindAs<HostFolderItem>(item);
    if (target == nullptr) return nullptr;
    auto* from = host->mObjects.FindAs<HostFolderItem>(base);
    // A base that is not a live folder item does not fail the call; the absolute path is returned,
    // which Locate can resolve against any base.
    const std::string info =
        from != nullptr ? SaveInfoFor(target->Path(), from->Path()) : target->Path();
    return host->mStrings.Make(info, VANTOR_ENCODING_UTF8);
  }
  static void* GetFolderItem(TextString* saveInfo, int /*mode*/) {
    Host* host = gCurrent;
    if (host == nullptr) return nullptr;
    const std::string info = ReadText(saveInfo);
    // Empty text stands for the base folder itself. "data/x.db" with the base "/home" gives
    // "/home/data/x.db", and an absolute path ignores the base.
    std::string path = info.empty() ? host->mBaseFolder : Locate(host->mBaseFolder, info);
    return host->mObjects.Add(std::make_unique<HostFolderItem>(std::move(path)));
  }
  static void* GetRelative(void* base, TextString* saveInfo) {
    Host* host = gCurrent;
    if (host == nullptr) return nullptr;
    auto* from = host->mObjects.FindAs<HostFolderItem>(base);
    const std::string info = ReadText(saveInfo);
    // In contrast to GetFolderItem, empty text is a failure here and does not stand for the base.
    if (from == nullptr || info.empty()) return nullptr;
    return host->mObjects.Add(std::make_unique<HostFolderItem>(Locate(from->Path(), info)));
  }
};

namespace {

// Functions of different types share one table by being stored as void*. The receiver has to cast
// back to the type that belongs to the name.
struct ServiceEntry {
  const char* name;
  void* function;
};

// The service name does double duty: it becomes the text that Resolve compares, and with Fn
// appended it names the function type. PluginRegisterDBEngine thus requires
// PluginRegisterDBEngineFn, and a host function with another signature does not compile.
#define VANTOR_SERVICE(name, function) \
  ServiceEntry { #name, ServiceAddress < name##Fn>(&HostServices::function) }

// Built on first use and then shared. Its order is also the order of ServiceNames.
const std::vector<ServiceEntry>& ServiceTable() {
  static const std::vector<ServiceEntry> table = {
      VANTOR_SERVICE(RegisterPluginVersion, RegisterPluginVersion),
      VANTOR_SERVICE(ZEPHGetQXVersion, GetQXVersion),
      VANTOR_SERVICE(PluginRegisterDBEngine, RegisterDBEngine),
      VANTOR_SERVICE(PluginRegisterDBCursor, RegisterDBCursor),
      VANTOR_SERVICE(PluginRegisterClass, RegisterClass),
      VANTOR_SERVICE(RegisterDataSourceInterface, RegisterDataSourceInterface),
      VANTOR_SERVICE(RegisterDataSource, RegisterDataSource),
      VANTOR_SERVICE(DesignAddDataSource, DesignAddDataSource),
      VANTOR_SERVICE(ZEPHConstructDBDatabase, ConstructDBDatabase),
      VANTOR_SERVICE(ZEPHGetDBFromZEPHdbDatabase, GetDBFromZEPHdbDatabase),
      VANTOR_SERVICE(ZEPHSetDBIsConnected, SetDBIsConnected),
      VANTOR_SERVICE(ZEPHdbDatabaseFromDBDatabase, DatabaseFromDBDatabase),
      VANTOR_SERVICE(ZEPHdbCursorFromDBCursor, CursorFromDBCursor),
      VANTOR_SERVICE(ZEPHBuildString, BuildString),
      VANTOR_SERVICE(ZEPHSetStringEncoding, SetStringEncoding),
      VANTOR_SERVICE(ZEPHUnlockString, UnlockString),
      VANTOR_SERVICE(ZEPHUnlockObject, UnlockObject),
      VANTOR_SERVICE(ZEPHpathFromFolderItem, PathFromFolderItem),
      VANTOR_SERVICE(ZEPHLoadGlobalMethod, LoadGlobalMethod),
      VANTOR_SERVICE(ZEPHLoadObjectMethod, LoadObjectMethod),
      VANTOR_SERVICE(ZEPHGetPropValueString, GetPropValueString),
  };
  return table;
}

#undef VANTOR_SERVICE

}  // namespace

// ---- Host -------------------------------------------------------------------------------------

Host::Host() : mBaseFolder(WorkingDirectory()) {
  // A second host can be constructed but does not take over, and it is not promoted when the first
  // one ends. A host created after that does become current.
  if (gCurrent == nullptr) gCurrent = this;
}

Host::~Host() {
  // Objects first, while the plug-in's code is still there to close cursors and databases.
  mObjects.TeardownAll();
  // The registered records and functions belong to the plug-in, so the lists are emptied before
  // the library that may contain them is unloaded.
  mEngines.clear();
  mCursorDefinitions.clear();
  mClasses.clear();
  mInterfaces.clear();
  mKinds.clear();
  platform::CloseLibrary(mLibrary);  // its static destructors may still call services
  mLibrary = nullptr;
  // This comes after the unloading, so services called meanwhile still find the host. Its members
  // are still alive then, as they are destroyed after this body.
  if (gCurrent == this) gCurrent = nullptr;
}

Host* Host::Current() { return gCurrent; }

bool Host::LoadPlugin(const std::string& path) {
  ClearError();
  // The services act on the current host alone; a plug-in loaded by another one would register
  // itself with the wrong host.
  if (!IsCurrent()) {
    ReportError("another host is current in this process");
    return false;
  }
  if (mLibrary != nullptr) {
    ReportError("a plug-in is already loaded");
    return false;
  }
  std::string reason;
  void* library = platform::OpenLibrary(path, &reason);
  if (library == nullptr) {
    ReportError("cannot load " + path + ": " + reason);
    return false;
  }
  void* entry = platform::LibrarySymbol(library, "ZEPHPluginMain");
  if (entry == nullptr) {
    // The library is closed again and mLibrary stays null, so a failed attempt does not block the
    // next one.
    platform::CloseLibrary(library);
    ReportError(path + " does not export ZEPHPluginMain");
    return false;
  }
  // Both members are set after the last check, so a loaded library always comes with its entry
  // point.
  mLibrary = library;
  mMain = reinterpret_cast<ZEPHPluginMainFn>(entry);
  return true;
}

bool Host::RunPluginMain() {
  ClearError();
  if (mMain == nullptr || !IsCurrent()) {
    ReportError("no plug-in loaded by the current host");
    return false;
  }
  // The plug-in gets just the resolver. It looks up the services by name and calls the
  // registration ones, which append to this host's lists.
  mMain(&Host::Resolve);
  return true;
}

void* Host::PluginSymbol(const char* name) {
  ClearError();
  if (mLibrary == nullptr || name == nullptr) {
    ReportError("no plug-in loaded");
    return nullptr;
  }
  void* symbol = platform::LibrarySymbol(mLibrary, name);
  if (symbol == nullptr) ReportError(std::string("the plug-in does not export ") + name);
  // The symbol belongs to the loaded library and becomes invalid when this host is destroyed.
  return symbol;
}

void* Host::Resolve(const char* serviceName) {
  Host* host = gCurrent;
  if (host == nullptr || serviceName == nullptr) return nullptr;
  // The name is noted before it is judged, so the list also shows withheld and unknown names, and
  // repeated requests appear repeatedly.
  host->mRequested.emplace_back(serviceName);
  // A withheld service answers null exactly like an unknown one, so the plug-in cannot tell the
  // two apart.
  if (std::find(host->mWithheld.begin(), host->mWithheld.end(), serviceName) !=
      host->mWithheld.end()) {
    return nullptr;
  }
  for (const ServiceEntry& entry : ServiceTable()) {
    // Service names must match exactly, letter case included, unlike class names and declarations.
    if (std::strcmp(entry.name, serviceName) == 0) return entry.function;
  }
  return nullptr;
}

const std::vector<std::string>& Host::ServiceNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const ServiceEntry& entry : ServiceTable()) list.emplace_back(entry.name);
    return list;
  }();
  return names;
}

// This affects later lookups only: an address the plug-in has already resolved keeps working. The
// name is not checked against the table, so a misspelt one has no effect.
void Host::WithholdService(std::string name) { mWithheld.push_back(std::move(name)); }

// Null means that nothing has been registered. With several engines the first stays in use.
DBEngineDefinition* Host::Engine() const { return mEngines.empty() ? nullptr : mEngines.front(); }

DBCursorDefinition* Host::CursorDefinition() const {
  return mCursorDefinitions.empty() ? nullptr : mCursorDefinitions.front();
}

ClassDefinition* Host::FindClass(std::string_view className) const {
  for (ClassDefinition* definition : mClasses) {
    if (EqualsNoCase(definition->className, className)) return definition;
  }
  return nullptr;
}

ZEPHMethodFn Host::FindMethod(const ClassDefinition* definition,
                              std::string_view declaration) const {
  // An oversized table is treated as having no methods: with a count of 5000, not even the first
  // entry is read.
  if (definition == nullptr || definition->methods == nullptr ||
      definition->methodCount > kMaxMethods) {
    return nullptr;
  }
  // The host's version chooses the entry layout for the whole table: 5.5 reads short entries, 5.9
  // and above read four-word ones. The wrong choice would put every entry after the first at the
  // wrong address.
  const bool fourWords = mVersion >= kFourWordMethodsVersion;
  for (uintptr_t i = 0; i < definition->methodCount; ++i) {
    ZEPHMethodFn function = nullptr;
    const char* text = nullptr;
    if (fourWords) {
      const auto& entry = static_cast<const MethodDefinition*>(definition->methods)[i];
      function = entry.function;
      text = entry.declaration;
    } else {
      const auto& entry = static_cast<const ShortMethodDefinition*>(definition->methods)[i];
      function = entry.function;
      text = entry.declaration;
    }
    // Entries lacking a text or a function are skipped rather than ending the search, so a later
    // complete entry with the same signature is still found.
    if (text != nullptr && function != nullptr && SameDeclaration(text, declaration)) {
      return function;
    }
  }
  return nullptr;
}

const PropertyDefinition* Host::FindProperty(const ClassDefinition* definition,
                                             std::string_view name) const {
  if (definition == nullptr || definition->properties == nullptr ||
      definition->propertyCount > kMaxProperties) {
    return nullptr;
  }
  for (uintptr_t i = 0; i < definition->propertyCount; ++i) {
    const PropertyDefinition& property = definition->properties[i];
    // The result points into the plug-in's own table, so it is valid only as long as that table
    // is.
    if (property.name != nullptr && EqualsNoCase(property.name, name)) return &property;
  }
  return nullptr;
}

StringRef Host::NewString(std::string_view text, uint32_t encoding) {
  // The wrapper takes over the reference that Make returns and gives it back when it goes out of
  // scope.
  return StringRef(&mStrings, mStrings.Make(text, encoding));
}

ObjectRef Host::NewFolderItem(std::string path) {
  return ObjectRef(&mObjects, mObjects.Add(std::make_unique<HostFolderItem>(std::move(path))));
}

namespace {

// The pointer-sized field a host-managed property keeps in the instance data, or null.
void** PropertyField(Host& host, HostInstance* instance, std::string_view name) {
  if (instance == nullptr) return nullptr;
  const PropertyDefinition* property = host.FindProperty(instance->Definition(), name);
  // The field must lie wholly inside the instance data. With 24 bytes of data and 8-byte pointers,
  // offset 16 fits and 20 leaves too little room. The comparison with DataSize comes before the
  // subtraction because an offset of 32 would make the unsigned result wrap to a huge value.
  if (property == nullptr || property->getter != ZEPH_PROPERTY_HOST_FIELD ||
      property->setter != ZEPH_PROPERTY_HOST_FIELD || property->parameter > instance->DataSize() ||
      instance->DataSize() - property->parameter < sizeof(void*) ||
      property->parameter % alignof(void*) != 0) {
    return nullptr;
  }
  return reinterpret_cast<void**>(instance->Data() + property->parameter);
}

}  // namespace

bool Host::SetObjectProperty(void* instance, std::string_view name, void* value) {
  ClearError();
  // FindAs gives null for an object that is no class instance, and PropertyField passes that on,
  // so one message covers a wrong object and a missing property.
  void** field = PropertyField(*this, mObjects.FindAs<HostInstance>(instance), name);
  if (field == nullptr) {
    ReportError("no host-managed property " + std::string(name) + " on this object");
    return false;
  }
  // The new value is retained before the old one is released. If both are the same object, the
  // other order could end it in between.
  if (value != nullptr && !mObjects.Retain(value)) {
    ReportError("the value is not a live host object");
    return false;
  }
  // The field already holds the new value when the old one is released, so nothing that runs
  // during the release can read the old pointer from it.
  void* old = std::exchange(*field, value);
  (void)mObjects.Release(old);  // refused (and counted) only if the field held a foreign value
  return true;
}

void* Host::GetObjectProperty(void* instance, std::string_view name) {
  void** field = PropertyField(*this, mObjects.FindAs<HostInstance>(instance), name);
  // No reference is added for the caller, and the error text is neither cleared nor set.
  return field != nullptr ? *field : nullptr;
}

Database Host::NewInstance(std::string_view className) {
  ClearError();
  ClassDefinition* definition = FindClass(className);
  if (definition == nullptr) {
    ReportError("the plug-in registered no class " + std::string(className));
    return {};
  }
  // The size is checked before the instance is created, because it comes from the plug-in's
  // record.
  if (definition->dataSize > HostInstance::kMaxInstanceData) {
    ReportError("the class's instance data size is implausible");
    return {};
  }
  auto instance = std::make_unique<HostInstance>(definition);
  // The unique_ptr is emptied by the move into the table, so this pointer is kept for the call to
  // SetConstructed.
  HostInstance* raw = instance.get();
  // The instance enters the table before its constructor runs. Services that the constructor
  // calls, such as ConstructDBDatabase, look it up there and would refuse it otherwise.
  ObjectRef object(&mObjects, mObjects.Add(std::move(instance)));
  if (definition->constructor != nullptr) definition->constructor(object.Get());
  // The mark is set once the constructor has returned, and also for a class that has none.
  raw->SetConstructed();
  return Database(this, std::move(object));
}

bool Host::ChooseDataSource(std::string_view entryName) {
  ClearError();
  for (const DataSourceInterface& entry : mInterfaces) {
    if (entry.entryName == entryName) {
      entry.choose();
      // True tells that the entry's function was called. Whether the user picked anything is not
      // visible here.
      return true;
    }
  }
  ReportError("no data-source entry " + std::string(entryName));
  return false;
}

Database Host::OpenDataSource(const DataSourceRecord& source) {
  ClearError();
  const DataSourceKind* kind = nullptr;
  for (const DataSourceKind& candidate : mKinds) {
    // The loop runs on after a match, so of several kinds with the same key the last one
    // registered is used.
    if (candidate.key == source.key) kind = &candidate;
  }
  if (kind == nullptr) {
    ReportError("no data-source kind " + source.key);
    return {};
  }
  // The plug-in gets a view of the stored bytes for the length of the call. For a source without
  // data the length is 0 and the pointer may be null.
  void* answer = kind->open(source.data.data(), static_cast<int>(source.data.size()));
  if (answer == nullptr) {
    ReportError("the plug-in opened no database for " + source.key);
    return {};
  }
  if (mObjects.FindAs<HostDatabase>(answer) == nullptr) {
    // The foreign pointer is counted and dropped without a release, as Adopt does for cursors.
    ++mRefused;
    ReportError("the plug-in answered something other than a host database");
    return {};
  }
  // The reference in the answer passes to the Database, which gives it back when it is released or
  // destroyed.
  return Database(this, ObjectRef(&mObjects, answer));
}

std::vector<ColumnTypeInfo> Host::ColumnTypes() {
  ClearError();
  DBEngineDefinition* engine = Engine();
  if (engine == nullptr || engine->getColumnTypes == nullptr) {
    ReportError("the engine definition has no column-type function");
    return {};
  }
  const int32_t* codes = nullptr;
  const char* names = nullptr;
  int count = 0;
  engine->getColumnTypes(&codes, &names, &count);
  std::vector<ColumnTypeInfo> types;
  // An implausible count yields an empty list without an error text, so an empty result alone does
  // not show that the function was missing.
  if (codes == nullptr || count <= 0 || count > 256) return types;
  // The names arrive as one comma-separated text, read in step with the codes. Missing text is
  // treated as empty, which keeps the codes and gives them empty names.
  std::string_view rest = names != nullptr ? names : "";
  for (int i = 0; i < count; ++i) {
    const size_t comma = rest.find(',');
    types.push_back({codes[i], std::string(rest.substr(0, comma))});
    // With "Integer,Text" and three codes, the first two names are taken and the rest becomes
    // empty, so the third type gets an empty name. Names beyond the count are ignored.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return types;
}

}  // namespace vantor::host
