// Pending rows as encoded bytes in chunks: setting, reading back, compacting.
#include "storage/PendingRows.h"

#include <cstring>
#include <new>

namespace vantor {
namespace {

// Whether the record encoding gives `value` back exactly once its NULL mark is added: a value of
// a stored type whose text, if any, decodes with the encoding it has (a string keeps its
// encoding unless empty; the other texts are read back as bytes of no known encoding).
bool Encodes(const VantorValue& value) {
  if (value.IsNull()) return true;
  const uint32_t encoding = value.StoredString().Encoding();
  switch (value.GetType()) {
    case kTypeInteger:
    case kTypeDouble:
    case kTypeBoolean:
      return true;
    case kTypeString:
      return !value.StoredString().IsEmpty() || encoding == TextString().Encoding();
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeBinary:
      return value.StoredString().IsEmpty() ? encoding == TextString().Encoding()
                                            : encoding == kEncodingUnknown;
    default:
      return false;
  }
}

}  // namespace

void PendingRows::Set(int32_t rowID, bool isChange, const std::vector<ColumnValue>& values) {
  if (const Row* old = mRows.Find(rowID); old != nullptr) {
    if (!old->boxed) mLive -= old->size;
    if (!old->isChange) --mNewRows;
  }
  mBoxed.erase(rowID);
  if (!isChange) ++mNewRows;
  Row row;
  row.isChange = isChange ? 1 : 0;
  bool encodes = true;
  for (size_t i = 0; i < values.size() && encodes; ++i) {
    const ColumnValue& value = values[i];
    encodes = value.ColumnID() >= 0 && Encodes(value) && (!value.IsNull() || i < 32);
    if (encodes && value.IsNull()) row.nulls |= uint32_t{1} << i;
  }
  if (encodes) {
    mEncoded.clear();
    AppendRecordBody(values, &mEncoded);
    encodes = Store(&row);
  }
  if (!encodes) {
    row.nulls = 0;
    row.boxed = 1;
    mBoxed[rowID] = values;
  }
  mRows.SetItem(rowID, row);
  // Rows set again leave their old bytes behind: once those are most of what is held, the live
  // rows move to fresh chunks.
  if (mStored > 2 * mLive && mStored - mLive > kChunk) Compact();
}

bool PendingRows::Store(Row* row) {
  const auto size = static_cast<uint32_t>(mEncoded.size());
  if (mEncoded.size() > kChunk) return false;
  if (mChunks.empty() || kChunk - mUsed < size) {
    if (mChunks.size() >= kMaxChunks) return false;
    auto* chunk = new (std::nothrow) unsigned char[kChunk];
    if (chunk == nullptr) return false;
    mChunks.emplace_back(chunk);
    mUsed = 0;
  }
  const auto last = static_cast<uint32_t>(mChunks.size() - 1);
  std::memcpy(mChunks.back().get() + mUsed, mEncoded.data(), size);
  row->place = (last << kChunkBits) | mUsed;
  row->size = size & ((uint32_t{1} << 30) - 1);  // a chunk's size at most
  mUsed += size;
  mLive += size;
  mStored += size;
  return true;
}

void PendingRows::Compact() {
  std::vector<std::unique_ptr<unsigned char[]>> old;
  old.swap(mChunks);
  mUsed = 0;
  mLive = 0;
  mStored = 0;
  for (int32_t rowID : mRows.Keys()) {
    Row* row = mRows.Find(rowID);
    if (row == nullptr || row->boxed) continue;
    const unsigned char* bytes = old[row->place >> kChunkBits].get() + (row->place & (kChunk - 1));
    mEncoded.assign(reinterpret_cast<const char*>(bytes), row->size);
    // The rows fitted before, and they take no more room now.
    (void)Store(row);
  }
}

std::span<const unsigned char> PendingRows::Bytes(const Row& row) const {
  if (row.boxed || row.size == 0) return {};
  return {At(row.place), row.size};
}

bool PendingRows::ReadValue(int32_t rowID, const Row& row, int32_t columnID, VantorValue* value) {
  if (row.boxed) {
    const auto found = mBoxed.find(rowID);
    if (found == mBoxed.end()) return false;
    for (const ColumnValue& given : found->second) {
      if (given.ColumnID() == columnID) {
        *value = given;
        return true;
      }
    }
    return false;
  }
  const unsigned char* bytes = At(row.place);
  const auto size = static_cast<int32_t>(row.size);
  if (!LocateFields(bytes, size, &mFields)) return false;
  for (size_t i = 0; i < mFields.size(); ++i) {
    if (mFields[i].columnID != columnID) continue;
    if (!DecodeField(bytes, size, mFields[i], value)) return false;
    if (i < 32 && (row.nulls >> i & 1) != 0) value->SetNull();
    return true;
  }
  return false;
}

bool PendingRows::Values(int32_t rowID, const Row& row, std::vector<ColumnValue>* values) {
  values->clear();
  if (row.boxed) {
    const auto found = mBoxed.find(rowID);
    if (found != mBoxed.end()) *values = found->second;
    return true;
  }
  if (!DecodeRecordBody(At(row.place), static_cast<int32_t>(row.size), values)) return false;
  for (size_t i = 0; i < values->size() && i < 32; ++i) {
    if ((row.nulls >> i & 1) != 0) (*values)[i].SetNull();
  }
  return true;
}

void PendingRows::Remove(int32_t rowID) {
  if (const Row* row = mRows.Find(rowID); row != nullptr) {
    if (!row->boxed) mLive -= row->size;
    if (!row->isChange) --mNewRows;
  }
  mBoxed.erase(rowID);
  mRows.RemoveItem(rowID);
}

void PendingRows::Clear() {
  mRows.Clear();
  mBoxed.clear();
  mChunks.clear();
  mUsed = 0;
  mLive = 0;
  mStored = 0;
  mNewRows = 0;
}

}  // namespace vantor
