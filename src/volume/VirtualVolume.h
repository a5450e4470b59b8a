// The container file seen as a folder tree: folders and files with names, four-character types,
// parents and dates, kept inside one stream by the block store; file contents as streams.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "foundation/TextString.h"
#include "volume/BinaryStream.h"
#include "volume/BlockStore.h"
#include "volume/FileStream.h"
#include "volume/VolumeFormat.h"

namespace vantor {

class VolumeFileStream;

// An entry of the tree as the volume last read it: file id, name and type. The empty entry has
// id 0 and type 0. Entries are plain values; the volume re-reads what it needs from the
// container, so a stale entry makes an operation fail rather than do harm (ids are never reused).
struct VolumeEntry {
  int32_t id = 0;
  TextString name;
  uint32_t type = 0;

  [[nodiscard]] bool IsEmpty() const { return id == 0; }
  [[nodiscard]] bool IsFolder() const { return type == kFolderType; }
};

// An entry's dates and content length. Dates are seconds since 1904-01-01 00:00 local time.
struct EntryInfo {
  double contentLength = 0.0;
  double creationTime = 0.0;
  double modificationTime = 0.0;
};

// A folder tree inside one container stream. The volume owns its block store, which owns (or
// borrows) the stream. Every operation of an invalid volume fails: false, an empty entry, null.
// Names are stored as raw bytes, at most 223 of them (longer names are cut), and read back
// tagged with the default encoding (kEncodingASCII). Folders list their children's ids in
// insertion order, a removal moving the last child into the freed place.
//
// Callers must: keep the volume alive while they use streams from OpenStream (closing the volume
// closes them, and they fail from then on); use it from one thread at a time. Changes to entries
// reach the container at once; the block map only when the volume is flushed or closed.
class VirtualVolume {
 public:
  VirtualVolume(const VirtualVolume&) = delete;
  VirtualVolume& operator=(const VirtualVolume&) = delete;
  // Closes the volume as Close does.
  ~VirtualVolume();

  // A new, empty volume written into the stream (which is emptied first): the root folder "/"
  // and nothing else. Never null; IsValid tells whether every write succeeded. The owned form
  // destroys the stream with the volume; a borrowed stream must outlive it.
  [[nodiscard]] static std::unique_ptr<VirtualVolume> Create(std::unique_ptr<BinaryStream> stream);
  [[nodiscard]] static std::unique_ptr<VirtualVolume> Create(BinaryStream& stream);
  // A volume over an existing container. Never null; invalid when the container is refused
  // (wrong magic, a version above 3, no sound first block), in which case an owned stream is
  // already destroyed. A container without a saved block map gets one rebuilt and saved.
  [[nodiscard]] static std::unique_ptr<VirtualVolume> Open(std::unique_ptr<BinaryStream> stream);
  [[nodiscard]] static std::unique_ptr<VirtualVolume> Open(BinaryStream& stream);
  // The same over a file of the operating system: CreateAt makes (or empties) the file, OpenAt
  // opens an existing one (kOpenReadOnly gives a volume whose changes all fail). A file that
  // cannot be opened gives an invalid volume whose LastError holds the system's code.
  [[nodiscard]] static std::unique_ptr<VirtualVolume> CreateAt(const TextString& path);
  [[nodiscard]] static std::unique_ptr<VirtualVolume> OpenAt(const TextString& path,
                                                             int32_t mode = kOpenReadWrite);

  // True when the container was accepted (or fully written by Create) and not yet closed.
  [[nodiscard]] bool IsValid() const { return mStore.IsValid(); }
  // The container stream's last error code.
  [[nodiscard]] int32_t LastError() const;
  // Read access to the block layer, for inspection and tests.
  [[nodiscard]] const BlockStore& Store() const { return mStore; }

  // The root folder {2, "/", fold}; the empty entry on an invalid volume.
  [[nodiscard]] VolumeEntry Root() const;
  // The entry with this file id as the container holds it; the empty entry when the id names no
  // file. A file whose header cannot be read gives {id, empty name, type 0}.
  [[nodiscard]] VolumeEntry EntryFor(int32_t id);

  // A new empty file in `parent`, which must be a folder (its stored type is checked). The name
  // must not be empty and the type must be neither 0 nor fold. Names need not be unique. Both
  // dates are the current time. Answers the new entry, or the empty entry (nothing is left behind).
  [[nodiscard]] VolumeEntry CreateFile(const VolumeEntry& parent, const TextString& name,
                                       uint32_t type);
  // A new empty folder in `parent`; as CreateFile.
  [[nodiscard]] VolumeEntry CreateFolder(const VolumeEntry& parent, const TextString& name);

  // The children of a folder in stored order. False (and `children` empty) when the entry is
  // not a folder or its child list cannot be read. A folder whose count exceeds its content has
  // no children. A child id that names no file gives {id, empty name, type 0}.
  [[nodiscard]] bool Children(const VolumeEntry& folder, std::vector<VolumeEntry>* children);
  // The folder holding the entry; the empty entry for the root and on failure.
  [[nodiscard]] VolumeEntry ParentOf(const VolumeEntry& entry);

