// Stored tables: opening a table's files and indexes, reading cells through pending rows, indexes
// and the row cache, pending changes with index maintenance, commit and rollback.
#include "storage/StoredTable.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "foundation/Coding.h"
#include "foundation/Shortcuts.h"
#include "foundation/TextBuilder.h"

namespace vantor {
namespace {

// The metadata block's two counters are stored least significant byte first; every other number
// in a database's files is stored most significant byte first.
constexpr ByteOrder kMetadataOrder = ByteOrder::kLittleEndian;

const ColumnValue* FindValue(const std::vector<ColumnValue>& values, int32_t columnID) {
  for (const ColumnValue& value : values) {
    if (value.ColumnID() == columnID) return &value;
  }
  return nullptr;
}

// Merges `values` into `*into`: a value for a column already present replaces it, others are
// appended.
void Merge(const std::vector<ColumnValue>& values, std::vector<ColumnValue>* into) {
  for (const ColumnValue& value : values) {
    bool replaced = false;
    for (ColumnValue& existing : *into) {
      if (existing.ColumnID() == value.ColumnID()) {
        existing = value;
        replaced = true;
        break;
      }
    }
    if (!replaced) into->push_back(value);
  }
}

// Which of a record's `count` values, whose identifiers `idOf(i)` gives, belongs to the column at
// position `column` (from 1) with identifier `columnID`; `count` when none does. A record written
// from a whole row holds its values in column order, so the column's own place is tried first and
// reading a wide row is not a search per cell.
template <typename IdOf>
size_t FindField(size_t count, int32_t column, int32_t columnID, IdOf idOf) {
  const auto place = static_cast<size_t>(column) - 1;
  if (place < count && idOf(place) == columnID) return place;
  for (size_t i = 0; i < count; ++i) {
    if (idOf(i) == columnID) return i;
  }
  return count;
}

}  // namespace

StoredTable::StoredTable(DataFiles* folder, const TextString& name, bool create)
    : mFolder(folder) {
  mName = name;
  mLastRowID = -1;
  std::unique_ptr<BinaryStream> records;
  if (create || mFolder->DataFileExists(FileName(".dat"))) {
    records = mFolder->OpenDataFile(FileName(".dat"), create, false);
  }
  mRecordFileMissing = !records && !create;
  if (records) {
    mStorage = std::make_unique<VantorStorage>(std::move(records),
                                               mFolder->OpenDataFile(FileName(".map"), true, false));
    TextString prefix = FileName(".");
    SettleIndexSwaps(prefix);
    for (const TextString& file : mFolder->ListDataFiles(prefix)) {
      int32_t length = file.Length();
      if (length < prefix.Length() + 4 || CompareNoCase(file.Right(4).View(), ".idx") != 0) continue;
      std::unique_ptr<BinaryStream> stream = mFolder->OpenDataFile(file, false, false);
      if (!stream) continue;
      auto index = std::make_unique<VantorIndex>(
          file.Mid(prefix.Length(), length - prefix.Length() - 4), std::vector<int32_t>());
      index->Load(std::move(stream));
      if (!index->GetColumnIDs().empty()) mIndexes.push_back(std::move(index));
    }
    // A row-position file that had to be rebuilt was stale: a commit may have been cut short
    // after it changed records and before it saved the indexes, whose entries then disagree
    // with the records.
    mIndexesToMend = mStorage->MapIsDirty() && !mIndexes.empty();
  }
  ReadMetadata();
  mLastRowID = mHighestRowID;
}

StoredTable::~StoredTable() = default;

bool StoredTable::IsDamaged() const {
  return mRecordFileMissing || (mStorage && mStorage->IsDamaged());
}

TextString StoredTable::FileName(std::string_view suffix) const {
  return TextBuilder().Add(mName).Add(suffix).Finish();
}

TextString StoredTable::IndexFileName(const TextString& indexName) const {
  return TextBuilder().Add(mName).Add('.').Add(indexName).Add(".idx").Finish();
}

// ---- Metadata -----------------------------------------------------------------------------------

void StoredTable::ReadMetadata() {
  TextString block;
  if (mStorage && mStorage->ReadMetadata(&block) && block.Length() >= 8) {
    mHighestRowID = static_cast<int32_t>(DecodeFixed32(block.Bytes(), kMetadataOrder));
    mHighestColumnID = static_cast<int32_t>(DecodeFixed32(block.Bytes() + 4, kMetadataOrder));
  }
  // Identifiers are positive, so a negative counter is damage: counted from it, new rows would
  // get identifiers of no row (-1 is a query's mark for "no row", and a walk over such rows
  // never ends), and new columns that of _rowid. The counters are then taken from the rows and
  // columns, as for a block that holds none.
  if (mHighestRowID < 0) mHighestRowID = 0;
  if (mHighestColumnID < 0) mHighestColumnID = 0;
  if (mHighestRowID == 0) {
    std::vector<int32_t> rowIDs;
    GetRowIDs(&rowIDs);
    for (int32_t rowID : rowIDs) mHighestRowID = rowID > mHighestRowID ? rowID : mHighestRowID;
  }
  // A metadata block that lags behind the rows (damaged, or written by a commit cut short) would
  // hand out an identifier a stored row already has, and the new row would hide the old one.
  if (mStorage) {
    for (int32_t rowID : mStorage->Map().Keys()) {
      mHighestRowID = rowID > mHighestRowID ? rowID : mHighestRowID;
    }
  }
  if (mHighestColumnID == 0) {
    for (const ColumnDescriptor& column : mColumns) {
      if (column.mColumnID > mHighestColumnID) mHighestColumnID = column.mColumnID;
    }
  }
}

bool StoredTable::WriteMetadata() {
  if (!mStorage) return false;
  unsigned char block[kMetadataSize] = {};
  EncodeFixed32(block, static_cast<uint32_t>(mHighestRowID), kMetadataOrder);
  EncodeFixed32(block + 4, static_cast<uint32_t>(mHighestColumnID), kMetadataOrder);
  return mStorage->WriteMetadata(TextString::FromBytes(block, kMetadataSize));
}

// ---- Columns and rows ---------------------------------------------------------------------------

int32_t StoredTable::QtyColumns() const { return static_cast<int32_t>(mColumns.size()) + 1; }

const ColumnDescriptor& StoredTable::GetColumn(int32_t index) const {
  static const ColumnDescriptor kNoColumn;
  if (index == 0) return RowIDColumn();
  if (index < 0 || index > static_cast<int32_t>(mColumns.size())) return kNoColumn;
  return mColumns[static_cast<size_t>(index - 1)];
}

void StoredTable::AddColumn(const ColumnDescriptor& column) {
  mColumns.push_back(column);
  if (column.mColumnID > mHighestColumnID) mHighestColumnID = column.mColumnID;
}

int32_t StoredTable::ColumnIndexOf(int32_t columnID) const {
  if (columnID == 0) return 0;
  // Identifiers are positions until columns are dropped: try there first, so that a row of a
  // wide table is not a search per value.
  auto guess = static_cast<size_t>(columnID) - 1;
  if (columnID > 0 && guess < mColumns.size() && mColumns[guess].mColumnID == columnID) {
    return columnID;
  }
  for (size_t i = 0; i < mColumns.size(); ++i) {
    if (mColumns[i].mColumnID == columnID) return static_cast<int32_t>(i) + 1;
  }
  return -1;
}

int64_t StoredTable::KnownRowCount() {
  if (!ShortcutsEnabled() || !mStorage || !mStorage->MapLeadsToEveryLiveRecord()) return -1;
  return QtyRows();
}

int32_t StoredTable::QtyRows() {
  // The stored rows' count is kept by the storage: the rows pending on top of them are counted
  // here, which is what listing every row would count.
  const int64_t stored = !ShortcutsEnabled() ? -1 : mStorage ? mStorage->ListedRows() : 0;
  if (stored >= 0) {
    int64_t rows = stored;
    for (int32_t rowID : mDeleted.Keys()) {
      if (mStorage && mStorage->ListsRow(rowID)) --rows;
    }
    for (int32_t rowID : mPending.Keys()) {
      if (!mPending.Find(rowID)->isChange && mDeleted.Find(rowID) == nullptr) ++rows;
    }
    return static_cast<int32_t>(rows);
  }
  std::vector<int32_t> rowIDs;
  GetRowIDs(&rowIDs);
  return static_cast<int32_t>(rowIDs.size());
}

void StoredTable::GetRowIDs(std::vector<int32_t>* rowIDs) {
  rowIDs->clear();
  if (mStorage && mStorage->GoToFirstRecord()) {
    do {
      int32_t rowID = mStorage->GetRowID();
      // Row identifiers are positive: a record with another one is damage, not a row (-1 would
      // read as "no row chosen" to a query walking the rows).
      if (rowID > 0 && mDeleted.Find(rowID) == nullptr && !mStorage->CurrentIsSuperseded()) {
        rowIDs->push_back(rowID);
      }
    } while (mStorage->NextRecord());
  }
  for (int32_t rowID : mPending.Keys()) {
    if (!mPending.Find(rowID)->isChange && mDeleted.Find(rowID) == nullptr) {
      rowIDs->push_back(rowID);
    }
  }
}

void StoredTable::ScanRows(const std::function<bool(int32_t)>& each, const ScanTest* test) {
  MendIndexes();  // now, so that reading a cell does not walk the records in the middle
  bool going = true;
  if (mStorage) {
    // The walk goes on to the end after `each` stops: it is what tells damage, as GetRowIDs does.
    // Where the map is known to lead to every live record, a live record is where its row is.
    const bool mapped = ShortcutsEnabled() && mStorage->MapLeadsToEveryLiveRecord();
    // A stored row is tested on its record, read where the walk stands, before it is handed on.
    // A column an index holds is read from the index, so it is not tested here.
    if (test != nullptr &&
        (!ShortcutsEnabled() || test->column < 1 ||
         test->column > static_cast<int32_t>(mColumns.size()) ||
         IndexHolds(mColumns[static_cast<size_t>(test->column - 1)].mColumnID))) {
      test = nullptr;
    }
    VantorValue tested;
    size_t hint = 0;  // the map mostly holds the rows in the order of their records
    for (bool more = mStorage->GoToFirstRecord(); more;) {
      const int32_t rowID = mStorage->GetRowID();
      const int32_t next = mStorage->NextStart();
      if (going && rowID > 0 && (mDeleted.Count() == 0 || mDeleted.Find(rowID) == nullptr)) {
        // Reading the row's cells finds it through the row-position map; where the map leads
        // elsewhere, the cursor goes there first, so that the cells read are the same. A record
        // the map leads to is never a superseded copy.
        const int32_t* entry = mapped ? nullptr : mStorage->Map().FindNext(rowID, &hint);
        const bool here = mapped || (entry != nullptr && *entry == mStorage->CurrentStart());
        if (here || !mStorage->CurrentIsSuperseded()) {
          if (!here) (void)mStorage->GoToRowIDAfresh(rowID);
          const bool rejected = test != nullptr && here &&
                                (mPending.Count() == 0 || mPending.Find(rowID) == nullptr) &&
                                !StoredRowMayPass(*test, &tested);
          if (!rejected) going = each(rowID);
        }
      }
      more = mStorage->ContinueFrom(next);
    }
  }
  if (!going) return;
  const std::vector<int32_t> pending = mPending.Keys();
  for (int32_t rowID : pending) {
    const PendingRows::Row* row = mPending.Find(rowID);
    if (row != nullptr && !row->isChange && mDeleted.Find(rowID) == nullptr && !each(rowID)) {
      return;
    }
  }
}

bool StoredTable::GetValue(int32_t rowID, int32_t column, VantorValue* value) {
  return ReadValue(rowID, column, value, true);
}

bool StoredTable::ReadValue(int32_t rowID, int32_t column, VantorValue* value, bool searchIndexes) {
  if (column < 0 || column > static_cast<int32_t>(mColumns.size())) return false;
  if (column == 0) {
    value->SetInteger(rowID);
    return true;
  }
  const ColumnDescriptor& descriptor = mColumns[static_cast<size_t>(column - 1)];
  int32_t columnID = descriptor.mColumnID;
  if (const PendingRows::Row* pending = mPending.Count() == 0 ? nullptr : mPending.Find(rowID)) {
    if (mPending.ReadValue(rowID, *pending, columnID, value)) return true;
    // A new row has no record yet: a column it was not given reads as the column's default.
    if (!pending->isChange) {
      *value = descriptor.mDefault;
      return true;
    }
  }
  if (searchIndexes) {
    MendIndexes();
    for (const auto& index : mIndexes) {
      if (index->HasColumn(columnID) && index->GetEntryValue(rowID, columnID, value)) return true;
    }
  }
  if (rowID != mCachedRowID && !CacheRow(rowID, false)) return false;
  const size_t count = mCache.size();
  const size_t at = FindField(count, column, columnID, [&](size_t i) {
    return mCachedLazily ? mCachedFields[i].columnID : mCache[i].ColumnID();
  });
  if (at == count) {
    *value = descriptor.mDefault;
    return true;
  }
  if (mCachedLazily && mCachedDecodedIn[at] != mCachedRead &&
      mStorage->BytesGeneration() != mCachedGeneration) {
    // The record's bytes have moved since: the row is read again (its places do not change).
    if (!CacheRow(rowID, false)) return false;
    if (!mCachedLazily || at >= mCache.size()) return ReadValue(rowID, column, value, false);
  }
  ColumnValue& cached = mCache[at];
  if (mCachedLazily && mCachedDecodedIn[at] != mCachedRead) {
    if (!DecodeField(mCachedBody, mCachedSize, mCachedFields[at], &cached, &mRecentTexts)) {
      // Short of memory for a text: the record is read as a whole decoding reads it.
      return CacheRow(rowID, true) && ReadValue(rowID, column, value, false);
    }
    mCachedDecodedIn[at] = mCachedRead;
  }
  cached.ConvertTo(descriptor.mDefault.GetType());
  *value = cached;
  return true;
}

bool StoredTable::StoredRowMayPass(const ScanTest& test, VantorValue* value) {
  // The cell is read as ReadValue reads it from the record where the walk stands; a body that is
  // not exactly sound is left to that reading.
  const unsigned char* bytes = nullptr;
  int32_t size = 0;
  if (!mStorage->ReadRecordBody(&bytes, &size) ||
      !LocateFields(bytes, size, &mScanFields, &mScanHeader)) {
    return true;
  }
  const ColumnDescriptor& descriptor = mColumns[static_cast<size_t>(test.column) - 1];
  const size_t count = mScanFields.size();
  const size_t at = FindField(count, test.column, descriptor.mColumnID,
                              [&](size_t i) { return mScanFields[i].columnID; });
  const uint8_t type = descriptor.mDefault.GetType();
  double number = 0.0;
  if (at != count && test.numbers && mScanFields[at].type == type &&
      DecodeNumber(bytes, size, mScanFields[at], &number)) {
    const ScanTest::Numbers& numbers = *test.numbers;
    *numbers.held = numbers.Holds(number);
    if (*numbers.held || *numbers.counted >= numbers.limit) return true;
    ++*numbers.counted;
    return false;
  }
  if (at == count) {
    *value = descriptor.mDefault;
  } else if (!DecodeField(bytes, size, mScanFields[at], value, &mRecentTexts)) {
    return true;
  }
  value->ConvertTo(type);
  return test.mayPass(value);
}

bool StoredTable::IndexHolds(int32_t columnID) const {
  return std::any_of(mIndexes.begin(), mIndexes.end(),
                     [columnID](const auto& index) { return index->HasColumn(columnID); });
}

bool StoredTable::CacheRow(int32_t rowID, bool whole) {
  if (!mStorage || !mStorage->GoToRowID(rowID)) return false;
  CacheCurrentRecord(rowID, whole);
  return true;
}

void StoredTable::CacheCurrentRecord(int32_t rowID, bool whole) {
  // A sound body is kept as it is, each value decoded when it is first asked for, so that a
  // query reads only the columns it uses.
  const unsigned char* bytes = nullptr;
  int32_t size = 0;
  mCachedLazily = !whole && ShortcutsEnabled() && mStorage->ReadRecordBody(&bytes, &size) &&
                  LocateFields(bytes, size, &mCachedFields, &mCachedHeader);
  if (mCachedLazily) {
    // The bytes stay where the storage read them until its next read.
    mCachedBody = bytes;
    mCachedSize = size;
    mCachedGeneration = mStorage->BytesGeneration();
    mCache.resize(mCachedFields.size());
    // A new read number leaves every value undecoded without clearing a flag each.
    ++mCachedRead;
    if (mCachedDecodedIn.size() < mCache.size()) mCachedDecodedIn.resize(mCache.size(), 0);
  } else {
    (void)mStorage->ReadRecord(&mCache);  // a damaged record gives what could be decoded
  }
  mCachedRowID = rowID;
}

void StoredTable::ForgetCachedRow() {
  mCachedRowID = -1;
  mCachedLazily = false;
  mCache.clear();
}

void StoredTable::Conform(std::vector<ColumnValue>* values) const {
  for (ColumnValue& value : *values) {
    int32_t index = ColumnIndexOf(value.ColumnID());
    if (index > 0) value.ConvertTo(mColumns[static_cast<size_t>(index - 1)].mDefault.GetType());
  }
}

void StoredTable::AddToIndex(VantorIndex* index, int32_t rowID) {
  std::vector<VantorValue> keys;
  keys.reserve(index->GetColumnIDs().size());
  for (int32_t columnID : index->GetColumnIDs()) {
    VantorValue key;
    int32_t column = ColumnIndexOf(columnID);
    if (column >= 0) (void)ReadValue(rowID, column, &key, false);
    keys.push_back(key);
  }
  index->AddEntry(keys, rowID);
}

bool StoredTable::FindRowsWithInteger(int32_t column, int32_t key, std::vector<int32_t>* rowIDs,
                                      int64_t* rowBound) {
  if (!mStorage || column < 0 || column > static_cast<int32_t>(mColumns.size())) return false;
  MendIndexes();
  std::vector<int32_t> candidates;
  if (column == 0) {
    candidates.push_back(key);
  } else {
    const ColumnDescriptor& descriptor = mColumns[static_cast<size_t>(column - 1)];
    if (descriptor.mDefault.GetType() != kTypeInteger) return false;
    VantorIndex* index = nullptr;
    for (const auto& each : mIndexes) {
      if (each->GetColumnIDs().size() == 1 && each->GetColumnIDs()[0] == descriptor.mColumnID) {
        index = each.get();
      }
    }
    if (index == nullptr || !index->RowsWithInteger(key, &candidates)) return false;
  }
  if (!mStorage->ScansWhole()) return false;
  // Listed rows: live stored records in file order, then new pending rows in the order they came.
  struct Place {
    int32_t rowID;
    int64_t order;
  };
  std::vector<Place> places;
  const std::vector<int32_t>& pendingKeys = mPending.Keys();
  for (int32_t rowID : candidates) {
    if (rowID <= 0 || mDeleted.Find(rowID) != nullptr) continue;
    if (const PendingRows::Row* pending = mPending.Find(rowID);
        pending != nullptr && !pending->isChange) {
      auto at = std::find(pendingKeys.begin(), pendingKeys.end(), rowID);
      places.push_back({rowID, (int64_t{1} << 32) + (at - pendingKeys.begin())});
      continue;
    }
    if (!mStorage->GoToRowID(rowID)) continue;  // no record: no such row
    // A deleted record is no row; a copy an unfinished move left behind is listed elsewhere, which
    // only the walk knows.
    if (mStorage->CurrentIsDeleted()) continue;
    if (mStorage->CurrentIsSuperseded()) return false;
    places.push_back({rowID, mStorage->CurrentStart()});
  }
  // A key may appear in an index once per row only, but _rowid's row is asked for once anyway.
  std::sort(places.begin(), places.end(),
            [](const Place& a, const Place& b) { return a.order < b.order; });
  rowIDs->clear();
  for (const Place& place : places) rowIDs->push_back(place.rowID);
  *rowBound = static_cast<int64_t>(mStorage->Map().Count()) + mStorage->WholeScanRecords() +
              mPending.Count();
  return true;
}

bool StoredTable::RowExists(int32_t rowID) {
  MendIndexes();
  if (mPending.Find(rowID) != nullptr) return true;
  for (const auto& index : mIndexes) {
    if (index->HasColumn(0) && index->HasEntry(rowID)) return true;
  }
  return mStorage && mStorage->GoToRowID(rowID);
}

int32_t StoredTable::AddRow(std::vector<ColumnValue> row) {
  MendIndexes();
  Conform(&row);
  if (mHighestRowID == 0x7FFFFFFF) return -1;  // identifiers are never reused, nor wrapped
  int32_t rowID = NextRowID();
  if (const ColumnValue* explicitID = FindValue(row, 0)) {
    rowID = explicitID->GetInteger();
    // Row identifiers are positive; an existing row's identifier is refused.
    if (rowID <= 0 || RowExists(rowID)) return -1;
  }
  mPending.Set(rowID, false, row);
  for (const auto& index : mIndexes) AddToIndex(index.get(), rowID);
  if (rowID > mHighestRowID) mHighestRowID = rowID;
  mLastRowID = rowID;
  return rowID;
}

bool StoredTable::UpdateRow(int32_t rowID, std::vector<ColumnValue> changes) {
  MendIndexes();
  std::vector<VantorIndex*> marked;
  for (const auto& index : mIndexes) {
    for (const ColumnValue& change : changes) {
      if (index->HasColumn(change.ColumnID())) {
        marked.push_back(index.get());
        index->RemoveEntry(rowID);
        break;
      }
    }
  }
  if (rowID == mCachedRowID) {
    ForgetCachedRow();
  }
  Conform(&changes);
  if (const PendingRows::Row* pending = mPending.Find(rowID)) {
    const bool isChange = pending->isChange;
    (void)mPending.Values(rowID, *pending, &mPendingValues);
    Merge(changes, &mPendingValues);
    mPending.Set(rowID, isChange, mPendingValues);
  } else {
    mPending.Set(rowID, true, changes);
  }
  for (VantorIndex* index : marked) AddToIndex(index, rowID);
  return true;
}

bool StoredTable::DeleteRow(int32_t rowID) {
  MendIndexes();
  mDeleted.SetItem(rowID, 1);
  mPending.Remove(rowID);
  for (const auto& index : mIndexes) index->RemoveEntry(rowID);
  return true;
}

bool StoredTable::HasPendingChanges() const {
  // A created or dropped index lives only in memory until commit: reloading the table from its
  // files (as ALTER TABLE does) would lose or resurrect it.
  return mPending.Count() > 0 || mDeleted.Count() > 0 || !mDroppedIndexes.empty() ||
         mIndexesCreated > 0;
}

// ---- Indexes ------------------------------------------------------------------------------------

bool StoredTable::CreateIndex(const TextString& name, const std::vector<int32_t>& columnIDs) {
  for (int32_t columnID : columnIDs) {
    if (ColumnIndexOf(columnID) < 0) return false;
  }
  mIndexes.push_back(std::make_unique<VantorIndex>(name, columnIDs));
  ++mIndexesCreated;
  VantorIndex* index = mIndexes.back().get();
  std::vector<int32_t> rowIDs;
  GetRowIDs(&rowIDs);
  for (int32_t rowID : rowIDs) AddToIndex(index, rowID);
  return true;
}

void StoredTable::GetIndexNames(std::vector<TextString>* names) {
  for (const auto& index : mIndexes) names->push_back(index->Name());
}

bool StoredTable::DropIndex(const TextString& name) {
  MendIndexes();
  for (auto it = mIndexes.begin(); it != mIndexes.end(); ++it) {
    if (CompareNoCase((*it)->Name(), name) == 0) {
      mDroppedIndexes.push_back(std::move(*it));
      mIndexes.erase(it);
      return true;
    }
  }
  return false;
}

// The new index file is written whole under a temporary name and then takes the old one's place,
// so that a commit cut short never leaves an index without its file.
bool StoredTable::SaveIndex(VantorIndex* index) {
  TextString file = IndexFileName(index->Name());
  if (mFolder->CanRenameDataFiles()) {
    TextString fresh = TextBuilder().Add(file).Add(kFreshIndexSuffix).Finish();
    (void)mFolder->DeleteDataFile(fresh);  // a leftover of a save that failed
    std::unique_ptr<BinaryStream> stream = mFolder->OpenDataFile(fresh, true, false);
    bool saved = stream && index->Save(std::move(stream));
    if (saved && mFolder->RenameDataFile(fresh, file)) return true;
    (void)mFolder->DeleteDataFile(fresh);
    if (!saved) return false;  // the old file stays as it was
  }
  (void)mFolder->DeleteDataFile(file);
  std::unique_ptr<BinaryStream> stream = mFolder->OpenDataFile(file, true, false);
  return stream && index->Save(std::move(stream));
}

// A commit cut short while it replaced an index file leaves the new copy under its temporary
// name. When the old file is already gone the copy was complete and takes its place; otherwise
// the old file stands and the copy, perhaps partial, goes.
void StoredTable::SettleIndexSwaps(const TextString& prefix) {
  const auto suffix = static_cast<int32_t>(kFreshIndexSuffix.size());
  for (const TextString& file : mFolder->ListDataFiles(prefix)) {
    if (file.Length() <= prefix.Length() + suffix ||
        CompareNoCase(file.Right(suffix).View(), kFreshIndexSuffix) != 0) {
      continue;
    }
    TextString target = file.Left(file.Length() - suffix);
    if (mFolder->DataFileExists(target) || !mFolder->RenameDataFile(file, target)) {
      (void)mFolder->DeleteDataFile(file);
    }
  }
}

// Index entries are copies of record values; after a commit cut short they are made again from
// the records. Done at the first use of the indexes, when the columns are known.
void StoredTable::MendIndexes() {
  if (!mIndexesToMend) return;
  mIndexesToMend = false;
  std::vector<int32_t> rowIDs;
  GetRowIDs(&rowIDs);
  for (auto& index : mIndexes) {
    // A fresh index counts as changed, so the next commit saves it.
    index = std::make_unique<VantorIndex>(index->Name(), index->GetColumnIDs());
    for (int32_t rowID : rowIDs) AddToIndex(index.get(), rowID);
  }
}

// ---- Transactions -------------------------------------------------------------------------------

bool StoredTable::Commit() {
  MendIndexes();
  bool ok = true;
  if (mStorage) {
    // The records' writes go to the file in large pieces; the metadata, the indexes and the
    // row-position file follow once they are there.
    mStorage->BeginBatch();
    mStorage->ReserveRows(mPending.NewRows());
    for (int32_t rowID : mPending.Keys()) {
      const PendingRows::Row& row = *mPending.Find(rowID);
      const std::span<const unsigned char> bytes = mPending.Bytes(row);
      if (!row.isChange && !row.boxed) {
        // The row's bytes are the record body its values encode to.
        ok = mStorage->AddNewRecordBody(rowID, bytes) && ok;
        continue;
      }
      // A change of numbers goes into the record from its bytes, without making values.
      bool patched = false;
      if (row.isChange && !row.boxed && ShortcutsEnabled() && mStorage->GoToRowID(rowID)) {
        if (!mStorage->PatchRecord(bytes, &patched)) {
          ok = false;
          continue;
        }
      }
      if (patched) continue;
      if (!mPending.Values(rowID, row, &mPendingValues)) {
        ok = false;
      } else if (!row.isChange) {
        ok = mStorage->AddNewRecord(rowID, mPendingValues) && ok;
      } else if (mStorage->GoToRowID(rowID)) {
        ok = mStorage->UpdateRecord(mPendingValues) && ok;
      }
    }
    mPendingValues.clear();
    for (int32_t rowID : mDeleted.Keys()) {
      if (mStorage->GoToRowID(rowID)) ok = mStorage->DeleteRecord() && ok;
    }
    ok = mStorage->EndBatch() && ok;
  } else if (HasPendingChanges()) {
    ok = false;  // rows with nowhere to go
  }
  mPending.Clear();
  mDeleted.Clear();
  for (const auto& index : mDroppedIndexes) (void)mFolder->DeleteDataFile(IndexFileName(index->Name()));
  mDroppedIndexes.clear();
  if (mStorage) ok = WriteMetadata() && ok;
  for (const auto& index : mIndexes) {
    if (index->IsChanged()) ok = SaveIndex(index.get()) && ok;
  }
  // Last: closing writes the row-position file, whose "Drty" mark has been on disk since the
  // first record changed. Until it goes, an opening mends the indexes from the records.
  if (mStorage) ok = mStorage->Close() && ok;
  mIndexesCreated = 0;
  ForgetCachedRow();
  return ok;
}

void StoredTable::Rollback() {
  MendIndexes();
  for (auto& index : mDroppedIndexes) mIndexes.push_back(std::move(index));
  mDroppedIndexes.clear();
  std::vector<int32_t> restore;
  for (int32_t rowID : mPending.Keys()) {
    if (mPending.Find(rowID)->isChange) {
      restore.push_back(rowID);
    } else {
      for (const auto& index : mIndexes) index->RemoveEntry(rowID);
    }
  }
  for (int32_t rowID : mDeleted.Keys()) restore.push_back(rowID);
  mPending.Clear();
  mDeleted.Clear();
  ForgetCachedRow();
  mHighestRowID = 0;
  mHighestColumnID = 0;
  ReadMetadata();
  for (int32_t rowID : restore) {
    for (const auto& index : mIndexes) AddToIndex(index.get(), rowID);
  }
}

bool StoredTable::ReadRecordFile(std::string* bytes) {
  if (!mStorage) return false;
  ForgetCachedRow();
  return mStorage->ReadAll(bytes);
}

void StoredTable::DeleteFiles() {
  mStorage.reset();
  ForgetCachedRow();
  (void)mFolder->DeleteDataFile(FileName(".dat"));
  (void)mFolder->DeleteDataFile(FileName(".map"));
  for (const auto* list : {&mIndexes, &mDroppedIndexes}) {
    for (const auto& index : *list) (void)mFolder->DeleteDataFile(IndexFileName(index->Name()));
  }
}

}  // namespace vantor
