// The directory layer of the container file (entry headers, folders and their child lists) and
// the stream over a file's content. The entry header and folder formats are described here.
//
// Entry header: the first 256 logical bytes of every file from id 2 on. Its integers and doubles
// are most significant byte first in version 3, least significant first in versions 1 and 2.
//   offset 0    8      content length: double, bytes of content after the header
//          8    4      type: four-character code; "fold" marks a folder
//         12    4      parent file id; 0 for the root
//         16    8      creation time: double, seconds since 1904-01-01 00:00 local time
//         24    8      modification time: double, the same measure
//         32    224    name: at most 223 raw bytes, then zero bytes up to the field's end
//        256    ...    content
// Folder content: the child count at 256, then one child id per child from 260, in insertion
// order as changed by removals (the last id moves into a removed child's place). A folder's
// content length is 4 + 4 per child at its last insertion; removals leave it as it was. The root
// folder, id 2, is named "/", has parent 0 and starts with content length 4 and no children.
#include "volume/VirtualVolume.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/Platform.h"

namespace vantor {
namespace {

constexpr int32_t kChildChunk = 1024;  // child ids are read this many at a time
constexpr int32_t kMaxContentLength = INT32_MAX - kEntryHeaderSize;

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The current local time as entry headers store it.
double CurrentVolumeTime() {
  platform::LocalDateTime now = platform::CurrentLocalTime();
  int64_t days = DaysFromCivil(now.year, now.month, now.day) - DaysFromCivil(1904, 1, 1);
  return static_cast<double>(days * 86400 + now.hour * 3600 + now.minute * 60 + now.second);
}

void PutName(unsigned char* field, const TextString& name) {
  std::memset(field, 0, kEntryNameField);
  auto length = static_cast<size_t>(std::min(name.Length(), kMaxNameBytes));
  if (length > 0) std::memcpy(field, name.Bytes(), length);
}

// The name in a 224-byte field: the bytes before the first zero byte, at most 223 of them.
TextString NameFromField(const unsigned char* field) {
  const void* zero = std::memchr(field, 0, kMaxNameBytes);
  size_t length = zero != nullptr
                      ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - field)
                      : static_cast<size_t>(kMaxNameBytes);
  return TextString::FromText(std::string_view(reinterpret_cast<const char*>(field), length));
}

// The content length a stream works with: whole bytes from 0 up to what a stream can address.
int32_t StreamLength(double contentLength) {
  if (!(contentLength > 0.0)) return 0;
  if (contentLength >= kMaxContentLength) return kMaxContentLength;
  return static_cast<int32_t>(contentLength);
}

// A file of the tree (never file 1) opened for the length of one operation, read and written at
// logical offsets with the entry byte order.
class EntryFile {
 public:
  EntryFile(BlockStore* store, int32_t id)
      : mStore(store),
        mDescriptor(id > kBookkeepingFileId ? store->OpenFile(id) : -1),
        mOrder(store->EntryOrder()) {}
  EntryFile(const EntryFile&) = delete;
  EntryFile& operator=(const EntryFile&) = delete;
  ~EntryFile() {
    if (mDescriptor >= 0) mStore->CloseFile(mDescriptor);
  }

  [[nodiscard]] bool IsOpen() const { return mDescriptor >= 0; }
  [[nodiscard]] ByteOrder Order() const { return mOrder; }
  [[nodiscard]] bool Read(int64_t at, void* buffer, int32_t count) {
    int32_t got = 0;
    return IsOpen() && mStore->Seek(mDescriptor, at) &&
           mStore->Read(mDescriptor, buffer, count, &got);
  }
  [[nodiscard]] bool Write(int64_t at, const void* buffer, int32_t count) {
    return IsOpen() && mStore->Seek(mDescriptor, at) && mStore->Write(mDescriptor, buffer, count);
  }
  [[nodiscard]] bool ReadInt32(int64_t at, int32_t* value) {
    unsigned char bytes[4];
    if (!Read(at, bytes, 4)) return false;
    *value = GetInt32(bytes, mOrder);
    return true;
  }
  [[nodiscard]] bool WriteInt32(int64_t at, int32_t value) {
    unsigned char bytes[4];
    PutInt32(bytes, value, mOrder);
    return Write(at, bytes, 4);
  }
  [[nodiscard]] bool WriteDouble(int64_t at, double value) {
    unsigned char bytes[8];
    PutDouble(bytes, value, mOrder);
    return Write(at, bytes, 8);
  }

