// A table kept in data files: a record file and row-position file named after the table, one
// index file per index. Changes are held in memory as pending state until commit or rollback.
//
// Table metadata lives in the record file's 256-byte metadata block: bytes 0-3 the highest row
// identifier, bytes 4-7 the highest column identifier, both 32-bit little-endian (unlike every
// other number in the file); the rest zero.
//
// An index file is replaced by writing the new one under the index file's name followed by
// ".new" and renaming it once complete (where the folder can rename); an opening finishes or
// drops a replacement that a commit cut short.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/RecentTexts.h"
#include "storage/DataFiles.h"
#include "storage/Encoding.h"
#include "storage/Index.h"
#include "storage/PendingRows.h"
#include "storage/RowMap.h"
#include "storage/Storage.h"
#include "storage/Table.h"

namespace vantor {

inline constexpr std::string_view kFreshIndexSuffix = ".new";

// The table does not own its folder, which must outlive it. Column 0 is _rowid; the columns the
// schema describes follow. A table whose record file cannot be opened has no storage: reads of
// stored rows fail and commits write nothing to it. Destroying the table does not commit.
class StoredTable : public VantorTable {
 public:
  // Opens the table's files in `folder` and loads its indexes. With `create`, a missing record
  // file is made (a new table); without, the table's files must be there already, and a table
  // whose record file is missing or cannot be opened is damaged, with no storage.
  StoredTable(DataFiles* folder, const TextString& name, bool create = true);
  ~StoredTable() override;

  [[nodiscard]] int32_t QtyColumns() const override;
  [[nodiscard]] const ColumnDescriptor& GetColumn(int32_t index) const override;
  // The number of rows GetRowIDs lists.
  [[nodiscard]] int32_t QtyRows() override;
  // Live stored rows in file order (a row left in two live records by a move cut short counts
  // once, at the later), then new pending rows in the order they were added; deleted rows are
  // left out.
  void GetRowIDs(std::vector<int32_t>* rowIDs) override;
  // Walks the records once, each listed row's record being the cursor's while `each` runs (where
  // reading its cells would find it), so reading them needs no search.
  void ScanRows(const std::function<bool(int32_t)>& each, const ScanTest* test) override;
  // From the kept count, once a walk has made it (QtyRows makes it when it is not).
  [[nodiscard]] int64_t KnownRowCount() override;
  [[nodiscard]] bool GetValue(int32_t rowID, int32_t column, VantorValue* value) override;
  // Adds a pending row; an explicit _rowid (column identifier 0) that names an existing row is
  // refused with -1.
  int32_t AddRow(std::vector<ColumnValue> row) override;
  // Pends a change of the given columns; always accepted (a row that does not exist stays so).
  bool UpdateRow(int32_t rowID, std::vector<ColumnValue> changes) override;
  bool DeleteRow(int32_t rowID) override;
  // Answers for _rowid, and for an integer column with an index of its own, once the records are
  // known to be whole (a walk over their headers, made once).
  bool FindRowsWithInteger(int32_t column, int32_t key, std::vector<int32_t>* rowIDs,
                           int64_t* rowBound) override;
  // Builds an index over columns of this table (_rowid included); false when an identifier
  // belongs to no column.
  bool CreateIndex(const TextString& name, const std::vector<int32_t>& columnIDs) override;
  void GetIndexNames(std::vector<TextString>* names) override;
  // Moves the index named `name` (any letter case) to the dropped list; its file goes at commit.
  bool DropIndex(const TextString& name) override;

  // Appends a column described by the schema; identifiers are never reused.
  void AddColumn(const ColumnDescriptor& column);
  [[nodiscard]] int32_t NextRowID() const { return mHighestRowID + 1; }
  [[nodiscard]] int32_t NextColumnID() const { return mHighestColumnID + 1; }
  [[nodiscard]] bool RowExists(int32_t rowID);
  // Pending rows or deletions, and indexes created or dropped since the last commit.
  [[nodiscard]] bool HasPendingChanges() const override;
  [[nodiscard]] bool HasStorage() const { return mStorage != nullptr; }
  // The record file is missing or could not be opened, or its records were found damaged.
  [[nodiscard]] bool IsDamaged() const override;
  [[nodiscard]] std::vector<ColumnDescriptor>& Columns() { return mColumns; }
  [[nodiscard]] const std::vector<std::unique_ptr<VantorIndex>>& Indexes() const { return mIndexes; }

