// Record storage: cursor moves over the record file, reading, appending, rewriting and marking
// records, and the row-position file's protocol.
#include "storage/Storage.h"

#include <algorithm>
#include <cstring>

#include "foundation/Shortcuts.h"
#include "storage/Encoding.h"
#include "volume/VolumeFormat.h"

namespace vantor {
namespace {

// The bytes a scan reads at a time.
constexpr int32_t kReadAhead = 64 * 1024;
// A batch writes its run once it is this long, and fills gaps up to this long between writes.
constexpr size_t kRunLimit = 256 * 1024;
constexpr int32_t kGapFill = 4096;

// A record's bytes read from the record file in one piece and decoded from memory. Reads and
// seeks inside the piece never touch the file; anything outside it (a damaged count running past
// the record, or bytes the file could not give) goes to the file itself, so every read answers
// exactly what the same read on the file would. Read-only.
class RecordWindow : public BinaryStream {
 public:
  RecordWindow(BinaryStream* file, int32_t start, int32_t end, std::string* bytes)
      : mFile(file), mStart(start), mPosition(start), mBytes(bytes) {
    SetBigEndianNumbers();
    int32_t got = 0;
    mBytes->resize(static_cast<size_t>(end > start ? end - start : 0));
    if (!mBytes->empty() && mFile->SeekFromStart(start)) {
      (void)mFile->ReadData(mBytes->data(), static_cast<int32_t>(mBytes->size()), &got);
    }
    mSize = got;
  }

  [[nodiscard]] bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) override {
    if (count >= 0 && mPosition >= mStart &&
        static_cast<int64_t>(mPosition) + count <= static_cast<int64_t>(mStart) + mSize) {
      if (count > 0) {
        std::memcpy(buffer, mBytes->data() + (mPosition - mStart), static_cast<size_t>(count));
      }
      mPosition += count;
      *bytesRead = count;
      return true;
    }
    *bytesRead = 0;
    if (!mFile->SeekFromStart(mPosition)) return false;
    bool ok = mFile->ReadData(buffer, count, bytesRead);
    mPosition = mFile->GetPosition();
    return ok;
  }
  [[nodiscard]] bool WriteData(const void* /*buffer*/, int32_t /*count*/) override { return false; }
  bool CloseFile() override { return true; }
  bool SeekFromStart(int32_t position) override {
    if (position < mStart || position > mStart + mSize) {
      if (!mFile->SeekFromStart(position)) return false;
    }
    mPosition = position;
    return true;
  }
  [[nodiscard]] int32_t GetLength() override { return mFile->GetLength(); }
  bool SetLength(int32_t /*length*/) override { return false; }
  [[nodiscard]] int32_t GetPosition() override { return mPosition; }
  // How many of the bytes asked for arrived.
  [[nodiscard]] int32_t Arrived() const { return mSize; }

 private:
  BinaryStream* mFile;
  int32_t mStart;
  int32_t mSize = 0;  // the bytes of the piece that arrived
  int32_t mPosition;
  std::string* mBytes;
};

}  // namespace

int64_t RecordBodySize(const std::vector<ColumnValue>& values) {
  int64_t size = ByteChunkSize(static_cast<uint32_t>(values.size()));
  for (const ColumnValue& value : values) {
    size += ByteChunkSize(static_cast<uint32_t>(value.ColumnID())) + 1 + EncodedValueSize(value);
  }
  return size;
}

VantorStorage::VantorStorage(std::unique_ptr<BinaryStream> records,
                             std::unique_ptr<BinaryStream> rowMap)
    : mRecords(std::move(records)), mMapStream(std::move(rowMap)) {
  if (mMapStream) mMapStream->SetBigEndianNumbers();
  if (!mRecords) return;
  mRecords->SetBigEndianNumbers();
  if (mRecords->GetLength() < kMetadataSize) (void)mRecords->SetLength(kMetadataSize);
  mLength = mRecords->GetLength();
  if (!ReadMap()) RebuildMap();
  if (mLength == kMetadataSize && mMap.Count() == 0) {
    // No records: nothing to walk, and every record to come is counted as it is added.
    mScannedWhole = true;
    mListedRows = 0;
    mMapLeadsToRows = true;
  }
  (void)GoToFirstRecord();  // an empty file simply has no current record
}

VantorStorage::~VantorStorage() { (void)Close(); }

