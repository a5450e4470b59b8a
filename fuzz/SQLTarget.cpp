// Fuzz target: SQL text through the front end alone. The input is split at semicolons into
// statements; each is parsed with no escape character and with "\", and each tree that reads back
// must print as text that parses again and prints the same. Links the SQL front end and the
// foundation only; fuzz_statements runs the same corpus against a database.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PrinterCheck.h"

namespace vantor::fuzz {
namespace {

constexpr size_t kMaxStatements = 32;

}  // namespace
}  // namespace vantor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t count = 0; count < fuzz::kMaxStatements && !input.empty(); ++count) {
    size_t end = input.find(';');
    std::string_view text = input.substr(0, end);
    TextString sql = TextString::FromBytes(text.data(), static_cast<int32_t>(text.size()));
    for (unsigned char escape : {static_cast<unsigned char>(0), static_cast<unsigned char>('\\')}) {
      (void)fuzz::CheckPrinterAndTellQuery(sql, escape);
    }
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  return 0;
}
