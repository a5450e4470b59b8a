// Record storage: the rows of one table (or the entries of one index) in an append-only record
// file, with a row-position file that caches where each row's record starts.
//
// Record file (".dat"), numbers most significant byte first:
//   0    256 bytes  metadata block, the owner's bytes, zero-padded
//   256  records, one after another:
//          tag "RcSt" (live) or "Trsh" (deleted)  int32
//          row identifier                         int32
//          body length B > 0                      int32   (the next record starts 12 + B on)
//          body: count n (byte chunks); n pairs of column identifier (byte chunks) and type code
//                (one byte); n payloads; any bytes left up to B are not examined
// Row-position file (".map"):
//   state tag "RMap" (complete) or "Drty" (stale or being written)  int32
//   entry count N                                                   int32
//   N entries: row identifier int32, record start offset int32
//   end tag "MEnd"                                                  int32
// The row-position file is written only at Close; "Drty" is on disk from the first change until
// then, and a missing, stale or incomplete file is rebuilt from the record file on opening.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Value.h"
#include "storage/RowMap.h"
#include "volume/BinaryStream.h"

namespace vantor {

inline constexpr int32_t kMetadataSize = 256;

// Owns both streams (the row-position stream may be absent) and sets them to big-endian numbers.
// A cursor designates the current record; moves fail at the end of the records and at damage,
// which ends a scan as if the file ended there. Used by one thread at a time.
class VantorStorage {
 public:
  VantorStorage(std::unique_ptr<BinaryStream> records, std::unique_ptr<BinaryStream> rowMap);
  VantorStorage(const VantorStorage&) = delete;
  VantorStorage& operator=(const VantorStorage&) = delete;
  ~VantorStorage();

  // Writes the row-position file when it is stale and flushes both streams; false when the
  // row-position file could not be written (it stays marked stale and is rebuilt on opening).
  bool Close();

  // Cursor moves. First and Next skip deleted records; GoToRowID reaches a deleted row's record
  // when the row-position map still holds it, and otherwise scans the live records.
  [[nodiscard]] bool GoToFirstRecord();
  [[nodiscard]] bool NextRecord();
  [[nodiscard]] bool GoToRowID(int32_t rowID);
  [[nodiscard]] int32_t GetRowID() const { return mCurrentRowID; }
  // True when the current record is marked deleted.
  [[nodiscard]] bool CurrentIsDeleted() const { return mCurrentDeleted; }

  // Reads the current record's values into `*values` (replacing them). False when the record is
  // damaged; the list then holds what could be decoded.
  [[nodiscard]] bool ReadRecord(std::vector<ColumnValue>* values);
  // Appends a record for `rowID` and makes it current. REQUIRES: column identifiers >= 0.
  [[nodiscard]] bool AddNewRecord(int32_t rowID, const std::vector<ColumnValue>& values);
  // Merges `values` into the current record: in place when the merged record fits, otherwise
  // appended anew (the old record is then marked deleted).
  [[nodiscard]] bool UpdateRecord(const std::vector<ColumnValue>& values);
  // Marks the current record deleted; the cursor stays on it.
  [[nodiscard]] bool DeleteRecord();

  // The 256-byte metadata block. Reading gives all 256 bytes, zeros included.
  [[nodiscard]] bool ReadMetadata(TextString* metadata);
  [[nodiscard]] bool WriteMetadata(const TextString& metadata);

  // Copies the whole record file into `*bytes`; false when it cannot be read whole.
  [[nodiscard]] bool ReadAll(std::string* bytes);

  // The row-position map (row identifier -> record start), for tests and for owners that list
  // rows in file order.
  [[nodiscard]] const RowMap<int32_t>& Map() const { return mMap; }
  [[nodiscard]] bool MapIsDirty() const { return mDirty; }

 private:
  [[nodiscard]] bool ReadHeader(bool skipDeleted);
  [[nodiscard]] bool WriteRecord(int32_t start, int32_t rowID,
                                 const std::vector<ColumnValue>& values, int32_t end);
  [[nodiscard]] bool ReadMap();
  void RebuildMap();
  void MarkMapDirty();
  bool WriteMap();

  std::unique_ptr<BinaryStream> mRecords;
  int32_t mCurrentStart = kMetadataSize;
  int32_t mCurrentRowID = -1;
  int32_t mNextStart = kMetadataSize;
  bool mHasCurrent = false;
  bool mCurrentDeleted = false;
  std::unique_ptr<BinaryStream> mMapStream;
  RowMap<int32_t> mMap{1000, 0};
  bool mDirty = false;
};

// The body size of a record holding `values`.
[[nodiscard]] int64_t RecordBodySize(const std::vector<ColumnValue>& values);

}  // namespace vantor
