// The behaviour every folder item shares (copy through streams, delete with contents, the write
// test) and the native item over the operating system's paths.
#include "volume/FolderItem.h"

#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TextEncoding.h"
#include "platform/Platform.h"
#include "volume/FileStream.h"

namespace vantor {
namespace {

// CopyTo moves content in pieces of this size.
constexpr int32_t kCopyPiece = 4096;

// CanWrite gives up looking for a free test name after this many tries rather than run on.
constexpr int32_t kMaxTestNames = 1000;

// The bytes the system takes for a text: UTF-8, as file streams convert their paths.
std::string SystemText(const TextString& text) { return std::string(ToUTF8(text).View()); }

// Text the system gave back (UTF-8 on every system we run on).
TextString TextFromSystem(std::string_view bytes) {
  TextString text = TextString::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (!text.IsEmpty()) text.SetEncoding(IsASCII(text) ? kEncodingASCII : kEncodingUTF8);
  return text;
}

// The absolute, normalised form of `path` (see NativeFolderItem).
std::string NormalisePath(std::string_view path) {
  std::string absolute;
  if (path.empty() || path.front() != '/') {
    absolute = platform::CurrentFolder();
    absolute += '/';
  }
  absolute += path;

  std::vector<std::string_view> parts;
  std::string_view rest = absolute;
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // the root's parent is the root
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return "/";
  std::string normalised;
  for (std::string_view part : parts) {
    normalised += '/';
    normalised += part;
  }
  return normalised;
}

// Everything before the last separator of a normalised path; "/" for an entry of the root.
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

platform::PathInfo Query(const std::string& path) {
  platform::PathInfo info;
  (void)platform::QueryPath(path, &info);  // a path we cannot look at counts as nothing there
  return info;
}

}  // namespace

int32_t ItemErrorFromSystem(int32_t systemCode) {
  switch (platform::ClassifyFileError(systemCode)) {
    case platform::FileErrorGroup::kNone:
      return 0;
    case platform::FileErrorGroup::kNotFound:
      return kItemErrorNotFound;
    case platform::FileErrorGroup::kNotPermitted:
      return kItemErrorNotPermitted;
    case platform::FileErrorGroup::kNoRoom:
      return kItemErrorNoRoom;
    case platform::FileErrorGroup::kInUse:
      return kItemErrorInUse;
    case platform::FileErrorGroup::kBadName:
      return kItemErrorBadName;
    case platform::FileErrorGroup::kOther:
      break;
  }
  return systemCode;
}

// ---- Shared behaviour ---------------------------------------------------------------------------

bool FolderItemImp::FailAlreadyThere() {
  return FailFromSystem(platform::FolderErrorCode(platform::FolderError::kAlreadyExists));
}

bool FolderItemImp::IsSingleName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool FolderItemImp::Rename(const TextString& /*name*/) { return false; }

TextString FolderItemImp::GetURL() const {
  TextString url = TextString::FromText("file://");
  url.Append(GetPath());
  return url;
}

std::unique_ptr<BinaryStream> FolderItemImp::CreateBinaryFile(const TextString& /*typeText*/) {
  return nullptr;
}

bool FolderItemImp::CreateFolder() { return false; }

bool FolderItemImp::Delete() { return false; }

bool FolderItemImp::DeleteAll() {
  if (!IsFolder()) {
    return Exists() ? FailFromSystem(platform::FolderErrorCode(platform::FolderError::kNotFolder))
                    : Fail(kItemErrorNotFound);
  }
  // Collect first: deleting while counting by position would skip every other entry.
  std::vector<std::unique_ptr<FolderItemImp>> children;
  int32_t count = CountChildren();
  for (int32_t index = 0; index < count; ++index) {
    std::unique_ptr<FolderItemImp> child = ChildAt(index, 0);
    if (child == nullptr) break;  // the folder changed under us; Delete below will tell
    children.push_back(std::move(child));
  }
  for (const std::unique_ptr<FolderItemImp>& child : children) {
    bool deleted = child->IsFolder() ? child->DeleteAll() : child->Delete();
    if (!deleted) return Fail(child->LastError());
  }
  return Delete();
}

bool FolderItemImp::CopyTo(FolderItemImp& target) { return CopyThroughStreams(target); }

bool FolderItemImp::MoveTo(FolderItemImp& target) {
  if (SameLocation(target)) return Succeed();
  // The copy moves bytes of one file; a folder cannot travel that way.
  if (IsFolder()) return Fail(kItemErrorNotPermitted);
  if (target.IsFolder()) {
    std::unique_ptr<FolderItemImp> taken = target.Child(GetName(), 0);
    if (taken != nullptr && taken->Exists()) return FailAlreadyThere();
  }
  // CopyTo has closed its streams by the time it answers, so the file can go.
  return CopyTo(target) && Delete();
}

bool FolderItemImp::CopyThroughStreams(FolderItemImp& target) {
  if (SameLocation(target)) return Succeed();
  std::unique_ptr<BinaryStream> source = OpenStream(true, false);
  if (source == nullptr) {
    if (mLastError == 0 && !Exists()) mLastError = kItemErrorNotFound;
    return false;
  }
  std::unique_ptr<FolderItemImp> destination =
      target.IsFolder() ? target.Child(GetName(), 0) : target.Clone();
  if (destination == nullptr) return Fail(target.LastError());
  // A file in the way is replaced; a folder never is, even an empty one.
  if (destination->IsFolder()) return FailAlreadyThere();
  if (destination->Exists() && !destination->Delete()) return Fail(destination->LastError());
  std::unique_ptr<BinaryStream> sink = destination->CreateBinaryFile(TextString());
  if (sink == nullptr) return Fail(destination->LastError());

  // The source's length decides how much is copied; a read that comes up short is a failure.
  int32_t remaining = source->GetLength();
  unsigned char piece[kCopyPiece];
  bool copied = remaining >= 0;
  while (copied && remaining > 0) {
    int32_t want = remaining < kCopyPiece ? remaining : kCopyPiece;
    int32_t got = 0;
    if (!source->ReadData(piece, want, &got) || got != want) {
      copied = Fail(ItemErrorFromSystem(source->LastError()));
    } else if (!sink->WriteData(piece, want)) {
      copied = Fail(ItemErrorFromSystem(sink->LastError()));
    } else {
      remaining -= want;
    }
  }
  // Closing writes back what the stream still holds (a container file's length); a failure
  // there spoils the copy as much as a failed write.
  bool closed = sink->CloseFile();
  if (copied && (!closed || sink->LastError() != 0)) copied = FailFromSystem(sink->LastError());
  sink.reset();
  source.reset();
  if (!copied) {
    int32_t reason = mLastError;
    (void)destination->Delete();  // no half copy stays behind; the first failure is the answer
    return Fail(reason);
  }
  // The codes go along where the destination keeps them; a kind without codes refuses to set
  // them, which is no failure of the copy.
  (void)destination->SetFileType(GetFileType());
  (void)destination->SetCreator(GetCreator());
  return Succeed();
}

bool FolderItemImp::CanWrite() {
  if (Exists() && !IsFolder()) {
    double date = GetModificationDate();
    std::unique_ptr<BinaryStream> stream = OpenStream(true, true);
    if (stream == nullptr) return false;
    uint8_t first = 0;
    int32_t got = 0;
    bool writable;
    if (stream->ReadData(&first, 1, &got) && got == 1) {
      writable = stream->SeekFromStart(0) && stream->WriteData(&first, 1);
    } else {
      // Nothing to write back (an empty file): opening for writing has to speak for it.
      writable = stream->LastError() == 0;
    }
    stream.reset();
    (void)SetModificationDate(date);  // kinds without dates refuse; nothing to put back then
    return writable;
  }

  std::unique_ptr<FolderItemImp> folder = IsFolder() ? Clone() : GetParent();
  if (folder == nullptr || !folder->IsFolder()) return false;
  double date = folder->GetModificationDate();
  std::unique_ptr<FolderItemImp> probe;
  for (int32_t attempt = -1; attempt < kMaxTestNames; ++attempt) {
    TextString name = TextString::FromText("$$TestFile$$");
    if (attempt >= 0) name.Append(IntegerText(attempt));
    std::unique_ptr<FolderItemImp> candidate = folder->Child(name, 0);
    if (candidate != nullptr && !candidate->Exists()) {
      probe = std::move(candidate);
      break;
    }
  }
  if (probe == nullptr) return false;
  std::unique_ptr<BinaryStream> stream = probe->CreateBinaryFile(TextString::FromText("????"));
  bool writable = stream != nullptr;
  stream.reset();
  if (writable) (void)probe->Delete();  // a test file left behind does not change the answer
  (void)folder->SetModificationDate(date);
  return writable;
}

// ---- Native items -------------------------------------------------------------------------------

NativeFolderItem::NativeFolderItem(const TextString& path)
    : NativeFolderItem(AtPath{}, NormalisePath(SystemText(path))) {}

NativeFolderItem::NativeFolderItem(AtPath, std::string normalised)
    : mSystemPath(std::move(normalised)), mPath(TextFromSystem(mSystemPath)) {}

bool NativeFolderItem::AssignFrom(const FolderItemImp& other) {
  const auto* native = dynamic_cast<const NativeFolderItem*>(&other);
  if (native == nullptr) return false;
  if (native != this) {
    mSystemPath = native->mSystemPath;
    mPath = native->mPath;
    mCreated = native->mCreated;
  }
  return true;
}

std::unique_ptr<FolderItemImp> NativeFolderItem::Clone() const {
  auto copy = std::unique_ptr<NativeFolderItem>(new NativeFolderItem(AtPath{}, mSystemPath));
  copy->mCreated = mCreated;
  return copy;
}

bool NativeFolderItem::SameLocation(const FolderItemImp& other) const {
  const auto* native = dynamic_cast<const NativeFolderItem*>(&other);
  return native != nullptr && native->mSystemPath == mSystemPath;
}

bool NativeFolderItem::Exists() const {
  return IsRoot() || Query(mSystemPath).kind != platform::PathKind::kNothing;
}

bool NativeFolderItem::IsFolder() const {
  return IsRoot() || Query(mSystemPath).kind == platform::PathKind::kFolder;
}

TextString NativeFolderItem::GetName() const {
  if (IsRoot()) return mPath;
  return TextFromSystem(std::string_view(mSystemPath).substr(mSystemPath.rfind('/') + 1));
}

std::string NativeFolderItem::ChildPath(const std::string& name) const {
  return IsRoot() ? "/" + name : mSystemPath + "/" + name;
}

bool NativeFolderItem::Rename(const TextString& name) {
  std::string newName = SystemText(name);
  if (!IsSingleName(newName)) return Fail(kItemErrorBadName);
  if (IsRoot()) return Fail(kItemErrorNotPermitted);
  std::string newPath = ParentOf(mSystemPath);
  newPath = newPath == "/" ? "/" + newName : newPath + "/" + newName;
  int32_t code = platform::RenamePath(mSystemPath, newPath, false);
  if (code != 0) return FailFromSystem(code);
  mSystemPath = std::move(newPath);
  mPath = TextFromSystem(mSystemPath);
  return Succeed();
}

int32_t NativeFolderItem::GetFileLength() const {
  platform::PathInfo info = Query(mSystemPath);
  if (info.kind != platform::PathKind::kFile) return 0;
  return info.length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.length);
}

