/* The 32-bit check: a host written in plain C against include/vantor/plugin_abi.h that checks the
 * record sizes of a 32-bit build and runs a create/insert/select round trip through the plug-in. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "host_strings.h"
#include "vantor/plugin_abi.h"

/* The sizes the host interface was laid out in: 32-bit words. */
_Static_assert(sizeof(void*) == 4, "the check is built with -m32");
/* A wrong size stops the build, so a shifted field is caught before any call reads it. 28 words of
   4 bytes make 112 bytes. */
_Static_assert(sizeof(DBEngineDefinition) == 28 * 4, "engine definition: 28 words");
_Static_assert(sizeof(DBCursorDefinition) == 21 * 4, "cursor definition: 21 words");
_Static_assert(sizeof(ClassDefinition) == 23 * 4, "class definition: 23 words");
_Static_assert(sizeof(MethodDefinition) == 4 * 4, "method entry: 4 words");
_Static_assert(sizeof(ShortMethodDefinition) == 3 * 4, "short method entry: 3 words");
_Static_assert(sizeof(PropertyDefinition) == 10 * 4, "property entry: 10 words");
_Static_assert(sizeof(DatabaseHandle) == 16, "handle: 4 words");
_Static_assert(offsetof(DatabaseHandle, databaseFile) == 12, "DatabaseFile at byte 12");
_Static_assert(sizeof(TextString) == 20, "string record: 20 bytes");
/* The four offsets step by 4 and the last one, 16, leaves 4 bytes up to the asserted 20, so the
   buffer pointer and both lengths sit where each side expects them. */
_Static_assert(offsetof(TextString, buffer) == 4 && offsetof(TextString, bufferSize) == 8 &&
                   offsetof(TextString, length) == 12 && offsetof(TextString, encoding) == 16,
               "string record fields");
_Static_assert(sizeof(ColumnChange) == 12, "column change: 3 words");

/* Raised by CHECK and by a failed Execute; main turns any count above zero into exit status 1. */
static int gFailures = 0;

/* A failed check is counted and the run goes on, so a pointer that was checked must be tested
   again before it is used. The condition is evaluated exactly once, which lets it hold calls with
   effects such as nextRow, and the do-while makes the macro a single statement after an if. */
#define CHECK(condition)                                               \
  do {                                                                 \
    if (!(condition)) {                                                \
      fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, \
              #condition);                                             \
      ++gFailures;                                                     \
    }                                                                  \
  } while (0)

/* ---- Host strings, from the services of docs/examples/host_strings.c ------------------------- */

/* True when the host string holds exactly `text`. */
static int SameText(const TextString* s, const char* text) {
  /* A NULL string counts as empty text. The characters start at the second byte of the buffer and
     the length leaves that first byte out, hence the + 1; comparing lengths first keeps memcmp
     within the string. */
  size_t length = strlen(text);
  if (s == NULL) return length == 0;
  return (size_t)s->length == length && memcmp(s->buffer + 1, text, length) == 0;
}

/* ---- Host objects ---------------------------------------------------------------------------- */

enum ObjectKind { kFolderItem, kInstance, kDatabase, kCursor };

/* Every object; instances keep the class's data in `data`, which the plug-in reaches at the data
 * offset the host writes into the class definition. */
typedef struct HostObject {
  enum ObjectKind kind;
  /* Starts at 1 in NewObject; UnlockObject frees the object when it reaches 0. */
  int references;
  char path[512];
  /* For an instance this points into its own `data`, as main checks, so it must not be used once
     the instance is freed. */
  DatabaseHandle* handle;
  DBEngineDefinition* engine;
  VantorCursor* cursor;
  DBCursorDefinition* cursorDefinition;
  int connected;
  /* The double gives the bytes an alignment fit for the record the plug-in places there. The
     plug-in's dataSize has to fit into the 64 bytes; main expects 16. */
  union {
    unsigned char bytes[64];
    double alignment;
  } data;
} HostObject;

/* Goes up in NewObject and down in UnlockObject, and once by hand in main for the instance;
   anything but 0 at the end means a reference was not given back. */
