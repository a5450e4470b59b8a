// The block store: the container's preamble and blocks, file 1's bookkeeping and the block map,
// allocation, and the chain walks behind reads, writes and seeks. The format is described here.
//
// Container (numbers most significant byte first unless noted):
//   offset 0   4 bytes  magic "VFSv"
//          4   4        version: 3 when written; 1 and 2 are read (any value not above 3 is taken)
//          8   ...      blocks, back to back, up to the end of the container
// Block:
//          0   4        start mark "BlkS"
//          4   4        owner: file id; 0 marks a free block
//          8   4        sequence: 0 for a file's first block, one more for each following block
//         12   8        size: double, the whole block with header and end mark
//         20   8        next: double, container offset of the owner's next block; 0 for the last
//         28   size-32  payload
//     size-4   4        end mark "BlkE"
//   In version 1 the two doubles are least significant byte first. The block at offset 8 is file
//   1's first block, 40 bytes; every block added later is made 1024 bytes with a zero payload. A
//   file's bytes are the payloads of its chain in chain order.
// File 1, the bookkeeping file (by logical offset, in every version most significant first):
//          0   4        next file id to hand out (2 in a new container; ids are never reused)
//          4   4        length of the block map record; 0 until the map is first saved
//          8   length   block map record: "BMap", entry count (4), then per entry the block's
//                       offset, owner and sequence (4 bytes each), in the order blocks were added
// Blocks that file 1 gains while the record is written appear in the live map, not in the record.
#include "volume/BlockStore.h"

#include <algorithm>
#include <cstring>

namespace vantor {
namespace {

constexpr int32_t kPreambleSize = 8;
constexpr int32_t kReadChunk = 1 << 16;  // the saved map is read in pieces of this size

// Descriptor of a file opened for the length of one operation.
class ScopedFile {
 public:
  ScopedFile(BlockStore* store, int32_t id) : mStore(store), mDescriptor(store->OpenFile(id)) {}
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  ~ScopedFile() {
    if (mDescriptor >= 0) mStore->CloseFile(mDescriptor);
  }
  [[nodiscard]] int32_t Descriptor() const { return mDescriptor; }