  // Writes pending rows, deletions, dropped and changed indexes and the metadata to the files,
  // and the row-position file last, so that a commit cut short before its end leaves that file
  // marked stale and the next opening mends the indexes from the records. Runs to its end
  // whatever fails; false when any write failed.
  bool Commit() override;
  // Discards pending state and restores the indexes and identifiers from the files.
  void Rollback() override;
  // Deletes every file of the table (used when the table is dropped); the table has no storage
  // afterwards.
  void DeleteFiles() override;
  bool ReadRecordFile(std::string* bytes) override;

  int32_t mHighestRowID = 0;
  int32_t mHighestColumnID = 0;

 private:
  [[nodiscard]] TextString FileName(std::string_view suffix) const;
  [[nodiscard]] TextString IndexFileName(const TextString& indexName) const;
  void ReadMetadata();
  [[nodiscard]] bool SaveIndex(VantorIndex* index);
  void SettleIndexSwaps(const TextString& prefix);
  void MendIndexes();
  bool WriteMetadata();
  void Conform(std::vector<ColumnValue>* values) const;
  [[nodiscard]] bool ReadValue(int32_t rowID, int32_t column, VantorValue* value,
                               bool searchIndexes);
  // Makes `rowID` the cached row; `whole` decodes every value at once. False when the row has
  // no record.
  [[nodiscard]] bool CacheRow(int32_t rowID, bool whole);
  // Makes the storage's current record, the record of stored row `rowID`, the cached row.
  void CacheCurrentRecord(int32_t rowID, bool whole);
  // The scan's test of a row without pending changes whose record is the current one; the cell
  // is read into `*value`.
  [[nodiscard]] bool StoredRowMayPass(const ScanTest& test, VantorValue* value);
  [[nodiscard]] bool IndexHolds(int32_t columnID) const;
  void ForgetCachedRow();
  void AddToIndex(VantorIndex* index, int32_t rowID);
  [[nodiscard]] int32_t ColumnIndexOf(int32_t columnID) const;

  DataFiles* mFolder;
  std::unique_ptr<VantorStorage> mStorage;
  bool mRecordFileMissing = false;  // it should have been there and could not be opened
  std::vector<ColumnDescriptor> mColumns;  // without _rowid
  PendingRows mPending;
  std::vector<ColumnValue> mPendingValues;  // a pending row's values, decoded
  RowMap<char> mDeleted{1000, 0};
  std::vector<std::unique_ptr<VantorIndex>> mIndexes;
  std::vector<std::unique_ptr<VantorIndex>> mDroppedIndexes;
  int32_t mIndexesCreated = 0;  // indexes created since the last commit, not yet in files
  bool mIndexesToMend = false;  // the index files may disagree with the records (MendIndexes)
  // The last stored row read. Read lazily, mCachedBody points at its record body in the
  // storage's bytes (valid while the storage's BytesGeneration() is mCachedGeneration) and
  // mCachedFields says where each value lies, mCache[i] being decoded once mCachedDecodedIn[i] is
  // mCachedRead (the number of the read); otherwise mCache holds every value of the record.
  int32_t mCachedRowID = -1;
  bool mCachedLazily = false;
  const unsigned char* mCachedBody = nullptr;
  int32_t mCachedSize = 0;
  uint64_t mCachedGeneration = 0;
  std::vector<FieldPlace> mCachedFields;
  std::string mCachedHeader;  // the record header mCachedFields' identifiers and types come from
  std::vector<uint64_t> mCachedDecodedIn;
  uint64_t mCachedRead = 0;
  std::vector<ColumnValue> mCache;
  // Where the values of the record a scan tests lie, and the header they were found from.
  std::vector<FieldPlace> mScanFields;
  std::string mScanHeader;
  // Short texts read lately: the rows of a column with few distinct texts share their records.
  RecentTexts mRecentTexts;
};

}  // namespace vantor
