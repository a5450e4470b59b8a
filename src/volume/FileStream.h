// File streams: the opening operations every stream over a named file offers, and the stream over
// a file of the operating system, shared so that others may read it while it is open but not write.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/TextString.h"
#include "platform/Platform.h"
#include "volume/BinaryStream.h"

namespace vantor {

// The opening mode of OpenExisting that gives reading only; any other mode reads and writes.
inline constexpr int32_t kOpenReadOnly = 1;
inline constexpr int32_t kOpenReadWrite = 3;

// A stream over a named file. This base opens nothing: its byte operations answer false (length
// and position -1), its openings false, so a subclass overrides only what it supports.
class FileStream : public BinaryStream {
 public:
  [[nodiscard]] bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) override;
  [[nodiscard]] bool WriteData(const void* buffer, int32_t count) override;
  bool CloseFile() override { return false; }
  bool SeekFromStart(int32_t position) override;
  [[nodiscard]] int32_t GetLength() override { return -1; }
  bool SetLength(int32_t length) override;
  [[nodiscard]] int32_t GetPosition() override { return -1; }

  // Creates the file at `path`, or empties an existing one, open for reading and writing.
  [[nodiscard]] virtual bool CreateNew(const TextString& path);
  // Opens an existing file: kOpenReadOnly reads only, any other mode reads and writes.
  [[nodiscard]] virtual bool OpenExisting(const TextString& path, int32_t mode);
  // Opens an existing file for reading and writing that is deleted when the stream closes.
  [[nodiscard]] virtual bool OpenTemporary(const TextString& path);
  // Lets go of the system's handle (and with it the file's lock) while the stream lives on.
  virtual void ReleaseHandle() {}
};

// A stream over a file of the operating system. Paths are converted to UTF-8 and handed to the
// system as bytes. Every opening locks the file so that others may read it but not write it: a
// file open for writing cannot be opened again, in this process or another, and a file open for
// reading cannot be opened for writing; readers share. A refused opening answers false at once
// with platform::FileErrorCode(kInUse) in LastError. Every failure keeps the system's error code
// in LastError. The stream addresses 32-bit positions: it never writes past 2^31 - 1 bytes (EFBIG),
// reads no further than that, and a longer file reports its length as a failure (0, EOVERFLOW)
// rather than as a wrapped number. Destroying the stream closes it.
//
// Reads are served from a cache of aligned pages of the file (8 MB at most, taken as needed;
// a read that walks on from the last page read reads the next pages with it); every write goes
// to the file at once and into the cached pages it covers, so the file
// holds every byte as soon as it is written and a failing write fails where it did before. The
// lock keeps other writers out while the file is open, so nothing changes the file behind the
// cache; every opening, closing and change of length drops it.
class NativeFileStream : public FileStream {
 public:
  NativeFileStream() = default;
  ~NativeFileStream() override;

  // A count of 0 succeeds with 0 bytes read without touching the file; fewer bytes than asked
  // for arrive only at the end of the file, which is success.
  [[nodiscard]] bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) override;
  [[nodiscard]] bool WriteData(const void* buffer, int32_t count) override;
  // Closes and forgets the handle. Always answers true; a failure the system reports on closing
  // still lands in LastError. A temporary file is gone afterwards.
  bool CloseFile() override;
  // Always answers true; a position the system refuses (any negative one) leaves the position as
  // it was and its error code in LastError. Callers that must know check GetPosition.
  bool SeekFromStart(int32_t position) override;
  // The length, or 0 on failure (LastError set).
  [[nodiscard]] int32_t GetLength() override;
  // Sets the length, filling growth with zero bytes; the position stays where it was.
  bool SetLength(int32_t length) override;
  // The position, or -1 on failure (LastError set).
  [[nodiscard]] int32_t GetPosition() override;
  // Pushes written bytes and the length to the medium; a failure lands in LastError. Once they
  // are there, flushing again before anything more is written has nothing to push.
  void Flush() override;

  // Each opening first closes a file the stream already has open.
  [[nodiscard]] bool CreateNew(const TextString& path) override;
  [[nodiscard]] bool OpenExisting(const TextString& path, int32_t mode) override;
  // The file's name is removed at once (see platform::File::OpenTemporary); its bytes go when
  // the stream closes or releases its handle, or when the process ends.
  [[nodiscard]] bool OpenTemporary(const TextString& path) override;
  // Closes the handle, releasing the lock (and a temporary file), but keeps the stream's record
  // of how it was opened. The stream then answers like a closed one until it is opened again.
  void ReleaseHandle() override;

  // True once CreateNew has succeeded on this stream.
  [[nodiscard]] bool WasCreated() const { return mCreated; }
  // True from a successful OpenTemporary until CloseFile or another opening.
  [[nodiscard]] bool IsTemporary() const { return mTemporary; }
  [[nodiscard]] bool IsOpen() const { return mFile.IsOpen(); }

 private:
  static constexpr size_t kNoPage = SIZE_MAX;
  // The pages form one list from the one used longest ago to the one used last.
  struct Page {
    int64_t start = -1;  // the file position of its first byte; -1 for an unused page
    size_t older = kNoPage;
    size_t newer = kNoPage;
    std::unique_ptr<unsigned char[]> bytes;  // the file's bytes there, zeros past its end
  };

  bool FailWith(int32_t code);
  bool FailFromFile() { return FailWith(mFile.LastError()); }
  // Learns the length once; false when the system cannot tell it or it is out of reach, in
  // which case reads go to the file directly.
  [[nodiscard]] bool KnowLength();
  // The cached page starting at `start` (a multiple of the page size), read from the file when
  // it is not cached; null when the read failed. Moves the file's position.
  [[nodiscard]] Page* PageAt(int64_t start);
  // A slot for a page: a new one while there is room, else the one used longest ago, emptied.
  [[nodiscard]] size_t FreeSlot();
  // Moves a page of the list to its end, as the one used last.
  void MakeNewest(size_t slot);
  // Puts a page that is in no list at the end of the list.
  void LinkNewest(size_t slot);
  // Copies bytes just written at `position` into the cached pages they fall in.
  void PatchPages(int64_t position, const unsigned char* bytes, int64_t count);
  void DropCache();

  platform::File mFile;
  std::vector<Page> mPages;
  std::unordered_map<int64_t, size_t> mPageIndex;  // page start -> index in mPages
  size_t mLastPage = 0;                            // the page the last read used
  size_t mNewest = kNoPage;
  size_t mOldest = kNoPage;
  int64_t mLastMiss = -1;               // the start of the last page read from the file
  std::vector<unsigned char> mReadAhead;  // the bytes of that read
  int64_t mLength = -1;  // the file's length once known, else -1
  // Bytes may have reached the file since it was opened or last pushed to the medium; Flush
  // asks the system only then.
  bool mUnsynced = false;
  bool mCreated = false;
  bool mTemporary = false;
};

}  // namespace vantor