  // Reads or writes the content length and both dates. A folder's content length bounds how
  // many children it can list, so SetInfo on a folder should keep it.
  [[nodiscard]] bool Info(const VolumeEntry& entry, EntryInfo* info);
  [[nodiscard]] bool SetInfo(const VolumeEntry& entry, const EntryInfo& info);

  // Renames an existing entry (root included); the name must not be empty and is cut to 223
  // bytes. On success `entry->name` becomes the stored name.
  [[nodiscard]] bool Rename(VolumeEntry* entry, const TextString& name);
  // Changes the type of a file (not a folder) to a type that is neither 0 nor fold. On success
  // `entry->type` becomes the new type.
  [[nodiscard]] bool SetType(VolumeEntry* entry, uint32_t type);
  // Moves the entry into `folder`: true when moved or already there. Refused when the target is
  // not a folder or lies inside the entry itself (the root included), and when the entry's old
  // parent does not list it.
  [[nodiscard]] bool MoveTo(const VolumeEntry& entry, const VolumeEntry& folder);
  // Frees the entry's blocks and takes it out of its parent. Refused for the root, a folder with
  // children, a file with an open stream, and an entry whose parent is not a folder.
  [[nodiscard]] bool Remove(const VolumeEntry& entry);

  // A stream over a file's content (not a folder's), positioned at 0; null on failure. The
  // stream's numbers follow its own byte-order switches, which start off.
  [[nodiscard]] std::unique_ptr<VolumeFileStream> OpenStream(const VolumeEntry& entry);

  // Saves the block map and flushes the container stream; true when the map was saved.
  bool Flush();
  // Closes every open stream (writing back its length), saves the map and closes the container
  // stream, destroying it when owned. True when the map was saved. Invalid afterwards.
  bool Close();

 private:
  friend class VolumeFileStream;

  VirtualVolume() = default;
  bool MakeRoot();
  [[nodiscard]] uint32_t StoredType(int32_t id);
  [[nodiscard]] int32_t StoredParent(int32_t id);
  [[nodiscard]] bool ChildIds(int32_t folder, std::vector<int32_t>* ids);
  [[nodiscard]] bool AddChild(int32_t folder, int32_t child);
  [[nodiscard]] bool RemoveChild(int32_t folder, int32_t child);
  [[nodiscard]] bool Contains(int32_t ancestor, int32_t id);
  void Forget(VolumeFileStream* stream) { mStreams.erase(stream); }

  BlockStore mStore;
  int32_t mOpenError = 0;  // the system's code when the container file could not be opened
  std::unordered_set<VolumeFileStream*> mStreams;  // open streams, closed with the volume
};

// A file's content inside a volume as a binary stream: position p is byte 256 + p of the file
// (after its entry header). Reads stop at the length; writes extend it. The stream keeps its
// length in memory and writes it back into the entry header when flushed or closed; growing it
// with SetLength writes zero bytes over the new range (a reused block still holds another
// file's old bytes), as does a write that starts past the length. Seeking beyond the end of the
// file's last block fails. Destroying the stream closes it; so does closing its volume.
class VolumeFileStream : public BinaryStream {
 public:
  ~VolumeFileStream() override;

  // A negative count reads nothing and succeeds; nothing is read at or past the length.
  [[nodiscard]] bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) override;
  [[nodiscard]] bool WriteData(const void* buffer, int32_t count) override;
  // Writes back the length when it changed and frees the descriptor. True when both succeeded.
  bool CloseFile() override;
  bool SeekFromStart(int32_t position) override;
  [[nodiscard]] int32_t GetLength() override { return mLength; }
  // Shrinking changes only the length; growing writes zeros from the old length to the new.
  bool SetLength(int32_t length) override;
  [[nodiscard]] int32_t GetPosition() override { return mPosition; }
  // Writes back the length when it changed and flushes the volume (map and container).
  void Flush() override;
  // Writes back the length when it changed, and nothing else.
  bool PublishLength() override { return mVolume != nullptr && WriteBackLength(); }

  [[nodiscard]] bool IsOpen() const { return mVolume != nullptr; }
  [[nodiscard]] int32_t FileId() const { return mFileId; }

 private:
  friend class VirtualVolume;

  VolumeFileStream(VirtualVolume* volume, int32_t fileId, int32_t descriptor, int32_t length,
                   double storedLength);
  [[nodiscard]] bool SeekStore(int64_t position);
  [[nodiscard]] bool WriteZeros(int64_t from, int64_t to);
  [[nodiscard]] bool WriteBackLength();
  bool Fail();

  VirtualVolume* mVolume;
  int32_t mFileId;
  int32_t mDescriptor;
  int32_t mLength;
  double mStoredLength;
  int32_t mPosition = 0;
  bool mSeekPending = true;
};

}  // namespace vantor
