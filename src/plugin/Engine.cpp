// The engine functions: each finds the database behind a handle, hands SQL to the execution layer
// and turns results into host strings and host cursors, tracing what it does.
#include "plugin/Engine.h"

#include <memory>
#include <string_view>
#include <vector>

#include "engine/Dispatch.h"
#include "foundation/TextBuilder.h"
#include "foundation/TextEncoding.h"
#include "foundation/Value.h"
#include "plugin/Cursor.h"
#include "plugin/HostServices.h"
#include "plugin/Trace.h"

namespace vantor::plugin {
namespace {

// The column types the host may offer its users, codes and names in the same order. Not const:
// the static-data check reads the first entry as the loader left it.
int32_t gColumnTypeCodes[] = {kTypeInteger, kTypeString,    kTypeBoolean, kTypeDate,
                              kTypeTime,    kTypeTimestamp, kTypeDouble,  kTypeBinary};
// Entry i here names the type in gColumnTypeCodes[i], so a type is added to both lists at the same
// position. The names are separated by bare commas, without blanks.
constexpr const char* kColumnTypeNames =
    "Integer,VarChar,Boolean,Date,Time,Timestamp,Double,Binary";
// The count comes from the code table alone; a name without a code would not be counted.
constexpr int kColumnTypeCount = sizeof gColumnTypeCodes / sizeof gColumnTypeCodes[0];

// The text starts with "select " (with its blank), compared without regard to letter case.
// UTF-16 text is looked at in UTF-8, so that its first seven characters are seven bytes.
bool HasSelectPrefix(const TextString& sql) {
  TextString text = IsUTF16Code(sql.Encoding()) ? ToUTF8(sql) : sql;
  std::string_view view = text.View();
  // The size test comes first, so a bare "select" of six bytes is no match. A leading blank, or a
  // tab or line break after the word, also fails, and SelectOnHandle then runs the text as a
  // statement.
  return view.size() >= 7 && CompareNoCase(view.substr(0, 7), "select ") == 0;
}

// CloseHandleDatabase commits, deletes the database and clears the handle's pointer, so a second
// close does nothing. The handle record itself is not freed here.
void DatabaseClose(::DatabaseHandle* record) {
  Trace("VantorDatabaseClose");
  CloseHandleDatabase(HandleOf(record));
}

// The text and its encoding are traced before the handle is tested, so a call without a database
// still shows in the trace. The outcome goes only into the handle's mResult, where
// GetLastErrorCode and GetLastErrorString read it.
void DirectSQLExecute(::DatabaseHandle* record, ::TextString* sqlText) {
  TextString sql = FromHostString(sqlText);
  Trace(TextBuilder().Add("VantorDatabaseDirectSQLExecute( \"").Add(sql).Add("\" )").Finish());
  Trace(TextBuilder().Add("(encoding: ").Add(HexText(sql.Encoding())).Add(")").Finish());
  Handle* handle = HandleOf(record);
  if (handle == nullptr || handle->mDatabase == nullptr) return;
  // Both ways of running SQL, this one and SelectOnHandle, refresh the session's date and time
  // first, so a statement does not run with those of an earlier one.
  handle->mDatabase->Session().RefreshCurrentDateTime();
  VantorSQLExecute(sql, *handle->mDatabase, &handle->mResult);
}

void* DirectSQLSelect(::DatabaseHandle* record, ::TextString* sqlText) {
  return SelectOnHandle(HandleOf(record), FromHostString(sqlText));
}

// The _schema table has a row for each column, as GetFieldSchema reads it, so "unique" is needed
// to get each table once. The condition keeps _schema itself out of the list.
void* GetTableSchema(::DatabaseHandle* record) {
  Trace("VantorGetTableSchema");
  return SelectOnHandle(HandleOf(record),
                        TextString::FromText("select unique TableName from _schema where "
                                             "TableName <> '_schema'"));
}

void* GetFieldSchema(::DatabaseHandle* record, ::TextString* tableName) {
  Trace("VantorGetFieldSchema");
  Handle* handle = HandleOf(record);
  // SelectOnHandle makes the same test, but EscapeByteOf needs the database before that call is
  // reached.
  if (handle == nullptr || handle->mDatabase == nullptr) return nullptr;
  // The name becomes a quoted literal using this database's own escape byte, so a quote inside a
  // table name stays part of the name instead of ending the literal.
  TextString literal = QuoteSQLString(FromHostString(tableName), EscapeByteOf(*handle->mDatabase));
  return SelectOnHandle(handle,
                        TextBuilder()
                            .Add("select ColumnName, TypeCode as FieldType, false as "
                                 "IsPrimary, NotNull, Length from _schema where TableName = ")
                            .Add(literal)
                            .Finish());
}

// Index names come from the table object and not from a query, so the rows are built by hand and
// mResult keeps the outcome of the previous operation. An unknown table and a table without
// indexes both answer null.
void* GetIndexSchema(::DatabaseHandle* record, ::TextString* tableName) {
  Trace("VantorGetIndexSchema");
  Handle* handle = HandleOf(record);
  if (handle == nullptr || handle->mDatabase == nullptr) return nullptr;
  VantorTable* table = handle->mDatabase->Catalog().Find(FromHostString(tableName));
  if (table == nullptr) return nullptr;
  std::vector<TextString> names;
  table->GetIndexNames(&names);
  if (names.empty()) return nullptr;
  // A one-column result table: two indexes give two rows, each holding one name under IndexName.
  auto result = std::make_unique<ResultTable>();
  result->AddColumn(TextString::FromText("IndexName"), kTypeString);
  for (const TextString& name : names) {
    VantorValue value;
    value.SetString(name);
    std::vector<VantorValue> row;
    row.push_back(value);
    (void)result->AppendRow(std::move(row), RowTuple());  // the position is not needed
  }
  // mFromNames, mColumnNames and mTableNumbers, which SelectOnHandle has the query fill, are not
  // set here, since these rows come from no query.
  auto cursor = std::make_unique<VantorCursor>();
  cursor->mHandle = handle;
  cursor->mTable = std::move(result);
  return WrapCursor(std::move(cursor));
}

// Success and "no data" both answer 0, so a select that finds nothing does not count as an error.
// The states are compared by address, which works only while results point at the shared state
// constants.
int GetLastErrorCode(::DatabaseHandle* record) {
  Handle* handle = HandleOf(record);
  if (handle == nullptr) return 0;
  const VantorState* state = handle->mResult.State();
  if (state == nullptr || state == kREStateSuccess || state == kREStateNoData) return 0;
  // The class of the state: its first two characters read as a decimal number ("42S02" is 42).
  return ParseInteger(std::string_view(state->code).substr(0, 2));
}

::TextString* GetLastErrorString(::DatabaseHandle* record) {
  Handle* handle = HandleOf(record);
  // Only a missing state or an empty description answers null. Unlike GetLastErrorCode, this does
  // not single out success, so a code of 0 does not by itself mean there is no text.
  if (handle == nullptr || handle->mResult.State() == nullptr) return nullptr;
  TextString description = handle->mResult.Description();
  if (description.IsEmpty()) return nullptr;
  // The full state code follows the description in brackets: "No such table" with state 42S02
  // becomes "No such table [42S02]".
  return ToHostString(TextBuilder()
                          .Add(description)
                          .Add(" [")
                          .Add(std::string_view(handle->mResult.State()->code))
                          .Add("]")
                          .Finish());
}

// A null argument skips that answer. The pointers handed out lead to static tables, so the caller
// must not free them.
void GetColumnTypes(const int32_t** codes, const char** names, int* count) {
  if (codes != nullptr) *codes = gColumnTypeCodes;
  if (names != nullptr) *names = kColumnTypeNames;
  if (count != nullptr) *count = kColumnTypeCount;
}

// The host calls through these slots by position, so the order and the widths of the unused runs
// must stay as they are.
DBEngineDefinition gEngineDefinition = {
    .version = VANTOR_ENGINE_VERSION,
    .flags = VANTOR_ENGINE_FLAGS,
    .databaseClose = &DatabaseClose,
    .getTableSchema = &GetTableSchema,
    .getFieldSchema = &GetFieldSchema,
    .directSQLSelect = &DirectSQLSelect,
    .directSQLExecute = &DirectSQLExecute,
    .unused7to11 = {},
    .getIndexSchema = &GetIndexSchema,
    .getLastErrorCode = &GetLastErrorCode,
    .getLastErrorString = &GetLastErrorString,
    .unused15to17 = {},
    .getColumnTypes = &GetColumnTypes,
    .unused19to27 = {},
};

}  // namespace

DBEngineDefinition* EngineDefinition() { return &gEngineDefinition; }

// The select slot and the table and field schema functions all run through here, so they share the
// trace, the clock refresh and the way mResult is set.
void* SelectOnHandle(Handle* handle, const TextString& sql) {
  Trace(TextBuilder().Add("VantorDatabaseDirectSQLSelect( ").Add(sql).Add(" )").Finish());
  if (handle == nullptr || handle->mDatabase == nullptr) return nullptr;
  VantorDatabase& database = *handle->mDatabase;
  database.Session().RefreshCurrentDateTime();
  // Null is also what a failed select answers, so a caller tells the two apart by the handle's
  // result.
  if (!HasSelectPrefix(sql)) {
    VantorSQLExecute(sql, database, &handle->mResult);
    return nullptr;
  }
  auto cursor = std::make_unique<VantorCursor>();
  cursor->mHandle = handle;
  // The query fills the cursor's name and number lists as well as its table, so the cursor has to
  // exist before the query runs.
  cursor->mTable = VantorSQLQuery(sql, database, &handle->mResult, &cursor->mFromNames,
                                  &cursor->mColumnNames, &cursor->mTableNumbers);
  // The unfinished cursor is freed on return; the reason is already in the handle's result.
  if (!cursor->mTable) return nullptr;
  Trace(TextBuilder()
            .Add("VantorSQLQuery returned a table of ")
            .Add(IntegerText(cursor->mTable->QtyRows()))
            .Add(" rows,  each from ")
            .Add(IntegerText(static_cast<int32_t>(cursor->mFromNames.size())))
            .Add(" table(s).")
            .Finish());
  // Ownership of the cursor moves to WrapCursor here, so the trace above has to read the table and
  // names first.
  return WrapCursor(std::move(cursor));
}

bool StaticDataInitialised() {
  // Read as the memory holds it, not as the compiler knows it was initialised.
  return static_cast<const volatile int32_t&>(gColumnTypeCodes[0]) == kTypeInteger;
}

}  // namespace vantor::plugin
