// Folder items inside a container: a location named by a folder entry of a VirtualVolume (the
// anchor) and a name under it, resolved against the folder's children on every use.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/TextString.h"
#include "volume/FolderItem.h"
#include "volume/VirtualVolume.h"

namespace vantor {

// A location inside a VirtualVolume, which the item does not own: the volume must outlive every
// item made for it. The root item stands for the volume's root folder. Every other item holds
// the folder entry it lies in (its anchor) and its name, and resolves on each use to the first
// child of the anchor whose name equals its own without regard to letter case; when there is
// none, nothing exists at the location yet. An item of a closed or invalid volume answers as if
// nothing existed.
//
// Names are raw bytes of at most 223 (what an entry holds); creating or renaming to a longer
// name is refused as a bad name rather than cut short, so an item always finds what it made.
// Entry names stay unique within a folder (ignoring case): creating, renaming or moving onto a
// taken name is refused. Streams from OpenStream and CreateBinaryFile read and write numbers
// most significant byte first. The volume reports no system reason for most refusals; where none
// is known, refusals of a sound container carry the group that fits them (kItemErrorInUse for a
// file with an open stream) or the container's own error code.
class VolumeFolderItem final : public FolderItemImp {
 public:
  // The item of `volume`'s root folder.
  [[nodiscard]] static std::unique_ptr<VolumeFolderItem> RootOf(VirtualVolume& volume);

  bool AssignFrom(const FolderItemImp& other) override;
  [[nodiscard]] std::unique_ptr<FolderItemImp> Clone() const override;
  [[nodiscard]] bool Exists() const override;
  [[nodiscard]] bool IsFolder() const override;
  [[nodiscard]] bool InVolume() const override { return true; }
  [[nodiscard]] TextString GetName() const override { return mName; }
  // Renames the existing entry; the root keeps its name.
  bool Rename(const TextString& name) override;
  // The names of every folder above the item down from the root, each followed by "/", then the
  // item's name: "//a/b" for b in folder a under the root (whose name is "/").
  [[nodiscard]] TextString GetPath() const override;

  // "cccc/tttt" from the creator (always "????") and the entry's type; empty when nothing exists.
  [[nodiscard]] TextString GetTypeText() const override;
  // The entry's type; "????" when nothing exists.
  [[nodiscard]] uint32_t GetFileType() const override;
  // Files only, and never to 0 or "fold".
  bool SetFileType(uint32_t type) override;
  [[nodiscard]] double GetCreationDate() const override;
  bool SetCreationDate(double date) override;
  [[nodiscard]] double GetModificationDate() const override;
  bool SetModificationDate(double date) override;
  // The file id of the folder holding the item: 2 for the root, 0 when nothing exists.
  [[nodiscard]] int32_t GetParentID() const override;
  [[nodiscard]] int32_t GetFileLength() const override;
  // Writes the content length of an existing file (not what an open stream holds).
  bool SetLengthOfFile(int32_t length) override;

  // Both arguments are ignored: a file is always opened for reading and writing.
  [[nodiscard]] std::unique_ptr<BinaryStream> OpenStream(bool flag, bool writable) override;
  // Creates a file of type "????" (the type text is not used).
  [[nodiscard]] std::unique_ptr<BinaryStream> CreateBinaryFile(const TextString& typeText) override;

  [[nodiscard]] std::unique_ptr<FolderItemImp> GetParent() const override;
  [[nodiscard]] int32_t CountChildren() const override;
  [[nodiscard]] std::unique_ptr<FolderItemImp> ChildAt(int32_t index, int32_t flags) const override;
  [[nodiscard]] std::unique_ptr<FolderItemImp> Child(const TextString& name,
                                                     int32_t flags) const override;

  bool CreateFolder() override;
  // Refused for the root and for a folder that still has entries.
  bool Delete() override;
  // Within the same volume the entry itself moves, keeping its file id and content; to anything
  // else the file is copied and then deleted.
  bool MoveTo(FolderItemImp& target) override;

  // The volume the item lies in (for the database folder, which records it).
  [[nodiscard]] VirtualVolume* Volume() const { return mVolume; }
  // The entry the item stands for now; the empty entry when nothing exists there.
  [[nodiscard]] VolumeEntry Resolve() const;

 protected:
  [[nodiscard]] bool SameLocation(const FolderItemImp& other) const override;

 private:
  VolumeFolderItem(VirtualVolume* volume, TextString name, VolumeEntry anchor, bool root);

  [[nodiscard]] bool IsUsable() const { return mVolume != nullptr && mVolume->IsValid(); }
  // The entry named `name` among `folder`'s children (ignoring case), or the empty entry.
  [[nodiscard]] VolumeEntry FindChild(const VolumeEntry& folder, const TextString& name) const;
  // The existing file the item stands for, or the empty entry with the reason in LastError.
  [[nodiscard]] VolumeEntry ResolveFile();
  // Whether a new entry called `name` may be made in the anchor (free, and a name that fits).
  [[nodiscard]] bool CanTakeName(const VolumeEntry& folder, const TextString& name,
                                 int32_t exceptId);
  bool SetDate(double date, bool creation);
  // The refusal of an operation the volume turned down without saying why.
  bool FailFromVolume(int32_t groupWhenSound);

  VirtualVolume* mVolume;  // not owned
  TextString mName;
  VolumeEntry mAnchor;  // the folder the item lies in; the root item's own entry
  bool mRoot;
};

}  // namespace vantor