  // A folder's content length and child count; false when the file is not a folder or they
  // cannot be read. `*sound` tells whether the count lies from 0 to content length / 4.
  [[nodiscard]] bool ReadFolderHead(int32_t* count, double* contentLength, bool* sound) {
    unsigned char head[kEntryTypeOffset + 4];
    if (!Read(0, head, sizeof head) || GetUInt32(head + kEntryTypeOffset, mOrder) != kFolderType ||
        !ReadInt32(kChildCountOffset, count)) {
      return false;
    }
    *contentLength = GetDouble(head + kEntryLengthOffset, mOrder);
    *sound = *count >= 0 && static_cast<double>(*count) <= *contentLength / 4.0;
    return true;
  }

  // A folder's child ids in stored order; false when the file is not a folder or the ids run
  // beyond the file. A count beyond the content gives no ids, with `*sound` false. The ids are
  // read in pieces so that a damaged count costs no more memory than the bytes really there.
  [[nodiscard]] bool ReadChildIds(std::vector<int32_t>* ids, bool* sound) {
    ids->clear();
    int32_t count = 0;
    double contentLength = 0.0;
    if (!ReadFolderHead(&count, &contentLength, sound)) return false;
    if (!*sound) return true;
    unsigned char bytes[kChildChunk * 4];
    for (int32_t done = 0; done < count;) {
      int32_t n = std::min(kChildChunk, count - done);
      if (!Read(kFirstChildOffset + int64_t{4} * done, bytes, n * 4)) return false;
      for (int32_t i = 0; i < n; ++i) ids->push_back(GetInt32(bytes + 4 * i, mOrder));
      done += n;
    }
    return true;
  }

 private:
  BlockStore* mStore;
  int32_t mDescriptor;
  ByteOrder mOrder;
};

}  // namespace

// ---- Making and opening -------------------------------------------------------------------------

VirtualVolume::~VirtualVolume() { Close(); }

std::unique_ptr<VirtualVolume> VirtualVolume::Create(std::unique_ptr<BinaryStream> stream) {
  std::unique_ptr<VirtualVolume> volume(new VirtualVolume());
  if (volume->mStore.Create(std::move(stream)) && !volume->MakeRoot()) volume->mStore.Abandon();
  return volume;
}

std::unique_ptr<VirtualVolume> VirtualVolume::Create(BinaryStream& stream) {
  std::unique_ptr<VirtualVolume> volume(new VirtualVolume());
  if (volume->mStore.Create(stream) && !volume->MakeRoot()) volume->mStore.Abandon();
  return volume;
}

std::unique_ptr<VirtualVolume> VirtualVolume::Open(std::unique_ptr<BinaryStream> stream) {
  std::unique_ptr<VirtualVolume> volume(new VirtualVolume());
  (void)volume->mStore.Open(std::move(stream));  // the caller asks IsValid
  return volume;
}

std::unique_ptr<VirtualVolume> VirtualVolume::Open(BinaryStream& stream) {
  std::unique_ptr<VirtualVolume> volume(new VirtualVolume());
  (void)volume->mStore.Open(stream);  // the caller asks IsValid
  return volume;
}

std::unique_ptr<VirtualVolume> VirtualVolume::CreateAt(const TextString& path) {
  auto stream = std::make_unique<NativeFileStream>();
  if (!stream->CreateNew(path)) {
    std::unique_ptr<VirtualVolume> volume(new VirtualVolume());
    volume->mOpenError = stream->LastError();
    return volume;
  }
  stream->SetBigEndianNumbers();
  return Create(std::move(stream));
}

