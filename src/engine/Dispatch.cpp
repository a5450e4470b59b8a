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

// Parses with the escape byte the session has at this moment, so a changed escape counts from the
// next statement on. Null means that parsing failed and the record already says why; callers just
// return.
std::unique_ptr<SQLStatement> ParseFor(const TextString& sql, const VantorDatabase& database,
                                       VantorResult* result) {
  VantorSQLParser parser(database.Session().EscapeByte());
  std::unique_ptr<SQLStatement> statement = parser.Parse(sql);
  ParseErrorResult(parser.mLastError, result);  // also the reset of the record
  // The error code decides, not the pointer: whatever tree the parser handed back with an error is
  // discarded here.
  if (parser.mLastError != kNoError) return nullptr;
  return statement;
}

// Takes an escape of zero or one byte. A longer one, such as 'ab', is reported and leaves the
// session's present escape as it was.
void ExecuteSetOption(const SQLSetOption& option, VantorSession& session, VantorResult* result) {
  if (option.mOptionValue.Length() > 1) {
    Report(result, kREStateDynamicSQLError, "Error: ESCAPE character must be only one byte.");
    return;
  }
  session.mEscape = option.mOptionValue;  // empty removes the escape character
}

}  // namespace

// The statement tree lives until this call returns, and the executors work on references into it,
// so they must not keep any. The outcome is told through `result` alone.
void VantorSQLExecute(const TextString& sql, VantorDatabase& database, VantorResult* result) {
  std::unique_ptr<SQLStatement> statement = ParseFor(sql, database, result);
  if (!statement) return;
  const VantorCatalog& catalog = database.Catalog();
  VantorSession& session = database.Session();
  const SQLStatement& node = *statement;
  // The kind vouches for each cast. INSERT, UPDATE and DELETE receive the catalogue and the
  // session, whereas the statements that change tables or indexes receive the database itself.
  switch (node.Kind()) {
    case kStatementInsert:
      ExecuteInsert(static_cast<const SQLInsert&>(node), catalog, session, result);
      return;
    case kStatementUpdate:
      ExecuteUpdate(static_cast<const SQLUpdate&>(node), catalog, session, result);
      return;
    case kStatementDelete:
      ExecuteDelete(static_cast<const SQLDelete&>(node), catalog, session, result);
      return;
    case kStatementCreateTable:
      ExecuteCreateTable(static_cast<const SQLCreateTable&>(node), database, result);
      return;
    case kStatementAlterTable:
      ExecuteAlterTable(static_cast<const SQLAlterTable&>(node), database, result);
      return;
    case kStatementDropTable:
      ExecuteDropTable(static_cast<const SQLDropTable&>(node), database, result);
      return;
    case kStatementCreateIndex:
      ExecuteCreateIndex(static_cast<const SQLCreateIndex&>(node), database, result);
      return;
    case kStatementDropIndex:
      ExecuteDropIndex(static_cast<const SQLDropIndex&>(node), database, result);
      return;
    case kStatementTransaction:
      // Commit is given the record to report into. Rollback is not, so after it the record still
      // holds what the parse left there.
      if (static_cast<const SQLTransaction&>(node).mCommit) {
        database.Commit(result);
      } else {
        database.Rollback();
      }
      return;
    case kStatementSetOption:
      ExecuteSetOption(static_cast<const SQLSetOption&>(node), session, result);
      return;
    case kStatementSelect:
      return;  // a SELECT given to this entry point does nothing
  }
}

std::unique_ptr<ResultTable> VantorSQLQuery(const TextString& sql, VantorDatabase& database,
                                            VantorResult* result, NameList* fromNames,
                                            NameList* columnNames,
                                            std::vector<int32_t>* tableNumbers) {
  // A text that parses but is no SELECT is not run and also gives null, with the record still
  // showing a successful parse. Null alone therefore does not tell a failed query from a statement
  // of another kind.
  std::unique_ptr<SQLStatement> statement = ParseFor(sql, database, result);
  if (!statement || statement->Kind() != kStatementSelect) return nullptr;
  return ExecuteSelect(static_cast<const SQLSelect&>(*statement), database.Catalog(),
                       database.Session(), result, fromNames, columnNames, tableNumbers);
}

// Ownership of the folder passes to the new database, so the caller must not count on its pointer
// afterwards.
std::unique_ptr<VantorDatabase> OpenDatabase(std::unique_ptr<DataFiles> folder) {
  return std::make_unique<VantorDatabase>(std::move(folder), SchemaLoader::Instance());
}

}  // namespace vantor
