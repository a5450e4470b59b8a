// Statement dispatch: parse, report the parse outcome, run the executor for the statement's kind,
// and the option and transaction statements that need no table.
#include "engine/Dispatch.h"

#include "engine/Messages.h"
#include "engine/Modify.h"
#include "engine/Query.h"
#include "engine/Schema.h"
#include "sql/SQLParser.h"

namespace vantor {
namespace {

std::unique_ptr<SQLNode> ParseFor(const TextString& sql, const VantorDatabase& database,
                                  VantorResult* result) {
  unsigned char escape = database.mEscape.IsEmpty() ? 0 : database.mEscape.Bytes()[0];
  VantorSQLParser parser(escape);
  std::unique_ptr<SQLNode> statement = parser.Parse(sql);
  ParseErrorResult(parser.mLastError, result);  // also the reset of the record
  if (parser.mLastError != kNoError) return nullptr;
  return statement;
}

void ExecuteSetOption(const SQLSetOption& option, VantorDatabase& database, VantorResult* result) {
  if (option.mOptionValue.Length() > 1) {
    Report(result, kREStateDynamicSQLError, "Error: ESCAPE character must be only one byte.");
    return;
  }
  database.mEscape = option.mOptionValue;  // empty removes the escape character
}

}  // namespace

void VantorSQLExecute(const TextString& sql, VantorDatabase& database, VantorResult* result) {
  std::unique_ptr<SQLNode> statement = ParseFor(sql, database, result);
  if (!statement) return;
  const SQLNode& node = *statement;
  if (node.IsInsert()) {
    ExecuteInsert(static_cast<const SQLInsert&>(node), database, result);
  } else if (node.IsUpdate()) {
    ExecuteUpdate(static_cast<const SQLUpdate&>(node), database, result);
  } else if (node.IsDelete()) {
    ExecuteDelete(static_cast<const SQLDelete&>(node), database, result);
  } else if (node.IsCreateTable()) {
    ExecuteCreateTable(static_cast<const SQLCreateTable&>(node), database, result);
  } else if (node.IsAlterTable()) {
    ExecuteAlterTable(static_cast<const SQLAlterTable&>(node), database, result);
  } else if (node.IsDropTable()) {
    ExecuteDropTable(static_cast<const SQLDropTable&>(node), database, result);
  } else if (node.IsCreateIndex()) {
    ExecuteCreateIndex(static_cast<const SQLCreateIndex&>(node), database, result);
  } else if (node.IsDropIndex()) {
    ExecuteDropIndex(static_cast<const SQLDropIndex&>(node), database, result);
  } else if (node.IsTransaction()) {
    if (static_cast<const SQLTransaction&>(node).mCommit) {
      database.Commit(result);
    } else {
      database.Rollback();
    }
  } else if (node.IsSetOption()) {
    ExecuteSetOption(static_cast<const SQLSetOption&>(node), database, result);
  }
  // A SELECT given to this entry point does nothing.
}

std::unique_ptr<ResultTable> VantorSQLQuery(const TextString& sql, VantorDatabase& database,
                                            VantorResult* result, NameList* fromNames,
                                            NameList* columnNames,
                                            std::vector<int32_t>* tableNumbers) {
  std::unique_ptr<SQLNode> statement = ParseFor(sql, database, result);
  if (!statement || !statement->IsSelect()) return nullptr;
  return ExecuteSelect(static_cast<const SQLSelect&>(*statement), database, result, fromNames,
                       columnNames, tableNumbers);
}

std::unique_ptr<VantorDatabase> OpenDatabase(std::unique_ptr<DataFiles> folder) {
  return std::make_unique<VantorDatabase>(std::move(folder), SchemaLoader::Instance());
}

}  // namespace vantor