std::unique_ptr<VirtualVolume> VirtualVolume::OpenAt(const TextString& path, int32_t mode) {
  auto stream = std::make_unique<NativeFileStream>();
  if (!stream->OpenExisting(path, mode)) {
    std::unique_ptr<VirtualVolume> volume(new VirtualVolume());
    volume->mOpenError = stream->LastError();
    return volume;
  }
  stream->SetBigEndianNumbers();
  return Open(std::move(stream));
}

// The root takes the first id handed out, 2, and its header and empty child list are written in
// one piece.
bool VirtualVolume::MakeRoot() {
  if (mStore.NewFileId() != kRootFileId) return false;
  EntryFile root(&mStore, kRootFileId);
  ByteOrder order = root.Order();
  unsigned char bytes[kFirstChildOffset] = {};
  double now = CurrentVolumeTime();
  PutDouble(bytes + kEntryLengthOffset, 4.0, order);
  PutUInt32(bytes + kEntryTypeOffset, kFolderType, order);
  PutInt32(bytes + kEntryParentOffset, 0, order);
  PutDouble(bytes + kEntryCreatedOffset, now, order);
  PutDouble(bytes + kEntryModifiedOffset, now, order);
  PutName(bytes + kEntryNameOffset, TextString::FromText("/"));
  PutInt32(bytes + kChildCountOffset, 0, order);
  return root.Write(0, bytes, sizeof bytes);
}

int32_t VirtualVolume::LastError() const {
  return mOpenError != 0 ? mOpenError : mStore.LastError();
}

bool VirtualVolume::Flush() { return mStore.Flush(); }

bool VirtualVolume::Close() {
  // Closing a stream takes it out of the set.
  while (!mStreams.empty()) (*mStreams.begin())->CloseFile();
  return mStore.Close();
}

// ---- Reading entries ----------------------------------------------------------------------------

VolumeEntry VirtualVolume::Root() const {
  if (!IsValid()) return {};
  return VolumeEntry{kRootFileId, TextString::FromText("/"), kFolderType};
}

VolumeEntry VirtualVolume::EntryFor(int32_t id) {
  EntryFile file(&mStore, id);
  if (!file.IsOpen()) return {};
  unsigned char bytes[kEntryHeaderSize - kEntryTypeOffset];
  if (!file.Read(kEntryTypeOffset, bytes, sizeof bytes)) return VolumeEntry{id, {}, 0};
  return VolumeEntry{id, NameFromField(bytes + kEntryNameOffset - kEntryTypeOffset),
                     GetUInt32(bytes, file.Order())};
}

uint32_t VirtualVolume::StoredType(int32_t id) {
  EntryFile file(&mStore, id);
  int32_t type = 0;
  return file.ReadInt32(kEntryTypeOffset, &type) ? static_cast<uint32_t>(type) : 0;
}

int32_t VirtualVolume::StoredParent(int32_t id) {
  EntryFile file(&mStore, id);
  int32_t parent = 0;
  return file.ReadInt32(kEntryParentOffset, &parent) ? parent : -1;
}

bool VirtualVolume::ChildIds(int32_t folder, std::vector<int32_t>* ids) {
  EntryFile file(&mStore, folder);
  bool sound = false;
  return file.ReadChildIds(ids, &sound);
}

bool VirtualVolume::Children(const VolumeEntry& folder, std::vector<VolumeEntry>* children) {
  children->clear();
  std::vector<int32_t> ids;
  if (!ChildIds(folder.id, &ids)) return false;
  children->reserve(ids.size());
  for (int32_t id : ids) {
    VolumeEntry child = EntryFor(id);
    if (child.IsEmpty()) child.id = id;  // a dangling id keeps its place in the list
    children->push_back(std::move(child));
  }
  return true;
}

VolumeEntry VirtualVolume::ParentOf(const VolumeEntry& entry) {
  int32_t parent = StoredParent(entry.id);
  return parent > 0 ? EntryFor(parent) : VolumeEntry{};
}

