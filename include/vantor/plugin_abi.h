/* The plug-in's binary interface as any host sees it: the shared string record, the records the
 * plug-in registers, and the C types of its entry point, its functions and the host's services. */
#ifndef VANTOR_PLUGIN_ABI_H
#define VANTOR_PLUGIN_ABI_H

/*
 * Contract in brief
 * -----------------
 * A host loads libvantor.so, looks up ZEPHPluginMain and calls it once with a resolver that maps
 * a service name (the names of the *Fn service types below, without "Fn") to the service or null.
 * The plug-in registers its records through those services; the records live as long as the
 * plug-in stays loaded, and the host only reads them, except for ClassDefinition.dataOffset,
 * which the host writes once right after registration.
 *
 * Every registered record is a run of pointer-sized words: integers (version, flags, sizes,
 * counts, offsets) are stored in a word too. On a 32-bit build the sizes are those of 32-bit
 * words; the asserts at the end of this file hold on both widths.
 *
 * Ownership across the boundary:
 * - A TextString* or host object pointer that a function *returns* is an owned reference: the
 *   receiver gives it back (ZEPHUnlockString, ZEPHUnlockObject, or the host's own release).
 *   The one exception is the text cell of VantorCursorColumnValue: the plug-in keeps that string
 *   in its slot and releases it at the next text cell (of any cursor) or when the cursor that
 *   read it is closed; a host that keeps it adds a reference.
 * - A TextString* passed *in* as an argument is borrowed for the call. A null TextString* is the
 *   empty string.
 * - Host strings share the TextString layout; either side may read them and add or drop
 *   references in place, but only the side that made a record frees it.
 *
 * Services and host methods arrive as void*. ISO C has no cast from void* to a function pointer,
 * so C code built with -pedantic copies the pointer's bytes into a variable of the *Fn type
 * (memcpy); C++ uses reinterpret_cast. Either is sound here: both pointers fill one word.
 *
 * This header needs C11 (for _Static_assert) or C++11; it contains no C++-only construct.
 */

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define VANTOR_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define VANTOR_PLUGIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Text ------------------------------------------------------------------------------------ */

/* The string record both sides use. buffer[0] holds the length (255 when it is 255 or more),
 * the text starts at buffer[1] and is followed by one zero byte (two for UTF-16). bufferSize is
 * length + 2 (length + 3 for UTF-16 text); the maker may allocate more. length counts bytes.
 * No record has length 0: null is the empty string. */
typedef struct TextString {
  int32_t refCount;
  unsigned char* buffer;
  int32_t bufferSize;
  int32_t length;
  uint32_t encoding;
} TextString;

/* Encoding tags of TextString.encoding. Codes 0x0100 to 0x01FF count as UTF-16. */
#define VANTOR_ENCODING_ASCII 0x0600u
#define VANTOR_ENCODING_UTF16 0x0100u /* machine byte order */
#define VANTOR_ENCODING_UTF8 0x08000100u
#define VANTOR_ENCODING_UNKNOWN 0xFFFFu

/* ---- Opaque plug-in objects ------------------------------------------------------------------ */

/* The plug-in's open database and cursor. Hosts only pass these pointers back. */
typedef struct VantorDatabase VantorDatabase;
typedef struct VantorCursor VantorCursor;

/* ---- Outcome of the last operation on a handle ----------------------------------------------- */

/* One entry of the plug-in's constant state table, e.g. {"42S02", "Error: Table not found."}. */
typedef struct VantorState {
  const char* code;    /* five characters */
  const char* message; /* the state's default message */
} VantorState;

/* The outcome record inside a handle: the state entry (never null once the handle is made) and
 * the message (null: the state's default message applies). Both belong to the plug-in. */
typedef struct VantorResult {
  const VantorState* state;
  TextString* message;
} VantorResult;

/* ---- Database handle ------------------------------------------------------------------------- */

/* The per-database record every engine function receives. For an instance of the ZEPHDatabase
 * class it is the instance data (instance address + ClassDefinition.dataOffset); for a database
 * opened from a data source the plug-in allocates it. databaseFile is the host folder item of
 * the DatabaseFile property: the host writes it (the property's getter and setter are
 * ZEPH_PROPERTY_HOST_FIELD), the class destructor releases it. */
