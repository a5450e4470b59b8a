// An index: for every row of a stored table, the values of a fixed list of key columns, kept in
// memory while the table is open and saved to its own file at commit.
//
// Index file: a record file without row-position file. The metadata block is 256 zero bytes;
// one record per entry in entry order, whose row identifier is the entry's row and whose values
// are its key values under their key column identifiers. An index without entries is saved as one
// record for row -1 holding the integer 0 under each key column, so the key columns survive.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/TextString.h"
#include "foundation/Value.h"
#include "storage/RowMap.h"
#include "volume/BinaryStream.h"

namespace vantor {

// Entries keep insertion order; each row has at most one. There is no uniqueness rule: rows may
// share keys. Used by one thread at a time.
class VantorIndex {
 public:
  VantorIndex(TextString name, std::vector<int32_t> columnIDs);

  [[nodiscard]] const TextString& Name() const { return mName; }
  [[nodiscard]] const std::vector<int32_t>& GetColumnIDs() const { return mColumnIDs; }
  [[nodiscard]] bool HasColumn(int32_t columnID) const;
  [[nodiscard]] int32_t EntryCount() const {
    return static_cast<int32_t>(mEntries.size() - mHoles);
  }
  [[nodiscard]] bool IsChanged() const { return mChanged; }
  [[nodiscard]] bool HasEntry(int32_t rowID) const { return mEntryMap.Find(rowID) != nullptr; }

  // Sets the row's key values (one per key column, in key order): replaced in place when the row
  // has an entry, appended otherwise.
  void AddEntry(const std::vector<VantorValue>& keys, int32_t rowID);
  void RemoveEntry(int32_t rowID);
  // The row's value of key column `columnID`; false when it is no key column or the row has no
  // entry.
  [[nodiscard]] bool GetEntryValue(int32_t rowID, int32_t columnID, VantorValue* value) const;
  // The row of the first entry whose every key value equals the given one (the entry's value
  // deciding how), or -1.
  [[nodiscard]] int32_t Lookup(const std::vector<VantorValue>& keys) const;

  // The rows of a one-column index whose key is an integer equal to `key`, in no particular order;
  // false when the index cannot tell: it has several key columns, a key that is no integer, or
  // its file was damaged and lost entries.
  // The rows are found through a map of the keys, made at the first call after a change.
  [[nodiscard]] bool RowsWithInteger(int32_t key, std::vector<int32_t>* rows);

  // Writes the index file into `stream`, a new empty file, and closes it.
  bool Save(std::unique_ptr<BinaryStream> stream);
  // Reads an index file: the key columns come from its first record, the entries from every
  // record up to the first damage. A file without records leaves no key columns.
  void Load(std::unique_ptr<BinaryStream> stream);

 private:
  struct Entry {
    std::vector<VantorValue> keys;
    int32_t rowID;
    size_t slot;  // its place in mEntries
  };

  TextString mName;
  std::vector<int32_t> mColumnIDs;
  std::vector<std::unique_ptr<Entry>> mEntries;  // insertion order; null where one was removed
  size_t mHoles = 0;                             // the nulls in mEntries
  RowMap<Entry*> mEntryMap{1000, nullptr};
  bool mChanged = true;
  bool mWhole = true;  // false when Load stopped at damage
  // The integer keys' rows, for RowsWithInteger: (key, row) pairs in key order, the rows of
  // one key in the entries' order; made when first asked after a change. Eight bytes an entry.
  std::vector<std::pair<int32_t, int32_t>> mByInteger;
  // Every kSampleEvery-th key of mByInteger: a search of these few (which stay in the
  // processor's caches) leaves a short stretch of mByInteger to search.
  static constexpr size_t kSampleEvery = 64;
  std::vector<int32_t> mSampledKeys;
  enum class KeyMap { kStale, kMade, kUnusable } mKeyMap = KeyMap::kStale;
};

}  // namespace vantor