bool VirtualVolume::Info(const VolumeEntry& entry, EntryInfo* info) {
  EntryFile file(&mStore, entry.id);
  unsigned char bytes[kEntryNameOffset];
  if (!file.Read(0, bytes, sizeof bytes)) return false;
  info->contentLength = GetDouble(bytes + kEntryLengthOffset, file.Order());
  info->creationTime = GetDouble(bytes + kEntryCreatedOffset, file.Order());
  info->modificationTime = GetDouble(bytes + kEntryModifiedOffset, file.Order());
  return true;
}

bool VirtualVolume::SetInfo(const VolumeEntry& entry, const EntryInfo& info) {
  EntryFile file(&mStore, entry.id);
  unsigned char dates[16];
  PutDouble(dates, info.creationTime, file.Order());
  PutDouble(dates + 8, info.modificationTime, file.Order());
  return file.WriteDouble(kEntryLengthOffset, info.contentLength) &&
         file.Write(kEntryCreatedOffset, dates, sizeof dates);
}

// ---- Changing the tree --------------------------------------------------------------------------

VolumeEntry VirtualVolume::CreateFile(const VolumeEntry& parent, const TextString& name,
                                      uint32_t type) {
  if (!IsValid() || name.IsEmpty() || type == 0 || type == kFolderType ||
      StoredType(parent.id) != kFolderType) {
    return {};
  }
  int32_t id = mStore.NewFileId();
  if (id == 0) return {};
  bool written = false;
  {
    EntryFile file(&mStore, id);
    ByteOrder order = file.Order();
    unsigned char header[kEntryHeaderSize] = {};
    double now = CurrentVolumeTime();
    PutDouble(header + kEntryLengthOffset, 0.0, order);
    PutUInt32(header + kEntryTypeOffset, type, order);
    PutInt32(header + kEntryParentOffset, parent.id, order);
    PutDouble(header + kEntryCreatedOffset, now, order);
    PutDouble(header + kEntryModifiedOffset, now, order);
    PutName(header + kEntryNameOffset, name);
    written = file.Write(0, header, sizeof header);
  }
  VolumeEntry entry = written ? EntryFor(id) : VolumeEntry{};
  if (entry.type != type || !AddChild(parent.id, id)) {
    (void)mStore.DeleteFile(id);  // best effort: the file is in no folder, so nothing sees it
    return {};
  }
  return entry;
}

VolumeEntry VirtualVolume::CreateFolder(const VolumeEntry& parent, const TextString& name) {
  VolumeEntry entry = CreateFile(parent, name, kNewFolderType);
  if (entry.IsEmpty()) return entry;
  bool made = false;
  {
    EntryFile file(&mStore, entry.id);
    unsigned char type[4];
    PutUInt32(type, kFolderType, file.Order());
    made = file.WriteDouble(kEntryLengthOffset, 4.0) && file.Write(kEntryTypeOffset, type, 4) &&
           file.WriteInt32(kChildCountOffset, 0);
  }
  if (!made) {
    (void)Remove(entry);  // best effort: a half-made folder should not stay in its parent
    return {};
  }
  entry.type = kFolderType;
  return entry;
}

// Appends the child's id to the folder's list: the id goes in first, so a list that cannot grow
// is left as it was; then the count and the content length.
bool VirtualVolume::AddChild(int32_t folder, int32_t child) {
  EntryFile file(&mStore, folder);
  int32_t count = 0;
  double contentLength = 0.0;
  bool sound = false;
  if (!file.ReadFolderHead(&count, &contentLength, &sound) || !sound ||
      count >= kMaxContentLength / 4) {
    return false;
  }
  int64_t grown = int64_t{count} + 1;
  return file.WriteInt32(kChildCountOffset + 4 * grown, child) &&
         file.WriteInt32(kChildCountOffset, static_cast<int32_t>(grown)) &&
         file.WriteDouble(kEntryLengthOffset, static_cast<double>(4 + 4 * grown));
}

bool VirtualVolume::RemoveChild(int32_t folder, int32_t child) {
  EntryFile file(&mStore, folder);
  std::vector<int32_t> ids;
  bool sound = false;
  if (!file.ReadChildIds(&ids, &sound) || ids.empty()) return false;
  auto count = static_cast<int32_t>(ids.size());
  if (ids.back() != child) {
    auto found = std::find(ids.begin(), ids.end() - 1, child);
    if (found == ids.end() - 1) return false;
    int64_t slot = kFirstChildOffset + 4 * (found - ids.begin());
    if (!file.WriteInt32(slot, ids.back())) return false;
  }
  return file.WriteInt32(kChildCountOffset, count - 1);
}