bool VantorStorage::Close() {
  bool ok = !mRecords || EndBatch();
  if (mDirty) {
    ok = WriteMap();
  } else if (mMarkedInFlight && mMapStream) {
    // The entries are as they were: only the mark goes.
    ok = mMapStream->SeekFromStart(0) && mMapStream->WriteLong(kTagRowMap);
  }
  if (ok) mMarkedInFlight = false;
  if (mRecords) mRecords->Flush();
  if (mMapStream) mMapStream->Flush();
  return ok;
}

// ---- Cursor -------------------------------------------------------------------------------------

bool VantorStorage::ReadAtFile(int32_t position, int32_t count, bool ahead,
                               const unsigned char** bytes, int32_t* got) {
  *got = 0;
  if (position < 0 || count < 0) return false;
  ++mBytesGeneration;  // the window or the scratch bytes are about to change
  // A batch's reads that follow one another through the file (a commit visiting rows in file
  // order) read ahead as a scan does; elsewhere a read of one row reads that row only.
  if (!ahead && mBatching && mLastMiss >= 0 && position > mLastMiss &&
      position - mLastMiss < kReadAhead) {
    ahead = true;
  }
  mLastMiss = position;
  const int64_t reach =
      static_cast<int64_t>(position) + (ahead ? std::max(count, kReadAhead) : count);
  if (!mRun.empty() && reach > mRunStart &&
      position < static_cast<int64_t>(mRunStart) + static_cast<int64_t>(mRun.size())) {
    (void)FlushRun();
  }
  if (!mRecords->SeekFromStart(position)) return false;
  if (ahead) {
    const int32_t fill = std::max(count, kReadAhead);
    mWindow.resize(static_cast<size_t>(fill));
    int32_t arrived = 0;
    if (mRecords->ReadData(mWindow.data(), fill, &arrived) && arrived >= 0 && arrived <= fill) {
      mWindowStart = position;
      mWindowSize = arrived;
      mWindowShort = arrived < fill;
      *bytes = reinterpret_cast<const unsigned char*>(mWindow.data());
      *got = std::min(count, arrived);
      return true;
    }
    // A read that failed gives what the read asked for would have given, and fills no window.
    mWindowSize = 0;
    mWindowShort = false;
    if (!mRecords->SeekFromStart(position)) return false;
  }
  mScratch.resize(static_cast<size_t>(count));
  int32_t arrived = 0;
  (void)mRecords->ReadData(mScratch.data(), count, &arrived);
  *bytes = reinterpret_cast<const unsigned char*>(mScratch.data());
  *got = arrived < 0 ? 0 : std::min(count, arrived);
  return true;
}

void VantorStorage::PatchWindow(int32_t position, const void* bytes, int32_t count) {
  const int64_t windowEnd = static_cast<int64_t>(mWindowStart) + mWindowSize;
  const int64_t end = static_cast<int64_t>(position) + count;
  if (mWindowSize == 0) return;
  ++mBytesGeneration;
  const int64_t from = std::max<int64_t>(position, mWindowStart);
  const int64_t to = std::min(end, windowEnd);
  if (from < to) {
    std::memcpy(mWindow.data() + (from - mWindowStart),
                static_cast<const char*>(bytes) + (from - position),
                static_cast<size_t>(to - from));
  }
  // The file now reaches past a window that ended with it.
  if (end > windowEnd) mWindowShort = false;
}

bool VantorStorage::WriteBytes(int32_t position, const void* bytes, int32_t count) {
  if (position < 0 || count < 0) return false;
  PatchWindow(position, bytes, count);
  const auto* data = static_cast<const char*>(bytes);
  if (!mBatching) return mRecords->SeekFromStart(position) && mRecords->WriteData(data, count);
  if (!mRun.empty()) {
    const int64_t runEnd = static_cast<int64_t>(mRunStart) + static_cast<int64_t>(mRun.size());
    if (position >= mRunStart && position <= runEnd) {
      const auto at = static_cast<size_t>(position - mRunStart);
      const size_t end = at + static_cast<size_t>(count);
      if (end > mRun.size()) mRun.resize(end);
      std::memcpy(mRun.data() + at, data, static_cast<size_t>(count));
      return mRun.size() < kRunLimit || FlushRun();
    }
    // A few bytes past the run: the bytes between join it as the file holds them.
    const int64_t gap = position - runEnd;
    const unsigned char* between = nullptr;
    int32_t got = 0;
    if (gap > 0 && gap <= kGapFill &&
        ReadAt(static_cast<int32_t>(runEnd), static_cast<int32_t>(gap), true, &between, &got) &&
        got == gap && !mRun.empty()) {
      mRun.append(reinterpret_cast<const char*>(between), static_cast<size_t>(gap));
      mRun.append(data, static_cast<size_t>(count));
      return mRun.size() < kRunLimit || FlushRun();
    }
    if (!FlushRun()) return false;
  }
  mRunStart = position;
  mRun.assign(data, static_cast<size_t>(count));
  return mRun.size() < kRunLimit || FlushRun();
}