static int gLiveObjects = 0;
/* This and the next two pointers are filled by the register services while the plug-in's main
   function runs. They are kept as given, not copied, so the library has to stay loaded while they
   are used. */
static DBEngineDefinition* gEngine = NULL;
static DBCursorDefinition* gCursorDefinition = NULL;
static ClassDefinition* gClass = NULL;
static int gPluginVersion = 0;
static int gDataSourceEntries = 0;

static HostObject* NewObject(enum ObjectKind kind) {
  /* The zeroed memory matters: UnlockObject takes a NULL engine or cursorDefinition to mean there
     is nothing to close. */
  HostObject* object = calloc(1, sizeof *object);
  if (object == NULL) {
    fprintf(stderr, "out of memory\n");
    /* Status 2 means the check could not be carried out, as for a library that does not load;
       status 1 means a check failed. */
    exit(2);
  }
  object->kind = kind;
  object->references = 1;
  ++gLiveObjects;
  return object;
}

static void UnlockObject(void* pointer) {
  HostObject* object = pointer;
  /* NULL is ignored. With two references the count drops to 1 and the object stays; with one it
     drops to 0 and the cleanup below runs. */
  if (object == NULL || --object->references > 0) return;
  if (object->kind == kCursor && object->cursorDefinition != NULL) {
    object->cursorDefinition->close(object->cursor);
  }
  /* Only a kDatabase object closes its handle here. An instance has its handle closed by main,
     which also frees it. */
  if (object->kind == kDatabase && object->engine != NULL) object->engine->databaseClose(object->handle);
  free(object);
  --gLiveObjects;
}

/* ---- Services -------------------------------------------------------------------------------- */

static void RegisterPluginVersion(int version) { gPluginVersion = version; }
static double GetQXVersion(void) { return 2024.0; }
static void RegisterDBEngine(DBEngineDefinition* engine) { gEngine = engine; }
static void RegisterDBCursor(DBCursorDefinition* cursor) { gCursorDefinition = cursor; }
static void RegisterClass(ClassDefinition* definition) {
  /* Has to be set before the constructor runs, since the plug-in finds an instance's data by
     adding this offset to the object's address. */
  definition->dataOffset = offsetof(HostObject, data);
  gClass = definition;
}
static void RegisterDataSourceInterface(const char* entryName, VantorDataSourceChooseFn choose) {
  /* The callbacks are only counted, not called; an entry lacking its name or function is left out
     and makes the total in main fall short. */
  if (entryName != NULL && choose != NULL) ++gDataSourceEntries;
}
static void RegisterDataSource(const char* key, VantorDataSourceOpenFn open) {
  if (key != NULL && open != NULL) ++gDataSourceEntries;
}
/* Ties the instance to its handle and engine; main reaches the database through instance->handle
   from here on. */
static void ConstructDBDatabase(void* instance, DatabaseHandle* handle, DBEngineDefinition* engine) {
  HostObject* object = instance;
  object->handle = handle;
  object->engine = engine;
}
static DatabaseHandle* GetDBFromZEPHdbDatabase(void* hostDatabase) {
  return hostDatabase != NULL ? ((HostObject*)hostDatabase)->handle : NULL;
}
static void SetDBIsConnected(void* hostDatabase, bool connected) {
  if (hostDatabase != NULL) ((HostObject*)hostDatabase)->connected = connected;
}
/* The new object carries one reference for whoever receives it, and the last UnlockObject closes
   the handle through the engine. */
static void* DatabaseFromDBDatabase(DatabaseHandle* handle, DBEngineDefinition* engine) {
  HostObject* object = NewObject(kDatabase);
  object->handle = handle;
  object->engine = engine;
  return object;
}
/* This wrapper is what Select hands back as a HostObject; unlocking it closes the plug-in's
   cursor. */
