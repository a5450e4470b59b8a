// The catalog: a database's open tables, the schema table first, and the tables dropped since the
// last commit. Every change to either list goes through here.
#pragma once

#include <memory>
#include <vector>

#include "foundation/TextString.h"
#include "storage/Table.h"

namespace vantor {

// Owns its tables. The first table added is the schema table, which stays first: loading,
// rollback and schema import put every other table after it. Tables are found by name without
// regard to letter case, the first match in list order winning. Closing destroys tables from the
// last to the first, so that the schema table is the last to give up its files.
class VantorCatalog {
 public:
  using TableList = std::vector<std::unique_ptr<VantorTable>>;

  VantorCatalog() = default;
  VantorCatalog(const VantorCatalog&) = delete;
  VantorCatalog& operator=(const VantorCatalog&) = delete;
  ~VantorCatalog();

  // ---- find and list ----
  // The first open table whose name equals `name` without regard to letter case, or null.
  [[nodiscard]] VantorTable* Find(const TextString& name) const;
  // The schema table (the first open table), or null when there is none.
  [[nodiscard]] VantorTable* SchemaTable() const;
  // The open tables, in order.
  [[nodiscard]] const TableList& Tables() const { return mOpen; }
  [[nodiscard]] bool IsEmpty() const { return mOpen.empty(); }
  // True when a table whose name equals `name` without regard to letter case was dropped since
  // the last commit: it still owns its files until then.
  [[nodiscard]] bool IsDropped(const TextString& name) const;
  [[nodiscard]] bool HasDropped() const { return !mDropped.empty(); }

  // ---- add and drop ----
  // Appends `table` to the open tables; the first table added is the schema table.
  void Add(std::unique_ptr<VantorTable> table);
  // Moves the open table `table` to the dropped tables; false when it is not open here.
  bool Drop(const VantorTable* table);
  // Closes the open table `table` first (so its files are free), then puts what `open` makes in
  // its place; a null from `open` leaves it out. Nothing happens when `table` is not open here.
  template <typename Open>
  void Reopen(const VantorTable* table, Open open) {
    const int32_t position = PositionOf(table);
    if (position < 0) return;
    auto at = static_cast<size_t>(position);
    mOpen[at].reset();
    std::unique_ptr<VantorTable> fresh = open();
    if (fresh) {
      mOpen[at] = std::move(fresh);
    } else {
      mOpen.erase(mOpen.begin() + position);
    }
  }

  // ---- commit, rollback and reloading ----
  // Hands over the dropped tables, whose files a commit deletes.
  [[nodiscard]] TableList TakeDropped();
  // Puts the dropped tables back after the open ones, for a rollback.
  void RestoreDropped();
  // Closes every open table but the schema table, from the last to the first.
  void CloseAllButSchema();
  // Closes every open table, from the last to the first; the dropped tables stay.
  void CloseAll();

 private:
  [[nodiscard]] int32_t PositionOf(const VantorTable* table) const;

  TableList mOpen;
  TableList mDropped;
};

}  // namespace vantor
