// The schema table: describing itself, loading tables from its rows, and the data-definition
// executors, which change its rows and reload the tables concerned.
#include "engine/Schema.h"

#include <string_view>
#include <vector>

#include "engine/Messages.h"
#include "foundation/TextBuilder.h"

namespace vantor {
namespace {

// Keeps the definitions of the database's tables as rows of one schema table, a row per column,
// and turns those rows into table objects. Opening the schema table gives it its columns from a
// built-in list, since its own rows cannot be read before the columns are known; loading then
// groups the rows by table name and builds a stored table from each group. CREATE, ALTER and DROP
// TABLE check the whole statement first, then change schema rows, and then make the catalog agree
// by adding, reloading or dropping the table. That order matters, because the loader sees nothing
// but what the rows say. The index statements leave the schema rows alone and go straight to the
// table. Refusals go into an optional result, and a null one loses the message but not the
// refusal.
struct SchemaColumn {
  const char* name;
  uint8_t type;
};

// The schema table's columns, in column-identifier order.
constexpr SchemaColumn kSchemaColumns[kSchemaColumnCount] = {
    {"TableName", kTypeString}, {"ColumnID", kTypeInteger}, {"ColumnName", kTypeString},
    {"TypeCode", kTypeInteger}, {"Length", kTypeInteger},   {"NotNull", kTypeInteger},
    {"DefaultValue", kTypeString},
};

TextString Text(std::string_view text) { return TextString::FromText(text); }

// The comparison ignores case, so another casing of the schema table's name is refused by ALTER
// TABLE, DROP TABLE and DROP INDEX just the same.
bool IsSchemaName(const TextString& name) {
  return CompareNoCase(name.View(), kSchemaTableName) == 0;
}

// The default a column gets from its DefaultValue text, typed as the column is declared.
VantorValue DefaultFromText(const VantorValue& text, uint8_t type) {
  // The text is parsed for integers, booleans and doubles and handed over as it is for the other
  // listed types. A boolean goes through the integer parser, so "1" and "2" both give true and "0"
  // gives false.
  VantorValue value;
  TextString raw = text.GetString();
  switch (type) {
    case kTypeInteger: value.SetInteger(ParseInteger(raw.View())); break;
    case kTypeString: value.SetString(raw); break;
    case kTypeBoolean: value.SetBoolean(ParseInteger(raw.View()) != 0); break;
    case kTypeDate: value.SetDate(raw); break;
    case kTypeTime: value.SetTime(raw); break;
    case kTypeTimestamp: value.SetTimestamp(raw); break;
    case kTypeBinary: value.SetBinary(raw); break;
    case kTypeDouble: value.SetDouble(ParseDouble(raw.View())); break;
    default: value = text; break;
  }
  // The type is set last for all branches, so even a type code outside the list, whose value is a
  // plain copy of the text, ends up carrying the declared code. MakeColumn depends on this, as it
  // passes the column's type on through this value alone.
  value.SetType(type);
  return value;
}

// There is no type parameter: the descriptor gets a name, an identifier and a default value, and
// the declared type travels as the type of that default. A caller must therefore pass a value
// already typed for the column, as DefaultFromText returns it, even when the column has no default
// text.
ColumnDescriptor MakeColumn(const TextString& name, int32_t id, const VantorValue& defaultValue) {
  ColumnDescriptor column;
  column.mName = name;
  column.mColumnID = id;
  column.mDefault = defaultValue;
  return column;
}

}  // namespace

// Writes the definition of one column. The caller chooses the table, identifier, name and type;
// Length 0, NotNull 1 and an empty DefaultValue are the same for every row written here. True when
// the table gave the new row an identifier of zero or more.
bool AddSchemaRow(VantorTable& schema, const TextString& tableName, int32_t columnID,
                  const TextString& columnName, uint8_t type) {
  std::vector<ColumnValue> row;
  VantorValue value;
  value.SetString(tableName);
  row.emplace_back(value, kColumnTableName);
  value.SetInteger(columnID);
  row.emplace_back(value, kColumnColumnID);
  value.SetString(columnName);
  row.emplace_back(value, kColumnColumnName);
  value.SetInteger(type);
  row.emplace_back(value, kColumnTypeCode);
  value.SetInteger(0);
  row.emplace_back(value, kColumnLength);
  value.SetInteger(1);
  row.emplace_back(value, kColumnNotNull);
  value.SetString(TextString());
  row.emplace_back(value, kColumnDefaultValue);
  return schema.AddRow(std::move(row)) >= 0;
}

namespace {

// Reads one value for callers that go on to GetString or GetInteger without a check. When the read
// fails, the result is a freshly made value, so nothing that GetValue may have left in it gets
// through.
VantorValue Cell(VantorTable& table, int32_t rowID, int32_t column) {
  VantorValue value;
  if (!table.GetValue(rowID, column, &value)) value = VantorValue();
  return value;
}

// Dereferences the schema table without a test, so the catalog must have one. LoadAllTables,
// LoadTable and CREATE TABLE ask IsEmpty first; ALTER and DROP TABLE come here after Find has
// returned a table.
VantorTable& SchemaOf(VantorDatabase& database) { return *database.Catalog().SchemaTable(); }

void ReportInvalidType(VantorResult* result, const TextString& typeName) {
  if (result == nullptr) return;
  *result = VantorResult(kREStateInvalidParameter, TextBuilder()
                                                       .Add("Error: Invalid type \"")
                                                       .Add(typeName)
                                                       .Add("\".")
                                                       .Finish());
}

void ReportColumnExists(VantorResult* result, const TextString& name) {
  if (result == nullptr) return;
  *result = VantorResult(kREStateColumnExists,
                         TextBuilder().Add("Error: Column ").Add(name).Add(" already exists.").Finish());
}

// Replaces the stored table `old` by a fresh load of it from the schema, keeping its highest
// identifiers so that none is handed out twice.
void ReloadTable(VantorDatabase& database, const VantorTable& old) {
  // The name is copied out before Reopen starts replacing the table, so the load inside the
  // callback does not have to read it from the object being replaced.
  const TextString name = old.mName;
  // A table that is not a StoredTable has no such counters; zero stands in for them and leaves the
  // fresh table's own values as they are.
  const auto* stored = dynamic_cast<const StoredTable*>(&old);
  const int32_t highestRow = stored ? stored->mHighestRowID : 0;
  const int32_t highestColumn = stored ? stored->mHighestColumnID : 0;
  database.Catalog().Reopen(&old, [&]() -> std::unique_ptr<VantorTable> {
    std::unique_ptr<StoredTable> table = LoadTable(database, name, false);
    if (!table) return nullptr;
    // The counters are raised but not lowered. If column 5 was the highest and has just been
    // dropped, the fresh load may come to 4; putting 5 back keeps the next added column from
    // taking the dropped one's identifier.
    if (table->mHighestRowID < highestRow) table->mHighestRowID = highestRow;
    if (table->mHighestColumnID < highestColumn) table->mHighestColumnID = highestColumn;
    return table;
  });
}

}  // namespace

// The result 0 means an unknown name, and CREATE and ALTER TABLE refuse the statement on it, so no
// entry of the list may have the code 0. Several names share a code: "text" and "varchar" are both
// stored as a string, and the schema row does not remember which one was written.
uint8_t TypeCodeForName(const TextString& typeName) {
  struct Name {
    std::string_view name;
    uint8_t type;
  };
  static constexpr Name kNames[] = {
      {"integer", kTypeInteger}, {"string", kTypeString},   {"text", kTypeString},
      {"varchar", kTypeString},  {"boolean", kTypeBoolean}, {"date", kTypeDate},
      {"time", kTypeTime},       {"timestamp", kTypeTimestamp}, {"double", kTypeDouble},
      {"float", kTypeDouble},    {"binary", kTypeBinary},   {"blob", kTypeBinary},
  };
  for (const Name& name : kNames) {
    if (CompareNoCase(typeName.View(), name.name) == 0) return name.type;
  }
  return 0;
}

// ---- Loading ------------------------------------------------------------------------------------

std::unique_ptr<VantorTable> SchemaLoader::OpenSchemaTable(DataFiles* folder) {
  auto schema = std::make_unique<StoredTable>(folder, Text(kSchemaTableName));
  // A schema file that is there but cannot be opened (another opener holds the database) gives
  // no database: describing a new schema table over it would show an empty database that can
  // never commit.
  if (!schema->HasStorage()) return nullptr;
  // The built-in columns have no default text; the value passes through DefaultFromText all the
  // same, because that is what gives each column its type.
  VantorValue noDefault;
  noDefault.SetString(TextString());
  // Identifiers start at 1 and array positions at 0, so identifier 1 is kSchemaColumns[0], the
  // TableName column. The columns are added at every opening, before the rows are counted or
  // written.
  for (int32_t id = 1; id <= kSchemaColumnCount; ++id) {
    const SchemaColumn& column = kSchemaColumns[id - 1];
    schema->AddColumn(MakeColumn(Text(column.name), id, DefaultFromText(noDefault, column.type)));
  }
  // The describing rows are written only into an empty table; a schema that already has rows keeps
  // them, otherwise each opening would add the seven again.
  if (schema->QtyRows() == 0) {
    // A new schema table describes itself, one row per column.
    for (int32_t id = 1; id <= kSchemaColumnCount; ++id) {
      const SchemaColumn& column = kSchemaColumns[id - 1];
      (void)AddSchemaRow(*schema, Text(kSchemaTableName), id, Text(column.name), column.type);
    }
  }
  return schema;
}

// Loads each table once, at the first row that names it. Names are compared without case, so rows
// spelled "Orders" and "ORDERS" lead to one table, which takes the spelling met first; LoadTable
// then collects the rows of both spellings.
void SchemaLoader::LoadAllTables(VantorDatabase* database, bool create) {
  if (database->Catalog().IsEmpty()) return;
  VantorTable& schema = SchemaOf(*database);
  // The schema table describes itself in its own rows and is already in the catalog. Starting the
  // list with its name keeps those rows from loading it a second time as an ordinary table.
  std::vector<TextString> seen{Text(kSchemaTableName)};
  std::vector<int32_t> rowIDs;
  schema.GetRowIDs(&rowIDs);
  for (int32_t rowID : rowIDs) {
    TextString name = Cell(schema, rowID, kColumnTableName).GetString();
    bool known = false;
    for (const TextString& earlier : seen) known = known || CompareNoCase(earlier, name) == 0;
    if (known) continue;
    seen.push_back(name);
    database->Catalog().Add(LoadTable(*database, name, create));
  }
}

// The one loader is made at the first call and lives until the program ends. The caller gets a
// plain pointer to it and must not delete it.
SchemaLoader* SchemaLoader::Instance() {
  static SchemaLoader loader;
  return &loader;
}

// Builds the table from the schema rows that carry its name, in the order GetRowIDs lists them,
// which is therefore the order in which the columns are added. Null when the catalog is empty, the
// database has no folder, or no row carries the name.
std::unique_ptr<StoredTable> LoadTable(VantorDatabase& database, const TextString& name,
                                       bool create) {
  if (database.Catalog().IsEmpty() || database.Folder() == nullptr) return nullptr;
  VantorTable& schema = SchemaOf(database);
  std::vector<int32_t> rowIDs;
  schema.GetRowIDs(&rowIDs);
  std::unique_ptr<StoredTable> table;
  for (int32_t rowID : rowIDs) {
    if (CompareNoCase(Cell(schema, rowID, kColumnTableName).GetString(), name) != 0) continue;
    // The table object is made at the first matching row, so a name the schema does not know
    // creates no StoredTable and `create` has no effect for it.
    if (!table) table = std::make_unique<StoredTable>(database.Folder(), name, create);
    auto type = static_cast<uint8_t>(Cell(schema, rowID, kColumnTypeCode).GetInteger());
    table->AddColumn(MakeColumn(Cell(schema, rowID, kColumnColumnName).GetString(),
                                Cell(schema, rowID, kColumnColumnID).GetInteger(),
                                DefaultFromText(Cell(schema, rowID, kColumnDefaultValue), type)));
  }
  return table;
}

// ---- CREATE TABLE -------------------------------------------------------------------------------

namespace {

// The longest endings a table's and an index's file names get: ".dat" and ".map"; ".idx" and,
// while a new copy is written, ".idx.new".
constexpr int32_t kTableFileSuffix = 4;
constexpr int32_t kIndexFileSuffix = 8;

// False, with the refusal in `*result`, when files named `stem` and an ending of up to `suffix`
// bytes cannot be made in the database's folder.
bool FileNameFits(const VantorDatabase& database, const TextString& stem, int32_t suffix,
                  VantorResult* result) {
  const DataFiles* folder = database.Folder();
  // Without a folder there is no file name to limit, so the name passes. The sum is made in 64
  // bits so that a very long stem cannot overflow it. With a limit of 255, for example, a table
  // name of 251 bytes plus 4 just fits and one of 252 is refused.
  if (folder == nullptr ||
      static_cast<int64_t>(stem.Length()) + suffix <= folder->LongestDataFileName()) {
    return true;
  }
  if (result != nullptr) {
    *result = VantorResult(kREStateDynamicSQLError, TextBuilder()
                                                        .Add("Error: The name ")
                                                        .Add(stem)
                                                        .Add(" is too long for the database's files.")
                                                        .Finish());
  }
  return false;
}

}  // namespace

void ExecuteCreateTable(const SQLCreateTable& statement, VantorDatabase& database,
                        VantorResult* result) {
  VantorCatalog& catalog = database.Catalog();
  // With no schema table there is nowhere to write the definition; the statement ends here and
  // `*result` stays as it was.
  if (catalog.IsEmpty()) return;
  // A table of that name dropped in this transaction still owns its files until COMMIT, which
  // deletes them: a new table under the name would lose its rows then.
  if (catalog.IsDropped(statement.mTableName)) {
    ReportTransactionInProgress(result, statement.mTableName);
    return;
  }
  if (catalog.Find(statement.mTableName) != nullptr) {
    if (result != nullptr) {
      *result = VantorResult(kREStateTableExists, TextBuilder()
                                                      .Add("Error: Table ")
                                                      .Add(statement.mTableName)
                                                      .Add(" already exists.")
                                                      .Finish());
    }
    return;
  }
  // A table whose files could not be made would lose its rows at COMMIT.
  if (!FileNameFits(database, statement.mTableName, kTableFileSuffix, result)) return;
  // Holds the type code of each column at the same position as in the statement, so the writing
  // loop below needs no second lookup and cannot meet an unknown type halfway through.
  std::vector<uint8_t> types;
  for (const auto& column : statement.mColumns) {
    uint8_t type = TypeCodeForName(column->mTypeName);
    if (type == 0) {
      ReportInvalidType(result, column->mTypeName);  // nothing is written before all are known
      return;
    }
    types.push_back(type);
  }
  VantorTable& schema = SchemaOf(database);
  // Columns are numbered from 1 in the order of the statement: the first, at k = 0, gets
  // identifier 1.
  for (size_t k = 0; k < statement.mColumns.size(); ++k) {
    (void)AddSchemaRow(schema, statement.mTableName, static_cast<int32_t>(k) + 1,
                       statement.mColumns[k]->mColumnName, types[k]);
  }
  // The table is built from the rows just written, so this has to follow the loop. `create` is
  // true here, while a reload after ALTER TABLE passes false.
  catalog.Add(LoadTable(database, statement.mTableName, true));
}

// ---- ALTER TABLE --------------------------------------------------------------------------------

void ExecuteAlterTable(const SQLAlterTable& statement, VantorDatabase& database,
                       VantorResult* result) {
  // Tested before the lookup, because the schema table is in the catalog too and Find could return
  // it.
  if (IsSchemaName(statement.mTableName)) {
    Report(result, kREStateDynamicSQLError,
           "Error: ALTER TABLE is invalid for the _schema table.  Nice try though.");
    return;
  }
  VantorTable* found = database.Catalog().Find(statement.mTableName);
  if (found == nullptr) {
    ReportTableNotFound(result, statement.mTableName);
    return;
  }
  VantorTable& table = *found;
  // A successful ALTER ends by replacing this table object with a fresh load, so the statement is
  // refused while the object has pending changes.
  if (table.HasPendingChanges()) {
    ReportTransactionInProgress(result, statement.mTableName);
    return;
  }
  // Renaming a table names no column and is let through here; it then matches no case of the
  // switch below and is answered as unsupported.
  if (!statement.mColumn && statement.mAction != kAlterRenameTable) {
    Report(result, kREStateColumnNotFound, "Column name unspecified.");
    return;
  }
  VantorTable& schema = SchemaOf(database);
  // Looks at the schema table's own columns, not at those of the table being altered. The cells
  // below are read by fixed column identifiers, so the statement stops if one of these four
  // columns is not there.
  auto schemaHas = [&schema](std::string_view name) {
    for (int32_t c = 0; c < schema.QtyColumns(); ++c) {
      if (CompareNoCase(schema.GetColumn(c).mName.View(), name) == 0) return true;
    }
    return false;
  };
  if (!schemaHas("TableName") || !schemaHas("ColumnName") || !schemaHas("ColumnID") ||
      !schemaHas("TypeCode")) {
    Report(result, kREStateInternalError, "Internal Error: Couldn't find column data in schema.");
    return;
  }
  // The schema row that describes the named column, or -1 when there is none. ADD needs it to be
  // -1, while DROP, RENAME and MODIFY need a row to work on.
  int32_t row = -1;
  if (statement.mColumn) {
    std::vector<int32_t> rowIDs;
    schema.GetRowIDs(&rowIDs);
    for (int32_t rowID : rowIDs) {
      if (CompareNoCase(Cell(schema, rowID, kColumnTableName).GetString(), statement.mTableName) == 0 &&
          CompareNoCase(Cell(schema, rowID, kColumnColumnName).GetString(),
                        statement.mColumn->mColumnName) == 0) {
        row = rowID;
        break;
      }
    }
  }
  auto updateSchemaRow = [&schema](int32_t rowID, int32_t columnID, const VantorValue& value) {
    std::vector<ColumnValue> change{ColumnValue(value, columnID)};
    (void)schema.UpdateRow(rowID, std::move(change));
  };
  switch (statement.mAction) {
    case kAlterAddColumn: {
      if (row >= 0) {
        ReportColumnExists(result, statement.mColumn->mColumnName);
        return;
      }
      uint8_t type = TypeCodeForName(statement.mColumn->mTypeName);
      if (type == 0) {
        ReportInvalidType(result, statement.mColumn->mTypeName);
        return;
      }
      auto* stored = dynamic_cast<StoredTable*>(&table);
      // A stored table hands out the identifier itself, as its column count is no guide once a
      // column has been dropped: with columns 1, 2 and 4 left, the count would lead to a number
      // already in use or used before.
      int32_t id = stored ? stored->NextColumnID() : table.QtyColumns();
      // The row names the table as the table spells itself: DROP TABLE removes only rows that
      // spell it so, and a row in another spelling would live on as a table of its own.
      (void)AddSchemaRow(schema, table.mName, id, statement.mColumn->mColumnName, type);
      break;
    }
    case kAlterDropColumn:
      if (row < 0) {
        ReportColumnNotFound(result, statement.mColumn->mColumnName);
        return;
      }
      if (table.QtyColumns() < 3) {
        Report(result, kREStateDynamicSQLError, "Error: Can't drop the only column in a table.");
        return;
      }
      (void)schema.DeleteRow(row);
      break;
    case kAlterRenameColumn: {
      if (row < 0) {
        ReportColumnNotFound(result, statement.mColumn->mColumnName);
        return;
      }
      VantorValue name;
      name.SetString(statement.mNewName);
      // Only the name is written; the column keeps its identifier, which is also what CREATE INDEX
      // passes to the table for its columns.
      updateSchemaRow(row, kColumnColumnName, name);
      break;
    }
    case kAlterModifyColumn: {
      if (row < 0) {
        ReportColumnNotFound(result, statement.mColumn->mColumnName);
        return;
      }
      uint8_t type = TypeCodeForName(statement.mNewTypeName);
      if (type == 0) {
        ReportInvalidType(result, statement.mNewTypeName);
        return;
      }
      VantorValue code;
      code.SetInteger(type);
      // Changes the type code alone. The reload below reads it and types the column's default anew
      // through DefaultFromText.
      updateSchemaRow(row, kColumnTypeCode, code);
      break;
    }
    default:
      if (result != nullptr) *result = VantorResult(kREStateUnsupported);
      return;
  }
  // Reached only when a case has changed the schema, since the refusals return earlier. The reload
  // must come after the change: it reads the columns back from the schema rows, and until then the
  // catalog's table still has the old ones.
  ReloadTable(database, table);
}

// ---- DROP TABLE ---------------------------------------------------------------------------------

void ExecuteDropTable(const SQLDropTable& statement, VantorDatabase& database, VantorResult* result) {
  // The schema table has to stay, as the definitions of all tables are read from it.
  if (IsSchemaName(statement.mTableName)) {
    Report(result, kREStateDynamicSQLError, "Error: Can't drop the schema table (nice try!).");
    return;
  }
  VantorTable* table = database.Catalog().Find(statement.mTableName);
  if (table == nullptr) {
    ReportTableNotFound(result, statement.mTableName);
    return;
  }
  if (table->HasPendingChanges()) {
    ReportTransactionInProgress(result, statement.mTableName);
    return;
  }
  // Only the rows spelling the table's own name byte for byte go.
  VantorTable& schema = SchemaOf(database);
  // A reference into the table object, not a copy, so the loop that compares with it has to be
  // finished before the table is handed to Drop.
  const TextString& ownName = table->mName;
  // The identifiers are collected before the first deletion, so deleting rows does not disturb the
  // walk over them.
  std::vector<int32_t> rowIDs;
  schema.GetRowIDs(&rowIDs);
  for (int32_t rowID : rowIDs) {
    if (CompareBinary(Cell(schema, rowID, kColumnTableName).GetString(), ownName) == 0) {
      (void)schema.DeleteRow(rowID);
    }
  }
  (void)database.Catalog().Drop(table);
}

// ---- Indexes ------------------------------------------------------------------------------------

void ExecuteCreateIndex(const SQLCreateIndex& statement, VantorDatabase& database,
                        VantorResult* result) {
  VantorTable* table = database.Catalog().Find(statement.mTableName);
  if (table == nullptr) {
    ReportTableNotFound(result, statement.mTableName);
    return;
  }
  // Index names need to be unique within their table only, without regard to case; two tables may
  // each have an index of the same name.
  std::vector<TextString> names;
  table->GetIndexNames(&names);
  for (const TextString& name : names) {
    if (CompareNoCase(name, statement.mIndexName) == 0) {
      if (result != nullptr) {
        *result = VantorResult(kREStateIndexExists, TextBuilder()
                                                        .Add("Error: Index '")
                                                        .Add(statement.mIndexName)
                                                        .Add(" already exists.")
                                                        .Finish());
      }
      return;
    }
  }
  // An index's files are named after the table and the index together, with the table's own
  // spelling rather than the statement's. For "Orders" and "byDate" the stem "Orders.byDate" has
  // 13 bytes, and 21 with the longest ending.
  if (!FileNameFits(database,
                    TextBuilder().Add(table->mName).Add('.').Add(statement.mIndexName).Finish(),
                    kIndexFileSuffix, result)) {
    return;
  }
  // Collects identifiers, not positions, in the order the statement lists the columns. The two can
  // differ, as a dropped column leaves a gap in the identifiers but not in the positions. An
  // unknown column returns before CreateIndex is called, so no index is made from part of the
  // list.
  std::vector<int32_t> columnIDs;
  for (const TextString& columnName : statement.mColumns) {
    int32_t found = -1;
    for (int32_t c = 0; c < table->QtyColumns() && found < 0; ++c) {
      if (CompareNoCase(table->GetColumn(c).mName, columnName) == 0) found = c;
    }
    if (found < 0) {
      ReportColumnNotFound(result, columnName);
      return;
    }
    columnIDs.push_back(table->GetColumn(found).mColumnID);
  }
  (void)table->CreateIndex(statement.mIndexName, columnIDs);
}

// Takes the table from the index name itself, written TABLE.INDEX. In "Orders.byDate" the dot is
// at 6, so the table is the 6 bytes to its left and the index is what starts at 7.
void ExecuteDropIndex(const SQLDropIndex& statement, VantorDatabase& database, VantorResult* result) {
  int32_t dot = FindByte(statement.mIndexName, '.');
  TextString tableName = dot < 0 ? TextString() : statement.mIndexName.Left(dot);
  TextString indexName = dot < 0 ? TextString() : statement.mIndexName.From(dot + 1);
  // One test covers three malformed names: without a dot both parts were left empty, a leading dot
  // leaves no table name and a trailing one no index name.
  if (tableName.IsEmpty() || indexName.IsEmpty()) {
    Report(result, kREStateDynamicSQLError, "Error: Invalid index specifier (should be TABLE.INDEX).");
    return;
  }
  if (IsSchemaName(tableName)) {
    Report(result, kREStateDynamicSQLError, "Error: Can't drop schema indexes.");
    return;
  }
  VantorTable* table = database.Catalog().Find(tableName);
  if (table == nullptr) {
    ReportTableNotFound(result, tableName);
    return;
  }
  // DropIndex stands first in the condition so that it runs even when `result` is null; with the
  // operands swapped, a caller that wants no message would drop nothing.
  if (!table->DropIndex(indexName) && result != nullptr) {
    *result = VantorResult(kREStateIndexNotFound,
                           TextBuilder().Add("Error: Index ").Add(indexName).Add(" not found.").Finish());
  }
}

}  // namespace vantor
