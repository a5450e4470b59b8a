// Making, closing and keeping database handles; the handles of data-source databases live in a
// list that is emptied when the plug-in is unloaded.
#include "plugin/Handle.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace vantor::plugin {
namespace {

// The data-source handles handed out, freed at unload. A host closes its databases before it
// unloads the plug-in; one it left open is deleted here without a commit, as a database that
// is destroyed without being closed always is.
class HandleList {
 public:
  HandleList() = default;
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  ~HandleList() {
    for (std::unique_ptr<Handle>& handle : mHandles) delete handle->mDatabase;
  }

  Handle* Add() {
    std::unique_ptr<Handle> handle(new (std::nothrow) Handle());
    if (!handle) return nullptr;
    mHandles.push_back(std::move(handle));
    return mHandles.back().get();
  }

  void Remove(Handle* handle) {
    auto found =
        std::find_if(mHandles.begin(), mHandles.end(),
                     [handle](const std::unique_ptr<Handle>& h) { return h.get() == handle; });
    if (found == mHandles.end()) return;
    CloseHandleDatabase(found->get());
    mHandles.erase(found);
  }

 private:
  std::vector<std::unique_ptr<Handle>> mHandles;
};

HandleList& Handles() {
  static HandleList list;
  return list;
}

}  // namespace

Handle* ConstructHandleAt(void* memory) {
  if (memory == nullptr) return nullptr;
  return new (memory) Handle();
}

void CloseHandleDatabase(Handle* handle) {
  if (handle == nullptr || handle->mDatabase == nullptr) return;
  VantorDatabase* database = handle->mDatabase;
  handle->mDatabase = nullptr;
  database->Commit();
  delete database;
}

Handle* NewDataSourceHandle() { return Handles().Add(); }

void DiscardDataSourceHandle(Handle* handle) { Handles().Remove(handle); }

}  // namespace vantor::plugin