bool VantorStorage::WriteTag(int32_t position, int32_t tag) {
  unsigned char bytes[4];
  EncodeFixed32(bytes, static_cast<uint32_t>(tag), ByteOrder::kBigEndian);
  return WriteBytes(position, bytes, 4);
}

bool VantorStorage::FlushRun() {
  if (mRun.empty()) return true;
  const int32_t before = mRecords->GetLength();
  const bool ok = mRecords->SeekFromStart(mRunStart) &&
                  mRecords->WriteData(mRun.data(), static_cast<int32_t>(mRun.size()));
  const int64_t runEnd = static_cast<int64_t>(mRunStart) + static_cast<int64_t>(mRun.size());
  mRun.clear();
  if (ok) return true;
  // As a failed append does, the bytes that may have reached past the records go: the rows
  // gathered there are lost with the write, and nothing is left behind the records.
  mBatchFailed = true;
  mListedRows = -1;
  ++mBytesGeneration;
  mWindowSize = 0;
  mWindowShort = false;
  if (runEnd > before && mRecords->SetLength(std::max(before, mRunStart))) {
    mLength = mRecords->GetLength();
  }
  mEndChecked = false;
  return false;
}

int32_t VantorStorage::RecordsLength() {
  const int32_t length = mRecords->GetLength();
  if (mRun.empty()) return length;
  return std::max<int32_t>(length, mRunStart + static_cast<int32_t>(mRun.size()));
}

bool VantorStorage::EndBatch() {
  const bool ok = FlushRun() && !mBatchFailed;
  mBatching = false;
  mBatchFailed = false;
  return ok;
}

bool VantorStorage::ReadHeader(int32_t start, bool skipDeleted, bool scanning) {
  for (;;) {
    mHasCurrent = false;
    mCurrentStart = start;
    if (mCurrentStart >= mLength) return false;  // the end of the records
    // The three numbers in one read: the bytes that arrive are those three reads would give.
    const unsigned char* header = nullptr;
    int32_t got = 0;
    if (!ReadAt(start, 12, scanning, &header, &got)) {
      // A position the file cannot reach before its end is damage to a scan.
      if (scanning) mDamaged = true;
      return false;
    }
    int32_t tag = got >= 4 ? GetInt32(header, ByteOrder::kBigEndian) : 0;
    int32_t rowID = got >= 8 ? GetInt32(header + 4, ByteOrder::kBigEndian) : 0;
    int32_t length = got >= 12 ? GetInt32(header + 8, ByteOrder::kBigEndian) : 0;
    // Damage ends a scan as the end of the file does, and is remembered. A record whose body
    // runs past the end of the file is damage too: it was cut short.
    if (mCurrentStart < 0 || got < 4 || (tag != kTagRecord && tag != kTagTrash) || got < 12 ||
        length <= 0 || static_cast<int64_t>(mCurrentStart) + 12 + length > mLength) {
      // Except for the last one while a change was in flight: a new record whose bytes stop at
      // the end of the file is an append that the process ending did not finish. The records
      // end before it, and the next append writes in its place.
      bool unfinished = mChangeInFlight && mCurrentStart >= kMetadataSize &&
                        (got < 12 ? mCurrentStart + got == mLength && (got < 4 || tag == kTagRecord)
                                  : tag == kTagRecord && length > 0);
      if (scanning && unfinished) {
        mUnfinishedAppend = mCurrentStart;
      } else if (scanning) {
        mDamaged = true;
      }
      return false;
    }
    mCurrentRowID = rowID;
    mNextStart = mCurrentStart + 12 + length;
    mCurrentDeleted = tag == kTagTrash;
    mCurrentInWindow = scanning;
    if (mCurrentDeleted && skipDeleted) {
      start = mNextStart;
      continue;
    }
    mHasCurrent = true;
    return true;
  }
}

bool VantorStorage::GoToFirstRecord() { return ScanFrom(kMetadataSize); }

bool VantorStorage::NextRecord() { return ScanFrom(mNextStart); }

bool VantorStorage::ScanFrom(int32_t start) {
  if (!mRecords) return false;
  return ReadHeader(start, true, true);
}

