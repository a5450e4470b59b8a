// Host objects: the folder items, class instances, databases and cursors the host hands to the
// plug-in as opaque pointers, with reference counts and a table that checks every pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "vantor/plugin_abi.h"

namespace vantor::host {

enum class ObjectKind { kFolderItem, kInstance, kDatabase, kCursor };

// Base of every host object. The table owns the objects; the plug-in and the host's own users
// hold counted references through it. When the last reference goes, Teardown runs while the
// object is still in the table (the plug-in may look it up from inside that call), then the
// object is deleted.
class HostObject {
 public:
  explicit HostObject(ObjectKind kind) : mKind(kind) {}
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  virtual ~HostObject() = default;

  [[nodiscard]] ObjectKind Kind() const { return mKind; }
  // The pointer the plug-in sees for this object.
  [[nodiscard]] virtual void* Address() { return this; }
  [[nodiscard]] int32_t References() const { return mRefCount; }

 protected:
  // Gives back what the object holds of the plug-in's; may call into the plug-in.
  virtual void Teardown() {}

 private:
  friend class HostObjectTable;
  ObjectKind mKind;
  int32_t mRefCount = 1;
  bool mDying = false;
};

// A location in the native file system, existing or not. The path is kept as given (UTF-8).
class HostFolderItem final : public HostObject {
 public:
  explicit HostFolderItem(std::string path)
      : HostObject(ObjectKind::kFolderItem), mPath(std::move(path)) {}
  [[nodiscard]] const std::string& Path() const { return mPath; }
  // The last component of the path ("" for "/").
  [[nodiscard]] std::string Name() const;

 private:
  std::string mPath;
};

// A host database: the handle and engine definition the plug-in gave for it (both plug-in
// records, never written by the host), and the connected flag the plug-in sets. Made directly by
// ZEPHdbDatabaseFromDBDatabase, or as the database side of a class instance. Its teardown closes
// the database through the engine's close slot, as the host's database superclass does.
class HostDatabase : public HostObject {
 public:
  HostDatabase(DatabaseHandle* handle, DBEngineDefinition* engine)
      : HostObject(ObjectKind::kDatabase), mHandle(handle), mEngine(engine) {}

  void Bind(DatabaseHandle* handle, DBEngineDefinition* engine) {
    mHandle = handle;
    mEngine = engine;
  }
  [[nodiscard]] DatabaseHandle* Handle() const { return mHandle; }
  [[nodiscard]] DBEngineDefinition* Engine() const { return mEngine; }
  [[nodiscard]] bool IsConnected() const { return mConnected; }
  void SetConnected(bool connected) { mConnected = connected; }

 protected:
  explicit HostDatabase(ObjectKind kind) : HostObject(kind) {}
  void Teardown() override;

 private:
  DatabaseHandle* mHandle = nullptr;
  DBEngineDefinition* mEngine = nullptr;
  bool mConnected = false;
};

// Bytes in front of an instance's data: the host's own header (a mark and the class). The host
// writes this value into every registered ClassDefinition's dataOffset word.
inline constexpr size_t kInstanceDataOffset = 2 * alignof(std::max_align_t);

// An instance of a registered class: a block whose first kInstanceDataOffset bytes are the host's
// header and whose next definition->dataSize bytes are the class's instance data, zeroed. The
// block's address is what the plug-in sees. Teardown runs the class's destructor, then the
// database teardown (close) when the constructor bound the instance to a handle.
class HostInstance final : public HostDatabase {
 public:
  // REQUIRES: definition->dataSize is at most kMaxInstanceData. Construction itself does not
  // call the class's constructor; the host does that once the instance is in the table.
  explicit HostInstance(ClassDefinition* definition);

  static constexpr size_t kMaxInstanceData = 1 << 20;

