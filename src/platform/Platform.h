// The seam between Vantor and the operating system: the only place that includes system headers.
// Another platform replaces the implementation files behind this header and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::platform {

// ---- Text services ----------------------------------------------------------------------------
// Code pages are the Windows numbers the engine's encoding table speaks of (1252, 932, 65001...).

inline constexpr uint32_t kCodePageUTF16 = 1200;   // UTF-16, least significant byte first
inline constexpr uint32_t kCodePageUTF8 = 65001;
inline constexpr uint32_t kCodePageASCII = 20127;
inline constexpr uint32_t kCodePageShiftJIS = 932;

// True when this system can convert text to and from `codePage`.
[[nodiscard]] bool IsCodePageAvailable(uint32_t codePage);

// Decodes `length` bytes in `codePage` into UTF-16 units, replacing each byte that starts no valid
// character by U+FFFD (for UTF-16 and UTF-32 pages, each such unit). A byte-order mark is neither
// added nor removed. Returns false (and leaves `out` empty) only when the code page is not
// available or `out` is null. `out` is cleared first; a length of zero or less decodes nothing.
[[nodiscard]] bool DecodeToUTF16(uint32_t codePage, const unsigned char* bytes, int32_t length,
                                 std::u16string* out);

// Encodes `count` UTF-16 units into `codePage`, writing "?" for each character the code page
// cannot hold (a surrogate pair is one character) and for each unpaired surrogate. Returns false
// (and leaves `out` empty) only when the code page is not available or `out` is null. `out` is
// cleared first; a count of zero or less encodes nothing.
[[nodiscard]] bool EncodeFromUTF16(uint32_t codePage, const char16_t* units, int32_t count,
                                   std::string* out);

// The code page of byte strings of no declared encoding: 1252 on every system we run on.
[[nodiscard]] uint32_t AnsiCodePage();

// The user's default language as a Windows language identifier, read from the locale
// environment (LC_ALL, then LC_CTYPE, then LANG): zh_TW 1028, zh_HK 3076, zh_SG 4100, other
// Chinese 2052, Japanese 1041, anything else 1033.
[[nodiscard]] uint16_t UserDefaultLanguage();

// ---- Clock -------------------------------------------------------------------------------------

// A moment of the local clock, fields as people write them (month 1-12, day 1-31).
struct LocalDateTime {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
};

// The current local date and time.
[[nodiscard]] LocalDateTime CurrentLocalTime();

// A millisecond counter that only moves forward (for seeding, never for dates).
[[nodiscard]] uint32_t TickCount();

// ---- Memory
// --------------------------------------------------------------------------------------

// Tells the system that the block of `size` bytes at `block` (memory of this process, not yet
// touched or freely reusable) will be filled at once and kept a while, so it may back it with
// large pages: touching fresh memory a small page at a time is a large part of filling a buffer
// of many megabytes. Changes nothing the block holds; a system without the service ignores it.
void AdviseLargePages(void* block, size_t size);

// ---- Loaded code -------------------------------------------------------------------------------

// Loads the library of code at `path` into the process, its symbols resolved at once and kept
// to itself. Null, with the system's reason in `*reason`, when it cannot be loaded.
[[nodiscard]] void* OpenLibrary(const std::string& path, std::string* reason);
// The address of `name` in a library OpenLibrary loaded; null when it has none.
[[nodiscard]] void* LibrarySymbol(void* library, const char* name);
// Unloads a library OpenLibrary loaded; null does nothing.
void CloseLibrary(void* library);

// ---- Environment and debug output ---------------------------------------------------------------

// The value of the environment variable `name`, or nullopt when it is not set (or `name` is null).
[[nodiscard]] std::optional<std::string> EnvironmentVariable(const char* name);

// Appends `line` and a line break to the debug log `destination`: "-" is standard error, anything
// else the path of a file, created when missing and opened for each line, so the log stays whole
// when the process ends at any moment. A log that cannot be written is ignored: debug output never
// changes what the engine does.
void WriteDebugLine(const std::string& destination, std::string_view line);