std::unique_ptr<BinaryStream> NativeFolderItem::OpenStream(bool flag, bool writable) {
  auto stream = std::make_unique<NativeFileStream>();
  int32_t mode = flag && !writable ? kOpenReadOnly : kOpenReadWrite;
  if (!stream->OpenExisting(mPath, mode)) {
    FailFromSystem(stream->LastError());
    return nullptr;
  }
  Succeed();
  return stream;
}

std::unique_ptr<BinaryStream> NativeFolderItem::CreateBinaryFile(const TextString& /*typeText*/) {
  // The name is claimed first, so a file that is already there is never emptied; the stream's
  // own creation then finds the new empty file.
  int32_t code = platform::MakeEmptyFile(mSystemPath);
  if (code != 0) {
    FailFromSystem(code);
    return nullptr;
  }
  auto stream = std::make_unique<NativeFileStream>();
  if (!stream->CreateNew(mPath)) {
    FailFromSystem(stream->LastError());
    (void)platform::RemovePath(mSystemPath);  // the empty file we just made; nothing else is lost
    return nullptr;
  }
  mCreated = true;
  Succeed();
  return stream;
}

std::unique_ptr<FolderItemImp> NativeFolderItem::GetParent() const {
  if (IsRoot()) return nullptr;
  return std::unique_ptr<FolderItemImp>(new NativeFolderItem(AtPath{}, ParentOf(mSystemPath)));
}