typedef struct DatabaseHandle {
  VantorDatabase* database; /* null while not connected */
  VantorResult result;
  void* databaseFile;
} DatabaseHandle;

#define VANTOR_HANDLE_WORD_COUNT 4

/* ---- Cursor update list ---------------------------------------------------------------------- */

/* One change of the current row: the result column and its new text. The host owns the list. */
typedef struct ColumnChange {
  struct ColumnChange* next; /* null at the end */
  int32_t column;
  TextString* value;
} ColumnChange;

/* ---- Column type codes ----------------------------------------------------------------------- */

/* Type codes of VantorCursorColumnType and VantorCursorColumnValue. A text cell is reported by
 * ColumnValue as kVantorValueStringSlot: the value pointer then points at a slot that holds the
 * TextString* (size 4, whatever the pointer width). Dates, times and timestamps are 3, 3 and 6
 * 16-bit fields stored most significant byte first; booleans one byte; binary cells their bytes. */
enum {
  kVantorTypeNone = 0,
  kVantorTypeInteger = 3,    /* int32_t, size 4 */
  kVantorTypeString = 5,     /* column type of text columns */
  kVantorTypeDouble = 7,     /* double, size 8 */
  kVantorTypeDate = 8,       /* year, month, day; size 6 */
  kVantorTypeTime = 9,       /* hour, minute, second; size 6 */
  kVantorTypeTimestamp = 10, /* the six fields; size 12 */
  kVantorTypeBoolean = 12,   /* one byte, 1 or 0 */
  kVantorTypeBinary = 14,    /* the stored bytes */
  kVantorValueStringSlot = 18
};

/* ---- Entry point and resolver ---------------------------------------------------------------- */

/* Maps a service name to the service, or null when the host does not offer it. */
typedef void* (*ZEPHResolver)(const char* serviceName);

typedef void (*ZEPHPluginMainFn)(ZEPHResolver resolver);
VANTOR_PLUGIN_EXPORT void ZEPHPluginMain(ZEPHResolver resolver);

/* ---- Engine functions (slots of DBEngineDefinition) ------------------------------------------ */

/* The void* answers are host cursors and host databases made by the host's own services; each is
 * an owned reference for the caller. */
typedef void (*VantorDatabaseCloseFn)(DatabaseHandle* handle);
typedef void* (*VantorGetTableSchemaFn)(DatabaseHandle* handle);
typedef void* (*VantorGetFieldSchemaFn)(DatabaseHandle* handle, TextString* table);
typedef void* (*VantorDatabaseDirectSQLSelectFn)(DatabaseHandle* handle, TextString* sql);
typedef void (*VantorDatabaseDirectSQLExecuteFn)(DatabaseHandle* handle, TextString* sql);
typedef void* (*VantorGetIndexSchemaFn)(DatabaseHandle* handle, TextString* table);
typedef int (*VantorGetLastErrorCodeFn)(DatabaseHandle* handle);
typedef TextString* (*VantorGetLastErrorStringFn)(DatabaseHandle* handle);
/* Fills in static arrays that stay valid: *count codes and a comma-separated list of names. */
typedef void (*VantorGetColumnTypesFn)(const int32_t** codes, const char** names, int* count);

/* ---- Class functions (each takes the host instance first) ------------------------------------ */

typedef void (*ZEPHConstructorFn)(void* instance);
typedef void (*ZEPHDestructorFn)(void* instance);
typedef bool (*VantorConnectFn)(void* instance);            /* "Connect() As Boolean" */
typedef bool (*VantorCreateDatabaseFileFn)(void* instance); /* "CreateDatabaseFile() As Boolean" */
typedef int (*VantorLastRowIDFn)(void* instance, TextString* table);
typedef TextString* (*VantorGetSchemaDataFn)(void* instance);
typedef void (*VantorReplaceSchemaDataFn)(void* instance, TextString* newSchema);

/* The type a method entry stores its function as; callers cast it to the declared signature. */
typedef void (*ZEPHMethodFn)(void);

/* ---- Cursor functions (slots of DBCursorDefinition) ------------------------------------------ */