// ---- Files -------------------------------------------------------------------------------------
// Paths are byte strings handed to the system unchanged (UTF-8 on every system we run on); a path
// holding a zero byte is refused with the invalid-argument code rather than cut short. Error codes
// are the system's own (errno values here); FileErrorCode names the few the engine produces
// itself and ClassifyFileError sorts any code into the groups folder items report.

// How an existing file is opened.
enum class FileAccess : uint8_t { kReadOnly, kReadWrite };

// Codes the engine reports for failures it detects itself, as this system spells them.
enum class FileError : uint8_t {
  kInvalidArgument,  // a negative position, count or length, a zero byte in a path, a path that
                     // names something other than a regular file or a folder
  kNotOpen,          // the handle is closed
  kInUse,            // another opener holds the file in a way this opening cannot share
  kTooLarge,         // a write or length beyond what the caller can address
  kOverflow,         // a length or position too large for the caller's integer
};
[[nodiscard]] int32_t FileErrorCode(FileError error);

// The groups of system error codes that folder items tell apart.
enum class FileErrorGroup : uint8_t {
  kNone,          // 0: no error
  kNotFound,      // no such file or folder on the path
  kNotPermitted,  // access denied, read-only medium, a folder where a file was wanted, I/O fault
  kNoRoom,        // disk or memory full, file too large
  kInUse,         // held by another opener or busy
  kBadName,       // a name the file system cannot hold
  kOther,         // anything else: the caller keeps the code itself
};
[[nodiscard]] FileErrorGroup ClassifyFileError(int32_t code);

// The longest name, in bytes, one entry of a directory may have.
inline constexpr int32_t kMaxFileNameBytes = 255;

// An open regular file of the system, owned by one object and used by one thread at a time.
//
// Sharing: every opening takes a lock on the whole file so that others may read it but not
// write it. A read-write opening holds it exclusively; read-only openings share with each other.
// The lock belongs to this handle, so a second opening in the same process is refused just as
// one in another process is. A refused opening never waits: it fails at once with
// FileErrorCode(kInUse) and leaves the file untouched. Locks are advisory: they bind only
// programs that ask for them, as every opening here does.
//
// The position is kept here and every read and write is made at it, so Position never fails on
// an open file and seeking past the end is allowed (a later write fills the gap with zeros).
// Every failed call answers false (or -1) and leaves the system's error code in LastError; a
// successful call leaves LastError as it was. Opening a file that is already open closes the old
// handle first.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  // Closes the handle if it is open.
  ~File();

  // Creates the file, or empties an existing one, open for reading and writing. The lock is taken
  // before the file is emptied, so a file held by another opener keeps its bytes.
  [[nodiscard]] bool Create(const std::string& path);
  // Opens an existing file; it is never created.
  [[nodiscard]] bool OpenExisting(const std::string& path, FileAccess access);
  // Opens an existing file for reading and writing that disappears when it is closed. Its name is
  // removed as soon as the lock is held, so the bytes go when the handle closes, also when the
  // process dies; from then on the path names nothing and a new file may be made there.
  [[nodiscard]] bool OpenTemporary(const std::string& path);

  // Reads up to `count` bytes at the position into `buffer` and advances by what arrived.
  // `*bytesRead` is below `count` only at the end of the file (or on failure, when it counts the
  // bytes that arrived before it).
  [[nodiscard]] bool Read(void* buffer, size_t count, size_t* bytesRead);
  // Writes all `count` bytes at the position and advances, extending the file past its end. On
  // failure some of the bytes may have been written and the position is after them.
  [[nodiscard]] bool Write(const void* buffer, size_t count);
  // Sets the position; any position from 0 on is allowed.
  [[nodiscard]] bool Seek(int64_t position);
  // The position, or -1 when the file is not open.
  [[nodiscard]] int64_t Position();
  // The length in bytes, or -1 on failure.
  [[nodiscard]] int64_t Length();
  // Sets the length; growth fills with zero bytes. The position stays where it was.
  [[nodiscard]] bool SetLength(int64_t length);
  // Pushes written data and the file's length to the medium; true once they are there.
  [[nodiscard]] bool Flush();
  // Closes the handle, which releases the lock (and removes a temporary file). Closing a closed
  // file succeeds. The handle is gone even when the system reports a failure.
  bool Close();

  [[nodiscard]] bool IsOpen() const { return mDescriptor >= 0; }
  [[nodiscard]] int32_t LastError() const { return mLastError; }

 private:
  enum class Opening : uint8_t { kCreate, kExisting, kTemporary };
  [[nodiscard]] bool Open(const std::string& path, Opening opening, FileAccess access);
  bool Fail(int32_t code);

  int mDescriptor = -1;
  int64_t mPosition = 0;
  int32_t mLastError = 0;
};

