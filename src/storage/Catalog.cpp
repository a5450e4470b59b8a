// The catalog's lists of open and dropped tables.
#include "storage/Catalog.h"

namespace vantor {

VantorCatalog::~VantorCatalog() {
  // std::vector does not specify the order in which it destroys its elements, so both lists are
  // emptied by hand from the back; the schema table at index 0 is the last open table to go.
  CloseAll();
  while (!mDropped.empty()) mDropped.pop_back();
}

VantorTable* VantorCatalog::Find(const TextString& name) const {
  for (const auto& table : mOpen) {
    if (CompareNoCase(table->mName, name) == 0) return table.get();
  }
  return nullptr;
}

VantorTable* VantorCatalog::SchemaTable() const {
  return mOpen.empty() ? nullptr : mOpen.front().get();
}

bool VantorCatalog::IsDropped(const TextString& name) const {
  for (const auto& table : mDropped) {
    if (CompareNoCase(table->mName, name) == 0) return true;
  }
  return false;
}

void VantorCatalog::Add(std::unique_ptr<VantorTable> table) {
  if (table) mOpen.push_back(std::move(table));
}

bool VantorCatalog::Drop(const VantorTable* table) {
  const int32_t position = PositionOf(table);
  if (position < 0) return false;
  // Only ownership moves, so `table` still points to a live object afterwards. The slot left null
  // must be erased at once, because Find() dereferences every entry.
  mDropped.push_back(std::move(mOpen[static_cast<size_t>(position)]));
  mOpen.erase(mOpen.begin() + position);
  return true;
}

VantorCatalog::TableList VantorCatalog::TakeDropped() {
  TableList dropped = std::move(mDropped);
  mDropped.clear();
  return dropped;
}

void VantorCatalog::RestoreDropped() {
  // Restored tables do not regain their old positions: with _schema, A, B open, dropping A and
  // restoring gives _schema, B, A.
  for (auto& table : mDropped) mOpen.push_back(std::move(table));
  mDropped.clear();
}

void VantorCatalog::CloseAllButSchema() {
  while (mOpen.size() > 1) mOpen.pop_back();
}

void VantorCatalog::CloseAll() {
  while (!mOpen.empty()) mOpen.pop_back();
}

// Compares addresses, not names, so a table with an equal name elsewhere does not match.
int32_t VantorCatalog::PositionOf(const VantorTable* table) const {
  for (size_t i = 0; i < mOpen.size(); ++i) {
    if (mOpen[i].get() == table) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace vantor