bool VantorStorage::ScanForLiveRecord(int32_t rowID) {
  if (!GoToFirstRecord()) return false;
  while (mCurrentRowID != rowID) {
    if (!NextRecord()) return false;
  }
  return true;
}

bool VantorStorage::GoToRowID(int32_t rowID) {
  if (!mRecords) return false;
  if (mHasCurrent && rowID == mCurrentRowID) return true;
  if (const int32_t* offset = mMap.FindNext(rowID, &mMapHint)) {
    // An entry that leads to another row's record (or to none) is stale and the scan decides.
    const int32_t start = *offset;
    if (ReadHeader(start, false, false) && mCurrentRowID == rowID) {
      if (!mCurrentDeleted) return true;
      // The map keeps deleted rows' entries, whose "Trsh" record becomes current; but a stale
      // map may lead to the place an update moved the row away from, so a live record of the
      // row, when one follows, wins and mends the entry.
      if (ScanForLiveRecord(rowID)) {
        mMap.SetItem(rowID, mCurrentStart);
        mListedRows = -1;  // the map did not lead to every listed record
        MarkMapDirty();
        return true;
      }
      return ReadHeader(start, false, false) && mCurrentRowID == rowID;
    }
  }
  return ScanForLiveRecord(rowID);
}

// ---- Records ------------------------------------------------------------------------------------

bool VantorStorage::ReadRecord(std::vector<ColumnValue>* values) {
  values->clear();
  if (!mRecords || !mHasCurrent) return false;
  if (!DecodeCurrent(values)) {
    mDamaged = true;
    return false;
  }
  return true;
}

bool VantorStorage::ReadRecordBody(const unsigned char** bytes, int32_t* size) {
  if (!mRecords || !mHasCurrent) return false;
  const int32_t start = mCurrentStart + 12;
  const int32_t length = mNextStart - start;
  int32_t got = 0;
  if (!ReadAt(start, length, mCurrentInWindow, bytes, &got) || got != length) return false;
  *size = length;
  return true;
}

bool VantorStorage::DecodeCurrent(std::vector<ColumnValue>* values) {
  // A whole body that arrived decodes in place; anything unsound is left to the stream's
  // decoding below, which decides what a damaged record gives.
  const unsigned char* bytes = nullptr;
  int32_t size = 0;
  if (ShortcutsEnabled() && ReadRecordBody(&bytes, &size) &&
      DecodeRecordBody(bytes, size, values)) {
    return true;
  }
  values->clear();
  if (!mRecords->SeekFromStart(mCurrentStart + 12)) return false;
  // Every count and length is bounded by the bytes left in the body: each column takes at least
  // two bytes (its identifier and its type), so a larger count is damage.
  int32_t bodyEnd = mNextStart;
  RecordWindow body(mRecords.get(), mCurrentStart + 12, bodyEnd, &mBodyBytes);
  auto remaining = [&] {
    int32_t position = body.GetPosition();
    return position < 0 || position > bodyEnd ? 0 : bodyEnd - position;
  };
  uint32_t count = ByteChunkDecode(&body, static_cast<uint32_t>(remaining()));
  if (count > static_cast<uint32_t>(remaining()) / 2) return false;
  values->resize(count);
  for (ColumnValue& value : *values) {
    uint32_t columnID = ByteChunkDecode(&body, 0x7FFFFFFF);
    uint8_t type = kTypeNone;
    if (columnID > 0x7FFFFFFF || !DecodeDataType(&body, &type)) return false;
    value.SetColumnID(static_cast<int32_t>(columnID));
    value.SetType(type);
    value.SetNull();
  }
  for (ColumnValue& value : *values) {
    if (!DecodeValue(&body, value.GetType(), &value, bodyEnd)) return false;
  }
  int32_t end = body.GetPosition();
  return end >= 0 && end <= bodyEnd;
}

bool VantorStorage::WriteRecord(int32_t start, int32_t rowID,
                                const std::vector<ColumnValue>& values, int32_t end) {
  // The header and the body made in memory, in one write: the bytes of writing every number
  // on its own. A record cut short by the end of the file is taken for the end by a scan.
  PutRecordHeader(rowID, end - start - 12);
  AppendRecordBody(values, &mRecordBytes);
  return WriteRecordBytes(start, rowID, end);
}