int32_t NativeFolderItem::CountChildren() const {
  std::vector<std::string> names;
  if (platform::ListFolder(mSystemPath, &names) != 0) return 0;
  return names.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(names.size());
}

std::unique_ptr<FolderItemImp> NativeFolderItem::ChildAt(int32_t index, int32_t flags) const {
  if (index < 0) return nullptr;
  std::vector<std::string> names;
  if (platform::ListFolder(mSystemPath, &names) != 0) return nullptr;
  if (static_cast<size_t>(index) >= names.size()) return nullptr;
  auto child = std::unique_ptr<FolderItemImp>(
      new NativeFolderItem(AtPath{}, ChildPath(names[static_cast<size_t>(index)])));
  return flags != 0 ? child->ResolveAlias(flags) : std::move(child);
}

std::unique_ptr<FolderItemImp> NativeFolderItem::Child(const TextString& name,
                                                       int32_t flags) const {
  std::string childName = SystemText(name);
  if (!IsSingleName(childName) || !IsFolder()) return nullptr;
  auto child = std::unique_ptr<FolderItemImp>(new NativeFolderItem(AtPath{}, ChildPath(childName)));
  return flags != 0 ? child->ResolveAlias(flags) : std::move(child);
}

bool NativeFolderItem::CreateFolder() {
  int32_t code = platform::MakeFolder(mSystemPath);
  return code == 0 ? Succeed() : FailFromSystem(code);
}

