// The lower layer of the container file: blocks chained into numbered files, the map of every
// block with its lookup index, file ids, and reads, writes and seeks on open files.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "volume/BinaryStream.h"
#include "volume/VolumeFormat.h"

namespace vantor {

// One block of the container as the map lists it. Owner 0 marks a free block.
struct BlockMapEntry {
  int32_t offset;
  int32_t owner;
  int32_t sequence;
};

// The list of blocks in the order they were added, as saved in file 1, with an index beside it
// so that the questions the store asks cost O(log n): the first block of an owner (the first
// entry in map order with that owner and sequence 0), the entry at an offset, and the first free
// entry in map order. Offsets are unique: adding one that is already listed changes nothing.
class BlockMap {
 public:
  void Clear();
  // Appends an entry; false (and nothing added) when its offset is already listed.
  bool Add(const BlockMapEntry& entry);
  // Gives entry `index` a new owner and sequence; (0, 0) frees it.
  void Assign(int32_t index, int32_t owner, int32_t sequence);
  // The index of the entry at `offset`, or -1.
  [[nodiscard]] int32_t IndexOf(int32_t offset) const;
  // The offset of `owner`'s first block, or -1 when the map has none.
  [[nodiscard]] int32_t FirstBlockOf(int32_t owner) const;
  // The first entry in map order that is free (owner 0, sequence 0) and not set aside, or -1.
  [[nodiscard]] int32_t FirstFreeCandidate() const;
  // Sets a free entry aside: the store found no usable block there. It stays free in the map
  // and becomes a candidate again only when it is freed anew.
  void SetAside(int32_t index);

  [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(mEntries.size()); }
  // Entries whose owner is 0.
  [[nodiscard]] int32_t FreeCount() const { return mFreeCount; }
  [[nodiscard]] const BlockMapEntry& At(int32_t index) const {
    return mEntries[static_cast<size_t>(index)];
  }

  // Changes with every change of the entries (not with SetAside, which changes none).
  [[nodiscard]] uint64_t Generation() const { return mGeneration; }

  // The map as file 1 stores it (format in BlockStore.cpp).
  [[nodiscard]] std::string Record() const;
  // Replaces the map by a saved record. False, leaving the map empty, when the record does not
  // start with the tag or its count runs beyond its bytes.
  [[nodiscard]] bool ParseRecord(const unsigned char* bytes, size_t length);

 private:
  void Index(int32_t index);
  void Unindex(int32_t index);

  std::vector<BlockMapEntry> mEntries;
  int32_t mFreeCount = 0;
  std::unordered_map<int32_t, int32_t> mIndexByOffset;
  std::set<std::pair<int32_t, int32_t>> mFirstBlocks;  // (owner, index) of sequence-0 entries
  std::set<int32_t> mFreeCandidates;                   // indexes, so the first is in map order
  uint64_t mGeneration = 0;
};

// Owns the container stream (or borrows it), the block map and the open-file slots, and keeps
// the chain of block offsets of every open file so that seeks are lookups. Every operation of a
// store that is not valid fails. Used by one thread at a time.
//
// Callers must: call Create or Open once; close every descriptor they open (Close does it for
// them); not delete a file's blocks while it has a descriptor (DeleteFile refuses).
// Positions are logical offsets in a file's bytes (the payloads of its chain, in chain order).
// The store never trusts the container: a walk that meets a damaged header, a foreign owner or a
// block it has already visited ends with failure.
class BlockStore {
 public:
  BlockStore() = default;
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;
  // Closes the store as Close does.
  ~BlockStore();

