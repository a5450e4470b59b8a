// Record storage: cursor moves over the record file, reading, appending, rewriting and marking
// records, and the row-position file's protocol.
#include "storage/Storage.h"

#include <cstring>

#include "storage/Encoding.h"

namespace vantor {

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
  if (!ReadMap()) RebuildMap();
  (void)GoToFirstRecord();  // an empty file simply has no current record
}

VantorStorage::~VantorStorage() { (void)Close(); }

bool VantorStorage::Close() {
  bool ok = !mDirty || WriteMap();
  if (mRecords) mRecords->Flush();
  if (mMapStream) mMapStream->Flush();
  return ok;
}

// ---- Cursor -------------------------------------------------------------------------------------

bool VantorStorage::ReadHeader(bool skipDeleted) {
  for (;;) {
    mHasCurrent = false;
    mCurrentStart = mRecords->GetPosition();
    int32_t tag = 0;
    int32_t rowID = 0;
    int32_t length = 0;
    if (!mRecords->ReadLong(&tag) || (tag != kTagRecord && tag != kTagTrash) ||
        !mRecords->ReadLong(&rowID) || !mRecords->ReadLong(&length) || length <= 0) {
      return false;  // damage ends a scan as the end of the file does
    }
    int64_t next = static_cast<int64_t>(mCurrentStart) + 12 + length;
    if (mCurrentStart < 0 || next > 0x7FFFFFFF) return false;
    mCurrentRowID = rowID;
    mNextStart = static_cast<int32_t>(next);
    mCurrentDeleted = tag == kTagTrash;
    if (mCurrentDeleted && skipDeleted) {
      mCurrentStart = mNextStart;
      if (!mRecords->SeekFromStart(mNextStart)) return false;
      continue;
    }
    mHasCurrent = true;
    return true;
  }
}

bool VantorStorage::GoToFirstRecord() {
  if (!mRecords || !mRecords->SeekFromStart(kMetadataSize)) return false;
  return ReadHeader(true);
}

bool VantorStorage::NextRecord() {
  if (!mRecords || !mRecords->SeekFromStart(mNextStart)) return false;
  return ReadHeader(true);
}

bool VantorStorage::GoToRowID(int32_t rowID) {
  if (!mRecords) return false;
  if (mHasCurrent && rowID == mCurrentRowID) return true;
  if (const int32_t* offset = mMap.Find(rowID)) {
    // The map keeps deleted rows' entries; their "Trsh" record becomes current. An entry that
    // leads elsewhere is stale and the scan below decides.
    if (mRecords->SeekFromStart(*offset) && ReadHeader(false) && mCurrentRowID == rowID) {
      return true;
    }
  }
  if (!GoToFirstRecord()) return false;
  while (mCurrentRowID != rowID) {
    if (!NextRecord()) return false;
  }
  return true;
}

// ---- Records ------------------------------------------------------------------------------------

bool VantorStorage::ReadRecord(std::vector<ColumnValue>* values) {
  values->clear();
  if (!mRecords || !mHasCurrent || !mRecords->SeekFromStart(mCurrentStart + 12)) return false;
  // Every count and length is bounded by the bytes left in the body: each column takes at least
  // two bytes (its identifier and its type), so a larger count is damage.
  int32_t bodyEnd = mNextStart;
  auto remaining = [&] {
    int32_t position = mRecords->GetPosition();
    return position < 0 || position > bodyEnd ? 0 : bodyEnd - position;
  };
  uint32_t count = ByteChunkDecode(mRecords.get(), static_cast<uint32_t>(remaining()));
  if (count > static_cast<uint32_t>(remaining()) / 2) return false;
  values->resize(count);
  for (ColumnValue& value : *values) {
    uint32_t columnID = ByteChunkDecode(mRecords.get(), 0x7FFFFFFF);
    uint8_t type = kTypeNone;
    if (columnID > 0x7FFFFFFF || !DecodeDataType(mRecords.get(), &type)) return false;
    value.SetColumnID(static_cast<int32_t>(columnID));
    value.SetType(type);
    value.SetNull();
  }
  for (ColumnValue& value : *values) {
    if (!DecodeValue(mRecords.get(), value.GetType(), &value, bodyEnd)) return false;
  }
  int32_t end = mRecords->GetPosition();
  return end >= 0 && end <= bodyEnd;
}

bool VantorStorage::WriteRecord(int32_t start, int32_t rowID,
                                const std::vector<ColumnValue>& values, int32_t end) {
  if (!mRecords->SeekFromStart(start) || !mRecords->WriteLong(kTagRecord) ||
      !mRecords->WriteLong(rowID) || !mRecords->WriteLong(end - start - 12)) {
    return false;
  }
  mCurrentStart = start;
  mCurrentRowID = rowID;
  mNextStart = end;
  mHasCurrent = true;
  mCurrentDeleted = false;
  if (!ByteChunkEncode(mRecords.get(), static_cast<uint32_t>(values.size()))) return false;
  for (const ColumnValue& value : values) {
    if (!ByteChunkEncode(mRecords.get(), static_cast<uint32_t>(value.ColumnID())) ||
        !EncodeDataType(mRecords.get(), value.GetType())) {
      return false;
    }
  }
  for (const ColumnValue& value : values) {
    if (!EncodeValue(mRecords.get(), value)) return false;
  }
  int32_t position = mRecords->GetPosition();
  return position >= 0 && position <= end;
}

