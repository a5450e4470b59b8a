// Fuzz target: SQL text run through the two entry points against a small database in memory.
// The input is split at semicolons into statements. Each statement whose tree reads back must
// print as text that parses again and prints the same; then it runs (a query has every cell of
// its result read). At the end the database is committed, opened again and every table read.
// It shares its corpus with the parser's target (tests/fuzz/sql).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "PrinterCheck.h"

namespace vantor::fuzz {
namespace {

void RunStatement(std::string_view text, VantorDatabase& database) {
  TextString sql = TextString::FromBytes(text.data(), static_cast<int32_t>(text.size()));
  VantorResult result;
  if (CheckPrinterAndTellQuery(sql, database.Session().EscapeByte())) {
    std::unique_ptr<ResultTable> table = VantorSQLQuery(sql, database, &result);
    if (table) (void)ReadEveryCell(*table);
  } else {
    VantorSQLExecute(sql, database, &result);
  }
  (void)result.Description();
}

}  // namespace
}  // namespace vantor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  fuzz::OnSampleDatabase(
      [&](VantorDatabase& database) {
        fuzz::ForEachStatement(std::string_view(reinterpret_cast<const char*>(data), size),
                               [&](std::string_view text) { fuzz::RunStatement(text, database); });
      },
      fuzz::ReadEveryTable);
  return 0;
}