  // Writes a new container of version 3 into the stream (emptying it first): the preamble and
  // file 1's first block. The store is valid when every write succeeded. A borrowed stream must
  // outlive the store.
  bool Create(std::unique_ptr<BinaryStream> stream);
  bool Create(BinaryStream& stream);
  // Takes up an existing container: checks the magic, a version not above 3 and file 1's first
  // block, then loads the saved block map or, when there is none, rebuilds it from the block
  // headers and saves it. An owned stream is destroyed at once when the container is refused.
  bool Open(std::unique_ptr<BinaryStream> stream);
  bool Open(BinaryStream& stream);
  // Closes every descriptor, saves the map, and closes and destroys an owned stream (a borrowed
  // one is flushed and left open). True when the map was saved. The store is invalid afterwards.
  bool Close();
  // Gives the container up without writing anything more: closes and destroys an owned stream.
  // The store is invalid afterwards. For a container whose making failed half-way.
  void Abandon();
  // Saves the map and flushes the container stream; true when the map was saved.
  bool Flush();
  // Writes the map into file 1; true when written.
  bool SaveMap();

  [[nodiscard]] bool IsValid() const { return mValid; }
  [[nodiscard]] int32_t Version() const { return mVersion; }
  // The byte order of the numbers in entry headers and folder contents.
  [[nodiscard]] ByteOrder EntryOrder() const { return mEntryOrder; }
  // True when Open found no saved map and rebuilt it.
  [[nodiscard]] bool RebuiltMap() const { return mRebuiltMap; }
  [[nodiscard]] const BlockMap& Map() const { return mMap; }
  // The container stream's last error code (kept after an owned stream was destroyed).
  [[nodiscard]] int32_t LastError() const;

  // Hands out the next file id and gives the file its first block; 0 on failure.
  [[nodiscard]] int32_t NewFileId();
  // Frees every block of the file's chain. Fails when the file is open, has no first block or
  // is file 1; a damaged link ends the walk with failure after freeing the blocks before it.
  bool DeleteFile(int32_t id);
  [[nodiscard]] bool IsFileOpen(int32_t id) const { return mChains.count(id) != 0; }
  // True when the file has a first block (file 1 always has).
  [[nodiscard]] bool FileExists(int32_t id) const;

  // A descriptor at position 0 of the file, or -1 when the file has no sound first block or
  // all 32767 slots are in use. The highest-numbered free slot is taken first. When the map
  // misplaces the file's first block, the map is first brought in line with the block headers
  // (once per store).
  [[nodiscard]] int32_t OpenFile(int32_t id);
  bool CloseFile(int32_t descriptor);
  // Moves to `position`. A negative position fails, and so does one beyond the end of the last
  // block's payload; the end itself is allowed. Never allocates. On failure nothing moves.
  bool Seek(int32_t descriptor, int64_t position);
  [[nodiscard]] int64_t Position(int32_t descriptor) const;
  // Reads `count` bytes at the position and advances by what was read. Fails when the chain
  // ends (or is damaged) before `count` bytes; `*bytesRead` tells how many arrived. A count of 0
  // or less succeeds at once.
  [[nodiscard]] bool Read(int32_t descriptor, void* buffer, int32_t count, int32_t* bytesRead);
  // Writes `count` bytes at the position and advances, giving the file new blocks as needed (a
  // write that ends exactly at a block's end adds nothing until more bytes come).
  [[nodiscard]] bool Write(int32_t descriptor, const void* buffer, int32_t count);
  // Typed numbers at the position in the given byte order.
  [[nodiscard]] bool ReadInt32(int32_t descriptor, int32_t* value, ByteOrder order);
  [[nodiscard]] bool WriteInt32(int32_t descriptor, int32_t value, ByteOrder order);
  [[nodiscard]] bool ReadDouble(int32_t descriptor, double* value, ByteOrder order);
  [[nodiscard]] bool WriteDouble(int32_t descriptor, double value, ByteOrder order);

 private:
  struct BlockHeader {
    int32_t owner;
    int32_t sequence;
    int32_t size;
    int64_t next;  // 0 ends the chain; -1 stands for a link that cannot be an offset
  };
  struct ChainBlock {
    int32_t offset;
    int32_t size;
    int32_t sequence;
    int64_t start;  // logical position of its first payload byte
  };
  // The known front of an open file's chain, shared by the file's descriptors.
  struct Chain {
    int32_t owner = 0;
    std::vector<ChainBlock> blocks;
    int64_t next = 0;  // the last known block's link: 0 ends the chain, -1 a broken link
    std::unordered_set<int32_t> visited;
    int32_t descriptors = 0;
  };
  struct OpenSlot {
    Chain* chain = nullptr;  // null for an empty slot
    int32_t block = 0;       // index into the chain
    int64_t position = 0;
  };