void VantorStorage::PutRecordHeader(int32_t rowID, int32_t length) {
  mRecordBytes.resize(12);
  auto* header = reinterpret_cast<unsigned char*>(mRecordBytes.data());
  EncodeFixed32(header, static_cast<uint32_t>(kTagRecord), ByteOrder::kBigEndian);
  EncodeFixed32(header + 4, static_cast<uint32_t>(rowID), ByteOrder::kBigEndian);
  EncodeFixed32(header + 8, static_cast<uint32_t>(length), ByteOrder::kBigEndian);
}

bool VantorStorage::WriteRecordBytes(int32_t start, int32_t rowID, int32_t end) {
  const auto size = static_cast<int32_t>(mRecordBytes.size());
  if (static_cast<int64_t>(start) + size > end) return false;
  if (!WriteBytes(start, mRecordBytes.data(), size)) return false;
  mCurrentStart = start;
  mCurrentRowID = rowID;
  mNextStart = end;
  mHasCurrent = true;
  mCurrentDeleted = false;
  return true;
}

bool VantorStorage::PatchRecord(std::span<const unsigned char> change, bool* patched) {
  *patched = false;
  if (!mRecords || !mHasCurrent) return true;
  const unsigned char* bytes = nullptr;
  int32_t size = 0;
  if (!ReadRecordBody(&bytes, &size) || !LocateFields(bytes, size, &mPatchFields, &mPatchHeader) ||
      !LocateFields(change.data(), static_cast<int32_t>(change.size()), &mChangeFields,
                    &mChangeHeader)) {
    return true;
  }
  // Rewriting the decoded record gives back these very bytes only when they are what encoding
  // gives: counts in their shortest form, booleans 0 or 1, texts without spare room, an empty
  // string without an encoding code.
  int64_t header = ByteChunkSize(static_cast<uint32_t>(mPatchFields.size()));
  for (const FieldPlace& field : mPatchFields) {
    header += ByteChunkSize(static_cast<uint32_t>(field.columnID)) + 1;
    const unsigned char* payload = bytes + field.offset;
    if (field.type == kTypeBoolean && payload[0] > 1) return true;
    if (IsTextType(field.type)) {
      const uint32_t reserved = DecodeFixed32(payload, ByteOrder::kBigEndian);
      const uint32_t length = DecodeFixed32(payload + 4, ByteOrder::kBigEndian);
      if (reserved != length) return true;
      if (field.type == kTypeString && length == 0 &&
          DecodeFixed32(payload + 8, ByteOrder::kBigEndian) != 0) {
        return true;
      }
    }
  }
  if (!mPatchFields.empty() && header != mPatchFields.front().offset) return true;
  // Each value takes the place of the first of its column, of the same type and width; its
  // payload is the bytes encoding it gives, which the change holds.
  mPatchedBody.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
  for (const FieldPlace& value : mChangeFields) {
    const FieldPlace* place = nullptr;
    for (const FieldPlace& field : mPatchFields) {
      if (field.columnID == value.columnID) {
        place = &field;
        break;
      }
    }
    const uint8_t type = value.type;
    const int32_t width = FixedPayloadSize(type);
    if (place == nullptr || place->type != type || width == 0) return true;
    if (type == kTypeBoolean && change[static_cast<size_t>(value.offset)] > 1) return true;
    std::memcpy(mPatchedBody.data() + place->offset, change.data() + value.offset,
                static_cast<size_t>(width));
  }
  MarkChangeInFlight();
  if (mCurrentDeleted && mCurrentRowID > 0 && mListedRows >= 0) ++mListedRows;
  PutRecordHeader(mCurrentRowID, size);
  mRecordBytes += mPatchedBody;
  if (!WriteRecordBytes(mCurrentStart, mCurrentRowID, mNextStart)) {
    mListedRows = -1;  // how far the write got is unknown: the next count walks
    return false;
  }
  *patched = true;
  return true;
}

// Appends go to the end of the file, where only a scan that walked every record before them
// finds them again: the headers are walked once before the first append, and the answer kept.
bool VantorStorage::ScansWhole() {
  if (!mRecords || mDamaged) return false;
  if (!mScannedWhole) WalkAndCount();
  return !mDamaged;
}

