// Choosing a database file through the host's dialogs, the data-source record, and opening a data
// source: the database folder or container file, and the sample tables of a new database.
#include "plugin/DataSources.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Dispatch.h"
#include "engine/Schema.h"
#include "foundation/TextBuilder.h"
#include "foundation/Value.h"
#include "plugin/Engine.h"
#include "plugin/Handle.h"
#include "plugin/HostServices.h"
#include "plugin/Trace.h"
#include "storage/DatabaseFolder.h"

namespace vantor::plugin {
namespace {

// The filter of both file dialogs and the name the save dialog proposes.
constexpr std::string_view kFileFilter = "????";
constexpr std::string_view kDefaultFileName = "ZephDB.qxd";

// A host method found by its declaration, as the function type the declaration stands for.
template <typename Fn>
Fn GlobalMethod(const char* declaration) {
  return reinterpret_cast<Fn>(service::LoadGlobalMethod(declaration));
}
template <typename Fn>
Fn ObjectMethod(void* object, const char* declaration) {
  return reinterpret_cast<Fn>(service::LoadObjectMethod(object, declaration));
}

// ---- Sample content ---------------------------------------------------------------------------

// A column the sample schema adds to _schema.
struct SampleColumn {
  std::string_view table;
  int32_t id;
  std::string_view name;
  uint8_t type;
};

constexpr SampleColumn kSampleColumns[] = {
    {"Movies", 1, "Title", kTypeString},  {"Movies", 2, "Director", kTypeString},
    {"Movies", 3, "Year", kTypeInteger},  {"Actors", 1, "Name", kTypeString},
    {"Actors", 2, "Movie", kTypeInteger},
};

struct SampleFilm {
  std::string_view title;
  std::string_view director;
  int32_t year;
};

// The first three share their director. Text goes into SQL as written: quotes already doubled.
constexpr SampleFilm kSampleFilms[] = {
    {"Harbour of Glass", "Maren Holt", 1977},
    {"The Copper Orchard", "Maren Holt", 1981},
    {"Night Ferry", "Maren Holt", 1973},
    {"A Season in the Veldt", "Tomas Okafor", 1995},
    {"Lanterns over Ashby", "Ines Calloway", 2000},
};

struct SampleActor {
  std::string_view name;
  int32_t film;  // the row identifier of the film in Movies
};

constexpr SampleActor kSampleActors[] = {
    {"Petra Lindqvist", 1}, {"Owen O''Rourke", 1}, {"Hana Sato", 1},    {"Felix Brandt", 2},
    {"Greta Moss", 3},      {"Jules Carrow", 3},   {"Amara Diallo", 4}, {"Dmitri Voss", 5},
};

bool AddSampleColumn(VantorTable& schema, const SampleColumn& column) {
  return AddSchemaRow(schema, TextString::FromText(column.table), column.id,
                      TextString::FromText(column.name), column.type);
}

// Runs one statement with a result record of its own, which is dropped.
void RunSample(VantorDatabase& database, const TextString& statement) {
  VantorResult result;
  VantorSQLExecute(statement, database, &result);
}

// Gives a database that has no tables of its own the sample tables, then (re)loads the table list
// from _schema; only tables just described get the sample rows, and the whole is committed.
void PrepareSampleContent(VantorDatabase& database) {
  VantorCatalog& catalog = database.Catalog();
  if (catalog.IsEmpty()) return;
  VantorTable& schema = *catalog.SchemaTable();
  (void)schema.Commit();  // the self-description of a new schema table; a failure shows below
  bool added = false;
  if (schema.QtyRows() <= kSchemaColumnCount) {  // it describes only itself
    for (const SampleColumn& column : kSampleColumns) (void)AddSampleColumn(schema, column);
    (void)schema.Commit();  // a failed write leaves the rows pending; the final commit retries
    added = true;
  }
  catalog.CloseAllButSchema();
  SchemaLoader::Instance()->LoadAllTables(&database, true);
  if (!added) return;
  for (const SampleFilm& film : kSampleFilms) {
    RunSample(database, TextBuilder()
                            .Add("insert into Movies (Title, Director, Year) values ('")
                            .Add(film.title)
                            .Add("', '")
                            .Add(film.director)
                            .Add("', ")
                            .Add(IntegerText(film.year))
                            .Add(")")
                            .Finish());
  }
  for (const SampleActor& actor : kSampleActors) {
    RunSample(database, TextBuilder()
                            .Add("insert into Actors (Name, Movie) values ('")
                            .Add(actor.name)
                            .Add("', ")
                            .Add(IntegerText(actor.film))
                            .Add(")")
                            .Finish());
  }
  database.Commit();
}

// ---- Choosing a file ----------------------------------------------------------------------------

// The data-source record of `saveInfo`: its byte length, most significant byte first, then its
// bytes.
std::vector<unsigned char> DataSourceRecord(const TextString& saveInfo) {
  auto length = static_cast<uint32_t>(saveInfo.Length());
  std::vector<unsigned char> record = {
      static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
      static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
  record.insert(record.end(), saveInfo.Bytes(), saveInfo.Bytes() + saveInfo.Length());
  return record;
}

// Asks for a file (a new one with `create`) and adds a data source for it.
void ChooseDatabaseFile(bool create) {
  Trace(create ? "NewVantorDatabase" : "SelectVantorDatabase");
  HostString filter(ToHostString(TextString::FromText(kFileFilter)));
  void* chosen = nullptr;
  if (create) {
    auto getSaveFolderItem =
        GlobalMethod<ZEPHGetSaveFolderItemMethod>(ZEPH_DECL_GET_SAVE_FOLDER_ITEM);
    if (getSaveFolderItem == nullptr) {
      Trace("couldn't load GetSaveFolderItem");
      return;
    }
    HostString defaultName(ToHostString(TextString::FromText(kDefaultFileName)));
    chosen = getSaveFolderItem(filter.Get(), defaultName.Get());
  } else {
    auto getOpenFolderItem =
        GlobalMethod<ZEPHGetOpenFolderItemMethod>(ZEPH_DECL_GET_OPEN_FOLDER_ITEM);
    if (getOpenFolderItem == nullptr) {
      Trace("couldn't load GetOpenFolderItem");
      return;
    }
    chosen = getOpenFolderItem(filter.Get());
  }
  HostObject item(chosen);
  if (item.Get() == nullptr) {
    Trace("user cancelled");
    return;
  }
  auto getSaveInfo = ObjectMethod<ZEPHGetSaveInfoMethod>(item.Get(), ZEPH_DECL_GET_SAVE_INFO);
  if (getSaveInfo == nullptr) {
    Trace("couldn't load GetSaveInfo");
    return;
  }
  auto getFolderItem = GlobalMethod<ZEPHGetFolderItemMethod>(ZEPH_DECL_GET_FOLDER_ITEM);
  if (getFolderItem == nullptr) {
    Trace("couldn't load GetFolderItem");
    return;
  }
  HostObject base(getFolderItem(nullptr, 0));
  HostString saveInfo(getSaveInfo(item.Get(), base.Get(), 0));
  std::vector<unsigned char> record = DataSourceRecord(FromHostString(saveInfo.Get()));
  HostString name;
  (void)service::GetPropValueString(item.Get(), "Name", name.Out());  // no name: an empty one
  service::DesignAddDataSource(name.Get(), VANTOR_DATA_SOURCE_KEY, record.data(),
                               static_cast<int>(record.size()));
}

// ---- Opening a data source ----------------------------------------------------------------------

// The database folder of `item`: the folder itself, or the container file it names, made when
// nothing is there. Null (traced) when it cannot be opened.
std::unique_ptr<DatabaseFolder> OpenDatabaseFolder(const FolderItemImp& item) {
  if (item.Exists() && item.IsFolder()) {
    std::unique_ptr<DatabaseFolder> folder = DatabaseFolder::Open(item, false);
    if (!folder) Trace("unable to access database folder");
    return folder;
  }
  if (item.Exists()) {
    // An existing file must be a container already: it is never replaced here.
    std::unique_ptr<DatabaseFolder> folder = DatabaseFolder::Open(item, false);
    if (!folder) Trace("unable to access virtual volume");
    return folder;
  }
  std::unique_ptr<DatabaseFolder> folder = DatabaseFolder::Open(item, true);
  if (!folder) Trace("unable to create file for virtual volume");
  return folder;
}

// The database the save information locates, opened and given its sample content; null (traced)
// when it cannot be reached.
std::unique_ptr<VantorDatabase> OpenDataSourceDatabase(const unsigned char* saveInfo,
                                                       int32_t length) {
  auto getFolderItem = GlobalMethod<ZEPHGetFolderItemMethod>(ZEPH_DECL_GET_FOLDER_ITEM);
  if (getFolderItem == nullptr) {
    Trace("couldn't load GetFolderItem");
    return nullptr;
  }
  HostObject base(getFolderItem(nullptr, 0));
  auto getRelative = ObjectMethod<ZEPHGetRelativeMethod>(base.Get(), ZEPH_DECL_GET_RELATIVE);
  if (getRelative == nullptr) {
    Trace("couldn't load getRelative");
    return nullptr;
  }
  std::unique_ptr<FolderItemImp> native;
  {
    HostString info(ToHostString(TextString::FromBytes(saveInfo, length)));
    HostObject item(getRelative(base.Get(), info.Get()));
    if (item.Get() == nullptr) {
      Trace("couldn't resolve save info");
      return nullptr;
    }
    native = NativeItemOf(item.Get());
  }
  if (!native) {
    Trace("couldn't extract FolderItemImp");
    return nullptr;
  }
  std::unique_ptr<DatabaseFolder> folder = OpenDatabaseFolder(*native);
  if (!folder) return nullptr;
  std::unique_ptr<VantorDatabase> database = OpenDatabase(std::move(folder));
  if (!database || !database->IsUsable()) {
    Trace("unable to open database");
    return nullptr;
  }
  PrepareSampleContent(*database);
  return database;
}

}  // namespace

void NewVantorDatabase() { ChooseDatabaseFile(true); }

void SelectVantorDatabase() { ChooseDatabaseFile(false); }

void* GetVantorDatabase(const void* data, int length) {
  Trace("GetVantorDatabase");
  if (data == nullptr || length < 4) {
    Trace("data-source record too short");
    return nullptr;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint32_t saveLength = (static_cast<uint32_t>(bytes[0]) << 24) |
                        (static_cast<uint32_t>(bytes[1]) << 16) |
                        (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
  if (saveLength > static_cast<uint32_t>(length - 4)) {
    Trace("data-source record shorter than its length field");
    return nullptr;
  }
  std::unique_ptr<VantorDatabase> database =
      OpenDataSourceDatabase(bytes + 4, static_cast<int32_t>(saveLength));
  if (!database) return nullptr;
  Handle* handle = NewDataSourceHandle();
  if (handle == nullptr) return nullptr;
  handle->mDatabase = database.release();
  void* hostDatabase = service::DatabaseFromDBDatabase(RecordOf(handle), EngineDefinition());
  if (hostDatabase == nullptr) DiscardDataSourceHandle(handle);  // commits and closes
  return hostDatabase;
}

}  // namespace vantor::plugin
