// Fuzz target: SQL text through the front end alone. The input is split at semicolons into
// statements; each is parsed with no escape character and with "\", and each tree that reads back
// must print as text that parses again and prints the same. Links the SQL front end and the
// foundation only; fuzz_statements runs the same corpus against a database.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PrinterCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  fuzz::ForEachStatement(std::string_view(reinterpret_cast<const char*>(data), size),
                         [](std::string_view text) {
                           TextString sql = TextString::FromBytes(
                               text.data(), static_cast<int32_t>(text.size()));
                           for (unsigned char escape : {'\0', '\\'}) {
                             (void)fuzz::CheckPrinterAndTellQuery(sql, escape);
                           }
                         });
  return 0;
}