 private:
  BlockStore* mStore;
  int32_t mDescriptor;
};

}  // namespace

// ---- Block map --------------------------------------------------------------------------------

void BlockMap::Clear() {
  ++mGeneration;
  mEntries.clear();
  mFreeCount = 0;
  mIndexByOffset.clear();
  mFirstBlocks.clear();
  mFreeCandidates.clear();
}

void BlockMap::Index(int32_t index) {
  const BlockMapEntry& entry = At(index);
  if (entry.owner == 0) ++mFreeCount;
  if (entry.owner == 0 && entry.sequence == 0) mFreeCandidates.insert(index);
  if (entry.owner != 0 && entry.sequence == 0) mFirstBlocks.insert({entry.owner, index});
}

void BlockMap::Unindex(int32_t index) {
  const BlockMapEntry& entry = At(index);
  if (entry.owner == 0) --mFreeCount;
  mFreeCandidates.erase(index);
  mFirstBlocks.erase({entry.owner, index});
}

bool BlockMap::Add(const BlockMapEntry& entry) {
  auto index = static_cast<int32_t>(mEntries.size());
  if (!mIndexByOffset.emplace(entry.offset, index).second) return false;
  ++mGeneration;
  mEntries.push_back(entry);
  Index(index);
  return true;
}

void BlockMap::Assign(int32_t index, int32_t owner, int32_t sequence) {
  ++mGeneration;
  Unindex(index);
  mEntries[static_cast<size_t>(index)].owner = owner;
  mEntries[static_cast<size_t>(index)].sequence = sequence;
  Index(index);
}

int32_t BlockMap::IndexOf(int32_t offset) const {
  auto found = mIndexByOffset.find(offset);
  return found == mIndexByOffset.end() ? -1 : found->second;
}

int32_t BlockMap::FirstBlockOf(int32_t owner) const {
  auto found = mFirstBlocks.lower_bound({owner, INT32_MIN});
  if (found == mFirstBlocks.end() || found->first != owner) return -1;
  return At(found->second).offset;
}

int32_t BlockMap::FirstFreeCandidate() const {
  return mFreeCandidates.empty() ? -1 : *mFreeCandidates.begin();
}

void BlockMap::SetAside(int32_t index) { mFreeCandidates.erase(index); }

std::string BlockMap::Record() const {
  std::string record(kMapRecordHeaderSize + mEntries.size() * kMapEntrySize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(record.data());
  PutUInt32(bytes, kBlockMapTag, ByteOrder::kBigEndian);
  PutInt32(bytes + 4, Count(), ByteOrder::kBigEndian);
  unsigned char* at = bytes + kMapRecordHeaderSize;
  for (const BlockMapEntry& entry : mEntries) {
    PutInt32(at, entry.offset, ByteOrder::kBigEndian);
    PutInt32(at + 4, entry.owner, ByteOrder::kBigEndian);
    PutInt32(at + 8, entry.sequence, ByteOrder::kBigEndian);
    at += kMapEntrySize;
  }
  return record;
}

bool BlockMap::ParseRecord(const unsigned char* bytes, size_t length) {
  Clear();
  if (length < static_cast<size_t>(kMapRecordHeaderSize)) return false;
  if (GetUInt32(bytes, ByteOrder::kBigEndian) != kBlockMapTag) return false;
  int32_t count = GetInt32(bytes + 4, ByteOrder::kBigEndian);
  if (count < 0 || static_cast<size_t>(count) > (length - kMapRecordHeaderSize) / kMapEntrySize) {
    return false;
  }
  mEntries.reserve(static_cast<size_t>(count));
  const unsigned char* at = bytes + kMapRecordHeaderSize;
  for (int32_t i = 0; i < count; ++i, at += kMapEntrySize) {
    // A damaged record may list an offset twice; handing one block out twice would tie two
    // files together, so only the first mention counts.
    (void)Add({GetInt32(at, ByteOrder::kBigEndian), GetInt32(at + 4, ByteOrder::kBigEndian),
               GetInt32(at + 8, ByteOrder::kBigEndian)});
  }
  return true;
}

// ---- Opening and closing ----------------------------------------------------------------------

BlockStore::~BlockStore() { Close(); }

bool BlockStore::Attach(BinaryStream* stream, std::unique_ptr<BinaryStream> owned) {
  if (mStream != nullptr || stream == nullptr) return false;
  mStream = stream;
  mOwnedStream = std::move(owned);
  mMapSaved = false;
  return true;
}

bool BlockStore::Create(std::unique_ptr<BinaryStream> stream) {
  BinaryStream* raw = stream.get();
  return Attach(raw, std::move(stream)) && CreateContainer();
}

bool BlockStore::Create(BinaryStream& stream) {
  return Attach(&stream, nullptr) && CreateContainer();
}

bool BlockStore::Open(std::unique_ptr<BinaryStream> stream) {
  BinaryStream* raw = stream.get();
  return Attach(raw, std::move(stream)) && OpenContainer();
}

bool BlockStore::Open(BinaryStream& stream) { return Attach(&stream, nullptr) && OpenContainer(); }

void BlockStore::PutHeader(unsigned char* bytes, int32_t owner, int32_t sequence,
                           int32_t size) const {
  PutUInt32(bytes, kBlockStartMark, ByteOrder::kBigEndian);
  PutInt32(bytes + 4, owner, ByteOrder::kBigEndian);
  PutInt32(bytes + 8, sequence, ByteOrder::kBigEndian);
  PutDouble(bytes + 12, size, mHeaderDoubleOrder);
  PutDouble(bytes + kBlockNextOffset, 0.0, mHeaderDoubleOrder);
}

bool BlockStore::CreateContainer() {
  mVersion = kVolumeVersion;
  mHeaderDoubleOrder = ByteOrder::kBigEndian;
  mEntryOrder = ByteOrder::kBigEndian;
  unsigned char bytes[kPreambleSize + kBookkeepingBlockSize] = {};
  PutUInt32(bytes, kVolumeMagic, ByteOrder::kBigEndian);
  PutInt32(bytes + 4, kVolumeVersion, ByteOrder::kBigEndian);
  unsigned char* block = bytes + kFirstBlockOffset;
  PutHeader(block, kBookkeepingFileId, 0, kBookkeepingBlockSize);
  PutInt32(block + kBlockHeaderSize + kCounterOffset, kRootFileId, ByteOrder::kBigEndian);
  PutInt32(block + kBlockHeaderSize + kMapLengthOffset, 0, ByteOrder::kBigEndian);
  PutUInt32(block + kBookkeepingBlockSize - 4, kBlockEndMark, ByteOrder::kBigEndian);
  mLength = 0;
  mValid = mStream->SetLength(0) && WriteAt(0, bytes, sizeof bytes);
  mBookkeepingBlock = kFirstBlockOffset;
  mMap.Clear();
  return mValid;
}

void BlockStore::Refuse() {
  mValid = false;
  if (mOwnedStream != nullptr) {
    mClosedError = mStream->LastError();
    mOwnedStream->CloseFile();
    mOwnedStream.reset();
    mStream = nullptr;
  }
}

bool BlockStore::OpenContainer() {
  unsigned char preamble[kPreambleSize];
  mLength = mStream->GetLength();
  if (!ReadAt(0, preamble, kPreambleSize) ||
      GetUInt32(preamble, ByteOrder::kBigEndian) != kVolumeMagic) {
    Refuse();
    return false;
  }
  mVersion = GetInt32(preamble + 4, ByteOrder::kBigEndian);
  if (mVersion > kVolumeVersion) {
    Refuse();
    return false;
  }
  mHeaderDoubleOrder = mVersion == 1 ? ByteOrder::kLittleEndian : ByteOrder::kBigEndian;
  mEntryOrder = mVersion < 3 ? ByteOrder::kLittleEndian : ByteOrder::kBigEndian;
  BlockHeader first{};
  if (!ReadHeader(kFirstBlockOffset, &first) || first.owner != kBookkeepingFileId ||
      first.size < kBlockHeaderSize + 8) {
    Refuse();
    return false;
  }
  mValid = true;
  FindBookkeepingBlock();
  if (!LoadMap()) {
    RebuildMap();
    mRebuiltMap = true;
    // A store that cannot save (a read-only container) still works from the rebuilt map.
    (void)SaveMap();
  }
  return true;
}

// File 1 starts at the first block that carries owner 1 and sequence 0, found by walking the
// headers from offset 8 (in every sound container, the block at 8 itself).
void BlockStore::FindBookkeepingBlock() {
  int64_t offset = kFirstBlockOffset;
  BlockHeader header{};
  while (ReadHeader(offset, &header)) {
    if (header.owner == kBookkeepingFileId && header.sequence == 0) {
      mBookkeepingBlock = static_cast<int32_t>(offset);
      return;
    }
    offset += header.size;
  }
  mBookkeepingBlock = -1;
}

bool BlockStore::LoadMap() {
  ScopedFile file(this, kBookkeepingFileId);
  int32_t length = 0;
  if (file.Descriptor() < 0 || !Seek(file.Descriptor(), kMapLengthOffset) ||
      !ReadInt32(file.Descriptor(), &length, ByteOrder::kBigEndian) || length < 0 ||
      length > mLength) {
    return false;
  }
  // Read piece by piece so that a length field larger than the chain costs no more memory than
  // the bytes that are really there.
  std::vector<unsigned char> record;
  while (static_cast<int32_t>(record.size()) < length) {
    int32_t want = std::min(kReadChunk, length - static_cast<int32_t>(record.size()));
    size_t at = record.size();
    record.resize(at + static_cast<size_t>(want));
    int32_t got = 0;
    if (!Read(file.Descriptor(), record.data() + at, want, &got)) return false;
  }
  return mMap.ParseRecord(record.data(), record.size());
}

void BlockStore::RebuildMap() {
  mMap.Clear();
  int64_t offset = kFirstBlockOffset;
  BlockHeader header{};
  while (ReadHeader(offset, &header)) {
    (void)mMap.Add(
        {static_cast<int32_t>(offset), header.owner, header.owner == 0 ? 0 : header.sequence});
    offset += header.size;
  }
}

// Walks the headers from offset 8 as RebuildMap does and gives every block it reaches the owner
// and sequence its header names; entries the walk does not reach keep what the map said. Done
// once per store: the walk reads every header up to the first damaged one.
void BlockStore::RefreshMapFromHeaders() {
  mMapRefreshed = true;
  int64_t offset = kFirstBlockOffset;
  BlockHeader header{};
  while (ReadHeader(offset, &header)) {
    auto at = static_cast<int32_t>(offset);
    int32_t sequence = header.owner == 0 ? 0 : header.sequence;
    int32_t index = mMap.IndexOf(at);
    if (index < 0) {
      (void)mMap.Add({at, header.owner, sequence});
    } else if (mMap.At(index).owner != header.owner || mMap.At(index).sequence != sequence) {
      mMap.Assign(index, header.owner, sequence);
    }
    offset += header.size;
  }
}

bool BlockStore::SaveMap() {
  if (!mValid) return false;
  // The store alone writes file 1, so a map equal to the one it last saved is there already;
  // a map that has not changed since is not even made again.
  if (mMapSaved && mMap.Generation() == mSavedGeneration) return true;
  // Writing the map may change it (file 1 may need another block): what was saved is the map
  // of the generation it was made from.
  const uint64_t generation = mMap.Generation();
  std::string record = mMap.Record();
  if (record.size() > static_cast<size_t>(kLargestContainer)) return false;
  if (mMapSaved && record == mSavedMap) {
    mSavedGeneration = generation;
    return true;
  }
  mMapSaved = false;
  ScopedFile file(this, kBookkeepingFileId);
  int32_t d = file.Descriptor();
  bool saved = d >= 0 && Seek(d, kMapLengthOffset) &&
               WriteInt32(d, static_cast<int32_t>(record.size()), ByteOrder::kBigEndian) &&
               Write(d, record.data(), static_cast<int32_t>(record.size()));
  if (saved) {
    mSavedMap = std::move(record);
    mSavedGeneration = generation;
    mMapSaved = true;
  }
  return saved;
}

bool BlockStore::Flush() {
  if (!mValid) return false;
  bool saved = SaveMap();
  mStream->Flush();
  return saved;
}

bool BlockStore::Close() {
  if (mStream == nullptr) return false;
  bool saved = false;
  if (mValid) {
    for (size_t d = 0; d < mSlots.size(); ++d) {
      if (mSlots[d].chain != nullptr) CloseFile(static_cast<int32_t>(d));
    }
    saved = Flush();
  }
  mValid = false;
  mClosedError = mStream->LastError();
  if (mOwnedStream != nullptr) {
    mOwnedStream->CloseFile();
    mOwnedStream.reset();
  }
  mStream = nullptr;
  return saved;
}

void BlockStore::Abandon() {
  mSlots.clear();
  mFreeSlots.clear();
  mChains.clear();
  Refuse();
}

int32_t BlockStore::LastError() const {
  return mStream != nullptr ? mStream->LastError() : mClosedError;
}

// ---- Container access -------------------------------------------------------------------------

bool BlockStore::ReadAt(int64_t offset, void* buffer, int32_t count) {
  if (offset < 0 || offset > kLargestContainer) return false;
  return mStream->SeekFromStart(static_cast<int32_t>(offset)) &&
         mStream->ReadExactly(buffer, count);
}

bool BlockStore::WriteAt(int64_t offset, const void* buffer, int32_t count) {
  if (offset < 0 || offset + count > kLargestContainer) return false;
  if (!mStream->SeekFromStart(static_cast<int32_t>(offset)) || !mStream->WriteData(buffer, count)) {
    return false;
  }
  mLength = std::max(mLength, offset + count);
  return true;
}

// A header is sound when all of it lies inside the container, it starts with the start mark, and
// its size is a whole number from 32 up to what is left of the container. The link is checked
// only when it is followed.
bool BlockStore::ReadHeader(int64_t offset, BlockHeader* header) {
  unsigned char bytes[kBlockHeaderSize];
  if (offset < kFirstBlockOffset || offset + kBlockHeaderSize > mLength ||
      !ReadAt(offset, bytes, kBlockHeaderSize) ||
      GetUInt32(bytes, ByteOrder::kBigEndian) != kBlockStartMark) {
    return false;
  }
  int64_t size =
      WholeNumberIn(GetDouble(bytes + 12, mHeaderDoubleOrder), kBlockOverhead, mLength - offset);
  if (size < 0) return false;
  double next = GetDouble(bytes + kBlockNextOffset, mHeaderDoubleOrder);
  header->owner = GetInt32(bytes + 4, ByteOrder::kBigEndian);
  header->sequence = GetInt32(bytes + 8, ByteOrder::kBigEndian);
  header->size = static_cast<int32_t>(size);
  header->next = next == 0.0 ? 0 : WholeNumberIn(next, kFirstBlockOffset, kLargestContainer);
  return true;
}

// ---- Files and blocks -------------------------------------------------------------------------

bool BlockStore::InOpenChain(int32_t offset) const {
  for (const auto& [id, chain] : mChains) {
    if (chain.visited.count(offset) != 0) return true;
  }
  return false;
}

// Takes the first free block in map order whose header is sound and whose size lies from 256 to
// 16384, or appends a new 1024-byte block at the container's end, and writes its header for
// `owner` and `sequence`. The map says which blocks may be free, but a saved map lags behind the
// headers (a block freed before the save may have been taken again since), so a block listed
// free whose header names an owner, or that an open file still uses, is passed over. A new block is
// written in one piece with the first of the `count` payload bytes the caller has for it (zeros
// after them); `*consumed` tells how many went in, none for a reused block.
bool BlockStore::Allocate(int32_t owner, int32_t sequence, const unsigned char* payload,
                          int32_t count, int32_t* offset, int32_t* size, int32_t* consumed) {
  *consumed = 0;
  unsigned char header[kBlockHeaderSize];
  for (int32_t index = mMap.FirstFreeCandidate(); index >= 0; index = mMap.FirstFreeCandidate()) {
    int32_t at = mMap.At(index).offset;
    BlockHeader found{};
    if (ReadHeader(at, &found) && found.owner == 0 && found.size >= kSmallestReusableBlock &&
        found.size <= kLargestReusableBlock && !InOpenChain(at)) {
      PutHeader(header, owner, sequence, found.size);
      if (!WriteAt(at, header, kBlockHeaderSize)) return false;
      mMap.Assign(index, owner, sequence);
      *offset = at;
      *size = found.size;
      return true;
    }
    mMap.SetAside(index);
  }
  int64_t at = mLength;
  if (at + kNewBlockSize > kLargestContainer) return false;
  unsigned char block[kNewBlockSize] = {};
  PutHeader(block, owner, sequence, kNewBlockSize);
  int32_t used = std::min(count, kNewBlockSize - kBlockOverhead);
  if (used > 0) std::memcpy(block + kBlockHeaderSize, payload, static_cast<size_t>(used));
  PutUInt32(block + kNewBlockSize - 4, kBlockEndMark, ByteOrder::kBigEndian);
  if (!WriteAt(at, block, kNewBlockSize)) return false;
  *consumed = std::max(used, 0);
  auto newOffset = static_cast<int32_t>(at);
  int32_t listed = mMap.IndexOf(newOffset);  // a damaged map may list offsets past the end
  if (listed >= 0) {
    mMap.Assign(listed, owner, sequence);
  } else {
    (void)mMap.Add({newOffset, owner, sequence});
  }
  *offset = newOffset;
  *size = kNewBlockSize;
  return true;
}

int32_t BlockStore::NewFileId() {
  if (!mValid) return 0;
  int32_t id = 0;
  {
    ScopedFile file(this, kBookkeepingFileId);
    int32_t d = file.Descriptor();
    if (d < 0 || !ReadInt32(d, &id, ByteOrder::kBigEndian)) return 0;
    // Ids are never reused: a counter that points below the first ordinary id, at its limit, or
    // at a file that still has blocks is damage, and no id is handed out.
    if (id < kRootFileId || id == INT32_MAX || mMap.FirstBlockOf(id) >= 0) return 0;
    if (!Seek(d, kCounterOffset) || !WriteInt32(d, id + 1, ByteOrder::kBigEndian)) return 0;
  }
  int32_t offset = 0;
  int32_t size = 0;
  int32_t consumed = 0;
  return Allocate(id, 0, nullptr, 0, &offset, &size, &consumed) ? id : 0;
}

bool BlockStore::FileExists(int32_t id) const {
  if (!mValid || id <= 0) return false;
  return id == kBookkeepingFileId ? mBookkeepingBlock >= 0 : mMap.FirstBlockOf(id) >= 0;
}

bool BlockStore::DeleteFile(int32_t id) {
  if (!mValid || id <= kBookkeepingFileId || IsFileOpen(id)) return false;
  int64_t offset = mMap.FirstBlockOf(id);
  if (offset < 0) return false;
  // Each step frees the block it visits, so a chain that loops back meets a block that is no
  // longer this file's and stops; the step limit also stops a stream that drops its writes.
  unsigned char zero[4] = {};
  for (int64_t steps = mLength / kBlockOverhead + 1; steps > 0; --steps) {
    BlockHeader header{};
    if (!ReadHeader(offset, &header) || header.owner != id) return false;
    if (!WriteAt(offset + kBlockOwnerOffset, zero, 4)) return false;
    int32_t index = mMap.IndexOf(static_cast<int32_t>(offset));
    if (index >= 0) mMap.Assign(index, 0, 0);
    if (header.next <= 0) return header.next == 0;
    offset = header.next;
  }
  return false;
}

int32_t BlockStore::OpenFile(int32_t id) {
  if (!mValid || id <= 0) return -1;
  if (mFreeSlots.empty() && mSlots.size() >= static_cast<size_t>(kMaxOpenFiles)) return -1;
  auto existing = mChains.find(id);
  Chain* chain = nullptr;
  if (existing != mChains.end()) {
    chain = &existing->second;
  } else {
    int32_t first = id == kBookkeepingFileId ? mBookkeepingBlock : mMap.FirstBlockOf(id);
    BlockHeader header{};
    auto sound = [&] { return first >= 0 && ReadHeader(first, &header) && header.owner == id; };
    if (!sound()) {
      // A saved map lags behind the headers: a file whose first block it misplaces is looked
      // for again once the map has been brought in line with them.
      if (id == kBookkeepingFileId || mMapRefreshed) return -1;
      RefreshMapFromHeaders();
      first = mMap.FirstBlockOf(id);
      if (!sound()) return -1;
    }
    chain = &mChains[id];
    chain->owner = id;
    chain->blocks.push_back({first, header.size, header.sequence, 0});
    chain->next = header.next;
    chain->visited.insert(first);
  }
  int32_t descriptor = 0;
  if (mFreeSlots.empty()) {
    descriptor = static_cast<int32_t>(mSlots.size());
    mSlots.emplace_back();
  } else {
    descriptor = *mFreeSlots.rbegin();
    mFreeSlots.erase(descriptor);
  }
  mSlots[static_cast<size_t>(descriptor)] = OpenSlot{chain, 0, 0};
  ++chain->descriptors;
  return descriptor;
}

bool BlockStore::CloseFile(int32_t descriptor) {
  OpenSlot* file = Slot(descriptor);
  if (file == nullptr) return false;
  if (--file->chain->descriptors == 0) mChains.erase(file->chain->owner);
  *file = OpenSlot{};
  mFreeSlots.insert(descriptor);
  return true;
}

BlockStore::OpenSlot* BlockStore::Slot(int32_t descriptor) {
  if (!mValid || descriptor < 0 || static_cast<size_t>(descriptor) >= mSlots.size()) return nullptr;
  OpenSlot* file = &mSlots[static_cast<size_t>(descriptor)];
  return file->chain != nullptr ? file : nullptr;
}

const BlockStore::OpenSlot* BlockStore::Slot(int32_t descriptor) const {
  if (!mValid || descriptor < 0 || static_cast<size_t>(descriptor) >= mSlots.size()) return nullptr;
  const OpenSlot* file = &mSlots[static_cast<size_t>(descriptor)];
  return file->chain != nullptr ? file : nullptr;
}

int64_t BlockStore::KnownEnd(const Chain& chain) {
  const ChainBlock& last = chain.blocks.back();
  return last.start + last.size - kBlockOverhead;
}

// Learns the next block of the chain: its header must be sound, carry the chain's owner and not
// be one the chain already holds. Any fault breaks the link for good.
bool BlockStore::Extend(Chain* chain) {
  BlockHeader header{};
  int64_t next = chain->next;
  if (next <= 0) return false;
  if (!ReadHeader(next, &header) || header.owner != chain->owner ||
      chain->visited.count(static_cast<int32_t>(next)) != 0) {
    chain->next = -1;
    return false;
  }
  int64_t start = KnownEnd(*chain);
  chain->blocks.push_back({static_cast<int32_t>(next), header.size, header.sequence, start});
  chain->visited.insert(static_cast<int32_t>(next));
  chain->next = header.next;
  return true;
}

// Gives the chain a new last block, numbered one after the current last, and links it. Up to
// `count` bytes of `payload` may go into the new block with it (`*consumed` says how many).
bool BlockStore::AppendBlock(Chain* chain, const unsigned char* payload, int32_t count,
                             int32_t* consumed) {
  int32_t sequence = chain->blocks.back().sequence;
  if (chain->next != 0 || sequence == INT32_MAX) return false;
  int32_t offset = 0;
  int32_t size = 0;
  if (!Allocate(chain->owner, sequence + 1, payload, count, &offset, &size, consumed)) {
    return false;
  }
  unsigned char link[8];
  PutDouble(link, offset, mHeaderDoubleOrder);
  if (!WriteAt(static_cast<int64_t>(chain->blocks.back().offset) + kBlockNextOffset, link, 8)) {
    return false;
  }
  int64_t start = KnownEnd(*chain);
  chain->blocks.push_back({offset, size, sequence + 1, start});
  chain->visited.insert(offset);
  return true;
}

bool BlockStore::Seek(int32_t descriptor, int64_t position) {
  OpenSlot* file = Slot(descriptor);
  if (file == nullptr || position < 0) return false;
  if (position == file->position) return true;
  Chain* chain = file->chain;
  while (KnownEnd(*chain) < position) {
    if (!Extend(chain)) return false;
  }
  // The last block that starts at or before the position: at a boundary, the following block.
  auto after =
      std::upper_bound(chain->blocks.begin(), chain->blocks.end(), position,
                       [](int64_t value, const ChainBlock& block) { return value < block.start; });
  file->block = static_cast<int32_t>(after - chain->blocks.begin()) - 1;
  file->position = position;
  return true;
}

int64_t BlockStore::Position(int32_t descriptor) const {
  const OpenSlot* file = Slot(descriptor);
  return file == nullptr ? -1 : file->position;
}

bool BlockStore::Read(int32_t descriptor, void* buffer, int32_t count, int32_t* bytesRead) {
  *bytesRead = 0;
  OpenSlot* file = Slot(descriptor);
  if (file == nullptr) return false;
  if (count <= 0) return true;
  auto* bytes = static_cast<unsigned char*>(buffer);
  Chain* chain = file->chain;
  // The container bytes one gathered read brought, valid during this call only.
  int64_t gatheredAt = 0;
  int64_t gatheredSize = 0;
  while (*bytesRead < count) {
    const ChainBlock& block = chain->blocks[static_cast<size_t>(file->block)];
    int64_t inBlock = file->position - block.start;
    int64_t available = block.size - kBlockOverhead - inBlock;
    if (available <= 0) {
      if (static_cast<size_t>(file->block) + 1 == chain->blocks.size() && !Extend(chain)) {
        return false;
      }
      ++file->block;
      continue;
    }
    auto n = static_cast<int32_t>(std::min<int64_t>(available, count - *bytesRead));
    const int64_t at = block.offset + kBlockHeaderSize + inBlock;
    if (n < count - *bytesRead && (at < gatheredAt || at + n > gatheredAt + gatheredSize)) {
      gatheredAt = at;
      gatheredSize = Gather(*chain, file->block, at, count - *bytesRead);
    }
    if (at >= gatheredAt && at + n <= gatheredAt + gatheredSize) {
      std::memcpy(bytes + *bytesRead, mGathered.data() + (at - gatheredAt), static_cast<size_t>(n));
    } else if (!ReadAt(at, bytes + *bytesRead, n)) {
      return false;
    }
    *bytesRead += n;
    file->position += n;
  }
  return true;
}

int64_t BlockStore::SpanEnd(const Chain& chain, int32_t first, int64_t at, int64_t want,
                            int32_t* last) const {
  // The known blocks that follow one another in the container, up to the bytes wanted: their
  // payloads lie between the headers and end marks that one read or write takes along.
  auto index = static_cast<size_t>(first);
  const int64_t endMark = kBlockOverhead - kBlockHeaderSize;
  int64_t end =
      static_cast<int64_t>(chain.blocks[index].offset) + chain.blocks[index].size - endMark;
  int64_t payload = end - at;
  while (payload < want && end - at < kGatherLimit && index + 1 < chain.blocks.size()) {
    const ChainBlock& current = chain.blocks[index];
    const ChainBlock& next = chain.blocks[index + 1];
    if (static_cast<int64_t>(next.offset) != static_cast<int64_t>(current.offset) + current.size) {
      break;
    }
    ++index;
    const int64_t piece = std::min<int64_t>(next.size - kBlockOverhead, want - payload);
    end = static_cast<int64_t>(next.offset) + kBlockHeaderSize + piece;
    payload += piece;
  }
  *last = static_cast<int32_t>(index);
  return index > static_cast<size_t>(first) && end <= mLength ? end : 0;
}

int64_t BlockStore::Gather(const Chain& chain, int32_t first, int64_t at, int64_t want) {
  int32_t last = first;
  const int64_t end = SpanEnd(chain, first, at, want, &last);
  if (end == 0) return 0;
  mGathered.resize(static_cast<size_t>(end - at));
  return ReadAt(at, mGathered.data(), static_cast<int32_t>(end - at)) ? end - at : 0;
}

bool BlockStore::WriteSpan(OpenSlot* file, const unsigned char* bytes, int64_t want,
                           int64_t* written) {
  *written = 0;
  const Chain& chain = *file->chain;
  const ChainBlock& first = chain.blocks[static_cast<size_t>(file->block)];
  const int64_t at = first.offset + kBlockHeaderSize + (file->position - first.start);
  int32_t last = file->block;
  const int64_t end = SpanEnd(chain, file->block, at, want, &last);
  // The headers and end marks between the payloads are written back as they are.
  if (end == 0) return true;
  mGathered.resize(static_cast<size_t>(end - at));
  if (!ReadAt(at, mGathered.data(), static_cast<int32_t>(end - at))) return true;
  int64_t from = at;
  for (int32_t index = file->block; index <= last; ++index) {
    const ChainBlock& block = chain.blocks[static_cast<size_t>(index)];
    const int64_t to =
        std::min<int64_t>(block.offset + block.size - (kBlockOverhead - kBlockHeaderSize), end);
    std::memcpy(mGathered.data() + (from - at), bytes + *written, static_cast<size_t>(to - from));
    *written += to - from;
    if (index < last) from = chain.blocks[static_cast<size_t>(index) + 1].offset + kBlockHeaderSize;
  }
  if (!WriteAt(at, mGathered.data(), static_cast<int32_t>(end - at))) return false;
  file->block = last;
  file->position += *written;
  return true;
}

bool BlockStore::Write(int32_t descriptor, const void* buffer, int32_t count) {
  OpenSlot* file = Slot(descriptor);
  if (file == nullptr || count < 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  Chain* chain = file->chain;
  int32_t written = 0;
  while (written < count) {
    const ChainBlock& block = chain->blocks[static_cast<size_t>(file->block)];
    int64_t inBlock = file->position - block.start;
    int64_t available = block.size - kBlockOverhead - inBlock;
    if (available <= 0) {
      int32_t consumed = 0;
      if (static_cast<size_t>(file->block) + 1 == chain->blocks.size()) {
        bool grown = chain->next == 0
                         ? AppendBlock(chain, bytes + written, count - written, &consumed)
                         : Extend(chain);
        if (!grown) return false;
      }
      ++file->block;
      written += consumed;
      file->position += consumed;
      continue;
    }
    auto n = static_cast<int32_t>(std::min<int64_t>(available, count - written));
    if (n < count - written) {
      int64_t spanned = 0;
      if (!WriteSpan(file, bytes + written, count - written, &spanned)) return false;
      written += static_cast<int32_t>(spanned);
      if (spanned > 0) continue;
    }
    if (!WriteAt(block.offset + kBlockHeaderSize + inBlock, bytes + written, n)) return false;
    written += n;
    file->position += n;
  }
  return true;
}

bool BlockStore::ReadInt32(int32_t descriptor, int32_t* value, ByteOrder order) {
  unsigned char bytes[4];
  int32_t got = 0;
  if (!Read(descriptor, bytes, 4, &got)) return false;
  *value = GetInt32(bytes, order);
  return true;
}

bool BlockStore::WriteInt32(int32_t descriptor, int32_t value, ByteOrder order) {
  unsigned char bytes[4];
  PutInt32(bytes, value, order);
  return Write(descriptor, bytes, 4);
}

bool BlockStore::ReadDouble(int32_t descriptor, double* value, ByteOrder order) {
  unsigned char bytes[8];
  int32_t got = 0;
  if (!Read(descriptor, bytes, 8, &got)) return false;
  *value = GetDouble(bytes, order);
  return true;
}

bool BlockStore::WriteDouble(int32_t descriptor, double value, ByteOrder order) {
  unsigned char bytes[8];
  PutDouble(bytes, value, order);
  return Write(descriptor, bytes, 8);
}

}  // namespace vantor