typedef void (*VantorCursorCloseFn)(VantorCursor* cursor);
typedef int (*VantorCursorColumnCountFn)(VantorCursor* cursor);
typedef TextString* (*VantorCursorColumnNameFn)(VantorCursor* cursor, int column);
typedef int (*VantorCursorRowCountFn)(VantorCursor* cursor);
typedef void (*VantorCursorColumnValueFn)(VantorCursor* cursor, int column, void** value,
                                          unsigned char* type, int32_t* size);
typedef bool (*VantorCursorNextRowFn)(VantorCursor* cursor);
typedef void (*VantorCursorDeleteFn)(VantorCursor* cursor);
typedef void (*VantorCursorUpdateFn)(VantorCursor* cursor, ColumnChange* changes);
typedef void (*VantorCursorPrevRowFn)(VantorCursor* cursor);
typedef void (*VantorCursorFirstRowFn)(VantorCursor* cursor);
typedef void (*VantorCursorLastRowFn)(VantorCursor* cursor);
typedef unsigned char (*VantorCursorColumnTypeFn)(VantorCursor* cursor, int column);

/* ---- Data-source callbacks ------------------------------------------------------------------- */

/* An entry of the host's database-connection dialog; reports through DesignAddDataSource. */
typedef void (*VantorDataSourceChooseFn)(void);
/* Opens a saved data source from its record; answers a host database (owned) or null. */
typedef void* (*VantorDataSourceOpenFn)(const void* data, int length);

#define VANTOR_DATA_SOURCE_KEY "vantordb"
#define VANTOR_DATA_SOURCE_NEW_ENTRY "#566"
#define VANTOR_DATA_SOURCE_SELECT_ENTRY "#567"

/* ---- Registered records ---------------------------------------------------------------------- */

/* Slot indexes (in words) of the engine definition. */
enum {
  kDBEngineWordCount = 28,
  kDBEngineVersionWord = 0,
  kDBEngineFlagsWord = 1,
  kDBEngineCloseSlot = 2,
  kDBEngineGetTableSchemaSlot = 3,
  kDBEngineGetFieldSchemaSlot = 4,
  kDBEngineDirectSQLSelectSlot = 5,
  kDBEngineDirectSQLExecuteSlot = 6,
  kDBEngineGetIndexSchemaSlot = 12,
  kDBEngineGetLastErrorCodeSlot = 13,
  kDBEngineGetLastErrorStringSlot = 14,
  kDBEngineGetColumnTypesSlot = 18
};

#define VANTOR_ENGINE_VERSION 7
#define VANTOR_ENGINE_FLAGS 0x1C00

/* 28 words; unnamed words are null. */
typedef struct DBEngineDefinition {
  uintptr_t version; /* VANTOR_ENGINE_VERSION */
  uintptr_t flags;   /* VANTOR_ENGINE_FLAGS */
  VantorDatabaseCloseFn databaseClose;
  VantorGetTableSchemaFn getTableSchema;
  VantorGetFieldSchemaFn getFieldSchema;
  VantorDatabaseDirectSQLSelectFn directSQLSelect;
  VantorDatabaseDirectSQLExecuteFn directSQLExecute;
  uintptr_t unused7to11[5];
  VantorGetIndexSchemaFn getIndexSchema;
  VantorGetLastErrorCodeFn getLastErrorCode;
  VantorGetLastErrorStringFn getLastErrorString;
  uintptr_t unused15to17[3];
  VantorGetColumnTypesFn getColumnTypes;
  uintptr_t unused19to27[9];
} DBEngineDefinition;

/* Slot indexes (in words) of the cursor definition. */
enum {
  kDBCursorWordCount = 21,
  kDBCursorVersionWord = 0,
  kDBCursorCloseSlot = 2,
  kDBCursorColumnCountSlot = 3,
  kDBCursorColumnNameSlot = 4,
  kDBCursorRowCountSlot = 5,
  kDBCursorColumnValueSlot = 6,
  kDBCursorNextRowSlot = 8,
  kDBCursorDeleteSlot = 9,
  kDBCursorUpdateSlot = 12,
  kDBCursorPrevRowSlot = 14,
  kDBCursorFirstRowSlot = 15,
  kDBCursorLastRowSlot = 16,
  kDBCursorColumnTypeSlot = 17
};

