// The _schema table, which describes every column of every table (its own included), the loading
// of tables from it, and the executors of CREATE/ALTER/DROP TABLE and CREATE/DROP INDEX.
//
// _schema columns (position = column id): 1 TableName string, 2 ColumnID integer, 3 ColumnName
// string, 4 TypeCode integer, 5 Length integer (0), 6 NotNull integer (1), 7 DefaultValue string
// (empty for columns made by data definition).
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Errors.h"
#include "sql/SQLStatement.h"
#include "storage/Database.h"
#include "storage/StoredTable.h"

namespace vantor {

// Column identifiers (= positions) of the schema table, and how many columns it has: a schema
// table that holds no more rows than this describes only itself.
enum SchemaColumnID : int32_t {
  kColumnTableName = 1,
  kColumnColumnID = 2,
  kColumnColumnName = 3,
  kColumnTypeCode = 4,
  kColumnLength = 5,
  kColumnNotNull = 6,
  kColumnDefaultValue = 7,
};
inline constexpr int32_t kSchemaColumnCount = 7;

// Adds one schema row describing column `columnID` of table `tableName`: its name and type, length
// 0, NotNull 1 and an empty default text. False when the schema table refuses the row.
bool AddSchemaRow(VantorTable& schema, const TextString& tableName, int32_t columnID,
                  const TextString& columnName, uint8_t type);

// The type code a column definition's type name stands for (any letter case), or 0 when unknown.
[[nodiscard]] uint8_t TypeCodeForName(const TextString& typeName);

// The loader every database opened by the engine uses: it opens _schema, describing itself when
// empty, and loads every table _schema names.
class SchemaLoader : public TableLoader {
 public:
  [[nodiscard]] std::unique_ptr<VantorTable> OpenSchemaTable(DataFiles* folder) override;
  void LoadAllTables(VantorDatabase* database, bool create) override;

  // The process-wide instance.
  [[nodiscard]] static SchemaLoader* Instance();
};

// Builds the table `name` from the _schema rows that name it (any letter case); null when no row
// does. With `create` its files are made when missing; without, it is damaged when they are.
[[nodiscard]] std::unique_ptr<StoredTable> LoadTable(VantorDatabase& database, const TextString& name,
                                                     bool create);

void ExecuteCreateTable(const SQLCreateTable& statement, VantorDatabase& database, VantorResult* result);
void ExecuteAlterTable(const SQLAlterTable& statement, VantorDatabase& database, VantorResult* result);
void ExecuteDropTable(const SQLDropTable& statement, VantorDatabase& database, VantorResult* result);
void ExecuteCreateIndex(const SQLCreateIndex& statement, VantorDatabase& database, VantorResult* result);
void ExecuteDropIndex(const SQLDropIndex& statement, VantorDatabase& database, VantorResult* result);

}  // namespace vantor