void VantorStorage::WalkAndCount() {
  int64_t records = 0;
  int64_t listed = 0;
  bool leads = true;
  bool superseded = false;
  size_t hint = 0;  // the map mostly holds the rows in the order of their records
  for (bool more = GoToFirstRecord(); more; more = NextRecord()) {
    ++records;
    if (mCurrentRowID <= 0) continue;
    // One look-up tells both whether the record is superseded (CurrentIsSuperseded) and whether
    // the map leads to it.
    const int32_t* entry = mMap.FindNext(mCurrentRowID, &hint);
    if (entry != nullptr && *entry == mCurrentStart) {
      ++listed;
    } else if (entry == nullptr || *entry < mCurrentStart ||
               !IsLiveRecordOf(*entry, mCurrentRowID)) {
      ++listed;
      leads = false;
    } else {
      superseded = true;
    }
  }
  if (!mScannedWhole) mWholeScanRecords = records;
  mScannedWhole = true;
  mListedRows = listed;
  mMapLeadsToRows = leads;
  mSupersededLeft = superseded;
}

int64_t VantorStorage::ListedRows() {
  if (!mRecords || mDamaged) return -1;
  if (mListedRows < 0) WalkAndCount();
  return mDamaged || !mMapLeadsToRows ? -1 : mListedRows;
}

bool VantorStorage::MapLeadsToEveryLiveRecord() const {
  return mRecords && !mDamaged && mListedRows >= 0 && mMapLeadsToRows && !mSupersededLeft;
}

bool VantorStorage::ListsRow(int32_t rowID) {
  const int32_t* entry = mMap.Find(rowID);
  return rowID > 0 && entry != nullptr && IsLiveRecordOf(*entry, rowID);
}

bool VantorStorage::IsLiveRecordOf(int32_t start, int32_t rowID) {
  const unsigned char* bytes = nullptr;
  int32_t got = 0;
  return ReadAt(start, 8, false, &bytes, &got) && got == 8 &&
         GetInt32(bytes, ByteOrder::kBigEndian) == kTagRecord &&
         GetInt32(bytes + 4, ByteOrder::kBigEndian) == rowID;
}

bool VantorStorage::RecordsReachTheEnd() {
  if (mDamaged) return false;
  if (mEndChecked) return true;
  bool more = GoToFirstRecord();
  while (more) more = NextRecord();
  if (!mDamaged && mUnfinishedAppend >= kMetadataSize) {
    // The bytes of the unfinished append go, so that nothing stands between the records and
    // the next one.
    if (!Writable()->SetLength(mUnfinishedAppend) || mRecords->GetLength() != mUnfinishedAppend) {
      return false;
    }
    mLength = mUnfinishedAppend;
    mUnfinishedAppend = -1;
  }
  mEndChecked = !mDamaged;
  return mEndChecked;
}

bool VantorStorage::AddNewRecord(int32_t rowID, const std::vector<ColumnValue>& values) {
  if (!mRecords) return false;
  for (const ColumnValue& value : values) {
    if (value.ColumnID() < 0) return false;
  }
  return AppendRecord(rowID, &values, {});
}

bool VantorStorage::AddNewRecordBody(int32_t rowID, std::span<const unsigned char> body) {
  return mRecords && AppendRecord(rowID, nullptr, body);
}

bool VantorStorage::AppendRecord(int32_t rowID, const std::vector<ColumnValue>* values,
                                 std::span<const unsigned char> body) {
  if (!RecordsReachTheEnd()) return false;
  int32_t start = mLength;
  const int64_t size =
      values != nullptr ? RecordBodySize(*values) : static_cast<int64_t>(body.size());
  int64_t end = static_cast<int64_t>(start) + 12 + size;
  if (start < kMetadataSize || end > 0x7FFFFFFF) return false;
  // A row listed before is listed once after: its earlier copy is then superseded.
  const int32_t* prior = mMap.Find(rowID);
  const bool listedBefore = prior != nullptr && IsLiveRecordOf(*prior, rowID);
  MarkMapDirty();
  PutRecordHeader(rowID, static_cast<int32_t>(size));
  if (values != nullptr) {
    AppendRecordBody(*values, &mRecordBytes);
  } else {
    mRecordBytes.append(reinterpret_cast<const char*>(body.data()), body.size());
  }
  if (!WriteRecordBytes(start, rowID, static_cast<int32_t>(end)) || RecordsLength() != end) {
    // The bytes of a failed append are nobody's: they go, or the next append would be written
    // behind them, out of every scan's reach. When they cannot go, the next append walks again.
    mHasCurrent = false;
    mListedRows = -1;
    mEndChecked = Writable()->SetLength(start) && mRecords->GetLength() == start;
    mLength = mRecords->GetLength();
    return false;
  }
  mLength = static_cast<int32_t>(end);
  mMap.SetItem(rowID, start);
  if (mListedRows >= 0 && rowID > 0 && !listedBefore) ++mListedRows;
  return true;
}

