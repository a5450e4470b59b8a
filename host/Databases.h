// The host's users' view of a plug-in database and its cursors: class methods, engine
// functions and cursor functions called through the records the plug-in registered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostObjects.h"
#include "vantor/plugin_abi.h"

namespace vantor::host {

class Host;

// A cell as VantorCursorColumnValue delivered it, copied out of the plug-in's shared buffers
// before the next call can overwrite them.
struct CellValue {
  bool present = false;  // the plug-in pointed at a value
  unsigned char type = 0;
  int32_t size = 0;                  // as reported (4 for a text cell)
  std::vector<unsigned char> bytes;  // the `size` bytes shown; empty for a text cell
  std::string text;                  // the text of a text cell (kVantorValueStringSlot)
  uint32_t encoding = 0;             // the tag of a text cell's string

  // Readings of `bytes` in the host's binary forms; 0 when there are too few bytes.
  [[nodiscard]] int32_t Integer() const;
  [[nodiscard]] double Double() const;
  // Field `index` of a date, time or timestamp: a 16-bit integer, most significant byte first.
  [[nodiscard]] int Field(int index) const;
};

// A host cursor, owned by the holder: closing it (or dropping the last holder) ends the
// plug-in's cursor, which must happen before its database is closed or released. Every call on an
// invalid or closed cursor answers 0, null or false and does nothing; so does a call whose slot the
// plug-in left empty, which is reported in the host's LastError. Move-only.
class Cursor {
 public:
  Cursor() = default;
  // Takes over the reference of `object`, which must be a host cursor of `host`.
  Cursor(Host* host, ObjectRef object) : mHost(host), mObject(std::move(object)) {}

  [[nodiscard]] bool IsValid() const;
  [[nodiscard]] void* Object() const { return mObject.Get(); }

  [[nodiscard]] int ColumnCount();
  // Null when the plug-in answers null.
  [[nodiscard]] std::optional<std::string> ColumnName(int column);
  [[nodiscard]] int RowCount();
  [[nodiscard]] unsigned char ColumnType(int column);
  [[nodiscard]] CellValue Value(int column);
  bool Next();
  void Prev();
  void First();
  void Last();

  struct Change {
    int column = 0;
    std::string value;
  };
  // Passes the changes as a ColumnChange list in this order, with host strings that are given
  // back after the call. False only when the call could not be made.
  bool Update(const std::vector<Change>& changes);
  bool Delete();
  // Ends the plug-in's cursor and gives back the host cursor.
  void Close();

 private:
  [[nodiscard]] HostCursor* Live() const;
  // The function in a slot of the cursor's definition, or null.
  template <typename Fn>
  [[nodiscard]] Fn Slot(Fn DBCursorDefinition::*slot) const {
    HostCursor* cursor = Live();
    return cursor != nullptr && cursor->Definition() != nullptr ? cursor->Definition()->*slot
                                                                : nullptr;
  }
  [[nodiscard]] VantorCursor* PluginCursor(const char* slot, bool present) const;

  Host* mHost = nullptr;
  ObjectRef mObject;
};

// A host database: an instance of the registered database class or a database opened from a
// data source. The class methods need an instance; the engine functions go through the engine
// definition the plug-in bound to the object. Failures as for Cursor. Move-only.
class Database {
 public:
  Database() = default;
  // Takes over the reference of `object`, which must be a host database or instance of `host`.
  Database(Host* host, ObjectRef object) : mHost(host), mObject(std::move(object)) {}

  [[nodiscard]] bool IsValid() const;
  [[nodiscard]] bool IsInstance() const;
  // The host object the plug-in sees (the instance address for class instances).
  [[nodiscard]] void* Object() const { return mObject.Get(); }
  // The plug-in's handle bound to the object, or null.
  [[nodiscard]] DatabaseHandle* Handle() const;
  // What the plug-in last said through ZEPHSetDBIsConnected (or at ZEPHdbDatabaseFromDBDatabase).
  [[nodiscard]] bool IsConnected() const;

  // The DatabaseFile property (a host folder item, or null to clear it).
  bool SetDatabaseFile(void* folderItem);
  [[nodiscard]] void* DatabaseFile() const;

  // Class methods, looked up by declaration.
  [[nodiscard]] bool Connect();
  [[nodiscard]] bool CreateDatabaseFile();
  [[nodiscard]] int LastRowID(std::string_view table);
  [[nodiscard]] std::optional<std::string> GetSchemaData();
  bool ReplaceSchemaData(std::string_view schema);

  // Engine functions.
  bool Execute(std::string_view sql);
  [[nodiscard]] Cursor Select(std::string_view sql);
  [[nodiscard]] Cursor TableSchema();
  [[nodiscard]] Cursor FieldSchema(std::string_view table);
  [[nodiscard]] Cursor IndexSchema(std::string_view table);
  [[nodiscard]] int LastErrorCode();
  [[nodiscard]] std::optional<std::string> LastErrorString();
  // The engine's close (which commits); the object stays and may connect again.
  bool Close();
  // Gives back this holder's reference; the object ends when it was the last.
  void Release() { mObject.Reset(); }

 private:
  [[nodiscard]] HostDatabase* Live() const;
  [[nodiscard]] ZEPHMethodFn Method(const char* declaration) const;
  // The function in a slot of the engine definition bound to the object, or null.
  template <typename Fn>
  [[nodiscard]] Fn Slot(Fn DBEngineDefinition::*slot) const {
    HostDatabase* database = Live();
    return database != nullptr && database->Engine() != nullptr ? database->Engine()->*slot
                                                                : nullptr;
  }
  [[nodiscard]] DatabaseHandle* EngineHandle(const char* slot, bool present) const;
  [[nodiscard]] Cursor Adopt(void* hostCursor);

  Host* mHost = nullptr;
  ObjectRef mObject;
};

}  // namespace vantor::host