// True when `id` is `ancestor` or lies inside it. The walk up the parents stops at an id seen
// before, so a damaged tree with a loop ends.
bool VirtualVolume::Contains(int32_t ancestor, int32_t id) {
  std::unordered_set<int32_t> seen;
  for (int32_t at = id; at > 0 && seen.insert(at).second; at = StoredParent(at)) {
    if (at == ancestor) return true;
  }
  return false;
}

bool VirtualVolume::Rename(VolumeEntry* entry, const TextString& name) {
  if (!IsValid() || entry->type == 0 || name.IsEmpty()) return false;
  EntryFile file(&mStore, entry->id);
  unsigned char field[kEntryNameField];
  PutName(field, name);
  if (!file.Write(kEntryNameOffset, field, kEntryNameField)) return false;
  entry->name = name.Left(kMaxNameBytes);
  return true;
}

bool VirtualVolume::SetType(VolumeEntry* entry, uint32_t type) {
  if (!IsValid() || type == 0 || type == kFolderType) return false;
  uint32_t stored = StoredType(entry->id);
  if (stored == 0 || stored == kFolderType) return false;
  EntryFile file(&mStore, entry->id);
  if (!file.WriteInt32(kEntryTypeOffset, static_cast<int32_t>(type))) return false;
  entry->type = type;
  return true;
}

bool VirtualVolume::MoveTo(const VolumeEntry& entry, const VolumeEntry& folder) {
  if (!IsValid() || entry.type == 0 || StoredType(entry.id) == 0 ||
      StoredType(folder.id) != kFolderType) {
    return false;
  }
  int32_t parent = StoredParent(entry.id);
  if (parent < 0) return false;
  if (parent == folder.id) return true;
  if (Contains(entry.id, folder.id) || !RemoveChild(parent, entry.id)) return false;
  if (AddChild(folder.id, entry.id)) {
    EntryFile file(&mStore, entry.id);
    if (file.WriteInt32(kEntryParentOffset, folder.id)) return true;
    (void)RemoveChild(folder.id, entry.id);  // undo below; best effort on a failing container
  }
  (void)AddChild(parent, entry.id);
  return false;
}

bool VirtualVolume::Remove(const VolumeEntry& entry) {
  if (!IsValid() || entry.id <= kRootFileId || !mStore.FileExists(entry.id) ||
      mStore.IsFileOpen(entry.id)) {
    return false;
  }
  if (StoredType(entry.id) == kFolderType) {
    std::vector<int32_t> ids;
    if (!ChildIds(entry.id, &ids) || !ids.empty()) return false;
  }
  int32_t parent = StoredParent(entry.id);
  if (StoredType(parent) != kFolderType) return false;
  // Both steps are taken even when the first fails: an entry whose blocks are gone should not
  // stay listed.
  bool deleted = mStore.DeleteFile(entry.id);
  bool unlisted = RemoveChild(parent, entry.id);
  return deleted && unlisted;
}

std::unique_ptr<VolumeFileStream> VirtualVolume::OpenStream(const VolumeEntry& entry) {
  uint32_t type = StoredType(entry.id);
  if (!IsValid() || type == 0 || type == kFolderType) return nullptr;
  int32_t descriptor = mStore.OpenFile(entry.id);
  double contentLength = 0.0;
  if (descriptor < 0) return nullptr;
  if (!mStore.Seek(descriptor, kEntryLengthOffset) ||
      !mStore.ReadDouble(descriptor, &contentLength, mStore.EntryOrder())) {
    mStore.CloseFile(descriptor);
    return nullptr;
  }
  std::unique_ptr<VolumeFileStream> stream(
      new VolumeFileStream(this, entry.id, descriptor, StreamLength(contentLength), contentLength));
  mStreams.insert(stream.get());
  return stream;
}