/* 21 words; unnamed words are 0 or null. */
typedef struct DBCursorDefinition {
  uintptr_t version; /* VANTOR_ENGINE_VERSION */
  uintptr_t word1;   /* 0 */
  VantorCursorCloseFn close;
  VantorCursorColumnCountFn columnCount;
  VantorCursorColumnNameFn columnName;
  VantorCursorRowCountFn rowCount;
  VantorCursorColumnValueFn columnValue;
  uintptr_t unused7;
  VantorCursorNextRowFn nextRow;
  VantorCursorDeleteFn deleteRow;
  uintptr_t unused10to11[2];
  VantorCursorUpdateFn update;
  uintptr_t unused13;
  VantorCursorPrevRowFn prevRow;
  VantorCursorFirstRowFn firstRow;
  VantorCursorLastRowFn lastRow;
  VantorCursorColumnTypeFn columnType;
  uintptr_t unused18to20[3];
} DBCursorDefinition;

/* A method entry: 4 words for hosts of version 5.9 and later. */
enum {
  kMethodWordCount = 4,
  kShortMethodWordCount = 3,
  kMethodFunctionSlot = 0,
  kMethodDeclarationWord = 2
};
typedef struct MethodDefinition {
  ZEPHMethodFn function;
  ZEPHMethodFn secondFunction; /* null */
  const char* declaration;     /* e.g. "Connect() As Boolean" */
  uintptr_t flags;             /* 0 */
} MethodDefinition;

/* The entry a host older than 5.9 reads: the first three words of MethodDefinition. */
typedef struct ShortMethodDefinition {
  ZEPHMethodFn function;
  ZEPHMethodFn secondFunction;
  const char* declaration;
} ShortMethodDefinition;

/* Getter and setter words holding this value mean: the host itself reads and writes the
 * property's value, a pointer-sized field at byte `parameter` of the instance data. */
#define ZEPH_PROPERTY_HOST_FIELD ((intptr_t)-1)

enum {
  kPropertyWordCount = 10,
  kPropertyNameWord = 1,
  kPropertyTypeWord = 2,
  kPropertyGetterWord = 4,
  kPropertySetterWord = 5,
  kPropertyParameterWord = 6
};
typedef struct PropertyDefinition {
  const char* group;   /* null */
  const char* name;    /* "DatabaseFile" */
  const char* type;    /* "FolderItem" */
  uintptr_t flags;     /* 0 */
  intptr_t getter;     /* ZEPH_PROPERTY_HOST_FIELD */
  intptr_t setter;     /* ZEPH_PROPERTY_HOST_FIELD */
  uintptr_t parameter; /* offsetof(DatabaseHandle, databaseFile) */
  uintptr_t reserved[3];
} PropertyDefinition;

#define VANTOR_CLASS_NAME "ZEPHDatabase"
#define VANTOR_SUPERCLASS_NAME "Database"
#define VANTOR_PROPERTY_DATABASE_FILE "DatabaseFile"

/* Method declarations of the ZEPHDatabase class, as registered. */
#define VANTOR_DECL_CONNECT "Connect() As Boolean"
#define VANTOR_DECL_CREATE_DATABASE_FILE "CreateDatabaseFile() As Boolean"
#define VANTOR_DECL_LAST_ROW_ID "LastRowID(tableName as String) As Integer"
#define VANTOR_DECL_GET_SCHEMA_DATA "GetSchemaData() As String"
#define VANTOR_DECL_REPLACE_SCHEMA_DATA "ReplaceSchemaData(newSchema As String)"

enum {
  kClassWordCount = 23,
  kClassVersionWord = 0,
  kClassNameWord = 1,
  kClassSuperclassNameWord = 2,
  kClassDataSizeWord = 3,
  kClassDataOffsetWord = 4,
  kClassConstructorSlot = 5,
  kClassDestructorSlot = 6,
  kClassPropertiesWord = 7,
  kClassPropertyCountWord = 8,
  kClassMethodsWord = 9,
  kClassMethodCountWord = 10,
  kClassReservedWords = 12
};
/* 23 words. The host writes dataOffset once after registration (its instances carry a header of
 * their own); the plug-in reads it each time it turns an instance into its handle. methods points
 * at methodCount entries of MethodDefinition, or of ShortMethodDefinition for a host older than
 * 5.9. */
