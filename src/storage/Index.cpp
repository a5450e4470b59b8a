// Index entries, key look-up, and the index file written through record storage.
#include "storage/Index.h"

#include <algorithm>

#include "foundation/Shortcuts.h"
#include "storage/Storage.h"

namespace vantor {

VantorIndex::VantorIndex(TextString name, std::vector<int32_t> columnIDs)
    : mName(std::move(name)), mColumnIDs(std::move(columnIDs)) {}

bool VantorIndex::HasColumn(int32_t columnID) const {
  return std::find(mColumnIDs.begin(), mColumnIDs.end(), columnID) != mColumnIDs.end();
}

// The row's map entry decides between update and insert, so a row never gets two entries. The key
// map goes stale even for a replacement in place, because it holds copies of the keys.
void VantorIndex::AddEntry(const std::vector<VantorValue>& keys, int32_t rowID) {
  mChanged = true;
  mKeyMap = KeyMap::kStale;
  if (Entry** existing = mEntryMap.Find(rowID)) {
    std::vector<VantorValue>& stored = (*existing)->keys;
    for (size_t i = 0; i < keys.size() && i < stored.size(); ++i) stored[i] = keys[i];
    for (size_t i = stored.size(); i < keys.size(); ++i) stored.push_back(keys[i]);
    return;
  }
  // The size taken before the push is the index the entry will occupy. Entries are allocated one
  // by one, so the pointers in mEntryMap stay good when the vector grows.
  mEntries.push_back(std::make_unique<Entry>(Entry{keys, rowID, mEntries.size()}));
  mEntryMap.SetItem(rowID, mEntries.back().get());
}

void VantorIndex::RemoveEntry(int32_t rowID) {
  Entry** found = mEntryMap.Find(rowID);
  if (found == nullptr) return;
  // The pointer is copied out before RemoveItem, since `found` points into the map itself.
  Entry* entry = *found;
  mEntryMap.RemoveItem(rowID);
  mKeyMap = KeyMap::kStale;
  // The entry leaves a hole, so that removing many rows costs each its own removal only; the
  // holes go once they are half the list.
  mEntries[entry->slot].reset();
  // With 10 slots the fifth hole gives 10 > 10, which is false; the sixth triggers the compaction.
  if (++mHoles * 2 > mEntries.size()) {
    std::erase(mEntries, nullptr);
    // Erasing shifts the entries down, and a later RemoveEntry would reset the wrong one if its
    // slot were not renumbered.
    for (size_t i = 0; i < mEntries.size(); ++i) mEntries[i]->slot = i;
    mHoles = 0;
  }
  mChanged = true;
}

bool VantorIndex::GetEntryValue(int32_t rowID, int32_t columnID, VantorValue* value) const {
  const Entry* const* found = mEntryMap.Find(rowID);
  if (found == nullptr) return false;
  // Key i belongs to column i of mColumnIDs.
  for (size_t i = 0; i < mColumnIDs.size() && i < (*found)->keys.size(); ++i) {
    if (mColumnIDs[i] == columnID) {
      *value = (*found)->keys[i];
      return true;
    }
  }
  return false;
}

int32_t VantorIndex::Lookup(const std::vector<VantorValue>& keys) const {
  for (const auto& entry : mEntries) {
    if (!entry) continue;
    // Only the first keys.size() keys are compared, so a shorter list matches on leading columns
    // and an empty one matches the first entry.
    bool equal = entry->keys.size() >= keys.size();
    for (size_t i = 0; equal && i < keys.size(); ++i) equal = entry->keys[i].Equals(keys[i]);
    if (equal) return entry->rowID;
  }
  return -1;
}

bool VantorIndex::RowsWithInteger(int32_t key, std::vector<int32_t>* rows) {
  if (mKeyMap == KeyMap::kStale) {
    mByInteger.clear();
    // A one-column index counts as usable until an entry proves otherwise; with no entries the map
    // is made empty, and every key is answered with true and no rows.
    mKeyMap = mColumnIDs.size() == 1 ? KeyMap::kMade : KeyMap::kUnusable;
    for (const auto& entry : mEntries) {
      if (mKeyMap != KeyMap::kMade) break;
      if (!entry) continue;
      if (entry->keys.empty() || entry->keys[0].GetType() != kTypeInteger) {
        mKeyMap = KeyMap::kUnusable;
      } else {
        mByInteger.emplace_back(entry->keys[0].GetInteger(), entry->rowID);
      }
    }
    if (mKeyMap != KeyMap::kMade) mByInteger.clear();
    // Stability keeps the rows of one key in entry order.
    std::stable_sort(mByInteger.begin(), mByInteger.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    mByInteger.shrink_to_fit();
    mSampledKeys.clear();
    for (size_t i = 0; i < mByInteger.size(); i += kSampleEvery) {
      mSampledKeys.push_back(mByInteger[i].first);
    }
  }
  // An unusable verdict stands until the next change, so repeated calls don't scan the entries
  // again.
  if (mKeyMap != KeyMap::kMade || !mWhole) return false;
  rows->clear();
  // The samples below `key` say that the first pair of `key` or above lies after the last of
  // their stretches begins and no later than the next sample.
  size_t from = 0;
  size_t to = mByInteger.size();
  if (ShortcutsEnabled()) {
    const auto sample = static_cast<size_t>(
        std::lower_bound(mSampledKeys.begin(), mSampledKeys.end(), key) - mSampledKeys.begin());
    // With 200 pairs the samples are pairs 0, 64, 128 and 192. If two lie below `key`, the search
    // covers pairs 64 to 128: `to` is 129, one past the next sample, as that may itself be the
    // first match.
    from = sample == 0 ? 0 : (sample - 1) * kSampleEvery;
    to = std::min(to, sample * kSampleEvery + 1);
  }
  auto at = std::lower_bound(mByInteger.begin() + static_cast<std::ptrdiff_t>(from),
                             mByInteger.begin() + static_cast<std::ptrdiff_t>(to), key,
                             [](const auto& pair, int32_t value) { return pair.first < value; });
  // Equal keys may run past `to`, so this loop is bounded by the end of the whole list.
  for (; at != mByInteger.end() && at->first == key; ++at) rows->push_back(at->second);
  return true;
}

bool VantorIndex::Save(std::unique_ptr<BinaryStream> stream) {
  VantorStorage storage(std::move(stream), nullptr);
  std::vector<ColumnValue> prepared;
  VantorValue zero;
  zero.SetInteger(0);
  for (int32_t columnID : mColumnIDs) prepared.emplace_back(zero, columnID);
  bool ok = true;
  // Row -1 marks the placeholder that carries the column identifiers; Load takes them from it but
  // makes no entry.
  if (EntryCount() == 0) ok = storage.AddNewRecord(-1, prepared);
  for (const auto& entry : mEntries) {
    if (!entry) continue;
    for (size_t i = 0; i < prepared.size() && i < entry->keys.size(); ++i) {
      // The cast assigns the value part alone, leaving the column identifier set above in place.
      static_cast<VantorValue&>(prepared[i]) = entry->keys[i];
    }
    // AddNewRecord stands first so that the remaining entries are still written after a failure;
    // the index then stays marked as changed.
    ok = storage.AddNewRecord(entry->rowID, prepared) && ok;
  }
  mChanged = !ok;
  return ok;
}

void VantorIndex::Load(std::unique_ptr<BinaryStream> stream) {
  VantorStorage storage(std::move(stream), nullptr);
  mEntries.clear();
  mHoles = 0;
  // The map's pointers refer to the entries just destroyed, so it must be emptied with them.
  mEntryMap.Reset(1000);
  mKeyMap = KeyMap::kStale;
  if (!storage.GoToFirstRecord()) {
    mColumnIDs.clear();
    mChanged = false;
    return;
  }
  std::vector<ColumnValue> values;
  bool first = true;
  do {
    if (!storage.ReadRecord(&values)) break;  // entries before the damage stay
    if (first) {
      mColumnIDs.clear();
      for (const ColumnValue& value : values) mColumnIDs.push_back(value.ColumnID());
      first = false;
    }
    int32_t rowID = storage.GetRowID();
    // For a row that occurs twice the first record wins. `continue` still evaluates the loop
    // condition, so the next record is reached.
    if (rowID == -1 || HasEntry(rowID)) continue;
    std::vector<VantorValue> keys(values.begin(), values.end());
    mEntries.push_back(std::make_unique<Entry>(Entry{std::move(keys), rowID, mEntries.size()}));
    mEntryMap.SetItem(rowID, mEntries.back().get());
  } while (storage.NextRecord());
  // Entries behind damage are lost: the index no longer knows every row.
  mWhole = !storage.IsDamaged();
  mChanged = false;
}

}  // namespace vantor
