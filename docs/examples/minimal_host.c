/* A complete minimal host of the Vantor plug-in in plain C: it loads libvantor.so, offers the
 * services the plug-in needs to open a database file and run SQL (the string services in
 * host_strings.c), creates a database, fills a table, walks a query's cursor (changing and
 * deleting rows through it) and prints the rows.
 *
 * Usage: minimal_host DATABASE
 * DATABASE must not exist yet. The plug-in is loaded from the path in VANTOR_PLUGIN, or from
 * ./libvantor.so. Exit status 0 on success, 1 when a step failed, 2 on a usage error. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_strings.h" /* BuildString, SetStringEncoding, UnlockString, Text, LiveStrings */
#include "vantor/plugin_abi.h"

/* ---- Host objects: folder items and cursors, given back with ZEPHUnlockObject ---------------- */

enum ObjectKind { kFolderItem, kCursor };

typedef struct HostObject {
  enum ObjectKind kind;
  int references;
  const char* path;     /* folder item: a native path */
  VantorCursor* cursor; /* cursor: the plug-in's cursor and its definition */
  DBCursorDefinition* calls;
} HostObject;

static int gLiveObjects = 0;

static HostObject* NewObject(enum ObjectKind kind) {
  HostObject* object = calloc(1, sizeof *object);
  if (object == NULL) {
    fprintf(stderr, "out of memory\n");
    exit(1);
  }
  object->kind = kind;
  object->references = 1;
  ++gLiveObjects;
  return object;
}

/* The last reference to a host cursor ends the plug-in's cursor through its close slot. */
static void UnlockObject(void* pointer) {
  HostObject* object = pointer;
  if (object == NULL || --object->references > 0) return;
  if (object->kind == kCursor) object->calls->close(object->cursor);
  free(object);
  --gLiveObjects;
}

/* An instance of a registered class: the host's own header, then the class's instance data at
 * the offset the host writes into ClassDefinition.dataOffset. */
typedef struct Instance {
  DatabaseHandle* handle; /* what ZEPHConstructDBDatabase reported for this instance */
  DatabaseHandle data;    /* the instance data: dataSize bytes, a DatabaseHandle */
} Instance;

/* ---- What the plug-in registers -------------------------------------------------------------- */

static DBEngineDefinition* gEngine = NULL;
static DBCursorDefinition* gCursorCalls = NULL;
static ClassDefinition* gClass = NULL;

static double HostVersion(void) { return 2024.0; } /* 5.9 and later: 4-word method entries */
static void RegisterDBEngine(DBEngineDefinition* engine) { gEngine = engine; }
static void RegisterDBCursor(DBCursorDefinition* cursor) { gCursorCalls = cursor; }
static void RegisterClass(ClassDefinition* definition) {
  definition->dataOffset = offsetof(Instance, data); /* the one word a host writes */
  gClass = definition;
}

/* ---- The services the plug-in calls back ----------------------------------------------------- */

static void ConstructDBDatabase(void* instance, DatabaseHandle* handle,
                                DBEngineDefinition* engine) {
  (void)engine;
  ((Instance*)instance)->handle = handle;
}

static DatabaseHandle* GetDBFromZEPHdbDatabase(void* instance) {
  return instance != NULL ? ((Instance*)instance)->handle : NULL;
}

static void* CursorFromDBCursor(VantorCursor* cursor, DBCursorDefinition* calls) {
  HostObject* object = NewObject(kCursor);
  object->cursor = cursor;
  object->calls = calls;
  return object;
}

static TextString* PathFromFolderItem(void* item) {
  HostObject* object = item;
  if (object == NULL || object->kind != kFolderItem) return NULL;
  return Text(object->path);
}