  void* Address() override { return mBlock.get(); }
  [[nodiscard]] ClassDefinition* Definition() const { return mDefinition; }
  [[nodiscard]] unsigned char* Data() {
    return reinterpret_cast<unsigned char*>(mBlock.get()) + kInstanceDataOffset;
  }
  [[nodiscard]] size_t DataSize() const { return mDataSize; }
  void SetConstructed() { mConstructed = true; }

 protected:
  void Teardown() override;

 private:
  ClassDefinition* mDefinition;
  size_t mDataSize;
  std::unique_ptr<std::max_align_t[]> mBlock;
  bool mConstructed = false;
};

// A host cursor over a plug-in cursor. From ZEPHdbCursorFromDBCursor on it owns the plug-in's
// cursor; Close (or teardown) ends it once through the definition's close slot.
class HostCursor final : public HostObject {
 public:
  HostCursor(VantorCursor* cursor, DBCursorDefinition* definition)
      : HostObject(ObjectKind::kCursor), mCursor(cursor), mDefinition(definition) {}

  // The plug-in's cursor, or null once closed.
  [[nodiscard]] VantorCursor* Cursor() const { return mCursor; }
  [[nodiscard]] DBCursorDefinition* Definition() const { return mDefinition; }
  void Close();

 protected:
  void Teardown() override { Close(); }

 private:
  VantorCursor* mCursor;
  DBCursorDefinition* mDefinition;
};

// Every live host object, keyed by the address the plug-in sees. Pointers the table does not
// know are refused (and counted) rather than followed. Not thread-safe; re-entrant calls from a
// teardown are allowed.
class HostObjectTable {
 public:
  HostObjectTable() = default;
  HostObjectTable(const HostObjectTable&) = delete;
  HostObjectTable& operator=(const HostObjectTable&) = delete;
  ~HostObjectTable() { TeardownAll(); }

  // Takes the object with one reference (owned by the caller) and answers its address.
  void* Add(std::unique_ptr<HostObject> object);
  // The live object at `address`, or null. Objects in teardown are still found.
  [[nodiscard]] HostObject* Find(const void* address) const;
  template <typename T>
  [[nodiscard]] T* FindAs(const void* address) const {
    return dynamic_cast<T*>(Find(address));
  }

  bool Retain(const void* address);
  // Drops a reference; at zero tears the object down and deletes it. Null is ignored; an
  // unknown address answers false and is counted.
  bool Release(const void* address);
  // Ends every object still live: cursors first, then instances and databases, then the rest.
  void TeardownAll();

  [[nodiscard]] int64_t Live() const { return static_cast<int64_t>(mObjects.size()); }
  [[nodiscard]] int64_t RejectedReleases() const { return mRejected; }
  void CountRejected() { ++mRejected; }

 private:
  void EndAllOf(bool (*selected)(ObjectKind));

  std::unordered_map<const void*, std::unique_ptr<HostObject>> mObjects;
  int64_t mRejected = 0;
};

// One reference to a host object, given back when the holder goes. Move-only. Holders must be
// gone before the table.
class ObjectRef {
 public:
  ObjectRef() = default;
  // Takes over a reference the caller owns.
  ObjectRef(HostObjectTable* table, void* address) : mTable(table), mAddress(address) {}
  ObjectRef(ObjectRef&& other) noexcept
      : mTable(std::exchange(other.mTable, nullptr)),
        mAddress(std::exchange(other.mAddress, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept;
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ~ObjectRef() { Reset(); }

  // The address to pass to the plug-in (borrowed); null when empty.
  [[nodiscard]] void* Get() const { return mAddress; }
  [[nodiscard]] explicit operator bool() const { return mAddress != nullptr; }
  [[nodiscard]] HostObjectTable* Table() const { return mTable; }
  // A second reference to the same object.
  [[nodiscard]] ObjectRef Share() const;
  void Reset();

 private:
  HostObjectTable* mTable = nullptr;
  void* mAddress = nullptr;
};

}  // namespace vantor::host
