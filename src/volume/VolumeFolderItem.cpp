// Folder items inside a container: resolution of an anchor and a name against the anchor's
// children, and each operation carried out through the VirtualVolume's directory layer.
#include "volume/VolumeFolderItem.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/TextEncoding.h"
#include "platform/Platform.h"

namespace vantor {
namespace {

// Names travel to the container as bytes; UTF-16 text would bring zero bytes, so it goes as UTF-8.
TextString NameBytes(const TextString& name) {
  // Text in an encoding other than UTF-16 passes through untouched, so a name that is already
  // bytes keeps exactly those bytes.
  return IsUTF16Code(name.Encoding()) ? ToUTF8(name) : name;
}

// Only the two views are compared; the encoding a name is labelled with plays no part.
bool SameName(const TextString& a, const TextString& b) {
  return CompareNoCase(a.View(), b.View()) == 0;
}

// Text made of bytes gathered from several names.
TextString TextOfBytes(const std::string& bytes) {
  TextString text = TextString::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  // The gathered names may carry different labels, so the label is chosen anew from the joined
  // bytes: ASCII when they all are, UTF-8 as soon as one is not. Empty text keeps what FromBytes
  // gave it.
  if (!text.IsEmpty()) text.SetEncoding(IsASCII(text) ? kEncodingASCII : kEncodingUTF8);
  return text;
}

// Type 0 marks the empty entry, so this also answers false when a lookup found nothing.
bool IsFileType(uint32_t type) { return type != 0 && type != kFolderType; }

}  // namespace

VolumeFolderItem::VolumeFolderItem(VirtualVolume* volume, TextString name, VolumeEntry anchor,
                                   bool root)
    : mVolume(volume), mName(std::move(name)), mAnchor(std::move(anchor)), mRoot(root) {}

std::unique_ptr<VolumeFolderItem> VolumeFolderItem::RootOf(VirtualVolume& volume) {
  VolumeEntry root = volume.Root();
  // The name is copied, not moved, because the whole entry moves into the item next and must still
  // hold its name.
  TextString name = root.name;
  return std::unique_ptr<VolumeFolderItem>(
      new VolumeFolderItem(&volume, std::move(name), std::move(root), true));
}

// An item of another kind is refused and leaves this one unchanged. Otherwise both items point to
// the same volume afterwards, which neither of them owns.
bool VolumeFolderItem::AssignFrom(const FolderItemImp& other) {
  const auto* item = dynamic_cast<const VolumeFolderItem*>(&other);
  if (item == nullptr) return false;
  if (item != this) {
    mVolume = item->mVolume;
    mName = item->mName;
    mAnchor = item->mAnchor;
    mRoot = item->mRoot;
  }
  return true;
}

// Copies the location without looking it up, so an item whose entry does not exist yet can be
// cloned as well.
std::unique_ptr<FolderItemImp> VolumeFolderItem::Clone() const {
  return std::unique_ptr<FolderItemImp>(new VolumeFolderItem(mVolume, mName, mAnchor, mRoot));
}

bool VolumeFolderItem::SameLocation(const FolderItemImp& other) const {
  const auto* item = dynamic_cast<const VolumeFolderItem*>(&other);
  if (item == nullptr || item->mVolume != mVolume) return false;
  // Two root items of one volume are the same place whatever their stored entries say, and a root
  // item never equals one that has an anchor.
  if (mRoot || item->mRoot) return mRoot == item->mRoot;
  // The same folder and name is the same place even when nothing exists there, so this needs no
  // lookup.
  if (item->mAnchor.id == mAnchor.id && SameName(item->mName, mName)) return true;
  VolumeEntry mine = Resolve();
  // Without the test for an empty entry, two different locations that both hold nothing would
  // match through the id of the empty entry.
  return !mine.IsEmpty() && mine.id == item->Resolve().id;
}

// ---- Resolution ---------------------------------------------------------------------------------

VolumeEntry VolumeFolderItem::FindChild(const VolumeEntry& folder, const TextString& name) const {
  // The children are listed afresh on each call, so a change made through another item is seen at
  // once. A list that cannot be read counts as no match, and with several matches the first one
  // wins.
  std::vector<VolumeEntry> children;
  if (!mVolume->Children(folder, &children)) return VolumeEntry{};
  for (VolumeEntry& child : children) {
    if (SameName(child.name, name)) return std::move(child);
  }
  return VolumeEntry{};
}

VolumeEntry VolumeFolderItem::Resolve() const {
  if (!IsUsable()) return VolumeEntry{};
  // The root has no name to look up in a parent, so only the id of its stored entry is used and
  // the entry is read anew from the volume.
  if (mRoot) return mVolume->EntryFor(mAnchor.id);
  return FindChild(mAnchor, mName);
}

// Used by the operations that work on files only. The error is already set when the empty entry
// comes back, so callers return at once and must not set another over it.
VolumeEntry VolumeFolderItem::ResolveFile() {
  VolumeEntry entry = Resolve();
  if (entry.type == 0) {
    Fail(kItemErrorNotFound);
    return VolumeEntry{};
  }
  if (entry.IsFolder()) {
    Fail(kItemErrorNotPermitted);  // as the system refuses to open a folder as a file
    return VolumeEntry{};
  }
  return entry;
}

bool VolumeFolderItem::CanTakeName(const VolumeEntry& folder, const TextString& name,
                                   int32_t exceptId) {
  // The name is judged before the folder is searched, so a bad name is reported as such even where
  // it could never be found. A length of 223 passes and 224 is refused.
  if (!IsSingleName(name.View()) || name.Length() > kMaxNameBytes) return Fail(kItemErrorBadName);
  VolumeEntry taken = FindChild(folder, name);
  // `exceptId` lets an entry collide with itself: renaming entry 7 from "notes" to "Notes" finds
  // entry 7 again and passes, while the same name on entry 9 is refused. Callers making something
  // new pass 0, an id no entry has, since entries start at the root's 2.
  if (!taken.IsEmpty() && taken.id != exceptId) return FailAlreadyThere();
  return true;
}

bool VolumeFolderItem::FailFromVolume(int32_t groupWhenSound) {
  // A volume's own error code wins over the group the caller suggests; without a volume, or with
  // code 0, the caller's group is reported.
  int32_t code = mVolume != nullptr ? mVolume->LastError() : 0;
  return code != 0 ? FailFromSystem(code) : Fail(groupWhenSound);
}

bool VolumeFolderItem::Exists() const { return Resolve().type != 0; }

bool VolumeFolderItem::IsFolder() const { return Resolve().IsFolder(); }

// ---- Names and paths ----------------------------------------------------------------------------

bool VolumeFolderItem::Rename(const TextString& name) {
  // Conversion comes first, so the checks below and the volume see the very bytes that will be
  // stored.
  TextString newName = NameBytes(name);
  if (!IsSingleName(newName.View())) return Fail(kItemErrorBadName);
  if (mRoot) return Fail(kItemErrorNotPermitted);
  VolumeEntry entry = Resolve();
  if (entry.type == 0) return Fail(kItemErrorNotFound);
  if (!CanTakeName(mAnchor, newName, entry.id)) return false;
  if (!mVolume->Rename(&entry, newName)) return FailFromVolume(kItemErrorNotPermitted);
  // The item takes the new name only once the volume has accepted it, so after a refusal it still
  // finds its entry. Other items holding the old name are not updated and look for that name from
  // then on.
  mName = std::move(newName);
  return Succeed();
}

TextString VolumeFolderItem::GetPath() const {
  std::string path(mName.View());
  if (mRoot || !IsUsable()) return TextOfBytes(path);
  // Upwards from the anchor to the root, each folder's name and "/" going in front. A damaged
  // container could chain parents in a circle; a folder seen twice ends the walk.
  std::unordered_set<int32_t> seen;
  // The anchor is read again by its id, so a folder renamed since this item was made appears under
  // its present name. For b in folder a the path grows from "b" to "a/b" and then, with the root's
  // name "/", to "//a/b".
  VolumeEntry folder = mVolume->EntryFor(mAnchor.id);
  while (!folder.IsEmpty() && seen.insert(folder.id).second) {
    std::string prefix(folder.name.View());
    prefix += '/';
    path.insert(0, prefix);
    folder = mVolume->ParentOf(folder);
  }
  return TextOfBytes(path);
}

// ---- Codes, dates and lengths -------------------------------------------------------------------

TextString VolumeFolderItem::GetTypeText() const {
  VolumeEntry entry = Resolve();
  if (entry.type == 0) return {};
  TextString text = FourCharCodeText(GetCreator());
  text.AppendText("/");
  text.Append(FourCharCodeText(entry.type));
  return text;
}

uint32_t VolumeFolderItem::GetFileType() const {
  VolumeEntry entry = Resolve();
  return entry.type != 0 ? entry.type : kUnknownFileCode;
}

bool VolumeFolderItem::SetFileType(uint32_t type) {
  VolumeEntry entry = ResolveFile();
  if (entry.IsEmpty()) return false;
  // Checked after the file was found, so a missing entry or a folder is reported ahead of an
  // unsuitable type.
  if (!IsFileType(type)) return Fail(kItemErrorNotPermitted);
  return mVolume->SetType(&entry, type) ? Succeed() : FailFromVolume(kItemErrorNotPermitted);
}

double VolumeFolderItem::GetCreationDate() const {
  EntryInfo info;
  VolumeEntry entry = Resolve();
  // A missing entry and one whose information cannot be read both give 0.0; no error is set, as
  // the method is const.
  return entry.type != 0 && mVolume->Info(entry, &info) ? info.creationTime : 0.0;
}

double VolumeFolderItem::GetModificationDate() const {
  EntryInfo info;
  VolumeEntry entry = Resolve();
  return entry.type != 0 && mVolume->Info(entry, &info) ? info.modificationTime : 0.0;
}

bool VolumeFolderItem::SetDate(double date, bool creation) {
  VolumeEntry entry = ResolveFile();
  if (entry.IsEmpty()) return false;
  EntryInfo info;
  // SetInfo takes the whole record, so it is read first and one field replaced; otherwise the
  // other date and the content length would be overwritten with defaults.
  if (!mVolume->Info(entry, &info)) return FailFromVolume(kItemErrorNotPermitted);
  (creation ? info.creationTime : info.modificationTime) = date;
  return mVolume->SetInfo(entry, info) ? Succeed() : FailFromVolume(kItemErrorNotPermitted);
}

bool VolumeFolderItem::SetCreationDate(double date) { return SetDate(date, true); }

bool VolumeFolderItem::SetModificationDate(double date) { return SetDate(date, false); }

int32_t VolumeFolderItem::GetParentID() const {
  if (mRoot) return IsUsable() ? kRootFileId : 0;
  // The stored anchor is reported only while the item resolves to something; a free location
  // inside an existing folder still gives 0.
  return Exists() ? mAnchor.id : 0;
}

int32_t VolumeFolderItem::GetFileLength() const {
  VolumeEntry entry = Resolve();
  EntryInfo info;
  if (!IsFileType(entry.type) || !mVolume->Info(entry, &info)) return 0;
  // Whole bytes, within what an integer holds; a damaged header may hold anything.
  if (!(info.contentLength > 0.0)) return 0;
  // The limit is tested before the cast, because converting a double beyond the integer's range is
  // undefined. A NaN already left at the test above, 1e12 gives INT32_MAX, and 10.7 gives 10.
  if (info.contentLength >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(info.contentLength);
}

bool VolumeFolderItem::SetLengthOfFile(int32_t length) {
  VolumeEntry entry = ResolveFile();
  if (entry.IsEmpty()) return false;
  // A negative length is refused before anything is read or written, so the stored length stays as
  // it was.
  if (length < 0) return Fail(kItemErrorBadName);
  EntryInfo info;
  if (!mVolume->Info(entry, &info)) return FailFromVolume(kItemErrorNotPermitted);
  info.contentLength = length;
  return mVolume->SetInfo(entry, info) ? Succeed() : FailFromVolume(kItemErrorNotPermitted);
}

// ---- Streams ------------------------------------------------------------------------------------

std::unique_ptr<BinaryStream> VolumeFolderItem::OpenStream(bool /*flag*/, bool /*writable*/) {
  VolumeEntry entry = ResolveFile();
  if (entry.IsEmpty()) return nullptr;
  std::unique_ptr<VolumeFileStream> stream = mVolume->OpenStream(entry);
  if (stream == nullptr) {
    FailFromVolume(kItemErrorInUse);
    return nullptr;
  }
  stream->SetBigEndianNumbers();
  Succeed();
  return stream;
}

std::unique_ptr<BinaryStream> VolumeFolderItem::CreateBinaryFile(const TextString& /*typeText*/) {
  if (!IsUsable()) {
    Fail(kItemErrorNotFound);
    return nullptr;
  }
  if (mRoot) {
    FailAlreadyThere();
    return nullptr;
  }
  // The folder may have been deleted since the item was made, so it is looked up again instead of
  // trusting the stored entry; an entry that is gone is no folder and ends here.
  VolumeEntry folder = mVolume->EntryFor(mAnchor.id);
  if (!folder.IsFolder()) {
    Fail(kItemErrorNotFound);
    return nullptr;
  }
  if (!CanTakeName(folder, mName, 0)) return nullptr;
  VolumeEntry entry = mVolume->CreateFile(folder, mName, kUnknownFileCode);
  if (entry.IsEmpty()) {
    FailFromVolume(kItemErrorNotPermitted);
    return nullptr;
  }
  std::unique_ptr<VolumeFileStream> stream = mVolume->OpenStream(entry);
  if (stream == nullptr) {
    // The reason is recorded before the removal below, which is a further call on the same volume.
    FailFromVolume(kItemErrorInUse);
    (void)mVolume->Remove(entry);  // the file is empty and unopened; leave nothing behind
    return nullptr;
  }
  stream->SetBigEndianNumbers();
  Succeed();
  return stream;
}

// ---- Navigation ---------------------------------------------------------------------------------

std::unique_ptr<FolderItemImp> VolumeFolderItem::GetParent() const {
  if (mRoot || !IsUsable()) return nullptr;
  // An anchor that is the root needs the special root item, whose anchor is its own entry; the
  // general case below would look for a folder above the root.
  if (mAnchor.id == kRootFileId) return RootOf(*mVolume);
  VolumeEntry anchor = mVolume->EntryFor(mAnchor.id);
  // The parent item needs its own anchor, one level higher: for b in a under the root, the result
  // is named a and anchored at the root.
  VolumeEntry above = mVolume->ParentOf(anchor);
  if (anchor.IsEmpty() || above.IsEmpty()) return nullptr;
  TextString name = anchor.name;
  return std::unique_ptr<FolderItemImp>(
      new VolumeFolderItem(mVolume, std::move(name), std::move(above), false));
}

int32_t VolumeFolderItem::CountChildren() const {
  VolumeEntry entry = Resolve();
  std::vector<VolumeEntry> children;
  if (!entry.IsFolder() || !mVolume->Children(entry, &children)) return 0;
  return static_cast<int32_t>(children.size());  // a child list holds at most 2^31 / 4 ids
}

std::unique_ptr<FolderItemImp> VolumeFolderItem::ChildAt(int32_t index, int32_t /*flags*/) const {
  if (index < 0) return nullptr;
  VolumeEntry entry = Resolve();
  std::vector<VolumeEntry> children;
  if (!entry.IsFolder() || !mVolume->Children(entry, &children)) return nullptr;
  if (static_cast<size_t>(index) >= children.size()) return nullptr;
  // The new item is bound to the child's name and not to its index, so later insertions or
  // removals in the folder do not make it point to a neighbour.
  TextString name = children[static_cast<size_t>(index)].name;
  return std::unique_ptr<FolderItemImp>(
      new VolumeFolderItem(mVolume, std::move(name), std::move(entry), false));
}

// The child need not exist: this is how a location is named before CreateFolder or
// CreateBinaryFile fills it. Null means a bad name or that this item is no existing folder; a name
// that is too long is refused only when something is created.
std::unique_ptr<FolderItemImp> VolumeFolderItem::Child(const TextString& name,
                                                       int32_t /*flags*/) const {
  TextString childName = NameBytes(name);
  if (!IsSingleName(childName.View())) return nullptr;
  VolumeEntry entry = Resolve();
  if (!entry.IsFolder()) return nullptr;
  return std::unique_ptr<FolderItemImp>(
      new VolumeFolderItem(mVolume, std::move(childName), std::move(entry), false));
}

// ---- Changes ------------------------------------------------------------------------------------

bool VolumeFolderItem::CreateFolder() {
  if (!IsUsable()) return Fail(kItemErrorNotFound);
  if (mRoot) return FailAlreadyThere();
  VolumeEntry folder = mVolume->EntryFor(mAnchor.id);
  if (!folder.IsFolder()) return Fail(kItemErrorNotFound);
  // An existing folder of this name is a refusal too, not a silent success.
  if (!CanTakeName(folder, mName, 0)) return false;
  VolumeEntry made = mVolume->CreateFolder(folder, mName);
  return made.IsEmpty() ? FailFromVolume(kItemErrorNotPermitted) : Succeed();
}

bool VolumeFolderItem::Delete() {
  VolumeEntry entry = Resolve();
  if (entry.type == 0) return Fail(kItemErrorNotFound);
  if (mRoot) return Fail(kItemErrorNotPermitted);
  if (entry.IsFolder()) {
    std::vector<VolumeEntry> children;
    if (!mVolume->Children(entry, &children)) return FailFromVolume(kItemErrorNotPermitted);
    // Nothing is deleted recursively. The refusal carries the platform's own code for a folder
    // that is not empty.
    if (!children.empty()) {
      return FailFromSystem(platform::FolderErrorCode(platform::FolderError::kNotEmpty));
    }
  }
  // What remains to refuse in a sound container is a file with an open stream.
  return mVolume->Remove(entry) ? Succeed() : FailFromVolume(kItemErrorInUse);
}

bool VolumeFolderItem::MoveTo(FolderItemImp& target) {
  if (SameLocation(target)) return Succeed();
  auto* other = dynamic_cast<VolumeFolderItem*>(&target);
  if (other == nullptr || other->mVolume != mVolume) return FolderItemImp::MoveTo(target);

  VolumeEntry entry = Resolve();
  if (entry.type == 0) return Fail(kItemErrorNotFound);
  if (mRoot) return Fail(kItemErrorNotPermitted);
  VolumeEntry destination = other->Resolve();

  if (destination.IsFolder()) {
    // Moving into a folder keeps the entry's name, so that name must be free there. Passing the
    // entry's own id lets a move into the folder it already lies in pass this check.
    if (!CanTakeName(destination, entry.name, entry.id)) return false;
    return mVolume->MoveTo(entry, destination) ? Succeed() : FailFromVolume(kItemErrorNotPermitted);
  }

  // Onto a file (replaced) or a free location: the entry goes into the target's folder under
  // the target's name.
  if (destination.id == entry.id) {  // the same entry, named with other letter case
    return mVolume->Rename(&entry, other->mName) ? Succeed()
                                                 : FailFromVolume(kItemErrorNotPermitted);
  }
  // CanTakeName would refuse here, since the target's name may be taken by the very file being
  // replaced; so only the form and length of the name are checked.
  if (!IsSingleName(other->mName.View()) || other->mName.Length() > kMaxNameBytes) {
    return Fail(kItemErrorBadName);
  }
  VolumeEntry folder = mVolume->EntryFor(other->mAnchor.id);
  if (!folder.IsFolder()) return Fail(kItemErrorNotFound);
  // The entry moves before the target goes, so a refused move loses nothing.
  if (!mVolume->MoveTo(entry, folder)) return FailFromVolume(kItemErrorNotPermitted);
  if (!destination.IsEmpty() && !mVolume->Remove(destination)) {
    (void)mVolume->MoveTo(entry, mAnchor);  // back where it was; the refusal is what counts
    return FailFromVolume(kItemErrorInUse);
  }
  // The new name comes last because it is free only once the replaced file is gone. Moving "a"
  // onto "b" in another folder puts "a" beside "b", removes "b", then renames "a" to "b".
  return mVolume->Rename(&entry, other->mName) ? Succeed() : FailFromVolume(kItemErrorNotPermitted);
}

}  // namespace vantor
