// What the two SQL targets share: splitting an input into statements, and the printer's round
// trip they check on every statement (what parses cleanly and reads back as the same tree must
// print as text that parses again and prints the same).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "Finding.h"
#include "sql/SQLParser.h"
#include "support/ReadBackCheck.h"

namespace vantor::fuzz {

// Calls `each` with every statement of `input`, split at ";", at most 32 of them.
template <typename Each>
void ForEachStatement(std::string_view input, Each each) {
  constexpr size_t kMaxStatements = 32;
  for (size_t count = 0; count < kMaxStatements && !input.empty(); ++count) {
    size_t end = input.find(';');
    each(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
}

// A statement that parses cleanly and whose tree reads back as the same tree (ReadBackCheck
// lists the forms that do not) must print as text that parses cleanly and prints the same again.
// Answers whether the statement is a query (false also when it does not parse).
inline bool CheckPrinterAndTellQuery(const TextString& sql, unsigned char escape) {
  VantorSQLParser first(escape);
  std::unique_ptr<SQLStatement> tree = first.Parse(sql);
  if (!tree || first.mLastError != kNoError) return false;
  const bool isQuery = tree->Kind() == kStatementSelect;
  if (!ReadBackCheck(escape).Statement(tree.get())) return isQuery;
  TextString printed = tree->Description();
  VantorSQLParser second(escape);
  std::unique_ptr<SQLStatement> again = second.Parse(printed);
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

}  // namespace vantor::fuzz
