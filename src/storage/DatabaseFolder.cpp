// Opening a database folder over a directory or a container file, and the data-file operations
// stored tables and the database use.
#include "storage/DatabaseFolder.h"

#include <string_view>

#include "foundation/TextBuilder.h"
#include "platform/Platform.h"
#include "volume/VolumeFolderItem.h"
#include "volume/VolumeFormat.h"

namespace vantor {
namespace {

constexpr std::string_view kContainerType = "?\?\?\?/BINA";  // escaped: no trigraph
constexpr std::string_view kDataFileType = "Vntr/BINA";

// Gives the file at `item` a new name so a container can take its place: " old", then " old 1"
// up to " old 99". False when every name was refused.
bool MoveOutOfTheWay(const FolderItemImp& item) {
  TextString name = item.GetName();
  for (int32_t attempt = 0; attempt < 100; ++attempt) {
    TextBuilder newName;
    newName.Add(name).Add(" old");
    if (attempt > 0) newName.Add(' ').Add(IntegerText(attempt));
    std::unique_ptr<FolderItemImp> renamed = item.Clone();
    if (renamed && renamed->Rename(newName.Finish())) return true;
  }
  return false;
}

}  // namespace

bool IsSafeFileName(const TextString& name) {
  std::string_view bytes = name.View();
  return !bytes.empty() && bytes != "." && bytes != ".." &&
         bytes.find('/') == std::string_view::npos && bytes.find('\0') == std::string_view::npos;
}

DatabaseFolder::~DatabaseFolder() {
  mFolder.reset();
  mOwnedVolume.reset();
}

std::unique_ptr<DatabaseFolder> DatabaseFolder::Open(const FolderItemImp& item, bool create) {
  std::unique_ptr<DatabaseFolder> folder(new DatabaseFolder());
  if (item.Exists() && item.IsFolder()) {
    folder->mFolder = item.Clone();
    if (auto* inVolume = dynamic_cast<const VolumeFolderItem*>(&item)) {
      folder->mVolume = inVolume->Volume();
    }
    if (!folder->mFolder) return nullptr;
    return folder;
  }
  if (item.Exists()) {
    std::unique_ptr<FolderItemImp> file = item.Clone();
    std::unique_ptr<BinaryStream> stream = file ? file->OpenStream(false, true) : nullptr;
    // Only a file whose bytes were read and found to be no container may be moved aside. One
    // that cannot be opened (another opener holds it, or it may not be written) may well be a
    // database, and is left where it is.
    if (!stream) return nullptr;
    stream->SetBigEndianNumbers();
    std::unique_ptr<VirtualVolume> volume = VirtualVolume::Open(std::move(stream));
    if (volume->IsValid()) {
      folder->mFolder = VolumeFolderItem::RootOf(*volume);
      folder->mOwnedVolume = std::move(volume);
      folder->mVolume = folder->mOwnedVolume.get();
      return folder;
    }
    if (!create || !MoveOutOfTheWay(item)) return nullptr;
  }
  if (!create) return nullptr;
  std::unique_ptr<FolderItemImp> file = item.Clone();
  std::unique_ptr<BinaryStream> stream =
      file ? file->CreateBinaryFile(TextString::FromText(kContainerType)) : nullptr;
  if (!stream) return nullptr;
  stream->SetBigEndianNumbers();
  std::unique_ptr<VirtualVolume> volume = VirtualVolume::Create(std::move(stream));
  if (!volume->IsValid()) return nullptr;
  folder->mFolder = VolumeFolderItem::RootOf(*volume);
  folder->mOwnedVolume = std::move(volume);
  folder->mVolume = folder->mOwnedVolume.get();
  return folder;
}

std::unique_ptr<FolderItemImp> DatabaseFolder::ChildNamed(const TextString& name) const {
  if (!IsSafeFileName(name) || !mFolder) return nullptr;
  return mFolder->Child(name, 0);
}

bool DatabaseFolder::DataFileExists(const TextString& name) {
  std::unique_ptr<FolderItemImp> child = ChildNamed(name);
  return child && child->Exists();
}

std::unique_ptr<BinaryStream> DatabaseFolder::OpenDataFile(const TextString& name, bool create,
                                                          bool readOnly) {
  std::unique_ptr<FolderItemImp> child = ChildNamed(name);
  if (!child) return nullptr;
  std::unique_ptr<BinaryStream> stream;
  if (child->Exists()) stream = child->OpenStream(readOnly, !readOnly);
  if (!stream && create) stream = child->CreateBinaryFile(TextString::FromText(kDataFileType));
  if (stream) stream->SetBigEndianNumbers();
  return stream;
}

bool DatabaseFolder::DeleteDataFile(const TextString& name) {
  std::unique_ptr<FolderItemImp> child = ChildNamed(name);
  return child && child->Delete();
}

bool DatabaseFolder::RenameDataFile(const TextString& from, const TextString& to) {
  std::unique_ptr<FolderItemImp> source = ChildNamed(from);
  std::unique_ptr<FolderItemImp> target = ChildNamed(to);
  if (!source || !target || !source->Exists()) return false;
  if (target->Exists() && !target->Delete()) return false;
  return source->Rename(to);
}

int32_t DatabaseFolder::LongestDataFileName() const {
  return mVolume != nullptr ? kMaxNameBytes : platform::kMaxFileNameBytes;
}

std::vector<TextString> DatabaseFolder::ListDataFiles(const TextString& prefix) {
  std::vector<TextString> names;
  if (!mFolder) return names;
  int32_t count = mFolder->CountChildren();
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<FolderItemImp> child = mFolder->ChildAt(i, 0);
    if (!child) continue;
    TextString name = child->GetName();
    if (name.Length() >= prefix.Length() &&
        CompareNoCase(name.Left(prefix.Length()), prefix) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace vantor
