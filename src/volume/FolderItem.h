// Folder items: a location that names a file or a folder whether or not anything exists there, with
// every operation the engine performs on files; the kind over the operating system's paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/TextString.h"
#include "volume/BinaryStream.h"

namespace vantor {

// An item's last error: one of these groups, or the system's own code for anything else.
inline constexpr int32_t kItemErrorNotFound = 101;
inline constexpr int32_t kItemErrorNotPermitted = 102;
inline constexpr int32_t kItemErrorNoRoom = 103;
inline constexpr int32_t kItemErrorInUse = 104;
inline constexpr int32_t kItemErrorBadName = 105;

// The four-character code "????": no particular type or creator.
inline constexpr uint32_t kUnknownFileCode = 0x3F3F3F3F;

// The item's last error for a system error code: the group's number, 0 for 0, otherwise the code.
[[nodiscard]] int32_t ItemErrorFromSystem(int32_t systemCode);

// A location: a file or a folder by where it is, existing or not. Callers hold items through
// std::unique_ptr; every item an operation hands out is new and owned by the caller, and every
// stream it opens is owned by the caller and must be destroyed (which closes it) before the file
// can be deleted, renamed or moved.
//
// Failures answer false, null, 0 or the empty text. The operations that act (opening, creating,
// renaming, deleting, copying, moving) set LastError: 0 on success, on failure a kItemError group
// or the system's code, 0 when no reason is known. Queries leave it alone. The base class carries
// the behaviour every kind shares (DeleteAll, CopyTo, MoveTo as copy and delete, CanWrite, GetURL)
// and the refusing defaults of operations a kind does not offer.
class FolderItemImp {
 public:
  FolderItemImp() = default;
  FolderItemImp(const FolderItemImp&) = delete;
  FolderItemImp& operator=(const FolderItemImp&) = delete;
  virtual ~FolderItemImp() = default;

  // ---- The location -----------------------------------------------------------------------------
  // Takes over the location of `other`, which must be of the same kind (false otherwise).
  virtual bool AssignFrom(const FolderItemImp& other) = 0;
  // A new item for the same location.
  [[nodiscard]] virtual std::unique_ptr<FolderItemImp> Clone() const = 0;
  // Something exists at the location.
  [[nodiscard]] virtual bool Exists() const = 0;
  // The location names a link whose target lies elsewhere.
  [[nodiscard]] virtual bool IsAlias() const { return false; }
  // Something exists at the location and it is a folder.
  [[nodiscard]] virtual bool IsFolder() const = 0;
  // The location lies inside a container rather than on the system's file system.
  [[nodiscard]] virtual bool InVolume() const { return false; }
  // The last component of the location.
  [[nodiscard]] virtual TextString GetName() const { return {}; }
  [[nodiscard]] virtual TextString GetDisplayName() const { return GetName(); }
  // Gives the existing file or folder the name `name` in the same folder; the item then names
  // the renamed thing. Refused when another entry of the folder already has that name.
  virtual bool Rename(const TextString& name);
  virtual bool RenameTo(const TextString& name) { return Rename(name); }
  [[nodiscard]] virtual TextString GetPath() const { return {}; }
  [[nodiscard]] virtual TextString GetShortPath() const { return GetPath(); }
  // "file://" followed by the path.
  [[nodiscard]] virtual TextString GetURL() const;

