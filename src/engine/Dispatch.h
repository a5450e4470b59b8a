// The two entry points all SQL arrives through: one executes a statement that returns no rows,
// the other runs a query and returns its result table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Errors.h"
#include "foundation/TextString.h"
#include "sql/SQLNode.h"
#include "storage/Database.h"
#include "storage/Table.h"

namespace vantor {

// Parses `sql` with the database's escape character and runs it unless it is a SELECT. The
// result record (when given) is reset by the parse and then holds the statement's outcome.
void VantorSQLExecute(const TextString& sql, VantorDatabase& database, VantorResult* result);

// Parses `sql` and, when it is a SELECT, runs it and returns its result table (owned by the
// caller; null when the query failed or the text is no SELECT). The optional lists receive the
// FROM tables' names and, per result column, its source column name and FROM-table number.
[[nodiscard]] std::unique_ptr<ResultTable> VantorSQLQuery(const TextString& sql,
                                                          VantorDatabase& database,
                                                          VantorResult* result,
                                                          NameList* fromNames = nullptr,
                                                          NameList* columnNames = nullptr,
                                                          std::vector<int32_t>* tableNumbers = nullptr);

// Opens the database whose data files `folder` holds: its schema table first (describing itself
// when new), then every table the schema names.
[[nodiscard]] std::unique_ptr<VantorDatabase> OpenDatabase(std::unique_ptr<DataFiles> folder);

}  // namespace vantor
