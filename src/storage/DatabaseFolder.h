// The folder of a database's data files: a directory of the file system, or the root folder of a
// container file. Opens it from a folder item, creating a new container when asked.
#pragma once

#include <memory>
#include <vector>

#include "storage/DataFiles.h"
#include "volume/FolderItem.h"
#include "volume/VirtualVolume.h"

namespace vantor {

// Owns its folder item and the container it opened (if any); the container outlives every
// stream taken from it only as long as the folder does, so callers close their streams first.
// File names must be single name components: an empty name, ".", "..", or a name holding "/" or a
// NUL byte is refused as a file that cannot be opened, so nothing outside the folder is touched.
class DatabaseFolder : public DataFiles {
 public:
  // Opens the folder `item` names: a directory, or a container file. With `create`, a missing
  // item becomes a new container, and an existing file that is no container is first renamed out
  // of the way (" old", then " old 1" ... " old 99") and a new container made under its name.
  // A file that cannot be opened for writing (another opener holds it) is never moved: null.
  // Null when it cannot be opened (or created).
  [[nodiscard]] static std::unique_ptr<DatabaseFolder> Open(const FolderItemImp& item, bool create);

  [[nodiscard]] bool DataFileExists(const TextString& name) override;
  [[nodiscard]] std::unique_ptr<BinaryStream> OpenDataFile(const TextString& name, bool create,
                                                           bool readOnly) override;
  bool DeleteDataFile(const TextString& name) override;
  [[nodiscard]] bool CanRenameDataFiles() const override { return true; }
  // Deletes a file named `to` first, then renames: between the two steps neither name holds the
  // old file.
  bool RenameDataFile(const TextString& from, const TextString& to) override;
  [[nodiscard]] std::vector<TextString> ListDataFiles(const TextString& prefix) override;
  [[nodiscard]] int32_t LongestDataFileName() const override;

  [[nodiscard]] const FolderItemImp& Folder() const { return *mFolder; }
  // The container the folder lives in, or null for a directory.
  [[nodiscard]] VirtualVolume* Volume() const { return mVolume; }

  ~DatabaseFolder() override;

 private:
  DatabaseFolder() = default;
  [[nodiscard]] std::unique_ptr<FolderItemImp> ChildNamed(const TextString& name) const;

  std::unique_ptr<VirtualVolume> mOwnedVolume;  // declared first: destroyed after the folder
  VirtualVolume* mVolume = nullptr;
  std::unique_ptr<FolderItemImp> mFolder;
};

// True when `name` is a single, harmless file-name component.
[[nodiscard]] bool IsSafeFileName(const TextString& name);

}  // namespace vantor
