// The refusing defaults of file streams, and the stream over an operating-system file with its
// 32-bit limits kept in front of the platform's 64-bit file.
#include "volume/FileStream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/TextEncoding.h"

namespace vantor {
namespace {

constexpr int64_t kMaxStreamLength = INT32_MAX;
constexpr int64_t kPageSize = 8192;
// 8 MB: a table of a hundred thousand rows or so stays in memory between statements.
constexpr size_t kMaxPages = 1024;
// A walk through the file reads this many pages at a time.
constexpr int64_t kReadAheadPages = 8;
// Reads this long or longer of a file larger than the cache go to the file directly: the cache
// would only copy them twice. A file the cache holds whole is read through it.
constexpr int32_t kDirectRead = 4 * kPageSize;

// The byte path the system is given: the text in UTF-8, zero bytes and all (the platform refuses
// those rather than cut the path short).
std::string SystemPath(const TextString& path) { return std::string(ToUTF8(path).View()); }

}  // namespace

// ---- File stream defaults -----------------------------------------------------------------------

bool FileStream::ReadData(void* /*buffer*/, int32_t /*count*/, int32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  return false;
}

bool FileStream::WriteData(const void* /*buffer*/, int32_t /*count*/) { return false; }

bool FileStream::SeekFromStart(int32_t /*position*/) { return false; }

bool FileStream::SetLength(int32_t /*length*/) { return false; }

bool FileStream::CreateNew(const TextString& /*path*/) { return false; }

bool FileStream::OpenExisting(const TextString& /*path*/, int32_t /*mode*/) { return false; }

bool FileStream::OpenTemporary(const TextString& /*path*/) { return false; }

// ---- Native file stream -------------------------------------------------------------------------

NativeFileStream::~NativeFileStream() { CloseFile(); }

bool NativeFileStream::FailWith(int32_t code) {
  mLastError = code;
  return false;
}

bool NativeFileStream::ReadData(void* buffer, int32_t count, int32_t* bytesRead) {
  if (bytesRead == nullptr) {
    return FailWith(platform::FileErrorCode(platform::FileError::kInvalidArgument));
  }
  *bytesRead = 0;
  if (count == 0) return true;
  if (count < 0 || buffer == nullptr) {
    return FailWith(platform::FileErrorCode(platform::FileError::kInvalidArgument));
  }
  int64_t position = mFile.Position();
  if (position < 0) return FailFromFile();
  // Bytes past the last 32-bit position are out of this stream's reach: stopping there keeps
  // GetPosition truthful, and the caller sees the end of its data.
  int64_t reachable = position < kMaxStreamLength ? kMaxStreamLength - position : 0;
  int64_t want = count < reachable ? count : reachable;
  if (!KnowLength() ||
      (count >= kDirectRead && mLength > static_cast<int64_t>(kMaxPages) * kPageSize)) {
    size_t got = 0;
    bool ok = mFile.Read(buffer, static_cast<size_t>(want), &got);
    *bytesRead = static_cast<int32_t>(got);
    return ok || FailFromFile();
  }
  auto* out = static_cast<unsigned char*>(buffer);
  const int64_t end = std::min(position + want, mLength);
  int64_t at = position;
  bool ok = true;
  while (at < end) {
    Page* page = PageAt(at - at % kPageSize);
    if (page == nullptr) {
      ok = FailFromFile();
      break;
    }
    int64_t offset = at - page->start;
    int64_t n = std::min(end - at, kPageSize - offset);
    std::memcpy(out + (at - position), page->bytes.get() + offset, static_cast<size_t>(n));
    at += n;
  }
  (void)mFile.Seek(at);
  *bytesRead = static_cast<int32_t>(at - position);
  return ok;
}

bool NativeFileStream::KnowLength() {
  if (mLength >= 0) return true;
  int64_t length = mFile.Length();
  if (length < 0 || length > kMaxStreamLength) return false;
  mLength = length;
  return true;
}

NativeFileStream::Page* NativeFileStream::PageAt(int64_t start) {
  if (mLastPage < mPages.size() && mPages[mLastPage].start == start) {
    MakeNewest(mLastPage);
    return &mPages[mLastPage];
  }
  auto found = mPageIndex.find(start);
  if (found != mPageIndex.end()) {
    mLastPage = found->second;
    MakeNewest(mLastPage);
    return &mPages[mLastPage];
  }
  // A miss on the page after the last one missed is a walk through the file: the pages that
  // follow, up to the first one held already, come in the same read.
  int64_t count = 1;
  if (start == mLastMiss + kPageSize && KnowLength()) {
    count = std::clamp<int64_t>((mLength - start + kPageSize - 1) / kPageSize, 1, kReadAheadPages);
    for (int64_t i = 1; i < count; ++i) {
      if (mPageIndex.count(start + i * kPageSize) != 0) count = i;
    }
  }
  mLastMiss = start;
  mReadAhead.resize(static_cast<size_t>(count * kPageSize));
  size_t got = 0;
  if (!mFile.Seek(start) || !mFile.Read(mReadAhead.data(), mReadAhead.size(), &got)) {
    return nullptr;
  }
  size_t first = 0;
  for (int64_t i = 0; i < count; ++i) {
    const size_t from = static_cast<size_t>(i * kPageSize);
    if (i > 0 && got <= from) break;  // pages past the end are not kept
    const size_t slot = FreeSlot();
    Page& page = mPages[slot];
    const size_t filled = std::min(static_cast<size_t>(kPageSize), got > from ? got - from : 0);
    std::memcpy(page.bytes.get(), mReadAhead.data() + from, filled);
    std::memset(page.bytes.get() + filled, 0, static_cast<size_t>(kPageSize) - filled);
    page.start = start + i * kPageSize;
    MakeNewest(slot);
    mPageIndex[page.start] = slot;
    if (i == 0) first = slot;
  }
  mLastPage = first;
  return &mPages[first];
}

size_t NativeFileStream::FreeSlot() {
  size_t slot = mPages.size();
  if (slot < kMaxPages) {
    mPages.push_back(Page{-1, kNoPage, kNoPage, std::make_unique<unsigned char[]>(kPageSize)});
    LinkNewest(slot);
    return slot;
  }
  // The page used longest ago goes.
  slot = mOldest;
  mPageIndex.erase(mPages[slot].start);
  mPages[slot].start = -1;
  return slot;
}

void NativeFileStream::MakeNewest(size_t slot) {
  if (slot == mNewest) return;
  Page& page = mPages[slot];
  (page.older != kNoPage ? mPages[page.older].newer : mOldest) = page.newer;
  (page.newer != kNoPage ? mPages[page.newer].older : mNewest) = page.older;
  LinkNewest(slot);
}

void NativeFileStream::LinkNewest(size_t slot) {
  Page& page = mPages[slot];
  page.older = mNewest;
  page.newer = kNoPage;
  (mNewest != kNoPage ? mPages[mNewest].newer : mOldest) = slot;
  mNewest = slot;
}

void NativeFileStream::PatchPages(int64_t position, const unsigned char* bytes, int64_t count) {
  if (mPages.empty()) return;
  const int64_t end = position + count;
  for (int64_t start = position - position % kPageSize; start < end; start += kPageSize) {
    auto found = mPageIndex.find(start);
    if (found == mPageIndex.end()) continue;
    Page& page = mPages[found->second];
    int64_t from = std::max(position, start);
    int64_t to = std::min(end, start + kPageSize);
    std::memcpy(page.bytes.get() + (from - start), bytes + (from - position),
                static_cast<size_t>(to - from));
  }
}

void NativeFileStream::DropCache() {
  mUnsynced = true;  // every opening and closing passes here: the first flush after it syncs
  mPages.clear();
  mPageIndex.clear();
  mLastPage = 0;
  mNewest = kNoPage;
  mOldest = kNoPage;
  mLastMiss = -1;
  mLength = -1;
}

bool NativeFileStream::WriteData(const void* buffer, int32_t count) {
  if (count < 0 || (buffer == nullptr && count > 0)) {
    return FailWith(platform::FileErrorCode(platform::FileError::kInvalidArgument));
  }
  int64_t position = mFile.Position();
  if (position < 0) return FailFromFile();
  if (position + count > kMaxStreamLength) {
    return FailWith(platform::FileErrorCode(platform::FileError::kTooLarge));
  }
  mUnsynced = true;
  if (!mFile.Write(buffer, static_cast<size_t>(count))) {
    DropCache();  // some of the bytes may be in the file
    return FailFromFile();
  }
  if (mLength >= 0) mLength = std::max(mLength, position + count);
  PatchPages(position, static_cast<const unsigned char*>(buffer), count);
  return true;
}

bool NativeFileStream::CloseFile() {
  DropCache();
  mTemporary = false;
  if (!mFile.Close()) FailFromFile();
  return true;
}

bool NativeFileStream::SeekFromStart(int32_t position) {
  if (!mFile.Seek(position)) FailFromFile();
  return true;
}

int32_t NativeFileStream::GetLength() {
  if (mLength >= 0) return static_cast<int32_t>(mLength);
  int64_t length = mFile.Length();
  if (length < 0) {
    FailFromFile();
    return 0;
  }
  if (length > kMaxStreamLength) {
    FailWith(platform::FileErrorCode(platform::FileError::kOverflow));
    return 0;
  }
  mLength = length;
  return static_cast<int32_t>(length);
}

bool NativeFileStream::SetLength(int32_t length) {
  DropCache();
  mUnsynced = true;
  return mFile.SetLength(length) || FailFromFile();
}

int32_t NativeFileStream::GetPosition() {
  int64_t position = mFile.Position();
  if (position < 0) {
    FailFromFile();
    return -1;
  }
  // Seeks, reads and writes all stay within the limit; this keeps a wrapped number out even so.
  if (position > kMaxStreamLength) {
    FailWith(platform::FileErrorCode(platform::FileError::kOverflow));
    return -1;
  }
  return static_cast<int32_t>(position);
}

void NativeFileStream::Flush() {
  if (!mUnsynced && mFile.IsOpen()) return;
  if (!mFile.Flush()) {
    FailFromFile();
    return;
  }
  mUnsynced = false;
}

bool NativeFileStream::CreateNew(const TextString& path) {
  DropCache();
  mTemporary = false;
  if (!mFile.Create(SystemPath(path))) return FailFromFile();
  mCreated = true;
  return true;
}

bool NativeFileStream::OpenExisting(const TextString& path, int32_t mode) {
  DropCache();
  mTemporary = false;
  platform::FileAccess access =
      mode == kOpenReadOnly ? platform::FileAccess::kReadOnly : platform::FileAccess::kReadWrite;
  return mFile.OpenExisting(SystemPath(path), access) || FailFromFile();
}

bool NativeFileStream::OpenTemporary(const TextString& path) {
  DropCache();
  mTemporary = false;
  if (!mFile.OpenTemporary(SystemPath(path))) return FailFromFile();
  mTemporary = true;
  return true;
}

void NativeFileStream::ReleaseHandle() {
  DropCache();
  if (!mFile.Close()) FailFromFile();
}

}  // namespace vantor