bool VantorStorage::UpdateRecord(const std::vector<ColumnValue>& values) {
  for (const ColumnValue& value : values) {
    if (value.ColumnID() < 0) return false;
  }
  if (!mRecords || !mHasCurrent) return false;
  // Numbers changed in place need no decoding of the rest: the record's bytes with the new
  // values' bytes in their places are what merging and encoding it again would write.
  bool patched = false;
  if (ShortcutsEnabled()) {
    mChangeBytes.clear();
    AppendRecordBody(values, &mChangeBytes);
    const std::span<const unsigned char> change(
        reinterpret_cast<const unsigned char*>(mChangeBytes.data()), mChangeBytes.size());
    if (!PatchRecord(change, &patched) || patched) return patched;
  }
  std::vector<ColumnValue> merged;
  // A record that cannot be read whole is not rewritten: merging into part of it would drop the
  // columns that were not decoded.
  if (!ReadRecord(&merged)) return false;
  for (const ColumnValue& value : values) {
    bool found = false;
    for (ColumnValue& stored : merged) {
      if (stored.ColumnID() == value.ColumnID()) {
        static_cast<VantorValue&>(stored) = value;
        found = true;
        break;
      }
    }
    if (!found) merged.push_back(value);
  }
  MarkChangeInFlight();
  int64_t size = RecordBodySize(merged);
  if (mCurrentStart + 12 + size > mNextStart) {
    // The record moves to the end of the file. The new copy is written before the old one is
    // marked deleted, so a failed append never loses the row.
    int32_t oldStart = mCurrentStart;
    if (!AddNewRecord(mCurrentRowID, merged)) return false;
    // A later opening must find the new copy before the old one is marked: a process that ends
    // between the two steps then leaves two live copies, of which the later is the row
    // (CurrentIsSuperseded), rather than none.
    if (FlushRun() && Writable()->PublishLength() && WriteTag(oldStart, kTagTrash)) return true;
    mSupersededLeft = true;  // the old copy may still be live
    return false;
  }
  // A deleted record rewritten is live again.
  if (mCurrentDeleted && mCurrentRowID > 0 && mListedRows >= 0) ++mListedRows;
  if (!WriteRecord(mCurrentStart, mCurrentRowID, merged, mNextStart)) {
    mListedRows = -1;  // how far the write got is unknown: the next count walks
    return false;
  }
  return true;
}

bool VantorStorage::CurrentIsSuperseded() {
  if (!mRecords || !mHasCurrent || mCurrentDeleted) return false;
  const int32_t* later = mMap.Find(mCurrentRowID);
  if (later == nullptr || *later <= mCurrentStart) return false;
  // The entry is believed only when a live record of the same row is where it leads.
  return IsLiveRecordOf(*later, mCurrentRowID);
}

bool VantorStorage::DeleteRecord() {
  if (!mRecords || !mHasCurrent) return false;
  const bool listed = !mCurrentDeleted && mCurrentRowID > 0 && !CurrentIsSuperseded();
  MarkChangeInFlight();
  if (!WriteTag(mCurrentStart, kTagTrash)) {
    mListedRows = -1;
    return false;
  }
  if (listed && mListedRows >= 0) --mListedRows;
  mCurrentDeleted = true;
  return true;
}

bool VantorStorage::ReadAll(std::string* bytes) {
  if (!mRecords) return false;
  // The cursor's position is not kept: every move seeks before it reads.
  mHasCurrent = false;
  (void)FlushRun();
  return mRecords->ReadAll(bytes);
}

// ---- Metadata -----------------------------------------------------------------------------------

bool VantorStorage::ReadMetadata(TextString* metadata) {
  if (!mRecords) return false;
  (void)FlushRun();
  if (!mRecords->SeekFromStart(0)) return false;
  unsigned char block[kMetadataSize] = {};
  int32_t bytesRead = 0;
  bool ok = mRecords->ReadData(block, kMetadataSize, &bytesRead);
  if (ok && bytesRead > 0) *metadata = TextString::FromBytes(block, bytesRead);
  return ok && bytesRead == kMetadataSize;
}

bool VantorStorage::WriteMetadata(const TextString& metadata) {
  if (!mRecords) return false;
  unsigned char block[kMetadataSize] = {};
  int32_t length = metadata.Length() < kMetadataSize ? metadata.Length() : kMetadataSize;
  std::memcpy(block, metadata.Bytes(), static_cast<size_t>(length));
  (void)Writable();
  return WriteBytes(0, block, kMetadataSize);
}