// Handles of File open in this process now: tests check that every one they open is closed.
[[nodiscard]] int64_t OpenFileCount();

// ---- Folders -----------------------------------------------------------------------------------
// Paths as for Files; "/" separates components and is the one root. Each call answers 0 on
// success or the system's error code (errno values here, the same that ClassifyFileError sorts)
// and, on failure, leaves the file system as it was unless said otherwise.

// Codes for refusals that folder items detect themselves, as this system spells them.
enum class FolderError : uint8_t {
  kAlreadyExists,    // something is already at the location
  kNotEmpty,         // a folder still holds entries
  kNotFolder,        // a folder was wanted and something else is there
  kOtherFileSystem,  // a rename cannot cross from one file system to another
};
[[nodiscard]] int32_t FolderErrorCode(FolderError error);

// What a path names.
enum class PathKind : uint8_t {
  kNothing,  // nothing is there
  kFile,     // a regular file, or a link to one
  kFolder,   // a folder, or a link to one
  kOther,    // anything else: a device, a pipe, a socket, a link whose target is gone
};

struct PathInfo {
  PathKind kind = PathKind::kNothing;
  int64_t length = 0;  // the byte length of a file; 0 for anything else
  bool link = false;   // the path itself is a link; kind tells what it leads to
};

// Looks at what `path` names, following links (and noting that it did). A path on which nothing
// exists (the system says ENOENT or ENOTDIR) is success with kind kNothing; any other failure
// leaves `*info` at kNothing.
[[nodiscard]] int32_t QueryPath(const std::string& path, PathInfo* info);

// The names of the entries of folder `path`, in the order the system lists them, without "." and
// "..". `names` is cleared first and holds nothing on failure.
[[nodiscard]] int32_t ListFolder(const std::string& path, std::vector<std::string>* names);

// Makes a folder; EEXIST when anything is already at `path`.
[[nodiscard]] int32_t MakeFolder(const std::string& path);

// Makes an empty regular file, only when nothing is at `path` (EEXIST otherwise), and closes it.
[[nodiscard]] int32_t MakeEmptyFile(const std::string& path);

// Gives `from` the path `to`. With `replace`, a file at `to` is replaced as one step (a folder
// only when it is empty); without, anything at `to` other than `from` itself refuses with EEXIST.
// Moving a folder into itself refuses with EINVAL; across file systems with EXDEV.
[[nodiscard]] int32_t RenamePath(const std::string& from, const std::string& to, bool replace);

// Removes a file, a link (never its target) or an empty folder (ENOTEMPTY for a full one).
[[nodiscard]] int32_t RemovePath(const std::string& path);

// Copies the bytes of the regular file `from` into a new file `to`. Takes no lock, so a file
// another opener is writing can be copied as far as it has been written. Refuses with EEXIST
// when anything is at `to`; a copy that fails part way is removed again.
[[nodiscard]] int32_t CopyFileBytes(const std::string& from, const std::string& to);

// The process's current folder as an absolute path, or "" when the system cannot tell.
[[nodiscard]] std::string CurrentFolder();

}  // namespace vantor::platform
