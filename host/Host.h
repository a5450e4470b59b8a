// Our own host of the plug-in: loads the plug-in's library, offers every service by
// name, keeps what the plug-in registers, and answers its dialogs through the front end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Databases.h"
#include "host/HostObjects.h"
#include "host/HostStrings.h"
#include "vantor/plugin_abi.h"

namespace vantor::host {

// A file dialog the plug-in asked for, as the front end sees it.
struct DialogRequest {
  enum class Kind { kSave, kOpen };
  Kind kind = Kind::kOpen;
  std::string filter;
  std::string defaultName;  // "" for an open dialog
};

// Answers a dialog with the native path the user chose, or nullopt when the user cancels.
using DialogAnswer = std::function<std::optional<std::string>(const DialogRequest&)>;

// An entry of the database-connection dialog (RegisterDataSourceInterface). The function is the
// plug-in's.
struct DataSourceInterface {
  std::string entryName;
  VantorDataSourceChooseFn choose = nullptr;
};

// A kind of saved data source (RegisterDataSource). The function is the plug-in's.
struct DataSourceKind {
  std::string key;
  VantorDataSourceOpenFn open = nullptr;
};

// A data source the plug-in added (DesignAddDataSource), copied into the host's memory.
struct DataSourceRecord {
  std::string displayName;
  std::string key;
  std::vector<unsigned char> data;
};

// One entry of the engine's column-type list.
struct ColumnTypeInfo {
  int32_t code = 0;
  std::string name;
};

// The host. One host is current in a process at a time: the services the plug-in resolves are
// plain functions, so they act on Host::Current(), the first host made and not yet destroyed; a
// host made while another is current stays inactive and refuses to load a plug-in.
//
// Records: the plug-in's registered definitions, handles and cursors are plug-in records; the
// host reads them and calls through them but never writes them, except for the dataOffset word
// of each registered class, written once at registration. Host strings and host objects are the
// host's own and live in its two tables, which count them (LiveStrings, LiveObjects) and refuse
// pointers they did not hand out (Refusals).
//
// Failures never throw or crash: a missing library, symbol, registration, slot or method gives
// false, 0, null or an invalid Database/Cursor, and LastError() says what was missing. Every
// operation that reaches for the plug-in clears LastError first.
//
// Not thread-safe: one thread drives a host and the plug-in it loaded.
//
// Destruction ends every live object (closing cursors and databases through the plug-in), then
// unloads the library and frees the strings still live. Every StringRef, ObjectRef, Database
// and Cursor must be gone before the host.
class Host {
 public:
  static constexpr double kDefaultVersion = 2024.0;

  Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host();

  [[nodiscard]] static Host* Current();
  [[nodiscard]] bool IsCurrent() const { return Current() == this; }

  // ---- The plug-in library ------------------------------------------------------------------
  // Loads the library (platform::OpenLibrary, symbols bound at once), then finds ZEPHPluginMain.
  // False when this host is not current, a library is already loaded, the file cannot be loaded or
  // lacks the entry point.
  [[nodiscard]] bool LoadPlugin(const std::string& path);
  [[nodiscard]] bool IsLoaded() const { return mLibrary != nullptr; }
  // Calls ZEPHPluginMain with the resolver. REQUIRES: a loaded plug-in (false otherwise).
  [[nodiscard]] bool RunPluginMain();
  // Any exported symbol of the plug-in, or null (reported) when absent.
  [[nodiscard]] void* PluginSymbol(const char* name);
  [[nodiscard]] const std::string& LastError() const { return mLastError; }
  void ClearError() { mLastError.clear(); }
  void ReportError(std::string message) { mLastError = std::move(message); }

  // ---- The service table -----------------------------------------------------------------
  // The resolver handed to ZEPHPluginMain: the service of that name, or null for an unknown or
  // withheld name or when no host is current. Records each name asked for.
  static void* Resolve(const char* serviceName);
  // The names of every service offered.
  [[nodiscard]] static const std::vector<std::string>& ServiceNames();
  // From now on the resolver answers null for `name`, as a host without that service would.
  void WithholdService(std::string name);
  [[nodiscard]] const std::vector<std::string>& RequestedServices() const { return mRequested; }

  // ---- Settings ------------------------------------------------------------------------------
  // The version ZEPHGetQXVersion reports; from 5.9 on method entries are read as 4 words, below
  // as 3.
  void SetVersion(double version) { mVersion = version; }
  [[nodiscard]] double Version() const { return mVersion; }
  // Without an answer every dialog is cancelled.
  void SetDialogAnswer(DialogAnswer answer) { mDialogAnswer = std::move(answer); }
  // The folder that save information is relative to (GetFolderItem with empty text); the
  // working directory at first.
  void SetBaseFolder(std::string path) { mBaseFolder = std::move(path); }
  [[nodiscard]] const std::string& BaseFolder() const { return mBaseFolder; }

