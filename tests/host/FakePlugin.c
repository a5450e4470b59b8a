/* A tiny plug-in in plain C against the public header, for the host's own tests: it registers a
 * small engine, cursor and class, uses dialogs and data sources, and records what it saw. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantor/plugin_abi.h"

/* Built with FAKE_WITHOUT_ENTRY, the library exports its entry under another name, so that it
 * lacks ZEPHPluginMain as a broken plug-in would. */
#ifdef FAKE_WITHOUT_ENTRY
#define FAKE_ENTRY FakePluginEntryUnderAnotherName
#else
#define FAKE_ENTRY ZEPHPluginMain
#endif

/* ---- Services, resolved on first use; a missing one makes its call do nothing ---------------- */

static ZEPHResolver gResolver;

/* Before the entry point stores a resolver this answers NULL, so the helpers built on it then do
   nothing instead of crashing. */
static void* Resolve(const char* name) { return gResolver != NULL ? gResolver(name) : NULL; }

/* ISO C has no cast from void* to a function pointer; the bytes are copied instead. */
static void AsFunction(void* function, size_t size, void* pointer) {
  /* `pointer` is a by-value parameter, so its own bytes are copied, not what it points to. `size`
     is that of the function pointer variable and must not exceed the size of a `void*`. */
  memcpy(function, &pointer, size);
}