// ---- Row-position map ---------------------------------------------------------------------------

bool VantorStorage::ReadMap() {
  if (!mMapStream || !mMapStream->SeekFromStart(0)) return false;
  int32_t tag = 0;
  int32_t count = 0;
  if (!mMapStream->ReadLong(&tag)) return false;
  // "Drty": the file was last left while a change to the records was being written.
  mChangeInFlight = tag == kTagDirty;
  if (tag != kTagRowMap || !mMapStream->ReadLong(&count)) return false;
  // A count the file cannot hold is damage, not a reason to reserve room for it.
  int64_t room = static_cast<int64_t>(mMapStream->GetLength()) - 12;
  if (count < 0 || static_cast<int64_t>(count) * 8 > room) return false;
  mMap.Reset(count);
  mMap.Reserve(count);
  // The entries in one read: a file that cannot give them all fails as reading each would.
  std::string entries(static_cast<size_t>(count) * 8, '\0');
  if (count > 0 && !mMapStream->ReadExactly(entries.data(), count * 8)) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(entries.data());
  for (int32_t i = 0; i < count; ++i) {
    mMap.SetItem(GetInt32(bytes + 8 * i, ByteOrder::kBigEndian),
                 GetInt32(bytes + 8 * i + 4, ByteOrder::kBigEndian));
  }
  if (!mMapStream->ReadLong(&tag) || tag != kTagMapEnd) return false;
  mDirty = false;
  return true;
}

void VantorStorage::RebuildMap() {
  mMap.Clear();
  mDirty = false;
  if (!GoToFirstRecord()) return;
  std::vector<int32_t> superseded;
  do {
    if (const int32_t* earlier = mMap.Find(mCurrentRowID)) superseded.push_back(*earlier);
    mMap.SetItem(mCurrentRowID, mCurrentStart);
  } while (NextRecord());
  MarkMapDirty();
  // A row in two live records is a move the process ending cut short after the new copy was
  // complete: the later copy is the row. The old one is marked deleted now, as the move would
  // have done; left live, it would come back as the row once the later copy is deleted. The
  // mark goes on with the map marked stale, so an opening cut short in it comes here again.
  if (mDamaged) return;
  for (int32_t start : superseded) {
    (void)WriteTag(start, kTagTrash);
  }
}

// A change that moves no record (a rewrite in place, a deletion mark) leaves the entries right,
// yet until Close the file says "Drty", so that an opening after the process ended in the
// middle of the change knows one was in flight (the owner's indexes may then be behind).
void VantorStorage::MarkChangeInFlight() {
  if (mDirty || mMarkedInFlight || !mMapStream) return;
  if (mMapStream->SeekFromStart(0)) (void)mMapStream->WriteLong(kTagDirty);
  mMarkedInFlight = true;
}

void VantorStorage::MarkMapDirty() {
  if (!mDirty && mMapStream) {
    if (mMapStream->SeekFromStart(0)) (void)mMapStream->WriteLong(kTagDirty);
  }
  mDirty = true;
}

bool VantorStorage::WriteMap() {
  if (!mMapStream) return true;
  // A complete map tells the next opening that no change was in flight, after which the bytes
  // of an append the process ending left unfinished would read as damage: they go first, and
  // while they cannot, the map stays marked stale.
  if (mUnfinishedAppend >= kMetadataSize && !RecordsReachTheEnd()) return false;
  // Everything up to the end tag in one write, made in memory; the complete tag goes last.
  std::string map(12 + 8 * static_cast<size_t>(mMap.Count()), '\0');
  auto* at = reinterpret_cast<unsigned char*>(map.data());
  auto put = [&at](int32_t n) {
    EncodeFixed32(at, static_cast<uint32_t>(n), ByteOrder::kBigEndian);
    at += 4;
  };
  put(kTagDirty);
  put(mMap.Count());
  for (int32_t rowID : mMap.Keys()) {
    put(rowID);
    put(mMap.GetItem(rowID));
  }
  put(kTagMapEnd);
  bool ok = mMapStream->SeekFromStart(0) &&
            mMapStream->WriteData(map.data(), static_cast<int32_t>(map.size())) &&
            mMapStream->SeekFromStart(0) && mMapStream->WriteLong(kTagRowMap);
  // A map that could not be written whole stays marked stale, so the next opening rebuilds it.
  mDirty = !ok;
  return ok;
}

}  // namespace vantor
