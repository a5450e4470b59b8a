// Host objects: folder item names, instance blocks, the teardown calls into the plug-in, and
// the table that counts references and refuses pointers it did not hand out.
#include "host/HostObjects.h"

#include <cstring>
#include <vector>

namespace vantor::host {

namespace {

// The host's header at the front of every instance block.
struct InstanceHeader {
  uint32_t mark;
  const ClassDefinition* definition;
};
// Instance data begins at kInstanceDataOffset, so a larger header would overlap the plug-in's
// first data bytes.
static_assert(sizeof(InstanceHeader) <= kInstanceDataOffset);
constexpr uint32_t kInstanceMark = 0x5A455048;  // "ZEPH"

}  // namespace

// Trailing slashes go first, so "/a/b/" gives "b". A lone "/" is kept by the size check and then
// yields "", and a path without a slash is returned whole.
std::string HostFolderItem::Name() const {
  std::string path = mPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name;
}

void HostDatabase::Teardown() {
  if (mEngine != nullptr && mEngine->databaseClose != nullptr && mHandle != nullptr) {
    mEngine->databaseClose(mHandle);
  }
}

HostInstance::HostInstance(ClassDefinition* definition)
    : HostDatabase(ObjectKind::kInstance),
      mDefinition(definition),
      mDataSize(static_cast<size_t>(definition->dataSize)) {
  const size_t unit = sizeof(std::max_align_t);
  // Rounds header plus data up to whole units: with an offset of 32 and a unit of 32, 20 data
  // bytes take (32 + 20 + 31) / 32 = 2 units.
  const size_t units = (kInstanceDataOffset + mDataSize + unit - 1) / unit;
  mBlock = std::make_unique<std::max_align_t[]>(units);
  std::memset(mBlock.get(), 0, units * unit);
  InstanceHeader header{kInstanceMark, definition};
  std::memcpy(mBlock.get(), &header, sizeof header);
}

void HostInstance::Teardown() {
  // The class's destructor runs before the close, so the database handle is still open during it.
  // It is skipped when SetConstructed was never called.
  if (mConstructed && mDefinition->destructor != nullptr) mDefinition->destructor(Address());
  HostDatabase::Teardown();
}

void HostCursor::Close() {
  // Clearing the member before the call makes a second Close, or one re-entered from the close
  // slot, find null, so the cursor is closed at most once.
  VantorCursor* cursor = std::exchange(mCursor, nullptr);
  if (cursor != nullptr && mDefinition != nullptr && mDefinition->close != nullptr) {
    mDefinition->close(cursor);
  }
}

void* HostObjectTable::Add(std::unique_ptr<HostObject> object) {
  void* address = object->Address();
  mObjects[address] = std::move(object);
  return address;
}

HostObject* HostObjectTable::Find(const void* address) const {
  if (address == nullptr) return nullptr;
  auto found = mObjects.find(address);
  return found == mObjects.end() ? nullptr : found->second.get();
}

bool HostObjectTable::Retain(const void* address) {
  HostObject* object = Find(address);
  if (object == nullptr) return false;
  ++object->mRefCount;
  return true;
}

bool HostObjectTable::Release(const void* address) {
  if (address == nullptr) return true;
  HostObject* object = Find(address);
  if (object == nullptr) {
    ++mRejected;
    return false;
  }
  // A reference given back from inside the object's own teardown changes nothing.
  if (object->mDying) return true;
  if (--object->mRefCount > 0) return true;
  // Set before Teardown, because the count is already 0 and a nested Release of this object would
  // otherwise start a second teardown.
  object->mDying = true;
  object->Teardown();
  // Erases by key, since Teardown may have added or removed other entries in the meantime.
  mObjects.erase(address);
  return true;
}

void HostObjectTable::EndAllOf(bool (*selected)(ObjectKind)) {
  // Addresses are collected first because each Release erases from the map, which would break a
  // loop running over it.
  std::vector<const void*> addresses;
  for (const auto& [address, object] : mObjects) {
    if (selected(object->Kind())) addresses.push_back(address);
  }
  for (const void* address : addresses) {
    HostObject* object = Find(address);  // an earlier teardown may have ended it already
    if (object == nullptr || object->mDying) continue;
    // Forces the end whatever references remain: the Release below takes the count from 1 to 0.
    object->mRefCount = 1;
    (void)Release(address);
  }
}

void HostObjectTable::TeardownAll() {
  // Cursors need their database, and instances release the folder items they hold.
  EndAllOf([](ObjectKind kind) { return kind == ObjectKind::kCursor; });
  EndAllOf([](ObjectKind kind) {
    return kind == ObjectKind::kInstance || kind == ObjectKind::kDatabase;
  });
  // Takes whatever remains, such as folder items no instance released.
  EndAllOf([](ObjectKind) { return true; });
}

ObjectRef& ObjectRef::operator=(ObjectRef&& other) noexcept {
  if (this != &other) {
    Reset();
    mTable = std::exchange(other.mTable, nullptr);
    mAddress = std::exchange(other.mAddress, nullptr);
  }
  return *this;
}

ObjectRef ObjectRef::Share() const {
  // Retain fails for a null or no longer live address, so sharing an empty reference gives another
  // empty one.
  if (mTable == nullptr || !mTable->Retain(mAddress)) return {};
  return ObjectRef(mTable, mAddress);
}

void ObjectRef::Reset() {
  if (mTable != nullptr && mAddress != nullptr) (void)mTable->Release(mAddress);
  // With the address cleared, a repeated Reset or the destructor gives nothing back twice.
  mAddress = nullptr;
}

}  // namespace vantor::host
