// The refusing defaults of file streams, and the stream over an operating-system file with its
// 32-bit limits kept in front of the platform's 64-bit file.
#include "volume/FileStream.h"

#include <string>

#include "foundation/TextEncoding.h"

namespace vantor {
namespace {

constexpr int64_t kMaxStreamLength = INT32_MAX;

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
  size_t got = 0;
  bool ok = mFile.Read(buffer, static_cast<size_t>(want), &got);
  *bytesRead = static_cast<int32_t>(got);
  return ok || FailFromFile();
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
  return mFile.Write(buffer, static_cast<size_t>(count)) || FailFromFile();
}

bool NativeFileStream::CloseFile() {
  mTemporary = false;
  if (!mFile.Close()) FailFromFile();
  return true;
}

bool NativeFileStream::SeekFromStart(int32_t position) {
  if (!mFile.Seek(position)) FailFromFile();
  return true;
}

int32_t NativeFileStream::GetLength() {
  int64_t length = mFile.Length();
  if (length < 0) {
    FailFromFile();
    return 0;
  }
  if (length > kMaxStreamLength) {
    FailWith(platform::FileErrorCode(platform::FileError::kOverflow));
    return 0;
  }
  return static_cast<int32_t>(length);
}

bool NativeFileStream::SetLength(int32_t length) {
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
  if (!mFile.Flush()) FailFromFile();
}

bool NativeFileStream::CreateNew(const TextString& path) {
  mTemporary = false;
  if (!mFile.Create(SystemPath(path))) return FailFromFile();
  mCreated = true;
  return true;
}

bool NativeFileStream::OpenExisting(const TextString& path, int32_t mode) {
  mTemporary = false;
  platform::FileAccess access =
      mode == kOpenReadOnly ? platform::FileAccess::kReadOnly : platform::FileAccess::kReadWrite;
  return mFile.OpenExisting(SystemPath(path), access) || FailFromFile();
}

bool NativeFileStream::OpenTemporary(const TextString& path) {
  mTemporary = false;
  if (!mFile.OpenTemporary(SystemPath(path))) return FailFromFile();
  mTemporary = true;
  return true;
}

void NativeFileStream::ReleaseHandle() {
  if (!mFile.Close()) FailFromFile();
}

}  // namespace vantor