typedef struct ClassDefinition {
  uintptr_t version; /* VANTOR_ENGINE_VERSION */
  const char* className;
  const char* superclassName;
  uintptr_t dataSize; /* sizeof(DatabaseHandle) */
  uintptr_t dataOffset;
  ZEPHConstructorFn constructor;
  ZEPHDestructorFn destructor;
  PropertyDefinition* properties;
  uintptr_t propertyCount;
  void* methods;
  uintptr_t methodCount;
  uintptr_t reserved[12];
} ClassDefinition;

/* ---- Host services (resolved by these names without "Fn") ------------------------------------ */

typedef void (*RegisterPluginVersionFn)(int version);
typedef double (*ZEPHGetQXVersionFn)(void);
typedef void (*PluginRegisterDBEngineFn)(DBEngineDefinition* engine);
typedef void (*PluginRegisterDBCursorFn)(DBCursorDefinition* cursor);
typedef void (*PluginRegisterClassFn)(ClassDefinition* definition);
typedef void (*RegisterDataSourceInterfaceFn)(const char* entryName,
                                              VantorDataSourceChooseFn choose);
typedef void (*RegisterDataSourceFn)(const char* key, VantorDataSourceOpenFn open);
/* The host copies the name, key and data; displayName is borrowed. */
typedef void (*DesignAddDataSourceFn)(TextString* displayName, const char* key, const void* data,
                                      int length);
typedef void (*ZEPHConstructDBDatabaseFn)(void* instance, DatabaseHandle* handle,
                                          DBEngineDefinition* engine);
typedef DatabaseHandle* (*ZEPHGetDBFromZEPHdbDatabaseFn)(void* hostDatabase);
typedef void (*ZEPHSetDBIsConnectedFn)(void* hostDatabase, bool connected);
/* Owned host database over the handle; the host calls the engine with it from then on. */
typedef void* (*ZEPHdbDatabaseFromDBDatabaseFn)(DatabaseHandle* handle, DBEngineDefinition* engine);
/* Owned host cursor; from then on the host owns the cursor and ends it with its close slot. */
typedef void* (*ZEPHdbCursorFromDBCursorFn)(VantorCursor* cursor, DBCursorDefinition* definition);
/* A new host string (one reference, encoding VANTOR_ENCODING_UNKNOWN); length <= 0 gives null. */
typedef TextString* (*ZEPHBuildStringFn)(const void* bytes, int length);
typedef void (*ZEPHSetStringEncodingFn)(TextString* s, uint32_t encoding);
typedef void (*ZEPHUnlockStringFn)(TextString* s);
typedef void (*ZEPHUnlockObjectFn)(void* object);
/* The native path of a host folder item as a new UTF-8 host string; null for anything else. */
typedef TextString* (*ZEPHpathFromFolderItemFn)(void* folderItem);
typedef void* (*ZEPHLoadGlobalMethodFn)(void* unused, const char* declaration);
typedef void* (*ZEPHLoadObjectMethodFn)(void* object, const char* declaration);
/* True with a new host string in *out (null for an empty value); false leaves *out null. */
typedef bool (*ZEPHGetPropValueStringFn)(void* object, const char* propertyName, TextString** out);

/* ---- Host methods found by declaration ------------------------------------------------------- */

#define ZEPH_DECL_GET_SAVE_FOLDER_ITEM \
  "GetSaveFolderItem(filter as String, defName as String) as FolderItem"
#define ZEPH_DECL_GET_OPEN_FOLDER_ITEM "GetOpenFolderItem(filter as String) as FolderItem"
#define ZEPH_DECL_GET_SAVE_INFO "GetSaveInfo(base as FolderItem, mode as Integer=0) as String"
#define ZEPH_DECL_GET_FOLDER_ITEM "GetFolderItem(saveInfo as String, mode as integer) as FolderItem"
#define ZEPH_DECL_GET_RELATIVE "GetRelative(saveInfo as String) as FolderItem"

