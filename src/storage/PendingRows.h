// The rows a stored table holds in memory until commit: new rows and changes of stored rows,
// each kept as the record body its values encode to, in chunks that never move.
//
// A row's bytes are what the record file would hold for its values, plus which of them are NULL
// (the file keeps no NULL), so reading a value back gives the value that was set and a commit
// writes a new row's bytes as they are. Rows whose values the bytes could not give back exactly
// (a NULL past the 32nd value, a negative column identifier, a value of no stored type, an empty
// string with an encoding of its own, a row too large for a chunk) are kept as values instead.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "foundation/Value.h"
#include "storage/Encoding.h"
#include "storage/RowMap.h"

namespace vantor {

class PendingRows {
 public:
  // Twelve bytes: a million pending rows hold twelve megabytes besides their bytes.
  struct Row {
    uint32_t place = 0;         // where its bytes start in the chunks
    uint32_t nulls = 0;         // bit i: value i is NULL
    uint32_t size : 30 = 0;     // of its bytes, at most a chunk
    uint32_t isChange : 1 = 0;  // a change of a stored row, rather than a new row
    uint32_t boxed : 1 = 0;     // its values are kept as values, not bytes
  };

  // Gives `rowID` these values, replacing what it had.
  void Set(int32_t rowID, bool isChange, const std::vector<ColumnValue>& values);
  // The row, or null. Valid until the next Set, Remove or Clear.
  [[nodiscard]] const Row* Find(int32_t rowID) const { return mRows.Find(rowID); }
  // The value the row has for `columnID` (its first, where it has two); false when it has none,
  // or when memory for a text could not be had.
  [[nodiscard]] bool ReadValue(int32_t rowID, const Row& row, int32_t columnID, VantorValue* value);
  // Every value of the row, in the order set; false when memory for a text could not be had.
  [[nodiscard]] bool Values(int32_t rowID, const Row& row, std::vector<ColumnValue>* values);
  // The encoded values of a row that is not boxed.
  [[nodiscard]] std::span<const unsigned char> Bytes(const Row& row) const;
  void Remove(int32_t rowID);
  // Forgets every row and gives the chunks back.
  void Clear();
  [[nodiscard]] int32_t Count() const { return mRows.Count(); }
  // The rows that are new rather than changes.
  [[nodiscard]] int32_t NewRows() const { return mNewRows; }
  // The rows' identifiers in the order they were first set.
  [[nodiscard]] const std::vector<int32_t>& Keys() const { return mRows.Keys(); }

 private:
  static constexpr uint32_t kChunkBits = 20;
  static constexpr uint32_t kChunk = uint32_t{1} << kChunkBits;
  static constexpr size_t kMaxChunks = size_t{1} << (32 - kChunkBits);

  [[nodiscard]] const unsigned char* At(uint32_t place) const {
    return mChunks[place >> kChunkBits].get() + (place & (kChunk - 1));
  }
  // Copies the encoded row into the chunks; false when it does not fit a chunk or they are all
  // taken.
  [[nodiscard]] bool Store(Row* row);
  // Copies every row's bytes into fresh chunks, leaving out those no row uses any more.
  void Compact();

  RowMap<Row> mRows{1000, Row()};
  std::unordered_map<int32_t, std::vector<ColumnValue>> mBoxed;
  std::vector<std::unique_ptr<unsigned char[]>> mChunks;
  uint32_t mUsed = 0;    // bytes taken in the last chunk
  uint64_t mLive = 0;    // bytes rows use
  uint64_t mStored = 0;  // bytes taken, those of replaced rows included
  int32_t mNewRows = 0;
  std::string mEncoded;  // the row being set, encoded
  std::vector<FieldPlace> mFields;
};

}  // namespace vantor
