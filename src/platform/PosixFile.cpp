// Files on POSIX systems: a descriptor with its own position, read and written with pread/pwrite,
// shared under "others may read, not write" through open-file-description locks.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/Platform.h"

namespace vantor::platform {
namespace {

std::atomic<int64_t> gOpenFiles{0};

// A single read or write asks for no more than this, well below what any system accepts in one
// call, so a huge count is served in pieces instead of being refused.
constexpr size_t kMaxTransfer = size_t{1} << 30;

// Takes the whole-file lock without waiting: shared for readers, exclusive for writers. The lock
// belongs to the open file description, not to the process, so two openings in one process
// exclude each other as openings in two processes do; it goes when the description closes.
// Answers the system's code when refused or failing, 0 when held.
int LockWholeFile(int descriptor, FileAccess access) {
#if defined(F_OFD_SETLK)
  struct flock lock {};
  lock.l_type = access == FileAccess::kReadOnly ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however long it grows
  lock.l_pid = 0;  // required for description locks
  while (fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
#else
  // Without description locks, flock gives the same per-description sharing.
  int operation = (access == FileAccess::kReadOnly ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (flock(descriptor, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
#endif
}

bool IsRefusedLock(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EACCES; }

}  // namespace

int32_t FileErrorCode(FileError error) {
  switch (error) {
    case FileError::kInvalidArgument:
      return EINVAL;
    case FileError::kNotOpen:
      return EBADF;
    case FileError::kInUse:
      // The lock call reports EAGAIN or EACCES depending on the system; one code that says "held
      // by someone else" is kept so callers can tell a refusal from a permission problem.
      return EBUSY;
    case FileError::kTooLarge:
      return EFBIG;
    case FileError::kOverflow:
      return EOVERFLOW;
  }
  return EINVAL;
}

FileErrorGroup ClassifyFileError(int32_t code) {
  switch (code) {
    case 0:
      return FileErrorGroup::kNone;
    case ENOENT:
    case ENOTDIR:
      return FileErrorGroup::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EIO:
      return FileErrorGroup::kNotPermitted;
    case ENOSPC:
    case EDQUOT:
    case ENOMEM:
    case EFBIG:
      return FileErrorGroup::kNoRoom;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return FileErrorGroup::kInUse;
    // Opening, creating and renaming answer EINVAL for names the file system cannot hold.
    case ENAMETOOLONG:
    case ELOOP:
    case EILSEQ:
    case EINVAL:
      return FileErrorGroup::kBadName;
    default:
      return FileErrorGroup::kOther;
  }
}

int64_t OpenFileCount() { return gOpenFiles.load(std::memory_order_relaxed); }

File::File(File&& other) noexcept
    : mDescriptor(std::exchange(other.mDescriptor, -1)),
      mPosition(std::exchange(other.mPosition, 0)),
      mLastError(other.mLastError) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    mDescriptor = std::exchange(other.mDescriptor, -1);
    mPosition = std::exchange(other.mPosition, 0);
    mLastError = other.mLastError;
  }
  return *this;
}

File::~File() { Close(); }

bool File::Fail(int32_t code) {
  mLastError = code;
  return false;
}

bool File::Create(const std::string& path) {
  return Open(path, Opening::kCreate, FileAccess::kReadWrite);
}

bool File::OpenExisting(const std::string& path, FileAccess access) {
  return Open(path, Opening::kExisting, access);
}

bool File::OpenTemporary(const std::string& path) {
  return Open(path, Opening::kTemporary, FileAccess::kReadWrite);
}

bool File::Open(const std::string& path, Opening opening, FileAccess access) {
  Close();
  if (path.find('\0') != std::string::npos) return Fail(EINVAL);

  // Never O_TRUNC: the file is emptied only once the lock shows nobody else has it. O_NONBLOCK
  // keeps a FIFO on the path from stalling the open; such a file is refused just below.
  int flags = (access == FileAccess::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  if (opening == Opening::kCreate) flags |= O_CREAT;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return Fail(errno);

  int code = 0;
  struct stat info {};
  if (fstat(descriptor, &info) != 0) {
    code = errno;
  } else if (S_ISDIR(info.st_mode)) {
    code = EISDIR;  // a read-only open of a folder succeeds on this system; it is no file
  } else if (!S_ISREG(info.st_mode)) {
    code = EINVAL;
  } else {
    int statusFlags = fcntl(descriptor, F_GETFL);
    if (statusFlags < 0 || fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) code = errno;
  }
  if (code == 0) {
    code = LockWholeFile(descriptor, access);
    if (IsRefusedLock(code)) code = EBUSY;
  }
  if (code == 0 && opening == Opening::kCreate) {
    while (ftruncate(descriptor, 0) != 0) {
      if (errno != EINTR) {
        code = errno;
        break;
      }
    }
  }
  if (code == 0 && opening == Opening::kTemporary && ::unlink(path.c_str()) != 0) code = errno;
  if (code != 0) {
    ::close(descriptor);
    return Fail(code);
  }

  mDescriptor = descriptor;
  mPosition = 0;
  gOpenFiles.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool File::Read(void* buffer, size_t count, size_t* bytesRead) {
  size_t done = 0;
  if (bytesRead != nullptr) *bytesRead = 0;
  if (mDescriptor < 0) return Fail(EBADF);
  if (bytesRead == nullptr || (buffer == nullptr && count > 0)) return Fail(EINVAL);
  auto* bytes = static_cast<unsigned char*>(buffer);
  // Keep reading until the count is met or the file ends, so a short answer always means the end.
  while (done < count) {
    size_t want = count - done < kMaxTransfer ? count - done : kMaxTransfer;
    ssize_t got = ::pread(mDescriptor, bytes + done, want, static_cast<off_t>(mPosition));
    if (got < 0) {
      if (errno == EINTR) continue;
      *bytesRead = done;
      return Fail(errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    mPosition += got;
  }
  *bytesRead = done;
  return true;
}

bool File::Write(const void* buffer, size_t count) {
  if (mDescriptor < 0) return Fail(EBADF);
  if (buffer == nullptr && count > 0) return Fail(EINVAL);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t want = count - done < kMaxTransfer ? count - done : kMaxTransfer;
    ssize_t put = ::pwrite(mDescriptor, bytes + done, want, static_cast<off_t>(mPosition));
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    // A regular file that takes nothing has no room left; trying again would spin.
    if (put == 0) return Fail(ENOSPC);
    done += static_cast<size_t>(put);
    mPosition += put;
  }
  return true;
}

bool File::Seek(int64_t position) {
  if (mDescriptor < 0) return Fail(EBADF);
  if (position < 0) return Fail(EINVAL);
  mPosition = position;
  return true;
}

int64_t File::Position() {
  if (mDescriptor < 0) {
    Fail(EBADF);
    return -1;
  }
  return mPosition;
}

int64_t File::Length() {
  if (mDescriptor < 0) {
    Fail(EBADF);
    return -1;
  }
  struct stat info {};
  if (fstat(mDescriptor, &info) != 0) {
    Fail(errno);
    return -1;
  }
  return static_cast<int64_t>(info.st_size);
}

bool File::SetLength(int64_t length) {
  if (mDescriptor < 0) return Fail(EBADF);
  if (length < 0) return Fail(EINVAL);
  while (ftruncate(mDescriptor, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return true;
}

bool File::Flush() {
  if (mDescriptor < 0) return Fail(EBADF);
  // fsync rather than fdatasync: a file that grew needs its new length on the medium too, and
  // fsync is the one call every system we run on spells the same.
  while (fsync(mDescriptor) != 0) {
    if (errno != EINTR) return Fail(errno);
  }
  return true;
}

bool File::Close() {
  if (mDescriptor < 0) return true;
  int descriptor = std::exchange(mDescriptor, -1);
  mPosition = 0;
  gOpenFiles.fetch_sub(1, std::memory_order_relaxed);
  // The descriptor is released even when close reports an error (EINTR included), so it is never
  // closed a second time: by then the number may belong to another file.
  if (::close(descriptor) != 0) return Fail(errno);
  return true;
}

}  // namespace vantor::platform
