// The executors of INSERT (VALUES, DEFAULT VALUES, SELECT), UPDATE and DELETE. Changes stay
// pending in the tables until COMMIT or ROLLBACK.
#pragma once

#include "foundation/Errors.h"
#include "sql/SQLStatement.h"
#include "storage/Catalog.h"
#include "storage/Session.h"

namespace vantor {

// Each finds its table in `catalog` by name (any letter case), evaluates the statement's expressions and
// changes rows through the table; failures go into `*result`. A statement that fails part-way
// leaves the rows it had already changed changed. A table found damaged is changed by none of
// them ("Error: Table <name> is damaged.").
void ExecuteInsert(const SQLInsert& statement, const VantorCatalog& catalog,
                   const VantorSession& session, VantorResult* result);
void ExecuteUpdate(const SQLUpdate& statement, const VantorCatalog& catalog,
                   const VantorSession& session, VantorResult* result);
void ExecuteDelete(const SQLDelete& statement, const VantorCatalog& catalog,
                   const VantorSession& session, VantorResult* result);

}  // namespace vantor