/* A service's function as the void* the resolver answers (ISO C has no cast between the two). */
#define SERVICE(name, function)               \
  if (strcmp(serviceName, #name) == 0) {      \
    name##Fn typed = function;                \
    void* untyped = NULL;                     \
    memcpy(&untyped, &typed, sizeof untyped); \
    return untyped;                           \
  }

/* Services this host does not offer (dialogs, data sources, host databases) answer null; the
 * plug-in then skips them. */
static void* Resolve(const char* serviceName) {
  SERVICE(ZEPHGetQXVersion, HostVersion)
  SERVICE(PluginRegisterDBEngine, RegisterDBEngine)
  SERVICE(PluginRegisterDBCursor, RegisterDBCursor)
  SERVICE(PluginRegisterClass, RegisterClass)
  SERVICE(ZEPHConstructDBDatabase, ConstructDBDatabase)
  SERVICE(ZEPHGetDBFromZEPHdbDatabase, GetDBFromZEPHdbDatabase)
  SERVICE(ZEPHdbCursorFromDBCursor, CursorFromDBCursor)
  SERVICE(ZEPHBuildString, BuildString)
  SERVICE(ZEPHSetStringEncoding, SetStringEncoding)
  SERVICE(ZEPHUnlockString, UnlockString)
  SERVICE(ZEPHUnlockObject, UnlockObject)
  SERVICE(ZEPHpathFromFolderItem, PathFromFolderItem)
  return NULL;
}

/* ---- Driving the engine ---------------------------------------------------------------------- */

/* The function of the class method registered under `declaration`, or null. */
static ZEPHMethodFn FindMethod(const char* declaration) {
  const MethodDefinition* methods = gClass->methods;
  for (uintptr_t i = 0; i < gClass->methodCount; ++i) {
    if (strcmp(methods[i].declaration, declaration) == 0) return methods[i].function;
  }
  return NULL;
}

/* Prints the outcome of the last call on the handle when it is an error; answers 1 then. */
static int Failed(DatabaseHandle* handle) {
  if (gEngine->getLastErrorCode(handle) == 0) return 0;
  TextString* message = gEngine->getLastErrorString(handle); /* "... [42S02]", owned */
  printf("error %d: %.*s\n", gEngine->getLastErrorCode(handle),
         message != NULL ? message->length : 0, message != NULL ? (char*)message->buffer + 1 : "");
  UnlockString(message);
  return 1;
}

static int Execute(DatabaseHandle* handle, const char* sql) {
  TextString* text = Text(sql);
  gEngine->directSQLExecute(handle, text); /* the text is borrowed for the call */
  UnlockString(text);
  return Failed(handle);
}

/* A host cursor over the rows of a SELECT, or null (the error is printed). */
static HostObject* Select(DatabaseHandle* handle, const char* sql) {
  TextString* text = Text(sql);
  HostObject* cursor = gEngine->directSQLSelect(handle, text);
  UnlockString(text);
  if (cursor == NULL) Failed(handle);
  return cursor;
}

/* Prints the current row's cell `column` in its binary form. */
static void PrintCell(HostObject* cursor, int column) {
  void* value = NULL;
  unsigned char type = 0;
  int32_t size = 0;
  cursor->calls->columnValue(cursor->cursor, column, &value, &type, &size);
  if (value == NULL) {
    printf("NULL");
  } else if (type == kVantorTypeInteger) {
    printf("%d", (int)*(const int32_t*)value);
  } else if (type == kVantorValueStringSlot) {
    const TextString* s = *(TextString* const*)value; /* the plug-in's; read, don't keep */
    printf("%.*s", s != NULL ? s->length : 0, s != NULL ? (const char*)s->buffer + 1 : "");
  } else if (type == kVantorTypeDouble) {
    printf("%g", *(const double*)value);
  } else {
    printf("(type %d, %d bytes)", type, (int)size);
  }
}

/* Prints the column names, then every row from the first. */
static void PrintRows(HostObject* cursor) {
  VantorCursor* c = cursor->cursor;
  int columns = cursor->calls->columnCount(c);
  for (int column = 0; column < columns; ++column) {
    TextString* name = cursor->calls->columnName(c, column); /* owned */
    printf("%s%.*s", column > 0 ? "|" : "", name != NULL ? name->length : 0,
           name != NULL ? (char*)name->buffer + 1 : "");
    UnlockString(name);
  }
  printf("\n");
  while (cursor->calls->nextRow(c)) { /* the first call moves onto the first row */
    for (int column = 0; column < columns; ++column) {
      if (column > 0) printf("|");
      PrintCell(cursor, column);
    }
    printf("\n");
  }
}

/* Walks the cursor from its first row again: Bob's age becomes 41, and Cyd's row is deleted. */
static void ChangeRows(HostObject* cursor) {
  VantorCursor* c = cursor->cursor;
  int rows = cursor->calls->rowCount(c);
  cursor->calls->firstRow(c);
  for (int row = 0; row < rows; ++row, cursor->calls->nextRow(c)) {
    void* value = NULL;
    unsigned char type = 0;
    int32_t size = 0;
    cursor->calls->columnValue(c, 0, &value, &type, &size);
    const TextString* name = value != NULL ? *(TextString* const*)value : NULL;
    if (name == NULL) continue;
    if (name->length == 3 && memcmp(name->buffer + 1, "Bob", 3) == 0) {
      ColumnChange change = {NULL, 1, Text("41")}; /* result column 1, its new text */
      cursor->calls->update(c, &change);
      UnlockString(change.value);
    } else if (name->length == 3 && memcmp(name->buffer + 1, "Cyd", 3) == 0) {
      cursor->calls->deleteRow(c);
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: minimal_host DATABASE\n");
    return 2;
  }
  FILE* existing = fopen(argv[1], "rb");
  if (existing != NULL) {
    fclose(existing);
    fprintf(stderr, "minimal_host: %s exists already\n", argv[1]);
    return 2;
  }

  /* 1. Load the plug-in and let it register its records. */
  const char* pluginPath = getenv("VANTOR_PLUGIN");
  if (pluginPath == NULL || pluginPath[0] == '\0') pluginPath = "./libvantor.so";
  void* library = dlopen(pluginPath, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "minimal_host: %s\n", dlerror());
    return 1;
  }
  void* entry = dlsym(library, "ZEPHPluginMain");
  ZEPHPluginMainFn pluginMain = NULL;
  memcpy(&pluginMain, &entry, sizeof pluginMain);
  if (pluginMain == NULL) {
    fprintf(stderr, "minimal_host: no ZEPHPluginMain in %s\n", pluginPath);
    return 1;
  }
  pluginMain(Resolve);
  if (gEngine == NULL || gCursorCalls == NULL || gClass == NULL ||
      gClass->dataSize > sizeof(DatabaseHandle)) {
    fprintf(stderr, "minimal_host: the plug-in registered no database engine\n");
    return 1;
  }
  printf("registered class %s (%s), engine version %d\n", gClass->className, gClass->superclassName,
         (int)gEngine->version);

  /* 2. An instance of the class, its DatabaseFile property a folder item for the path. */
  Instance* instance = calloc(1, sizeof *instance);
  if (instance == NULL) return 1;
  gClass->constructor(instance);
  HostObject* file = NewObject(kFolderItem);
  file->path = argv[1];
  memcpy((unsigned char*)&instance->data + gClass->properties[0].parameter, &file, sizeof file);

  /* 3. CreateDatabaseFile() makes the container file and connects. */
  VantorCreateDatabaseFileFn create = NULL;
  ZEPHMethodFn method = FindMethod(VANTOR_DECL_CREATE_DATABASE_FILE);
  memcpy(&create, &method, sizeof create);
  int failures = 0;
  if (create == NULL || !create(instance)) {
    fprintf(stderr, "minimal_host: cannot create %s\n", argv[1]);
    failures = 1;
  }
  DatabaseHandle* db = instance->handle;

  /* 4. SQL: make and fill a table, walk it, change it through the cursor, read it again. */
  if (failures == 0) {
    failures += Execute(db, "CREATE TABLE People (Name varchar, Age integer)");
    failures += Execute(db, "INSERT INTO People VALUES ('Ann', 36)");
    failures += Execute(db, "INSERT INTO People VALUES ('Bob', 40)");
    failures += Execute(db, "INSERT INTO People VALUES ('Cyd', 29)");
    HostObject* cursor = Select(db, "select Name, Age from People");
    if (cursor == NULL) {
      ++failures;
    } else {
      PrintRows(cursor);
      ChangeRows(cursor);
      UnlockObject(cursor); /* closes the plug-in's cursor */
    }
    failures += Execute(db, "COMMIT");
    cursor = Select(db, "select Name, Age from People order by Age");
    if (cursor == NULL) {
      ++failures;
    } else {
      PrintRows(cursor);
      UnlockObject(cursor);
    }
    /* A failing statement: a null cursor, the code and the text on the handle. */
    if (Select(db, "select * from Pets") != NULL) ++failures;
  }

  /* 5. End the instance: the destructor gives back DatabaseFile, closing commits. */
  gClass->destructor(instance);
  gEngine->databaseClose(db);
  free(instance);
  dlclose(library);
  if (LiveStrings() != 0 || gLiveObjects != 0) {
    fprintf(stderr, "minimal_host: %d strings and %d objects were never given back\n",
            LiveStrings(), gLiveObjects);
    failures = 1;
  }
  return failures == 0 ? 0 : 1;
}
