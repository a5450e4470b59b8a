// Folders on POSIX systems: what a path names, folder listings in the system's order, making,
// renaming, removing and copying, each answering the system's error code.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

namespace vantor::platform {
namespace {

// The piece one read or write of a copy moves: large enough for few calls, small for the stack.
constexpr size_t kCopyPiece = size_t{16} * 1024;

// A zero byte would cut the path short on its way to the system; such a path names nothing we
// could reach, so it is refused as Files refuse it.
bool HasZeroByte(const std::string& path) { return path.find('\0') != std::string::npos; }

// Closes a descriptor once, whatever close reports: the number may belong to another file after.
void CloseQuietly(int descriptor) { (void)::close(descriptor); }  // nothing to report to

// Writes all of `count` bytes, riding out interruptions and short writes.
int WriteAll(int descriptor, const unsigned char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(descriptor, bytes + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return ENOSPC;  // a regular file that takes nothing has no room left
    done += static_cast<size_t>(put);
  }
  return 0;
}

// The rename that refuses an existing target where the system offers it as one step; otherwise
// (or on a file system without it) a look at the target first, which leaves a short window in
// which another process could put something there.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EEXIST may be the source itself under the same or another spelling, which the look below
  // tells apart.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EEXIST) return errno;
#endif
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return errno;
  struct stat target {};
  if (::lstat(to.c_str(), &target) == 0) {
    // The same entry under another spelling (a change of letter case on a file system that
    // ignores case) is no other thing in the way.
    if (target.st_dev != source.st_dev || target.st_ino != source.st_ino) return EEXIST;
  } else if (errno != ENOENT) {
    return errno;
  }
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int32_t FolderErrorCode(FolderError error) {
  switch (error) {
    case FolderError::kAlreadyExists:
      return EEXIST;
    case FolderError::kNotEmpty:
      return ENOTEMPTY;
    case FolderError::kNotFolder:
      return ENOTDIR;
    case FolderError::kOtherFileSystem:
      return EXDEV;
  }
  return EINVAL;
}

int32_t QueryPath(const std::string& path, PathInfo* info) {
  if (info == nullptr) return EINVAL;
  *info = PathInfo{};
  if (HasZeroByte(path)) return EINVAL;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    int code = errno;
    return code == ENOENT || code == ENOTDIR ? 0 : code;
  }
  if (S_ISLNK(status.st_mode)) {
    info->link = true;
    if (::stat(path.c_str(), &status) != 0) {
      // A link whose target is gone (or out of reach) still occupies its name.
      info->kind = PathKind::kOther;
      return 0;
    }
  }
  if (S_ISDIR(status.st_mode)) {
    info->kind = PathKind::kFolder;
  } else if (S_ISREG(status.st_mode)) {
    info->kind = PathKind::kFile;
    info->length = static_cast<int64_t>(status.st_size);
  } else {
    info->kind = PathKind::kOther;
  }
  return 0;
}

int32_t ListFolder(const std::string& path, std::vector<std::string>* names) {
  if (names == nullptr) return EINVAL;
  names->clear();
  if (HasZeroByte(path)) return EINVAL;
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return errno;
  int code = 0;
  for (;;) {
    errno = 0;  // readdir tells the end from a failure only through errno
    const struct dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      code = errno;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names->emplace_back(name);
  }
  (void)::closedir(folder);  // the listing is complete; a failure to let go changes nothing
  if (code != 0) names->clear();
  return code;
}

int32_t MakeFolder(const std::string& path) {
  if (HasZeroByte(path)) return EINVAL;
  return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

int32_t MakeEmptyFile(const std::string& path) {
  if (HasZeroByte(path)) return EINVAL;
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno;
  CloseQuietly(descriptor);
  return 0;
}

int32_t RenamePath(const std::string& from, const std::string& to, bool replace) {
  if (HasZeroByte(from) || HasZeroByte(to)) return EINVAL;
  if (!replace) return RenameWithoutReplacing(from, to);
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int32_t RemovePath(const std::string& path) {
  if (HasZeroByte(path)) return EINVAL;
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return errno;
  int result = S_ISDIR(status.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (result == 0) return 0;
  // Systems differ on the code for a folder that still has entries; one spelling is kept.
  return errno == EEXIST ? ENOTEMPTY : errno;
}

int32_t CopyFileBytes(const std::string& from, const std::string& to) {
  if (HasZeroByte(from) || HasZeroByte(to)) return EINVAL;
  int source;
  do {
    source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (source < 0 && errno == EINTR);
  if (source < 0) return errno;
  struct stat status {};
  if (::fstat(source, &status) != 0) {
    int code = errno;
    CloseQuietly(source);
    return code;
  }
  if (!S_ISREG(status.st_mode)) {
    CloseQuietly(source);
    return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  }
  int target;
  do {
    target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (target < 0 && errno == EINTR);
  if (target < 0) {
    int code = errno;
    CloseQuietly(source);
    return code;
  }

  unsigned char piece[kCopyPiece];
  int code = 0;
  for (;;) {
    ssize_t got = ::read(source, piece, sizeof piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      code = errno;
      break;
    }
    if (got == 0) break;
    code = WriteAll(target, piece, static_cast<size_t>(got));
    if (code != 0) break;
  }
  CloseQuietly(source);
  if (::close(target) != 0 && code == 0) code = errno;
  if (code != 0) (void)::unlink(to.c_str());  // the partial copy goes; the first failure tells
  return code;
}

std::string CurrentFolder() {
  // Paths rarely pass a few hundred bytes; the buffer doubles up to a bound the system's own
  // path limit never reaches, so a failing call cannot grow it without end.
  std::string buffer(256, '\0');
  while (buffer.size() <= (size_t{1} << 20)) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace vantor::platform