/* Global: a folder item (owned) the user named, or null when cancelled. */
typedef void* (*ZEPHGetSaveFolderItemMethod)(TextString* filter, TextString* defName);
typedef void* (*ZEPHGetOpenFolderItemMethod)(TextString* filter);
/* Method of a folder item: text that locates `item` relative to `base` (owned string). */
typedef TextString* (*ZEPHGetSaveInfoMethod)(void* item, void* base, int mode);
/* Global: with empty save information and mode 0, the base folder item (owned). */
typedef void* (*ZEPHGetFolderItemMethod)(TextString* saveInfo, int mode);
/* Method of a folder item: the item that `saveInfo` locates relative to `base` (owned), or null. */
typedef void* (*ZEPHGetRelativeMethod)(void* base, TextString* saveInfo);

/* ---- Size checks (they hold on 32-bit and 64-bit builds alike) ------------------------------- */

#ifdef __cplusplus
#define VANTOR_ABI_ASSERT(condition, message) static_assert(condition, message)
#else
#define VANTOR_ABI_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#define VANTOR_WORDS(n) ((size_t)(n) * sizeof(void*))
#define VANTOR_AT_WORD(record, field, n) (offsetof(record, field) == VANTOR_WORDS(n))

VANTOR_ABI_ASSERT(sizeof(uintptr_t) == sizeof(void*), "a word is pointer-sized");
VANTOR_ABI_ASSERT(sizeof(ZEPHMethodFn) == sizeof(void*), "function pointers fill one word");
VANTOR_ABI_ASSERT(sizeof(int) == 4 && sizeof(double) == 8, "int is 32-bit, double binary64");
VANTOR_ABI_ASSERT(sizeof(bool) == 1, "bool is one byte");

VANTOR_ABI_ASSERT(offsetof(TextString, refCount) == 0 &&
                      offsetof(TextString, buffer) == sizeof(void*) &&
                      offsetof(TextString, bufferSize) == 2 * sizeof(void*) &&
                      offsetof(TextString, length) == 2 * sizeof(void*) + 4 &&
                      offsetof(TextString, encoding) == 2 * sizeof(void*) + 8,
                  "TextString: five fields in natural alignment");
VANTOR_ABI_ASSERT(sizeof(TextString) == (sizeof(void*) == 4 ? 20 : 32),
                  "TextString: 20 bytes on 32-bit builds");

VANTOR_ABI_ASSERT(sizeof(VantorResult) == VANTOR_WORDS(2), "VantorResult: 2 words");
VANTOR_ABI_ASSERT(sizeof(DatabaseHandle) == VANTOR_WORDS(VANTOR_HANDLE_WORD_COUNT),
                  "DatabaseHandle: 4 words");
VANTOR_ABI_ASSERT(VANTOR_AT_WORD(DatabaseHandle, result, 1) &&
                      VANTOR_AT_WORD(DatabaseHandle, databaseFile, 3),
                  "DatabaseHandle: databaseFile at word 3 (byte 12 on 32-bit builds)");
VANTOR_ABI_ASSERT(sizeof(ColumnChange) == VANTOR_WORDS(3) &&
                      VANTOR_AT_WORD(ColumnChange, column, 1) &&
                      VANTOR_AT_WORD(ColumnChange, value, 2),
                  "ColumnChange: 3 words");

VANTOR_ABI_ASSERT(sizeof(DBEngineDefinition) == VANTOR_WORDS(kDBEngineWordCount),
                  "DBEngineDefinition: 28 words");
VANTOR_ABI_ASSERT(
    VANTOR_AT_WORD(DBEngineDefinition, flags, kDBEngineFlagsWord) &&
        VANTOR_AT_WORD(DBEngineDefinition, databaseClose, kDBEngineCloseSlot) &&
        VANTOR_AT_WORD(DBEngineDefinition, getTableSchema, kDBEngineGetTableSchemaSlot) &&
        VANTOR_AT_WORD(DBEngineDefinition, getFieldSchema, kDBEngineGetFieldSchemaSlot) &&
        VANTOR_AT_WORD(DBEngineDefinition, directSQLSelect, kDBEngineDirectSQLSelectSlot) &&
        VANTOR_AT_WORD(DBEngineDefinition, directSQLExecute, kDBEngineDirectSQLExecuteSlot) &&
        VANTOR_AT_WORD(DBEngineDefinition, getIndexSchema, kDBEngineGetIndexSchemaSlot) &&
        VANTOR_AT_WORD(DBEngineDefinition, getLastErrorCode, kDBEngineGetLastErrorCodeSlot) &&
        VANTOR_AT_WORD(DBEngineDefinition, getLastErrorString, kDBEngineGetLastErrorStringSlot) &&
        VANTOR_AT_WORD(DBEngineDefinition, getColumnTypes, kDBEngineGetColumnTypesSlot),
    "DBEngineDefinition: functions in their slots");