bool NativeFolderItem::Delete() {
  // The root is never removed, even where the system would let it go.
  if (IsRoot()) return Fail(kItemErrorNotPermitted);
  int32_t code = platform::RemovePath(mSystemPath);
  return code == 0 ? Succeed() : FailFromSystem(code);
}

bool NativeFolderItem::DeleteAll() {
  // A link to a folder is removed as a link: what it leads to belongs elsewhere.
  if (Query(mSystemPath).link) return Delete();
  return FolderItemImp::DeleteAll();
}

std::string NativeFolderItem::DestinationIn(const NativeFolderItem& target,
                                            bool* intoFolder) const {
  *intoFolder = target.IsFolder();
  if (!*intoFolder) return target.mSystemPath;
  return target.ChildPath(IsRoot() ? std::string("/")
                                   : mSystemPath.substr(mSystemPath.rfind('/') + 1));
}

bool NativeFolderItem::CopyTo(FolderItemImp& target) {
  if (SameLocation(target)) return Succeed();
  const auto* native = dynamic_cast<const NativeFolderItem*>(&target);
  if (native == nullptr) return CopyThroughStreams(target);
  bool intoFolder = false;
  std::string destination = DestinationIn(*native, &intoFolder);
  int32_t code = platform::CopyFileBytes(mSystemPath, destination);
  return code == 0 ? Succeed() : FailFromSystem(code);
}

bool NativeFolderItem::MoveTo(FolderItemImp& target) {
  if (SameLocation(target)) return Succeed();
  const auto* native = dynamic_cast<const NativeFolderItem*>(&target);
  if (native == nullptr) return FolderItemImp::MoveTo(target);
  if (IsRoot()) return Fail(kItemErrorNotPermitted);
  bool intoFolder = false;
  std::string destination = DestinationIn(*native, &intoFolder);
  if (destination == mSystemPath) return Succeed();  // already in that folder under its name
  int32_t code = platform::RenamePath(mSystemPath, destination, !intoFolder);
  if (code == 0) return Succeed();
  // Another file system: a file can still travel as a copy; a folder cannot.
  if (code == platform::FolderErrorCode(platform::FolderError::kOtherFileSystem) && !IsFolder()) {
    return FolderItemImp::MoveTo(target);
  }
  return FailFromSystem(code);
}

}  // namespace vantor
