// Fuzz target: SQL text run through the two entry points against a small database in memory.
// The input is split at semicolons into statements. Each statement whose tree reads back must
// print as text that parses again and prints the same; then it runs (a query has every cell of
// its result read). At the end the database is committed, opened again and every table read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "sql/SQLParser.h"
#include "support/ReadBackCheck.h"

namespace vantor::fuzz {
namespace {

constexpr size_t kMaxStatements = 32;

unsigned char EscapeOf(const VantorDatabase& database) {
  return database.mEscape.IsEmpty() ? 0 : database.mEscape.Bytes()[0];
}

// A statement that parses cleanly and whose tree reads back as the same tree (ReadBackCheck
// lists the forms that do not) must print as text that parses cleanly and prints the same again.
// Answers whether the statement is a query (false also when it does not parse).
bool CheckPrinterAndTellQuery(const TextString& sql, unsigned char escape) {
  VantorSQLParser first(escape);
  std::unique_ptr<SQLNode> tree = first.Parse(sql);
  if (!tree || first.mLastError != kNoError) return false;
  const bool isQuery = tree->IsSelect();
  if (!ReadBackCheck(escape).Statement(tree.get())) return isQuery;
  TextString printed = tree->Description();
  VantorSQLParser second(escape);
  std::unique_ptr<SQLNode> again = second.Parse(printed);
  if (!again || second.mLastError != kNoError) {
    Fail("a statement's text does not parse again", printed.View());
  }
  TextString reprinted = again->Description();
  if (reprinted.View() != printed.View()) {
    Fail("a statement's text prints differently when parsed again",
         std::string(printed.View()) + "\n" + std::string(reprinted.View()));
  }
  return isQuery;
}

void RunStatement(std::string_view text, VantorDatabase& database) {
  TextString sql = TextString::FromBytes(text.data(), static_cast<int32_t>(text.size()));
  VantorResult result;
  if (CheckPrinterAndTellQuery(sql, EscapeOf(database))) {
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
        std::string_view input(reinterpret_cast<const char*>(data), size);
        for (size_t count = 0; count < fuzz::kMaxStatements && !input.empty(); ++count) {
          size_t end = input.find(';');
          fuzz::RunStatement(input.substr(0, end), database);
          input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        }
      },
      fuzz::ReadEveryTable);
  return 0;
}