/* Declares `var` of the service's type, null when the host lacks the service. */
#define FAKE_SERVICE(var, name) \
  name##Fn var;                 \
  AsFunction(&var, sizeof var, Resolve(#name))

/* Declares `var` as the host method of that type found by `lookup`. */
#define FAKE_METHOD(var, type, lookup) \
  type var;                            \
  AsFunction(&var, sizeof var, lookup)

/* Builds a host string and tags it as UTF-8. NULL comes back when the host cannot build strings.
   The caller either hands the result to the host or gives it back through UnlockString. */
static TextString* MakeString(const char* text) {
  FAKE_SERVICE(build, ZEPHBuildString);
  FAKE_SERVICE(tag, ZEPHSetStringEncoding);
  TextString* s = build != NULL ? build(text, (int)strlen(text)) : NULL;
  if (s != NULL && tag != NULL) tag(s, VANTOR_ENCODING_UTF8);
  return s;
}

/* NULL is accepted here and in UnlockObject, so callers can release whatever a host call gave them
   without testing it first. */
static void UnlockString(TextString* s) {
  FAKE_SERVICE(unlock, ZEPHUnlockString);
  if (unlock != NULL && s != NULL) unlock(s);
}

static void UnlockObject(void* object) {
  FAKE_SERVICE(unlock, ZEPHUnlockObject);
  if (unlock != NULL && object != NULL) unlock(object);
}

/* Copies a string's text into `out` (cut to fit). */
static void CopyText(const TextString* s, char* out, size_t size) {
  size_t length = 0;
  /* A null string, a null buffer and a length of zero or less all end up as empty text. */
  if (s != NULL && s->buffer != NULL && s->length > 0) length = (size_t)s->length;
  /* One byte is kept for the terminator: a 300-byte statement copied into a 256-byte buffer keeps
     255. `size` must be at least 1, or the subtraction would wrap. */
  if (length >= size) length = size - 1;
  /* The characters start one byte into the buffer, so the first byte is skipped. */
  if (length > 0) memcpy(out, s->buffer + 1, length);
  out[length] = '\0';
}

/* ---- What the tests read back ---------------------------------------------------------------- */

static char gLastStatement[256];
static char gLastUpdate[256];
/* Counts delete calls made on a valid row; the fixed rows themselves stay. */
static int gDeleteCount;
static double gSeenHostVersion;
static int gUnknownServiceAnsweredNull;
/* Goes up when the host has wrapped a cursor and down in CursorClose, so zero means that each
   wrapped cursor was closed again. */
static int gOpenCursors;

/* This and the next getter return the static buffer itself, so the text changes with the next
   statement or update. Copy it to compare two of them. */
const char* FakePluginLastStatement(void) { return gLastStatement; }
const char* FakePluginLastUpdate(void) { return gLastUpdate; }
int FakePluginDeleteCount(void) { return gDeleteCount; }
double FakePluginSeenHostVersion(void) { return gSeenHostVersion; }
int FakePluginUnknownServiceAnsweredNull(void) { return gUnknownServiceAnsweredNull; }
int FakePluginOpenCursors(void) { return gOpenCursors; }

/* ---- States ---------------------------------------------------------------------------------- */

static const VantorState kSuccess = {"00000", "Success"};
static const VantorState kTableNotFound = {"42S02", "Error: Table not found."};

/* ---- The database behind a handle ------------------------------------------------------------ */

struct VantorDatabase {
  char path[512];
  char schema[128];
};

/* These three tables are filled in by the entry point and registered by address, so they must
   outlive it. Being static they start zeroed, which leaves each slot that is not assigned NULL. */
static DBEngineDefinition gEngine;
static DBCursorDefinition gCursorDefinition;
static ClassDefinition gClass;

static VantorDatabase* OpenDatabase(const char* path) {
  /* The result belongs to the handle it is stored in and is freed by DatabaseClose. Paths longer
     than 511 bytes are cut. */
  VantorDatabase* database = (VantorDatabase*)calloc(1, sizeof *database);
  if (database == NULL) return NULL;
  snprintf(database->path, sizeof database->path, "%s", path);
  snprintf(database->schema, sizeof database->schema, "%s", "no schema yet");
  return database;
}

/* ---- Cursor: two fixed rows (ID integer, Name text, Born date) ------------------------------- */

struct VantorCursor {
  /* -1 is before the first row, 0 and 1 are the data rows, and kRows (2) is past the end. */
  int row;
};

static const char* const kColumnNames[] = {"ID", "Name", "Born"};
/* Matched by position with kColumnNames and with the branches of CursorColumnValue; a new column
   has to be added in all three places and in kColumns. */
static const unsigned char kColumnTypes[] = {kVantorTypeInteger, kVantorTypeString,
                                             kVantorTypeDate};
static const char* const kNames[] = {"Ann", "O'Brien"};
/* Year, month and day of each row in kNames. */
static const int kBorn[][3] = {{1984, 5, 6}, {2000, 12, 31}};
enum { kColumns = 3, kRows = 2 };

/* The shared value buffers: one per kind, overwritten by the next call of that kind. */
static int32_t gIntegerValue;
static unsigned char gDateValue[6];
/* Holds the one text cell that is still out; it is released when the next text cell is read or
   when a cursor closes. */
static TextString* gStringSlot;

static int ValidRow(const VantorCursor* cursor) {
  return cursor != NULL && cursor->row >= 0 && cursor->row < kRows;
}

static void CursorClose(VantorCursor* cursor) {
  /* The last text cell is given back here so that the tests see every string returned. */
  UnlockString(gStringSlot);
  gStringSlot = NULL;
  /* Only the count needs the test, since free accepts NULL. */
  if (cursor != NULL) --gOpenCursors;
  free(cursor);
}
static int CursorColumnCount(VantorCursor* cursor) { return cursor != NULL ? kColumns : 0; }
/* Each call builds a new string and keeps no reference to it, unlike text cells, which stay in
   gStringSlot. */
static TextString* CursorColumnName(VantorCursor* cursor, int column) {
  if (cursor == NULL || column < 0 || column >= kColumns) return NULL;
  return MakeString(kColumnNames[column]);
}
static int CursorRowCount(VantorCursor* cursor) { return cursor != NULL ? kRows : 0; }
static void CursorColumnValue(VantorCursor* cursor, int column, void** value, unsigned char* type,
                              int32_t* size) {
  *value = NULL;
  *type = 0;
  *size = 0;
  /* The outputs were cleared first, so a bad row or column reads as no value, type 0 and size 0. */
  if (!ValidRow(cursor) || column < 0 || column >= kColumns) return;
  if (column == 0) {
    /* IDs count from 1: row 0 gives 1 and row 1 gives 2. */
    gIntegerValue = cursor->row + 1;
    *value = &gIntegerValue;
    *type = kVantorTypeInteger;
    *size = 4;
  } else if (column == 1) {
    /* The previous text is given back before the slot is overwritten, or its reference would be
       lost. The caller receives the address of the slot, one level further away than the string,
       and the type code says so; CursorColumnType reports the plain string type for the same
       column. */
    UnlockString(gStringSlot);
    gStringSlot = MakeString(kNames[cursor->row]);
    *value = &gStringSlot;
    *type = kVantorValueStringSlot;
    *size = 4;
  } else {
    int field;
    /* Packs year, month and day as three 16-bit numbers, high byte first. 1984-05-06 becomes 07 C0
       00 05 00 06, since 1984 is 0x07C0. */
    for (field = 0; field < 3; ++field) {
      gDateValue[2 * field] = (unsigned char)(kBorn[cursor->row][field] >> 8);
      gDateValue[2 * field + 1] = (unsigned char)(kBorn[cursor->row][field] & 0xFF);
    }
    *value = gDateValue;
    *type = kVantorTypeDate;
    *size = 6;
  }
}
static bool CursorNextRow(VantorCursor* cursor) {
  /* Starting from -1, the calls answer true, true, false, and the row then rests at 2. Further
     calls stop here, so the row never runs past kRows and one step back reaches the last row
     again. */
  if (cursor == NULL || cursor->row >= kRows) return false;
  ++cursor->row;
  return cursor->row < kRows;
}
static void CursorDelete(VantorCursor* cursor) {
  /* Nothing is removed: the row count stays 2 and the cursor stays where it is. */
  if (ValidRow(cursor)) ++gDeleteCount;
}
static void CursorUpdate(VantorCursor* cursor, ColumnChange* changes) {
  size_t used = 0;
  /* Cleared before the row test, so an update off the rows leaves an empty text rather than the
     previous one. */
  gLastUpdate[0] = '\0';
  if (!ValidRow(cursor)) return;
  /* Walks the linked changes and writes them as "column=value;", so column 1 set to Bo gives
     "1=Bo;". Each value is cut to 63 bytes. */
  for (; changes != NULL && used < sizeof gLastUpdate; changes = changes->next) {
    char text[64];
    CopyText(changes->value, text, sizeof text);
    /* snprintf returns the length it wanted, so `used` can pass the buffer size once the text is
       cut. The loop condition then ends the walk before the remaining size could wrap below zero. */
    used += (size_t)snprintf(gLastUpdate + used, sizeof gLastUpdate - used, "%d=%s;",
                             (int)changes->column, text);
  }
}
static void CursorPrevRow(VantorCursor* cursor) {
  /* Stops at the first row; a cursor still before the first row stays there. */
  if (cursor != NULL && cursor->row > 0) --cursor->row;
}
static void CursorFirstRow(VantorCursor* cursor) {
  if (cursor != NULL) cursor->row = 0;
}
static void CursorLastRow(VantorCursor* cursor) {
  if (cursor != NULL) cursor->row = kRows - 1;
}
static unsigned char CursorColumnType(VantorCursor* cursor, int column) {
  /* Needs a current row as well as a valid column, so it answers 0 before the first CursorNextRow,
     whereas names and counts are available at once. */
  if (!ValidRow(cursor) || column < 0 || column >= kColumns) return 0;
  return kColumnTypes[column];
}

/* Makes a cursor and wraps it in a host object. Once wrapped it is freed by CursorClose; if
   wrapping fails it is freed here. */
static void* NewHostCursor(void) {
  FAKE_SERVICE(wrap, ZEPHdbCursorFromDBCursor);
  VantorCursor* cursor;
  void* hostCursor;
  if (wrap == NULL) return NULL;
  cursor = (VantorCursor*)calloc(1, sizeof *cursor);
  if (cursor == NULL) return NULL;
  /* Before the first row, so that the first CursorNextRow lands on row 0 and not on row 1. */
  cursor->row = -1;
  hostCursor = wrap(cursor, &gCursorDefinition);
  if (hostCursor == NULL)
    free(cursor);
  else
    ++gOpenCursors;
  return hostCursor;
}

/* ---- Engine functions ------------------------------------------------------------------------ */

static void DatabaseClose(DatabaseHandle* handle) {
  if (handle == NULL) return;
  /* Only the database is freed, because the handle itself lies in an instance's data or in
     gSourceHandles. Setting the field to NULL marks the handle as closed, lets CreateOrConnect
     open it again, and frees the slot for OpenSource. */
  free(handle->database);
  handle->database = NULL;
}

/* Statements starting with "fail" fail as a missing table would. */
static void DirectSQLExecute(DatabaseHandle* handle, TextString* sql) {
  /* On a closed handle neither the recorded statement nor the state changes. */
  if (handle == NULL || handle->database == NULL) return;
  CopyText(sql, gLastStatement, sizeof gLastStatement);
  /* Every statement sets the state, so a success clears an earlier error. The match is on the
     prefix and on case: "failure" fails too, "FAIL" does not. */
  handle->result.state = strncmp(gLastStatement, "fail", 4) == 0 ? &kTableNotFound : &kSuccess;
}

static void* DirectSQLSelect(DatabaseHandle* handle, TextString* sql) {
  if (handle == NULL || handle->database == NULL) return NULL;
  /* Goes through the execute path so that the statement is recorded and the state set. A cursor
     follows only for lower-case "select " with its space; "fail now" gives NULL with the error
     state, while "SELECT 1" gives NULL with success. */
  DirectSQLExecute(handle, sql);
  if (strncmp(gLastStatement, "select ", 7) != 0) return NULL;
  return NewHostCursor();
}

static void* GetTableSchema(DatabaseHandle* handle) {
  /* Answers the same two fixed rows as a select, but leaves the last statement and the state
     untouched. */
  return handle != NULL && handle->database != NULL ? NewHostCursor() : NULL;
}

/* The first two digits of the state code: 42 for "42S02", 0 for success. */
static int GetLastErrorCode(DatabaseHandle* handle) {
  const char* code;
  if (handle == NULL || handle->result.state == NULL) return 0;
  code = handle->result.state->code;
  /* Only the first two characters are used and both must be digits; the S in "42S02" is never
     reached. */
  return (code[0] - '0') * 10 + (code[1] - '0');
}

static TextString* GetLastErrorString(DatabaseHandle* handle) {
  char text[128];
  if (handle == NULL || handle->result.state == NULL) return NULL;
  /* Gives "Error: Table not found. [42S02]" after a failure and "Success [00000]" otherwise. */
  snprintf(text, sizeof text, "%s [%s]", handle->result.state->message, handle->result.state->code);
  return MakeString(text);
}

static void GetColumnTypes(const int32_t** codes, const char** names, int* count) {
  /* Static because the caller gets a pointer to it. Codes and names pair by position: 3 is
     Integer, 5 is VarChar. */
  static const int32_t kCodes[] = {3, 5};
  *codes = kCodes;
  *names = "Integer,VarChar";
  *count = 2;
}

/* ---- The class ------------------------------------------------------------------------------- */

static DatabaseHandle* HandleOf(void* instance) {
  /* The offset is read on each call, so a change made to gClass after registration counts too. */
  return (DatabaseHandle*)((char*)instance + gClass.dataOffset);
}

/* The way from an instance to its handle for everything but the constructor; NULL when the host
   lacks the service. */
static DatabaseHandle* HandleFromHost(void* instance) {
  FAKE_SERVICE(get, ZEPHGetDBFromZEPHdbDatabase);
  return get != NULL ? get(instance) : NULL;
}

static void Constructor(void* instance) {
  FAKE_SERVICE(construct, ZEPHConstructDBDatabase);
  /* The handle is computed from the instance because it is only passed to the host at the end of
     this function. The state is set before that, so the host never receives a handle without one. */
  DatabaseHandle* handle = HandleOf(instance);
  handle->result.state = &kSuccess;
  if (construct != NULL) construct(instance, handle, &gEngine);
}

static void Destructor(void* instance) {
  DatabaseHandle* handle = HandleFromHost(instance);
  /* Releases just the file item; the database is freed in DatabaseClose. */
  if (handle != NULL && handle->databaseFile != NULL) UnlockObject(handle->databaseFile);
}

/* Connects when the file exists; creating makes it first. */
static bool CreateOrConnect(void* instance, int create) {
  DatabaseHandle* handle = HandleFromHost(instance);
  FAKE_SERVICE(pathOf, ZEPHpathFromFolderItem);
  FAKE_SERVICE(connected, ZEPHSetDBIsConnected);
  TextString* pathString;
  char path[512];
  FILE* file;
  if (handle == NULL) return false;
  /* Already connected counts as success, and a file item assigned since then is not looked at
     until the database has been closed. */
  if (handle->database != NULL) return true;
  if (handle->databaseFile == NULL || pathOf == NULL) return false;
  pathString = pathOf(handle->databaseFile);
  CopyText(pathString, path, sizeof path);
  /* The text was copied into `path`, so the host's string can go before any of the exits below. */
  UnlockString(pathString);
  /* Append mode creates a missing file but keeps the contents of an existing one; read mode fails
     when the file is missing. The file is closed at once, as opening it is the whole test. */
  file = fopen(path, create ? "ab" : "rb");
  if (file == NULL) return false;
  fclose(file);
  handle->database = OpenDatabase(path);
  if (handle->database == NULL) return false;
  /* Reported only once the database is in place, so a failed attempt never marks the instance as
     connected. */
  if (connected != NULL) connected(instance, true);
  return true;
}

static bool Connect(void* instance) { return CreateOrConnect(instance, 0); }
static bool CreateDatabaseFile(void* instance) { return CreateOrConnect(instance, 1); }

/* Answers the length of the table name, so that tests see the name arrived. */
static int LastRowID(void* instance, TextString* table) {
  DatabaseHandle* handle = HandleFromHost(instance);
  if (handle == NULL || handle->database == NULL) return 0;
  /* "Customers" gives 9; a missing name or a closed database gives 0. */
  return table != NULL ? (int)table->length : 0;
}

static TextString* GetSchemaData(void* instance) {
  DatabaseHandle* handle = HandleFromHost(instance);
  if (handle == NULL || handle->database == NULL) return NULL;
  /* Until ReplaceSchemaData is called this answers "no schema yet". */
  return MakeString(handle->database->schema);
}

static void ReplaceSchemaData(void* instance, TextString* schema) {
  DatabaseHandle* handle = HandleFromHost(instance);
  if (handle == NULL || handle->database == NULL) return;
  /* Keeps at most 127 bytes; a null schema empties the stored text. */
  CopyText(schema, handle->database->schema, sizeof handle->database->schema);
}

/* The casts drop the parameter types, so each declaration has to agree with the C function beside
   it; the compiler cannot check that. */
static MethodDefinition gMethods[] = {
    {(ZEPHMethodFn)Connect, NULL, VANTOR_DECL_CONNECT, 0},
    {(ZEPHMethodFn)CreateDatabaseFile, NULL, VANTOR_DECL_CREATE_DATABASE_FILE, 0},
    {(ZEPHMethodFn)LastRowID, NULL, VANTOR_DECL_LAST_ROW_ID, 0},
    {(ZEPHMethodFn)GetSchemaData, NULL, VANTOR_DECL_GET_SCHEMA_DATA, 0},
    {(ZEPHMethodFn)ReplaceSchemaData, NULL, VANTOR_DECL_REPLACE_SCHEMA_DATA, 0},
};
/* Taken from the table, so a new method also enlarges the short table and the registered count. */
enum { kMethodCount = sizeof gMethods / sizeof gMethods[0] };
/* The same methods without the last field, filled in by the entry point for hosts older than 5.9. */
static ShortMethodDefinition gShortMethods[kMethodCount];

/* The offset ties the property to the databaseFile field that CreateOrConnect and Destructor read,
   with no getter or setter of this plug-in in between. */
static PropertyDefinition gProperties[] = {
    {NULL,
     VANTOR_PROPERTY_DATABASE_FILE,
     "FolderItem",
     0,
     ZEPH_PROPERTY_HOST_FIELD,
     ZEPH_PROPERTY_HOST_FIELD,
     offsetof(DatabaseHandle, databaseFile),
     {0, 0, 0}},
};

/* ---- Data sources: "#566" names a file through the save dialog, the key reopens it ----------- */

enum { kMaxSources = 4 };
/* A slot is free while its database is NULL: OpenSource takes it and DatabaseClose gives it back.
   Static storage keeps the address passed to the host valid. */
static DatabaseHandle gSourceHandles[kMaxSources];

/* Asks for a file, stores its save information behind a four-byte length, and adds that record as
   a data source for OpenSource to read later. */
static void ChooseNew(void) {
  FAKE_SERVICE(global, ZEPHLoadGlobalMethod);
  FAKE_SERVICE(method, ZEPHLoadObjectMethod);
  FAKE_SERVICE(property, ZEPHGetPropValueString);
  FAKE_SERVICE(add, DesignAddDataSource);
  TextString *filter, *defName, *info, *name = NULL;
  void *item, *base;
  unsigned char record[4 + 256];
  int length;
  /* The property service is not required: without it the source is added with a null name. */
  if (global == NULL || method == NULL || add == NULL) return;
  {
    FAKE_METHOD(save, ZEPHGetSaveFolderItemMethod, global(NULL, ZEPH_DECL_GET_SAVE_FOLDER_ITEM));
    FAKE_METHOD(folderItem, ZEPHGetFolderItemMethod, global(NULL, ZEPH_DECL_GET_FOLDER_ITEM));
    if (save == NULL || folderItem == NULL) return;
    filter = MakeString("????");
    defName = MakeString("ZephDB.qxd");
    item = save(filter, defName);
    UnlockString(filter);
    UnlockString(defName);
    if (item == NULL) return; /* cancelled */
    {
      /* This lookup needs the chosen item, so it can only follow the dialog, and its failure has
         to release that item. */
      FAKE_METHOD(saveInfo, ZEPHGetSaveInfoMethod, method(item, ZEPH_DECL_GET_SAVE_INFO));
      if (saveInfo == NULL) {
        UnlockObject(item);
        return;
      }
      /* The save information is taken relative to this folder item; OpenSource resolves it against
         one obtained by the same call. */
      base = folderItem(NULL, 0);
      info = saveInfo(item, base, 0);
    }
  }
  /* Information that is missing or longer than the 256 bytes reserved for it is stored as length
     0, giving a record of just four bytes. */
  length = info != NULL && info->length <= 256 ? info->length : 0;
  /* High byte first, whatever the machine's byte order: 200 is stored as 00 00 00 C8 and 256 as 00
     00 01 00. */
  record[0] = (unsigned char)(length >> 24);
  record[1] = (unsigned char)(length >> 16);
  record[2] = (unsigned char)(length >> 8);
  record[3] = (unsigned char)length;
  if (length > 0) memcpy(record + 4, info->buffer + 1, (size_t)length);
  if (property != NULL) (void)property(item, "Name", &name);
  add(name, VANTOR_DATA_SOURCE_KEY, record, 4 + length);
  UnlockObject(item);
  UnlockObject(base);
  UnlockString(info);
  UnlockString(name);
}

static void* OpenSource(const void* data, int length) {
  const unsigned char* bytes = (const unsigned char*)data;
  FAKE_SERVICE(global, ZEPHLoadGlobalMethod);
  FAKE_SERVICE(method, ZEPHLoadObjectMethod);
  FAKE_SERVICE(wrap, ZEPHdbDatabaseFromDBDatabase);
  FAKE_SERVICE(pathOf, ZEPHpathFromFolderItem);
  FAKE_SERVICE(build, ZEPHBuildString);
  DatabaseHandle* handle = NULL;
  TextString *info = NULL, *pathString;
  void *base, *item;
  char path[512];
  long infoLength;
  int i;
  /* Fewer than four bytes cannot hold the length field read next. */
  if (global == NULL || method == NULL || wrap == NULL || pathOf == NULL || build == NULL ||
      bytes == NULL || length < 4) {
    return NULL;
  }
  infoLength = ((long)bytes[0] << 24) | ((long)bytes[1] << 16) | ((long)bytes[2] << 8) | bytes[3];
  /* Keeps the later read inside the record: a stored length of 200 needs at least 204 bytes, so
     203 are refused. */
  if (infoLength > length - 4) return NULL; /* a record shorter than its length field */
  /* Takes the first free slot; with four sources open, a fifth is refused. The slot is not taken
     until a database is stored in it, so the early exits below need not give it back. */
  for (i = 0; i < kMaxSources && handle == NULL; ++i) {
    if (gSourceHandles[i].database == NULL) handle = &gSourceHandles[i];
  }
  if (handle == NULL) return NULL;
  {
    FAKE_METHOD(folderItem, ZEPHGetFolderItemMethod, global(NULL, ZEPH_DECL_GET_FOLDER_ITEM));
    if (folderItem == NULL) return NULL;
    base = folderItem(NULL, 0);
  }
  {
    FAKE_METHOD(relative, ZEPHGetRelativeMethod, method(base, ZEPH_DECL_GET_RELATIVE));
    /* A stored length of zero leaves `info` null, and the lookup is made with that. */
    if (infoLength > 0) info = build(bytes + 4, (int)infoLength);
    item = relative != NULL ? relative(base, info) : NULL;
  }
  UnlockString(info);
  UnlockObject(base);
  if (item == NULL) return NULL;
  pathString = pathOf(item);
  CopyText(pathString, path, sizeof path);
  UnlockString(pathString);
  /* Only the path is needed from here on, which is why the handle's databaseFile is set to NULL
     below. */
  UnlockObject(item);
  /* The file is not opened or tested here, unlike in CreateOrConnect, so a path to a missing file
     still gives a database. */
  handle->database = OpenDatabase(path);
  handle->result.state = &kSuccess;
  handle->result.message = NULL;
  handle->databaseFile = NULL;
  if (handle->database == NULL) return NULL;
  return wrap(handle, &gEngine);
}

/* ---- Entry point ----------------------------------------------------------------------------- */

VANTOR_PLUGIN_EXPORT void FAKE_ENTRY(ZEPHResolver resolver);
VANTOR_PLUGIN_EXPORT void FAKE_ENTRY(ZEPHResolver resolver) {
  int i;
  /* Must come first, since each service lookup below goes through this variable. */
  gResolver = resolver;
  {
    FAKE_SERVICE(registerVersion, RegisterPluginVersion);
    FAKE_SERVICE(hostVersion, ZEPHGetQXVersion);
    /* Done before the version test, so hosts that are too old receive it as well. */
    if (registerVersion != NULL) registerVersion(7);
    gUnknownServiceAnsweredNull = Resolve("NoSuchService") == NULL;
    /* A host without the version service counts as 0.0 and is turned away by the next test. */
    gSeenHostVersion = hostVersion != NULL ? hostVersion() : 0.0;
  }
  /* Below 5.5 nothing is registered, but the values recorded above can still be read by the tests. */
  if (gSeenHostVersion < 5.5) return;

  /* All tables are filled in before any of them is registered at the end, so the host never sees a
     half-filled one. */
  gEngine.version = VANTOR_ENGINE_VERSION;
  gEngine.flags = VANTOR_ENGINE_FLAGS;
  gEngine.databaseClose = DatabaseClose;
  gEngine.getTableSchema = GetTableSchema;
  gEngine.directSQLSelect = DirectSQLSelect;
  gEngine.directSQLExecute = DirectSQLExecute;
  gEngine.getLastErrorCode = GetLastErrorCode;
  gEngine.getLastErrorString = GetLastErrorString;
  gEngine.getColumnTypes = GetColumnTypes;
  /* The field- and index-schema slots stay empty on purpose: the host must report them. */

  gCursorDefinition.version = VANTOR_ENGINE_VERSION;
  gCursorDefinition.close = CursorClose;
  gCursorDefinition.columnCount = CursorColumnCount;
  gCursorDefinition.columnName = CursorColumnName;
  gCursorDefinition.rowCount = CursorRowCount;
  gCursorDefinition.columnValue = CursorColumnValue;
  gCursorDefinition.nextRow = CursorNextRow;
  gCursorDefinition.deleteRow = CursorDelete;
  gCursorDefinition.update = CursorUpdate;
  gCursorDefinition.prevRow = CursorPrevRow;
  gCursorDefinition.firstRow = CursorFirstRow;
  gCursorDefinition.lastRow = CursorLastRow;
  gCursorDefinition.columnType = CursorColumnType;

  gClass.version = VANTOR_ENGINE_VERSION;
  gClass.className = VANTOR_CLASS_NAME;
  gClass.superclassName = VANTOR_SUPERCLASS_NAME;
  gClass.dataSize = sizeof(DatabaseHandle);
  /* With offset 0, HandleOf finds the handle at the very start of the instance. */
  gClass.dataOffset = 0;
  gClass.constructor = Constructor;
  gClass.destructor = Destructor;
  gClass.properties = gProperties;
  gClass.propertyCount = 1;
  gClass.methods = gMethods;
  gClass.methodCount = kMethodCount;
  /* Hosts from 5.5 up to but not including 5.9 get the short entries; 5.9 and later keep the full
     table. The method count is the same for both. */
  if (gSeenHostVersion < 5.9) {
    for (i = 0; i < kMethodCount; ++i) {
      gShortMethods[i].function = gMethods[i].function;
      gShortMethods[i].secondFunction = gMethods[i].secondFunction;
      gShortMethods[i].declaration = gMethods[i].declaration;
    }
    gClass.methods = gShortMethods;
  }

  {
    FAKE_SERVICE(registerEngine, PluginRegisterDBEngine);
    FAKE_SERVICE(registerCursor, PluginRegisterDBCursor);
    FAKE_SERVICE(registerClass, PluginRegisterClass);
    FAKE_SERVICE(registerInterface, RegisterDataSourceInterface);
    FAKE_SERVICE(registerSource, RegisterDataSource);
    if (registerEngine != NULL) registerEngine(&gEngine);
    if (registerCursor != NULL) registerCursor(&gCursorDefinition);
    if (registerClass != NULL) registerClass(&gClass);
    if (registerInterface != NULL) registerInterface(VANTOR_DATA_SOURCE_NEW_ENTRY, ChooseNew);
    /* The same key that ChooseNew passes when adding a source, which ties its records to
       OpenSource. */
    if (registerSource != NULL) registerSource(VANTOR_DATA_SOURCE_KEY, OpenSource);
  }
}
