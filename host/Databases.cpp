// Databases and cursors for the host's users: each call checks the registered slot or method,
// passes host strings in, and copies and gives back whatever the plug-in answers.
#include "host/Databases.h"

#include <cstring>
#include <string>

#include "host/Host.h"

namespace vantor::host {

namespace {

// The text of a string the plug-in handed over as an owned reference, which is given back.
std::optional<std::string> TakeString(Host& host, TextString* s) {
  // A null answer stays distinct from an empty string: the caller gets nullopt for the first and
  // "" for the second.
  if (s == nullptr) return std::nullopt;
  // The text is copied before the reference goes back, because the release may end the string.
  std::string text = ReadText(s);
  (void)host.Strings().Release(s);  // a string the host did not make is refused and counted
  return text;
}

}  // namespace

// ---- CellValue --------------------------------------------------------------------------------

int32_t CellValue::Integer() const {
  // Copying with memcpy avoids assuming that the byte buffer is aligned for an int32_t. Exactly
  // four bytes are read in the machine's own byte order; a longer cell has its remaining bytes
  // ignored, and a shorter one leaves the 0.
  int32_t value = 0;
  if (bytes.size() >= sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// Works as Integer does but needs eight bytes, so a four-byte cell reads as 0.0 rather than being
// widened.
double CellValue::Double() const {
  double value = 0.0;
  if (bytes.size() >= sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// Fields lie two bytes apart from the start of the cell. Index 2 starts at byte 4 and needs at
// least 6 bytes, so a 4-byte cell answers 0 for it.
int CellValue::Field(int index) const {
  // The negative test has to come first: cast to size_t, -1 would become a huge number and the
  // size arithmetic would wrap.
  if (index < 0 || bytes.size() < static_cast<size_t>(index) * 2 + 2) return 0;
  const size_t at = static_cast<size_t>(index) * 2;
  // The bytes 0x07 and 0xE8 combine to 0x07E8, which is 2024. The cast to int16_t restores the
  // sign, so 0xFF 0xFF reads as -1 and not 65535.
  return static_cast<int16_t>((bytes[at] << 8) | bytes[at + 1]);
}

// ---- Cursor -----------------------------------------------------------------------------------

HostCursor* Cursor::Live() const {
  // The object table is asked on every call instead of a HostCursor pointer being kept, so an
  // object that has ended shows up as null here rather than as a stale pointer.
  if (mHost == nullptr || !mObject) return nullptr;
  return mHost->Objects().FindAs<HostCursor>(mObject.Get());
}

// A cursor can be invalid in two ways: the host object is no longer found, or it is still there
// but has let go of the plug-in's cursor.
bool Cursor::IsValid() const {
  HostCursor* cursor = Live();
  return cursor != nullptr && cursor->Cursor() != nullptr;
}

// The plug-in's cursor when the slot is there; otherwise null, with the reason reported.
VantorCursor* Cursor::PluginCursor(const char* slot, bool present) const {
  // Without a host there is nowhere to put an error text, so a default-constructed Cursor fails
  // silently.
  if (mHost == nullptr) return nullptr;
  // Clearing first means that an error text found after the call belongs to this call and not to
  // an earlier one.
  mHost->ClearError();
  HostCursor* cursor = Live();
  // This test must precede the one for the slot. Slot also answers null for a dead cursor, so in
  // the other order a closed cursor would be reported as a missing function.
  if (cursor == nullptr || cursor->Cursor() == nullptr) {
    mHost->ReportError("the cursor is closed");
    return nullptr;
  }
  if (!present) {
    mHost->ReportError(std::string("the cursor definition has no ") + slot + " function");
    return nullptr;
  }
  return cursor->Cursor();
}

// The pattern for the calls below: fetch the function, let PluginCursor judge both the cursor and
// the function, then call. A non-null cursor implies that fn is non-null too, which is why fn is
// not tested again.
int Cursor::ColumnCount() {
  auto fn = Slot(&DBCursorDefinition::columnCount);
  VantorCursor* cursor = PluginCursor("column-count", fn != nullptr);
  return cursor != nullptr ? fn(cursor) : 0;
}

// The column number is passed on unchecked, so the plug-in decides what an out-of-range column
// answers. A non-null cursor also implies a non-null mHost, which the last line dereferences.
std::optional<std::string> Cursor::ColumnName(int column) {
  auto fn = Slot(&DBCursorDefinition::columnName);
  VantorCursor* cursor = PluginCursor("column-name", fn != nullptr);
  if (cursor == nullptr) return std::nullopt;
  return TakeString(*mHost, fn(cursor, column));
}

// A result of 0 can mean an empty result set or a call that was not made; the host's error text
// tells the two apart.
int Cursor::RowCount() {
  auto fn = Slot(&DBCursorDefinition::rowCount);
  VantorCursor* cursor = PluginCursor("row-count", fn != nullptr);
  return cursor != nullptr ? fn(cursor) : 0;
}

// The type code comes back exactly as the plug-in gave it; the 0 for a failed call is not marked
// as special.
unsigned char Cursor::ColumnType(int column) {
  auto fn = Slot(&DBCursorDefinition::columnType);
  VantorCursor* cursor = PluginCursor("column-type", fn != nullptr);
  return cursor != nullptr ? fn(cursor, column) : 0;
}

// Every early return hands back the default cell or one without content, so callers should look at
// `present` before using the readings.
CellValue Cursor::Value(int column) {
  CellValue cell;
  auto fn = Slot(&DBCursorDefinition::columnValue);
  VantorCursor* cursor = PluginCursor("column-value", fn != nullptr);
  if (cursor == nullptr) return cell;
  // The three outputs start out as null and zero, so a plug-in function that writes nothing
  // produces a cell with `present` false instead of random values.
  void* value = nullptr;
  unsigned char type = 0;
  int32_t size = 0;
  fn(cursor, column, &value, &type, &size);
  cell.type = type;
  cell.size = size;
  cell.present = value != nullptr;
  // Type and size are already stored at this point, so a null cell still tells its column type.
  if (value == nullptr) return cell;
  if (type == kVantorValueStringSlot) {
    // The slot holds the string; the plug-in keeps it and releases it at the next text cell.
    TextString* s = nullptr;
    // For this type, `value` is the address of a string pointer, not of characters. The pointer is
    // copied out with memcpy, which needs no particular alignment of the plug-in's buffer.
    std::memcpy(&s, value, sizeof(TextString*));
    // ReadText is used here and not TakeString: the reference remains the plug-in's, and releasing
    // it would give back one that the host does not hold.
    cell.text = ReadText(s);
    cell.encoding = s != nullptr ? s->encoding : VANTOR_ENCODING_ASCII;
  } else if (size > 0) {
    // The bytes are copied at once because the buffer belongs to the plug-in. A size of zero or
    // less skips this step and leaves `bytes` empty while `present` stays true.
    const auto* bytes = static_cast<const unsigned char*>(value);
    cell.bytes.assign(bytes, bytes + size);
  }
  return cell;
}

// False covers both the end of the rows and a call that could not be made; the latter leaves an
// error text.
bool Cursor::Next() {
  auto fn = Slot(&DBCursorDefinition::nextRow);
  VantorCursor* cursor = PluginCursor("next-row", fn != nullptr);
  return cursor != nullptr && fn(cursor);
}

// The plug-in gives no result for this move, so a missing slot shows up in the host's error text
// alone. First and Last work the same way.
void Cursor::Prev() {
  auto fn = Slot(&DBCursorDefinition::prevRow);
  if (VantorCursor* cursor = PluginCursor("previous-row", fn != nullptr)) fn(cursor);
}

void Cursor::First() {
  auto fn = Slot(&DBCursorDefinition::firstRow);
  if (VantorCursor* cursor = PluginCursor("first-row", fn != nullptr)) fn(cursor);
}

void Cursor::Last() {
  auto fn = Slot(&DBCursorDefinition::lastRow);
  if (VantorCursor* cursor = PluginCursor("last-row", fn != nullptr)) fn(cursor);
}

// Builds a linked list over two local vectors. The plug-in sees raw string pointers and nodes that
// live until this method returns.
bool Cursor::Update(const std::vector<Change>& changes) {
  auto fn = Slot(&DBCursorDefinition::update);
  VantorCursor* cursor = PluginCursor("update", fn != nullptr);
  if (cursor == nullptr) return false;
  // These references own the strings; the list nodes merely borrow them. The vector therefore has
  // to outlive the call to fn.
  std::vector<StringRef> values;
  // The list gets its full size before any link is made. Growing it inside the loop could move the
  // nodes and leave earlier `next` pointers dangling.
  std::vector<ColumnChange> list(changes.size());
  values.reserve(changes.size());
  for (size_t i = 0; i < changes.size(); ++i) {
    values.push_back(mHost->NewString(changes[i].value));
    // With three changes the links run 0 to 1 to 2 to null. The address of the following node can
    // be taken before that node is filled.
    list[i].next = i + 1 < changes.size() ? &list[i + 1] : nullptr;
    list[i].column = changes[i].column;
    list[i].value = values.back().Get();
  }
  // With no changes the plug-in is still called, with a null list.
  fn(cursor, list.empty() ? nullptr : list.data());
  return true;
}

bool Cursor::Delete() {
  auto fn = Slot(&DBCursorDefinition::deleteRow);
  VantorCursor* cursor = PluginCursor("delete", fn != nullptr);
  if (cursor == nullptr) return false;
  fn(cursor);
  return true;
}

// The plug-in's cursor is closed explicitly, so it ends even if something else still holds the
// host object. A second Close finds no live object and does nothing. The error text is left alone,
// unlike in the other calls.
void Cursor::Close() {
  if (HostCursor* cursor = Live()) cursor->Close();
  mObject.Reset();
}

// ---- Database ---------------------------------------------------------------------------------

HostDatabase* Database::Live() const {
  // The lookup for HostDatabase also finds class instances; Method and IsInstance narrow the
  // result when the difference matters.
  if (mHost == nullptr || !mObject) return nullptr;
  return mHost->Objects().FindAs<HostDatabase>(mObject.Get());
}

bool Database::IsValid() const { return Live() != nullptr; }

bool Database::IsInstance() const {
  HostDatabase* database = Live();
  return database != nullptr && database->Kind() == ObjectKind::kInstance;
}

// Null has two causes: the object is gone, or it is an instance to which no handle has been bound
// yet.
DatabaseHandle* Database::Handle() const {
  HostDatabase* database = Live();
  return database != nullptr ? database->Handle() : nullptr;
}

bool Database::IsConnected() const {
  HostDatabase* database = Live();
  return database != nullptr && database->IsConnected();
}

bool Database::SetDatabaseFile(void* folderItem) {
  if (mHost == nullptr) return false;
  // SetObjectProperty accepts any live host object, so the check for a folder item has to happen
  // here. Null passes through and clears the property.
  if (folderItem != nullptr && mHost->Objects().FindAs<HostFolderItem>(folderItem) == nullptr) {
    mHost->ReportError("DatabaseFile takes a folder item");
    return false;
  }
  // The property takes a reference of its own, so the caller keeps the one it holds and still has
  // to give it back.
  return mHost->SetObjectProperty(mObject.Get(), VANTOR_PROPERTY_DATABASE_FILE, folderItem);
}

// The pointer is borrowed from the property: no reference is added, so it must not be released,
// and replacing the property may end the item. Null also stands for a missing property, and no
// error is reported.
void* Database::DatabaseFile() const {
  if (mHost == nullptr) return nullptr;
  return mHost->GetObjectProperty(mObject.Get(), VANTOR_PROPERTY_DATABASE_FILE);
}

// The method's function when the object is a live instance whose class declares it.
ZEPHMethodFn Database::Method(const char* declaration) const {
  if (mHost == nullptr) return nullptr;
  mHost->ClearError();
  HostDatabase* database = Live();
  // dynamic_cast of a null pointer gives null, so one test below catches both a vanished database
  // and a plain one, and the message is chosen from `database`.
  auto* instance = dynamic_cast<HostInstance*>(database);
  if (instance == nullptr) {
    mHost->ReportError(database == nullptr ? "the database is gone"
                                           : "class methods need a class instance");
    return nullptr;
  }
  ZEPHMethodFn function = mHost->FindMethod(instance->Definition(), declaration);
  if (function == nullptr) {
    mHost->ReportError(std::string("the class declares no method ") + declaration);
  }
  return function;
}

// Method returns an untyped function pointer that is cast back to the type belonging to the
// declaration. The compiler cannot check this pair, so the constant and the function type must be
// changed together.
bool Database::Connect() {
  auto fn = reinterpret_cast<VantorConnectFn>(Method(VANTOR_DECL_CONNECT));
  return fn != nullptr && fn(mObject.Get());
}

bool Database::CreateDatabaseFile() {
  auto fn = reinterpret_cast<VantorCreateDatabaseFileFn>(Method(VANTOR_DECL_CREATE_DATABASE_FILE));
  return fn != nullptr && fn(mObject.Get());
}

int Database::LastRowID(std::string_view table) {
  auto fn = reinterpret_cast<VantorLastRowIDFn>(Method(VANTOR_DECL_LAST_ROW_ID));
  if (fn == nullptr) return 0;
  // The host string is held by this local until the method returns, so the plug-in can read it
  // throughout the call.
  StringRef name = mHost->NewString(table);
  return fn(mObject.Get(), name.Get());
}

std::optional<std::string> Database::GetSchemaData() {
  auto fn = reinterpret_cast<VantorGetSchemaDataFn>(Method(VANTOR_DECL_GET_SCHEMA_DATA));
  if (fn == nullptr) return std::nullopt;
  return TakeString(*mHost, fn(mObject.Get()));
}

// True means that the method was found and called; the plug-in's own verdict on the schema is not
// part of the result.
bool Database::ReplaceSchemaData(std::string_view schema) {
  auto fn = reinterpret_cast<VantorReplaceSchemaDataFn>(Method(VANTOR_DECL_REPLACE_SCHEMA_DATA));
  if (fn == nullptr) return false;
  StringRef text = mHost->NewString(schema);
  fn(mObject.Get(), text.Get());
  return true;
}

// The handle to pass when the object is bound and the slot is there; otherwise null, reported.
DatabaseHandle* Database::EngineHandle(const char* slot, bool present) const {
  if (mHost == nullptr) return nullptr;
  mHost->ClearError();
  HostDatabase* database = Live();
  // A missing engine is caught here, before the slot test, because Slot answers null in that case
  // too and the report would otherwise blame one function. Unlike Method, this path does not ask
  // for a class instance.
  if (database == nullptr || database->Handle() == nullptr || database->Engine() == nullptr) {
    mHost->ReportError("the database is not bound to an engine handle");
    return nullptr;
  }
  if (!present) {
    mHost->ReportError(std::string("the engine definition has no ") + slot + " function");
    return nullptr;
  }
  return database->Handle();
}

// True says that the statement was handed over, not that it succeeded. The engine's view of the
// outcome has to be asked for through LastErrorCode or LastErrorString.
bool Database::Execute(std::string_view sql) {
  auto fn = Slot(&DBEngineDefinition::directSQLExecute);
  DatabaseHandle* handle = EngineHandle("execute", fn != nullptr);
  if (handle == nullptr) return false;
  StringRef text = mHost->NewString(sql);
  fn(handle, text.Get());
  return true;
}

// A host cursor the plug-in answered (owned), checked before it is trusted.
Cursor Database::Adopt(void* hostCursor) {
  // Null is an ordinary answer: the caller gets an invalid Cursor and no error text is added.
  if (hostCursor == nullptr) return {};
  if (mHost->Objects().FindAs<HostCursor>(hostCursor) == nullptr) {
    // The rejected pointer is neither adopted nor released, since nothing is known about what it
    // points to.
    mHost->Objects().CountRejected();
    mHost->ReportError("the plug-in answered something other than a host cursor");
    return {};
  }
  // The plug-in's reference moves into the Cursor without another one being added, so dropping the
  // Cursor gives it back.
  return Cursor(mHost, ObjectRef(&mHost->Objects(), hostCursor));
}

// The statement's string lives until the answer has been adopted. An invalid Cursor can mean an
// unbound database, an empty slot, a null answer or a rejected one.
Cursor Database::Select(std::string_view sql) {
  auto fn = Slot(&DBEngineDefinition::directSQLSelect);
  DatabaseHandle* handle = EngineHandle("select", fn != nullptr);
  if (handle == nullptr) return {};
  StringRef text = mHost->NewString(sql);
  return Adopt(fn(handle, text.Get()));
}

Cursor Database::TableSchema() {
  auto fn = Slot(&DBEngineDefinition::getTableSchema);
  DatabaseHandle* handle = EngineHandle("table-schema", fn != nullptr);
  if (handle == nullptr) return {};
  return Adopt(fn(handle));
}

Cursor Database::FieldSchema(std::string_view table) {
  auto fn = Slot(&DBEngineDefinition::getFieldSchema);
  DatabaseHandle* handle = EngineHandle("field-schema", fn != nullptr);
  if (handle == nullptr) return {};
  StringRef name = mHost->NewString(table);
  return Adopt(fn(handle, name.Get()));
}

Cursor Database::IndexSchema(std::string_view table) {
  auto fn = Slot(&DBEngineDefinition::getIndexSchema);
  DatabaseHandle* handle = EngineHandle("index-schema", fn != nullptr);
  if (handle == nullptr) return {};
  StringRef name = mHost->NewString(table);
  return Adopt(fn(handle, name.Get()));
}

// A 0 from here may also mean that the engine could not be asked. EngineHandle clears the host's
// own error text first, so read that text before calling this.
int Database::LastErrorCode() {
  auto fn = Slot(&DBEngineDefinition::getLastErrorCode);
  DatabaseHandle* handle = EngineHandle("last-error-code", fn != nullptr);
  return handle != nullptr ? fn(handle) : 0;
}

std::optional<std::string> Database::LastErrorString() {
  auto fn = Slot(&DBEngineDefinition::getLastErrorString);
  DatabaseHandle* handle = EngineHandle("last-error-string", fn != nullptr);
  if (handle == nullptr) return std::nullopt;
  return TakeString(*mHost, fn(handle));
}

// The handle stays bound to the object, and the reference in mObject is kept; Release is what
// drops it.
bool Database::Close() {
  auto fn = Slot(&DBEngineDefinition::databaseClose);
  DatabaseHandle* handle = EngineHandle("close", fn != nullptr);
  if (handle == nullptr) return false;
  fn(handle);
  return true;
}

}  // namespace vantor::host