VANTOR_ABI_ASSERT(sizeof(DBCursorDefinition) == VANTOR_WORDS(kDBCursorWordCount),
                  "DBCursorDefinition: 21 words");
VANTOR_ABI_ASSERT(VANTOR_AT_WORD(DBCursorDefinition, close, kDBCursorCloseSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, columnCount, kDBCursorColumnCountSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, columnName, kDBCursorColumnNameSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, rowCount, kDBCursorRowCountSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, columnValue, kDBCursorColumnValueSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, nextRow, kDBCursorNextRowSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, deleteRow, kDBCursorDeleteSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, update, kDBCursorUpdateSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, prevRow, kDBCursorPrevRowSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, firstRow, kDBCursorFirstRowSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, lastRow, kDBCursorLastRowSlot) &&
                      VANTOR_AT_WORD(DBCursorDefinition, columnType, kDBCursorColumnTypeSlot),
                  "DBCursorDefinition: functions in their slots");

VANTOR_ABI_ASSERT(sizeof(ClassDefinition) == VANTOR_WORDS(kClassWordCount),
                  "ClassDefinition: 23 words");
VANTOR_ABI_ASSERT(VANTOR_AT_WORD(ClassDefinition, className, kClassNameWord) &&
                      VANTOR_AT_WORD(ClassDefinition, superclassName, kClassSuperclassNameWord) &&
                      VANTOR_AT_WORD(ClassDefinition, dataSize, kClassDataSizeWord) &&
                      VANTOR_AT_WORD(ClassDefinition, dataOffset, kClassDataOffsetWord) &&
                      VANTOR_AT_WORD(ClassDefinition, constructor, kClassConstructorSlot) &&
                      VANTOR_AT_WORD(ClassDefinition, destructor, kClassDestructorSlot) &&
                      VANTOR_AT_WORD(ClassDefinition, properties, kClassPropertiesWord) &&
                      VANTOR_AT_WORD(ClassDefinition, propertyCount, kClassPropertyCountWord) &&
                      VANTOR_AT_WORD(ClassDefinition, methods, kClassMethodsWord) &&
                      VANTOR_AT_WORD(ClassDefinition, methodCount, kClassMethodCountWord) &&
                      sizeof(((ClassDefinition*)0)->reserved) == VANTOR_WORDS(kClassReservedWords),
                  "ClassDefinition: fields in their words");

VANTOR_ABI_ASSERT(sizeof(MethodDefinition) == VANTOR_WORDS(kMethodWordCount) &&
                      VANTOR_AT_WORD(MethodDefinition, function, kMethodFunctionSlot) &&
                      VANTOR_AT_WORD(MethodDefinition, declaration, kMethodDeclarationWord),
                  "MethodDefinition: 4 words");
VANTOR_ABI_ASSERT(sizeof(ShortMethodDefinition) == VANTOR_WORDS(kShortMethodWordCount) &&
                      VANTOR_AT_WORD(ShortMethodDefinition, declaration, kMethodDeclarationWord),
                  "ShortMethodDefinition: 3 words");
VANTOR_ABI_ASSERT(sizeof(PropertyDefinition) == VANTOR_WORDS(kPropertyWordCount) &&
                      VANTOR_AT_WORD(PropertyDefinition, name, kPropertyNameWord) &&
                      VANTOR_AT_WORD(PropertyDefinition, type, kPropertyTypeWord) &&
                      VANTOR_AT_WORD(PropertyDefinition, getter, kPropertyGetterWord) &&
                      VANTOR_AT_WORD(PropertyDefinition, setter, kPropertySetterWord) &&
                      VANTOR_AT_WORD(PropertyDefinition, parameter, kPropertyParameterWord),
                  "PropertyDefinition: 10 words");

#undef VANTOR_AT_WORD

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VANTOR_PLUGIN_ABI_H */
