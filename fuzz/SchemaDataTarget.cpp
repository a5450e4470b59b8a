// Fuzz target: schema data imported into the sample database and every table queried. The input
// is the schema data after its marker (the target puts the marker in front). After the import
// every open table has each cell read directly and through SELECT * and a filtered, ordered
// query; the database is then committed, opened again and read once more.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace vantor::fuzz {
namespace {

void Query(std::string sql, VantorDatabase& database) {
  VantorResult result;
  std::unique_ptr<ResultTable> table =
      VantorSQLQuery(TextString::FromText(sql), database, &result);
  if (table) (void)ReadEveryCell(*table);
}

void QueryEveryTable(VantorDatabase& database) {
  std::vector<std::string> names;
  for (const auto& table : database.Catalog().Tables()) {
    (void)ReadEveryCell(*table);
    names.emplace_back(table->mName.View());
  }
  // The tables may change while queries run (none do today), so the names are taken first.
  for (const std::string& name : names) {
    Query("SELECT * FROM " + name, database);
    Query("SELECT COUNT(*), MAX(_rowid) FROM " + name + " WHERE _rowid > 0 ORDER BY 1", database);
  }
}

}  // namespace
}  // namespace vantor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  fuzz::OnSampleDatabase(
      [&](VantorDatabase& database) {
        std::string schema(kSchemaDataMarker);
        schema.append(reinterpret_cast<const char*>(data), size);
        VantorResult result;
        database.ReplaceSchemaData(
            TextString::FromBytes(schema.data(), static_cast<int32_t>(schema.size())), &result);
        (void)database.IsUsable();
        fuzz::QueryEveryTable(database);
      },
      fuzz::QueryEveryTable);
  return 0;
}