static void* CursorFromDBCursor(VantorCursor* cursor, DBCursorDefinition* definition) {
  HostObject* object = NewObject(kCursor);
  object->cursor = cursor;
  object->cursorDefinition = definition;
  return object;
}
static TextString* PathFromFolderItem(void* folderItem) {
  HostObject* object = folderItem;
  /* The kind is tested so that an object of another kind yields NULL instead of an empty path. */
  if (object == NULL || object->kind != kFolderItem) return NULL;
  return Text(object->path);
}
static void* LoadGlobalMethod(void* unused, const char* declaration) {
  (void)unused;
  (void)declaration;
  return NULL; /* no dialogs in this host */
}
static void* LoadObjectMethod(void* object, const char* declaration) {
  (void)object;
  (void)declaration;
  return NULL;
}
static bool GetPropValueString(void* object, const char* name, TextString** out) {
  (void)object;
  (void)name;
  /* Cleared even though the answer is false, so the caller's pointer does not keep an undefined
     value. */
  if (out != NULL) *out = NULL;
  return false;
}
static void DesignAddDataSource(TextString* name, const char* key, const void* data, int length) {
  (void)name;
  (void)key;
  (void)data;
  (void)length;
}

/* A function pointer as the data pointer the resolver answers; both fill one word here. */
#define SERVICE(name, function)                    \
  if (strcmp(serviceName, #name) == 0) {           \
    name##Fn typed = function;                     \
    void* untyped = NULL;                          \
    memcpy(&untyped, &typed, sizeof untyped);      \
    return untyped;                                \
  }

/* Each SERVICE line compares the name and returns on a match; an unknown name falls through to
   NULL. Assigning to the service's own Fn type lets the compiler compare the function with the
   header's signature, and memcpy is used because ISO C defines no conversion from a function
   pointer to void*. */
static void* Resolve(const char* serviceName) {
  SERVICE(RegisterPluginVersion, RegisterPluginVersion)
  SERVICE(ZEPHGetQXVersion, GetQXVersion)
  SERVICE(PluginRegisterDBEngine, RegisterDBEngine)
  SERVICE(PluginRegisterDBCursor, RegisterDBCursor)
  SERVICE(PluginRegisterClass, RegisterClass)
  SERVICE(RegisterDataSourceInterface, RegisterDataSourceInterface)
  SERVICE(RegisterDataSource, RegisterDataSource)
  SERVICE(DesignAddDataSource, DesignAddDataSource)
  SERVICE(ZEPHConstructDBDatabase, ConstructDBDatabase)
  SERVICE(ZEPHGetDBFromZEPHdbDatabase, GetDBFromZEPHdbDatabase)
  SERVICE(ZEPHSetDBIsConnected, SetDBIsConnected)
  SERVICE(ZEPHdbDatabaseFromDBDatabase, DatabaseFromDBDatabase)
  SERVICE(ZEPHdbCursorFromDBCursor, CursorFromDBCursor)
  SERVICE(ZEPHBuildString, BuildString)
  SERVICE(ZEPHSetStringEncoding, SetStringEncoding)
  SERVICE(ZEPHUnlockString, UnlockString)
  SERVICE(ZEPHUnlockObject, UnlockObject)
  SERVICE(ZEPHpathFromFolderItem, PathFromFolderItem)
  SERVICE(ZEPHLoadGlobalMethod, LoadGlobalMethod)
  SERVICE(ZEPHLoadObjectMethod, LoadObjectMethod)
  SERVICE(ZEPHGetPropValueString, GetPropValueString)
  return NULL;
}

/* ---- Driving the plug-in --------------------------------------------------------------------- */

/* The function of the class method with this declaration (four-word entries: a new host). */
static ZEPHMethodFn FindMethod(const char* declaration) {
  /* Needs gClass to be registered. The declaration must match character for character, or the
     result is NULL, which main checks before calling. */
  const MethodDefinition* methods = gClass->methods;
  for (uintptr_t i = 0; i < gClass->methodCount; ++i) {
    if (strcmp(methods[i].declaration, declaration) == 0) return methods[i].function;
  }
  return NULL;
}

static void Execute(HostObject* database, const char* sql) {
  TextString* text = Text(sql);
  /* The call's success is read from the error code afterwards. The text is unlocked here because
     the caller owns it. */
  gEngine->directSQLExecute(database->handle, text);
  UnlockString(text);
  if (gEngine->getLastErrorCode(database->handle) != 0) {
    TextString* error = gEngine->getLastErrorString(database->handle);
    /* The length bounds the output, so the text need not end in a zero byte; a missing error
       string prints as nothing. */
    fprintf(stderr, "%s: %.*s\n", sql, error != NULL ? error->length : 0,
            error != NULL ? (const char*)error->buffer + 1 : "");
    UnlockString(error);
    ++gFailures;
  }
}

static HostObject* Select(HostObject* database, const char* sql) {
  TextString* text = Text(sql);
  /* A failed statement gives NULL; otherwise the caller owns the cursor object and must unlock it. */
  HostObject* cursor = gEngine->directSQLSelect(database->handle, text);
  UnlockString(text);
  return cursor;
}

/* Checks the rows of the round trip: (1, "one", 1984-05-06) and (2, "two", 2001-12-31). */
static void CheckRows(HostObject* cursor) {
  static const struct {
    int32_t number;
    const char* text;
    /* Year, month and day as 16-bit numbers, high byte first: 0x07C0 is 7 * 256 + 192 = 1984, then
       5 and 6. */
    unsigned char date[6];
  } kRows[] = {{1, "one", {0x07, 0xC0, 0x00, 0x05, 0x00, 0x06}},
               {2, "two", {0x07, 0xD1, 0x00, 0x0C, 0x00, 0x1F}}};
  VantorCursor* c = cursor->cursor;
  CHECK(gCursorDefinition->columnCount(c) == 3);
  CHECK(gCursorDefinition->rowCount(c) == 2);
  /* Columns count from 0, so 1 is the second of a, s, d. */
  TextString* name = gCursorDefinition->columnName(c, 1);
  CHECK(SameText(name, "s"));
  UnlockString(name);
  for (int row = 0; row < 2; ++row) {
    /* The cursor starts before the first row, so nextRow comes before any value is read. */
    CHECK(gCursorDefinition->nextRow(c));
    void* value = NULL;
    unsigned char type = 0;
    int32_t size = 0;
    gCursorDefinition->columnValue(c, 0, &value, &type, &size);
    CHECK(type == kVantorTypeInteger && size == 4 && value != NULL);
    if (value != NULL) CHECK(*(const int32_t*)value == kRows[row].number);
    gCursorDefinition->columnValue(c, 1, &value, &type, &size);
    /* For a string the value points to a slot holding a TextString pointer, so the size is 4, that
       of the pointer, whatever the text's length. The string is read through the slot and not
       unlocked here. */
    CHECK(type == kVantorValueStringSlot && size == 4 && value != NULL);
    if (value != NULL) CHECK(SameText(*(TextString* const*)value, kRows[row].text));
    gCursorDefinition->columnValue(c, 2, &value, &type, &size);
    CHECK(type == kVantorTypeDate && size == 6 && value != NULL);
    if (value != NULL) CHECK(memcmp(value, kRows[row].date, 6) == 0);
  }
  /* After both rows a further step must report the end. */
  CHECK(!gCursorDefinition->nextRow(c));
}

int main(void) {
  /* The first line tells the runner that the program runs at all. */
  printf("check32: running\n");
  /* Output to a pipe is buffered, and without the flush a later crash would lose the line. */
  fflush(stdout);
  /* An array, not a pointer to a literal, because mkdtemp writes the final name over the X
     characters. */
  char folder[] = "/tmp/vantor-check32-XXXXXX";
  if (mkdtemp(folder) == NULL) {
    perror("mkdtemp");
    return 2;
  }
  /* RTLD_NOW binds every function at load time, so a missing symbol shows up here and not in the
     middle of the round trip. */
  void* library = dlopen(VANTOR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", VANTOR_PLUGIN_PATH, dlerror());
    return 2;
  }
  ZEPHPluginMainFn pluginMain = NULL;
  void* entry = dlsym(library, "ZEPHPluginMain");
  memcpy(&pluginMain, &entry, sizeof pluginMain);
  CHECK(pluginMain != NULL);
  if (pluginMain == NULL) return 1;
  pluginMain(Resolve);

  CHECK(gPluginVersion == 7);
  CHECK(gEngine != NULL && gCursorDefinition != NULL && gClass != NULL);
  if (gEngine == NULL || gCursorDefinition == NULL || gClass == NULL) return 1;
  /* Counts entries of both data source services together. */
  CHECK(gDataSourceEntries == 3);
  CHECK(gEngine->version == 7 && gEngine->flags == 0x1C00);
  CHECK(gClass->dataSize == 16);
  /* The same 12 as the asserted offset of databaseFile, and the place where the property is
     written below. */
  CHECK(gClass->properties[0].parameter == 12);
  CHECK(gClass->methodCount == 5);

  /* An instance of the class, its DatabaseFile a container file in the temporary folder. */
  HostObject* instance = NewObject(kInstance);
  gClass->constructor(instance);
  CHECK(instance->handle == (DatabaseHandle*)(void*)instance->data.bytes);
  HostObject* file = NewObject(kFolderItem);
  snprintf(file->path, sizeof file->path, "%s/round-trip.vdb", folder);
  /* The instance takes over the file object's only reference; the final count of live objects
     shows whether the destructor released it. */
  memcpy(instance->data.bytes + 12, &file, sizeof file); /* the host writes the property */

  VantorCreateDatabaseFileFn create = NULL;
  ZEPHMethodFn method = FindMethod(VANTOR_DECL_CREATE_DATABASE_FILE);
  /* FindMethod answers a generic function type; the pointer type copied into must fit the
     declaration looked up, as the compiler cannot check it. */
  memcpy(&create, &method, sizeof create);
  CHECK(create != NULL && create(instance));
  CHECK(instance->connected);

  Execute(instance, "create table t (a integer, s varchar, d date)");
  Execute(instance, "insert into t values (1, 'one', '1984-05-06')");
  Execute(instance, "insert into t values (2, 'two', '2001-12-31')");
  TextString* success = gEngine->getLastErrorString(instance->handle);
  CHECK(SameText(success, "Success [00000]"));
  UnlockString(success);

  HostObject* cursor = Select(instance, "select a, s, d from t");
  CHECK(cursor != NULL);
  if (cursor != NULL) {
    CheckRows(cursor);
    UnlockObject(cursor); /* closes the plug-in's cursor */
  }
  CHECK(Select(instance, "select * from missing") == NULL);
  /* Read right after the failing select, before another call on the handle can change the code. */
  CHECK(gEngine->getLastErrorCode(instance->handle) == 42);

  /* Close (which commits), connect again and read the rows back. */
  gEngine->databaseClose(instance->handle);
  VantorConnectFn connect = NULL;
  method = FindMethod(VANTOR_DECL_CONNECT);
  memcpy(&connect, &method, sizeof connect);
  /* The DatabaseFile property is not written again, so it has to survive the close. */
  CHECK(connect != NULL && connect(instance));
  cursor = Select(instance, "select a, s, d from t");
  CHECK(cursor != NULL);
  if (cursor != NULL) {
    CheckRows(cursor);
    UnlockObject(cursor);
  }

  /* The host ends the instance: destructor (gives back the DatabaseFile), then close. */
  gClass->destructor(instance);
  /* Must come before free, because the handle lies inside the instance's data. */
  gEngine->databaseClose(instance->handle);
  free(instance);
  --gLiveObjects;

  /* Both counts are taken after the last release, so a string or object still held by either side
     shows up here. */
  CHECK(LiveStrings() == 0);
  CHECK(gLiveObjects == 0);
  /* Unloading comes last, since closing cursors and databases runs the plug-in's code. */
  dlclose(library);

  char path[600];
  snprintf(path, sizeof path, "%s/round-trip.vdb", folder);
  /* rmdir removes only an empty folder, so the database file goes first. */
  unlink(path);
  rmdir(folder);
  if (gFailures != 0) {
    fprintf(stderr, "check32: %d check(s) failed\n", gFailures);
    return 1;
  }
  printf("check32: records of 32-bit words; create, insert and select round trip passed\n");
  return 0;
}