// ---- File stream --------------------------------------------------------------------------------

VolumeFileStream::VolumeFileStream(VirtualVolume* volume, int32_t fileId, int32_t descriptor,
                                   int32_t length, double storedLength)
    : mVolume(volume),
      mFileId(fileId),
      mDescriptor(descriptor),
      mLength(length),
      mStoredLength(storedLength) {}

VolumeFileStream::~VolumeFileStream() { CloseFile(); }

// A failure leaves the store's position unknown, so the next operation seeks first.
bool VolumeFileStream::Fail() {
  mSeekPending = true;
  if (mVolume != nullptr && mVolume->mStore.LastError() != 0) {
    mLastError = mVolume->mStore.LastError();
  }
  return false;
}

bool VolumeFileStream::SeekStore(int64_t position) {
  if (!mVolume->mStore.Seek(mDescriptor, kEntryHeaderSize + position)) return false;
  mSeekPending = false;
  return true;
}

bool VolumeFileStream::WriteZeros(int64_t from, int64_t to) {
  static constexpr unsigned char kZeros[4096] = {};
  if (!SeekStore(from)) return false;
  for (int64_t at = from; at < to;) {
    auto n = static_cast<int32_t>(std::min<int64_t>(sizeof kZeros, to - at));
    if (!mVolume->mStore.Write(mDescriptor, kZeros, n)) return false;
    at += n;
  }
  return true;
}

bool VolumeFileStream::WriteBackLength() {
  if (static_cast<double>(mLength) == mStoredLength) return true;
  mSeekPending = true;
  BlockStore& store = mVolume->mStore;
  if (!store.Seek(mDescriptor, kEntryLengthOffset) ||
      !store.WriteDouble(mDescriptor, mLength, store.EntryOrder())) {
    return Fail();
  }
  mStoredLength = mLength;
  return true;
}

bool VolumeFileStream::ReadData(void* buffer, int32_t count, int32_t* bytesRead) {
  *bytesRead = 0;
  if (mVolume == nullptr) return false;
  int32_t n = std::min(count, mLength > mPosition ? mLength - mPosition : 0);
  if (n <= 0) return true;
  if (mSeekPending && !SeekStore(mPosition)) return Fail();
  bool ok = mVolume->mStore.Read(mDescriptor, buffer, n, bytesRead);
  mPosition += *bytesRead;
  return ok || Fail();
}

bool VolumeFileStream::WriteData(const void* buffer, int32_t count) {
  if (mVolume == nullptr || count < 0 || count > kMaxContentLength - mPosition) return false;
  if (count == 0) return true;
  // A write past the end leaves no stale bytes in the gap.
  if (mPosition > mLength && !WriteZeros(mLength, mPosition)) return Fail();
  if (mSeekPending && !SeekStore(mPosition)) return Fail();
  if (!mVolume->mStore.Write(mDescriptor, buffer, count)) return Fail();
  mPosition += count;
  mLength = std::max(mLength, mPosition);
  return true;
}

bool VolumeFileStream::SeekFromStart(int32_t position) {
  if (mVolume == nullptr || position < 0 || position > kMaxContentLength) return false;
  if (!SeekStore(position)) return false;
  mPosition = position;
  return true;
}

bool VolumeFileStream::SetLength(int32_t length) {
  if (mVolume == nullptr || length < 0 || length > kMaxContentLength) return false;
  if (length > mLength) {
    if (!WriteZeros(mLength, length)) return Fail();
    mSeekPending = true;  // the position stays where it was
  }
  mLength = length;
  return true;
}

void VolumeFileStream::Flush() {
  if (mVolume == nullptr) return;
  (void)WriteBackLength();  // a failure is kept in LastError
  mVolume->Flush();
}

bool VolumeFileStream::CloseFile() {
  if (mVolume == nullptr) return true;
  bool written = WriteBackLength();
  bool closed = mVolume->mStore.CloseFile(mDescriptor);
  mVolume->Forget(this);
  mVolume = nullptr;
  return written && closed;
}

}  // namespace vantor