  // ---- Attributes -------------------------------------------------------------------------------
  [[nodiscard]] virtual bool IsVisible() const { return true; }
  virtual bool SetVisible(bool /*visible*/) { return false; }
  [[nodiscard]] virtual bool IsLocked() const { return false; }
  virtual bool SetLocked(bool /*locked*/) { return false; }
  // Creator and type as "cccc/tttt", empty when the kind keeps no codes.
  [[nodiscard]] virtual TextString GetTypeText() const { return {}; }
  [[nodiscard]] virtual uint32_t GetFileType() const { return kUnknownFileCode; }
  virtual bool SetFileType(uint32_t /*type*/) { return false; }
  [[nodiscard]] virtual uint32_t GetCreator() const { return kUnknownFileCode; }
  virtual bool SetCreator(uint32_t /*creator*/) { return false; }
  // Dates are seconds since 1904-01-01 00:00 local time; 0.0 when unknown.
  [[nodiscard]] virtual double GetCreationDate() const { return 0.0; }
  virtual bool SetCreationDate(double /*date*/) { return false; }
  [[nodiscard]] virtual double GetModificationDate() const { return 0.0; }
  virtual bool SetModificationDate(double /*date*/) { return false; }
  // The container's file id of the folder that holds the item; 0 when the kind has none.
  [[nodiscard]] virtual int32_t GetParentID() const { return 0; }
  // True when the file (or, for a folder or an absent location, a new file in the folder) can be
  // written. Tests by writing: a file's first byte is written back, a folder gets a test file
  // that is deleted again; modification dates are put back where the kind keeps them.
  [[nodiscard]] virtual bool CanWrite();
  // The length of the file's content; 0 when nothing (or a folder) is there.
  [[nodiscard]] virtual int32_t GetFileLength() const { return 0; }
  virtual bool SetLengthOfFile(int32_t /*length*/) { return false; }

  // ---- Streams ----------------------------------------------------------------------------------
  // Opens the existing file: for reading only when `flag` is set and `writable` is false, for
  // reading and writing otherwise (kinds that cannot restrict access always read and write).
  // Null on failure.
  [[nodiscard]] virtual std::unique_ptr<BinaryStream> OpenStream(bool /*flag*/, bool /*writable*/) {
    return nullptr;
  }
  // Creates a file at the location, which must be free, and opens it for reading and writing.
  // The type text ("cccc/tttt") is not used by either kind. Null (and nothing changed) when
  // something is already there.
  [[nodiscard]] virtual std::unique_ptr<BinaryStream> CreateBinaryFile(const TextString& typeText);

  // ---- Navigation -------------------------------------------------------------------------------
  // The folder that holds the item; null for the root.
  [[nodiscard]] virtual std::unique_ptr<FolderItemImp> GetParent() const { return nullptr; }
  [[nodiscard]] virtual std::unique_ptr<FolderItemImp> GetSpecialFolder(int32_t /*code*/) const {
    return nullptr;
  }
  // The number of entries of a folder; 0 for anything else.
  [[nodiscard]] virtual int32_t CountChildren() const { return 0; }
  // The entry at `index` (from 0, in the folder's own order); null outside 0..count-1 or when the
  // item is no folder. Non-zero `flags` resolve links.
  [[nodiscard]] virtual std::unique_ptr<FolderItemImp> ChildAt(int32_t /*index*/,
                                                               int32_t /*flags*/) const {
    return nullptr;
  }
  // The location `name` inside this folder, existing or not; nothing is created. Null when the
  // item is no folder or `name` is no single name (empty, ".", "..", or holding "/").
  [[nodiscard]] virtual std::unique_ptr<FolderItemImp> Child(const TextString& /*name*/,
                                                             int32_t /*flags*/) const {
    return nullptr;
  }
  // The target of a link; the item itself (a clone) for anything else.
  [[nodiscard]] virtual std::unique_ptr<FolderItemImp> ResolveAlias(int32_t /*flags*/) const {
    return Clone();
  }

  // ---- Changes ----------------------------------------------------------------------------------
  // Creates a folder at the location, which must be free.
  virtual bool CreateFolder();
  // Deletes the file, or the folder when it is empty.
  virtual bool Delete();
  // Deletes the folder with everything in it, children in the folder's order, folders depth
  // first. Stops at the first entry that cannot be deleted and takes over its last error; what
  // was deleted before stays deleted. Links are deleted, never followed.
  virtual bool DeleteAll();
  // Copies the file to `target`, or into it under this item's name when `target` is a folder.
  // The copy through streams replaces a file already there (never a folder); the native system
  // copy refuses it. Copying onto itself succeeds without touching anything. The destination
  // takes this item's type and creator codes where its kind keeps them.
  virtual bool CopyTo(FolderItemImp& target);
  // Moves the file or folder to `target` (replacing a file there), or into it under this item's
  // name when `target` is a folder (refused when that name is taken). Moving onto itself succeeds.
  // This item keeps naming the old location, where nothing exists afterwards.
  virtual bool MoveTo(FolderItemImp& target);
  virtual bool Reveal() { return false; }
  virtual bool Launch(const TextString& /*argument*/, bool /*flag*/) { return false; }
  virtual bool MoveToTrash() { return false; }