bool VantorStorage::AddNewRecord(int32_t rowID, const std::vector<ColumnValue>& values) {
  if (!mRecords) return false;
  for (const ColumnValue& value : values) {
    if (value.ColumnID() < 0) return false;
  }
  int32_t start = mRecords->GetLength();
  int64_t end = static_cast<int64_t>(start) + 12 + RecordBodySize(values);
  if (start < kMetadataSize || end > 0x7FFFFFFF) return false;
  if (!WriteRecord(start, rowID, values, static_cast<int32_t>(end))) return false;
  mMap.SetItem(rowID, start);
  MarkMapDirty();
  return true;
}

bool VantorStorage::UpdateRecord(const std::vector<ColumnValue>& values) {
  std::vector<ColumnValue> merged;
  // A record that cannot be read whole is not rewritten: merging into part of it would drop the
  // columns that were not decoded.
  if (!ReadRecord(&merged)) return false;
  for (const ColumnValue& value : values) {
    if (value.ColumnID() < 0) return false;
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
  int64_t size = RecordBodySize(merged);
  if (mCurrentStart + 12 + size > mNextStart) {
    // The record moves to the end of the file. The new copy is written before the old one is
    // marked deleted, so a failed append never loses the row.
    int32_t oldStart = mCurrentStart;
    if (!AddNewRecord(mCurrentRowID, merged)) return false;
    int32_t newStart = mCurrentStart;
    bool marked = mRecords->SeekFromStart(oldStart) && mRecords->WriteLong(kTagTrash);
    (void)mRecords->SeekFromStart(newStart);
    return marked;
  }
  return WriteRecord(mCurrentStart, mCurrentRowID, merged, mNextStart);
}

bool VantorStorage::DeleteRecord() {
  if (!mRecords || !mHasCurrent) return false;
  if (!mRecords->SeekFromStart(mCurrentStart) || !mRecords->WriteLong(kTagTrash)) return false;
  mCurrentDeleted = true;
  return true;
}

bool VantorStorage::ReadAll(std::string* bytes) {
  if (!mRecords) return false;
  int32_t length = mRecords->GetLength();
  if (length < 0) return false;
  bytes->assign(static_cast<size_t>(length), '\0');
  // The cursor's position is not kept: every move seeks before it reads.
  bool ok = mRecords->SeekFromStart(0) && (length == 0 || mRecords->ReadExactly(bytes->data(), length));
  mHasCurrent = false;
  return ok;
}

// ---- Metadata -----------------------------------------------------------------------------------

bool VantorStorage::ReadMetadata(TextString* metadata) {
  if (!mRecords || !mRecords->SeekFromStart(0)) return false;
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
  return mRecords->SeekFromStart(0) && mRecords->WriteData(block, kMetadataSize);
}

// ---- Row-position map ---------------------------------------------------------------------------

bool VantorStorage::ReadMap() {
  if (!mMapStream || !mMapStream->SeekFromStart(0)) return false;
  int32_t tag = 0;
  int32_t count = 0;
  if (!mMapStream->ReadLong(&tag) || tag != kTagRowMap || !mMapStream->ReadLong(&count)) {
    return false;
  }
  // A count the file cannot hold is damage, not a reason to reserve room for it.
  int64_t room = static_cast<int64_t>(mMapStream->GetLength()) - 12;
  if (count < 0 || static_cast<int64_t>(count) * 8 > room) return false;
  mMap.Reset(count);
  for (int32_t i = 0; i < count; ++i) {
    int32_t rowID = 0;
    int32_t offset = 0;
    if (!mMapStream->ReadLong(&rowID) || !mMapStream->ReadLong(&offset)) return false;
    mMap.SetItem(rowID, offset);
  }
  if (!mMapStream->ReadLong(&tag) || tag != kTagMapEnd) return false;
  mDirty = false;
  return true;
}

void VantorStorage::RebuildMap() {
  mMap.Clear();
  mDirty = false;
  if (!GoToFirstRecord()) return;
  do {
    mMap.SetItem(mCurrentRowID, mCurrentStart);
  } while (NextRecord());
  MarkMapDirty();
}

void VantorStorage::MarkMapDirty() {
  if (!mDirty && mMapStream) {
    if (mMapStream->SeekFromStart(0)) (void)mMapStream->WriteLong(kTagDirty);
  }
  mDirty = true;
}

bool VantorStorage::WriteMap() {
  if (!mMapStream) return true;
  bool ok = mMapStream->SeekFromStart(0) && mMapStream->WriteLong(kTagDirty) &&
            mMapStream->WriteLong(mMap.Count());
  for (int32_t rowID : mMap.Keys()) {
    if (!ok) break;
    ok = mMapStream->WriteLong(rowID) && mMapStream->WriteLong(mMap.GetItem(rowID));
  }
  ok = ok && mMapStream->WriteLong(kTagMapEnd) && mMapStream->SeekFromStart(0) &&
       mMapStream->WriteLong(kTagRowMap);
  // A map that could not be written whole stays marked stale, so the next opening rebuilds it.
  mDirty = !ok;
  return ok;
}

}  // namespace vantor
