// Fuzz target: a record file and its row-position file opened as storage and scanned. The input
// is split in two: its first two bytes (most significant first) give the length of the
// row-position file, whose bytes follow; the rest is the record file. The scan reads every record,
// reaches each mapped row by its identifier, then changes, adds and deletes records, closes (which
// writes the row-position file) and scans the result once more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/Storage.h"

namespace vantor {
namespace {

// Reads every live record from the first; answers the row identifiers seen.
std::vector<int32_t> Scan(VantorStorage& storage) {
  std::vector<int32_t> rowIDs;
  TextString metadata;
  (void)storage.ReadMetadata(&metadata);
  std::vector<ColumnValue> values;
  for (bool more = storage.GoToFirstRecord(); more; more = storage.NextRecord()) {
    rowIDs.push_back(storage.GetRowID());
    if (storage.ReadRecord(&values)) {
      for (const ColumnValue& value : values) (void)value.GetString();
    }
  }
  return rowIDs;
}

std::vector<ColumnValue> SampleRow(int32_t seed) {
  VantorValue number;
  number.SetInteger(seed);
  VantorValue text;
  text.SetString(TextString::FromText("a changed value that is longer than most"));
  return {ColumnValue(number, 1), ColumnValue(text, 2)};
}

}  // namespace
}  // namespace vantor

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor;
  if (size < 2) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  const size_t mapLength = std::min<size_t>((size_t{data[0]} << 8) | data[1], input.size());
  auto map = std::make_unique<MemoryStream>(std::string(input.substr(0, mapLength)));
  auto records = std::make_unique<MemoryStream>(std::string(input.substr(mapLength)));
  MemoryStream* recordBytes = records.get();
  MemoryStream* mapBytes = map.get();

  std::string recordsAfter;
  std::string mapAfter;
  {
    VantorStorage storage(std::move(records), std::move(map));
    std::vector<int32_t> rowIDs = Scan(storage);
    const std::vector<int32_t> mapped = storage.Map().Keys();
    for (int32_t rowID : mapped) {
      std::vector<ColumnValue> values;
      if (storage.GoToRowID(rowID)) (void)storage.ReadRecord(&values);
    }
    if (!rowIDs.empty() && storage.GoToRowID(rowIDs.front())) {
      (void)storage.UpdateRecord(SampleRow(7));
    }
    if (rowIDs.size() > 1 && storage.GoToRowID(rowIDs.back())) (void)storage.DeleteRecord();
    (void)storage.AddNewRecord(rowIDs.empty() ? 1 : rowIDs.back() + 1, SampleRow(8));
    (void)storage.Close();
    recordsAfter = recordBytes->Bytes();
    mapAfter = mapBytes->Bytes();
  }
  VantorStorage again(std::make_unique<MemoryStream>(std::move(recordsAfter)),
                      std::make_unique<MemoryStream>(std::move(mapAfter)));
  (void)Scan(again);
  return 0;
}