  // ---- What the plug-in registered (plug-in records) ------------------------------------------
  [[nodiscard]] int PluginVersion() const { return mPluginVersion; }  // 0 before registration
  // The first engine and cursor definitions registered, or null.
  [[nodiscard]] DBEngineDefinition* Engine() const;
  [[nodiscard]] DBCursorDefinition* CursorDefinition() const;
  [[nodiscard]] const std::vector<ClassDefinition*>& Classes() const { return mClasses; }
  // The registered class of that name (ASCII case ignored), or null.
  [[nodiscard]] ClassDefinition* FindClass(std::string_view className) const;
  // The function of the method whose declaration matches (SameDeclaration), reading the method
  // table with the entry size of this host's version; null when there is none.
  [[nodiscard]] ZEPHMethodFn FindMethod(const ClassDefinition* definition,
                                        std::string_view declaration) const;
  [[nodiscard]] const PropertyDefinition* FindProperty(const ClassDefinition* definition,
                                                       std::string_view name) const;
  [[nodiscard]] const std::vector<DataSourceInterface>& DataSourceInterfaces() const {
    return mInterfaces;
  }
  [[nodiscard]] const std::vector<DataSourceKind>& DataSourceKinds() const { return mKinds; }
  [[nodiscard]] const std::vector<DataSourceRecord>& DataSources() const { return mSources; }

  // ---- Host strings and objects ----------------------------------------------------------------
  [[nodiscard]] HostStringTable& Strings() { return mStrings; }
  [[nodiscard]] HostObjectTable& Objects() { return mObjects; }
  [[nodiscard]] StringRef NewString(std::string_view text,
                                    uint32_t encoding = VANTOR_ENCODING_UTF8);
  [[nodiscard]] ObjectRef NewFolderItem(std::string path);
  [[nodiscard]] int64_t LiveStrings() const { return mStrings.Live(); }
  [[nodiscard]] int64_t LiveObjects() const { return mObjects.Live(); }
  // Calls the host refused: unknown strings or objects given back or tagged, null or foreign
  // records registered, unknown instances bound.
  [[nodiscard]] int64_t Refusals() const {
    return mStrings.RejectedReleases() + mObjects.RejectedReleases() + mRefused;
  }

  // The host writes a property whose getter and setter are ZEPH_PROPERTY_HOST_FIELD: `value`
  // (a host object or null) goes into the instance data at the property's parameter; the new
  // value gains a reference and the old one loses one. False when `instance` is not a live
  // instance, the class has no such property of a pointer-sized host field, or `value` is not a
  // live host object.
  [[nodiscard]] bool SetObjectProperty(void* instance, std::string_view name, void* value);
  // The object stored in such a property (borrowed), or null.
  [[nodiscard]] void* GetObjectProperty(void* instance, std::string_view name);

  // ---- Databases and data sources
  // ----------------------------------------------------------------- A new instance of a
  // registered class, its constructor run; invalid when the class is missing or its instance data
  // is implausibly large.
  [[nodiscard]] Database NewInstance(std::string_view className = VANTOR_CLASS_NAME);
  // Runs the choose callback of the data-source entry of that name (as the connection dialog
  // would); false when there is no such entry. What it adds appears in DataSources().
  [[nodiscard]] bool ChooseDataSource(std::string_view entryName);
  // Opens a data source with its kind's open callback; invalid when the kind is missing or the
  // plug-in answers null or something that is not a host database.
  [[nodiscard]] Database OpenDataSource(const DataSourceRecord& source);
  // The engine's column-type list (GetColumnTypes slot); empty when the slot is missing.
  [[nodiscard]] std::vector<ColumnTypeInfo> ColumnTypes();

 private:
  friend struct HostServices;

  void* mLibrary = nullptr;
  ZEPHPluginMainFn mMain = nullptr;
  std::string mLastError;

  double mVersion = kDefaultVersion;
  DialogAnswer mDialogAnswer;
  std::string mBaseFolder;
  std::vector<std::string> mWithheld;
  std::vector<std::string> mRequested;

  int mPluginVersion = 0;
  std::vector<DBEngineDefinition*> mEngines;
  std::vector<DBCursorDefinition*> mCursorDefinitions;
  std::vector<ClassDefinition*> mClasses;
  std::vector<DataSourceInterface> mInterfaces;
  std::vector<DataSourceKind> mKinds;
  std::vector<DataSourceRecord> mSources;

  int64_t mRefused = 0;

  HostStringTable mStrings;
  HostObjectTable mObjects;
};

}  // namespace vantor::host