  [[nodiscard]] int32_t LastError() const { return mLastError; }

 protected:
  // The same location as `other` (so copying or moving onto it changes nothing).
  [[nodiscard]] virtual bool SameLocation(const FolderItemImp& other) const = 0;
  // The byte copy every kind can do: through streams, replacing the destination.
  bool CopyThroughStreams(FolderItemImp& target);

  bool Succeed() {
    mLastError = 0;
    return true;
  }
  bool Fail(int32_t itemError) {
    mLastError = itemError;
    return false;
  }
  bool FailFromSystem(int32_t systemCode) { return Fail(ItemErrorFromSystem(systemCode)); }
  // Refuses because something is already at the location.
  bool FailAlreadyThere();
  // A single entry name: not empty, not "." or "..", without "/" or a zero byte.
  [[nodiscard]] static bool IsSingleName(std::string_view name);

  int32_t mLastError = 0;
};

// A location on the operating system's file system: an absolute path, "/" separating its
// components and standing alone for the one root, which always exists as a folder. The path is
// normalised when the item is made: a relative path is taken from the process's current folder,
// repeated and trailing separators and "." components go, and ".." takes back the component
// before it (by name, without following links). Children are listed in the order the system
// lists them, without "." and "..". Failures of the system are mapped into LastError by
// ItemErrorFromSystem. Dates, codes, visibility, locking and the other native extras stay at the
// base behaviour.
class NativeFolderItem final : public FolderItemImp {
 public:
  explicit NativeFolderItem(const TextString& path);

  bool AssignFrom(const FolderItemImp& other) override;
  [[nodiscard]] std::unique_ptr<FolderItemImp> Clone() const override;
  [[nodiscard]] bool Exists() const override;
  [[nodiscard]] bool IsFolder() const override;
  // The last component; "/" for the root.
  [[nodiscard]] TextString GetName() const override;
  bool Rename(const TextString& name) override;
  [[nodiscard]] TextString GetPath() const override { return mPath; }
  [[nodiscard]] int32_t GetFileLength() const override;

  [[nodiscard]] std::unique_ptr<BinaryStream> OpenStream(bool flag, bool writable) override;
  [[nodiscard]] std::unique_ptr<BinaryStream> CreateBinaryFile(const TextString& typeText) override;

  [[nodiscard]] std::unique_ptr<FolderItemImp> GetParent() const override;
  [[nodiscard]] int32_t CountChildren() const override;
  [[nodiscard]] std::unique_ptr<FolderItemImp> ChildAt(int32_t index, int32_t flags) const override;
  [[nodiscard]] std::unique_ptr<FolderItemImp> Child(const TextString& name,
                                                     int32_t flags) const override;

  bool CreateFolder() override;
  bool Delete() override;
  bool DeleteAll() override;
  // The system's copy for a native target (refused when the destination exists, as a folder
  // target's entry of this name); the byte copy through streams into a container.
  bool CopyTo(FolderItemImp& target) override;
  bool MoveTo(FolderItemImp& target) override;

  // True once CreateBinaryFile has made the file through this item.
  [[nodiscard]] bool WasCreated() const { return mCreated; }

 protected:
  [[nodiscard]] bool SameLocation(const FolderItemImp& other) const override;

 private:
  struct AtPath {};
  NativeFolderItem(AtPath, std::string normalised);
  [[nodiscard]] bool IsRoot() const { return mSystemPath == "/"; }
  // The path of entry `name` of this folder.
  [[nodiscard]] std::string ChildPath(const std::string& name) const;
  // Where a copy or move to `target` lands: `target` itself, or its entry of this item's name
  // when it is a folder; `intoFolder` tells which.
  [[nodiscard]] std::string DestinationIn(const NativeFolderItem& target, bool* intoFolder) const;

  std::string mSystemPath;  // absolute, normalised, UTF-8 as the system takes it
  TextString mPath;         // the same, as the engine's text
  bool mCreated = false;
};

}  // namespace vantor