  bool Attach(BinaryStream* stream, std::unique_ptr<BinaryStream> owned);
  bool CreateContainer();
  bool OpenContainer();
  void Refuse();
  void FindBookkeepingBlock();
  bool LoadMap();
  void RebuildMap();
  void RefreshMapFromHeaders();

  [[nodiscard]] bool ReadAt(int64_t offset, void* buffer, int32_t count);
  // Where the container's bytes that hold `want` payload bytes from `at` (in block `first` of
  // `chain`) end, through the known blocks after it that follow it in the container (at most
  // about kGatherLimit bytes); `*last` is the last block they reach. 0 when they stay in `first`
  // or run past the container's end.
  [[nodiscard]] int64_t SpanEnd(const Chain& chain, int32_t first, int64_t at, int64_t want,
                                int32_t* last) const;
  // Reads those bytes into mGathered in one read: how many, or 0 when there is no such span or
  // the read failed.
  [[nodiscard]] int64_t Gather(const Chain& chain, int32_t first, int64_t at, int64_t want);
  // Writes up to `want` bytes at the file's position through such a span in one write, the
  // headers and end marks between read first and written back unchanged, and advances the file:
  // `*written` payload bytes, 0 when there is no span (or it could not be read). False when the
  // write failed.
  [[nodiscard]] bool WriteSpan(OpenSlot* file, const unsigned char* bytes, int64_t want,
                               int64_t* written);
  [[nodiscard]] bool WriteAt(int64_t offset, const void* buffer, int32_t count);
  [[nodiscard]] bool ReadHeader(int64_t offset, BlockHeader* header);
  void PutHeader(unsigned char* bytes, int32_t owner, int32_t sequence, int32_t size) const;
  [[nodiscard]] bool Allocate(int32_t owner, int32_t sequence, const unsigned char* payload,
                              int32_t count, int32_t* offset, int32_t* size, int32_t* consumed);
  [[nodiscard]] bool InOpenChain(int32_t offset) const;
  [[nodiscard]] bool Extend(Chain* chain);
  [[nodiscard]] bool AppendBlock(Chain* chain, const unsigned char* payload, int32_t count,
                                 int32_t* consumed);
  [[nodiscard]] OpenSlot* Slot(int32_t descriptor);
  [[nodiscard]] const OpenSlot* Slot(int32_t descriptor) const;
  [[nodiscard]] static int64_t KnownEnd(const Chain& chain);

  BinaryStream* mStream = nullptr;
  std::unique_ptr<BinaryStream> mOwnedStream;
  int32_t mClosedError = 0;
  bool mValid = false;
  bool mRebuiltMap = false;
  bool mMapSaved = false;  // file 1 holds mSavedMap, written by this store since it took the stream
  std::string mSavedMap;
  uint64_t mSavedGeneration = 0;  // the map's generation when it was found equal to mSavedMap
  static constexpr int64_t kGatherLimit = 256 * 1024;
  std::vector<unsigned char> mGathered;  // the bytes of the last gathered read
  bool mMapRefreshed = false;  // RefreshMapFromHeaders has run
  int32_t mVersion = 0;
  ByteOrder mHeaderDoubleOrder = ByteOrder::kBigEndian;
  ByteOrder mEntryOrder = ByteOrder::kBigEndian;
  int64_t mLength = 0;  // the container's length, kept as this store's writes change it
  int32_t mBookkeepingBlock = -1;
  BlockMap mMap;
  std::vector<OpenSlot> mSlots;
  std::set<int32_t> mFreeSlots;
  std::unordered_map<int32_t, Chain> mChains;  // by file id, while the file has descriptors
};

}  // namespace vantor
