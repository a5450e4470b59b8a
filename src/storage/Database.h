// The database every statement runs against: its open tables (the schema table first), the
// tables dropped since the last commit, the LIKE escape setting and the clock texts that the
// date and time functions read.
#pragma once

#include <memory>
#include <vector>

#include "foundation/TextString.h"
#include "platform/Platform.h"
#include "storage/Table.h"

namespace vantor {

// Owns its open and dropped tables. Tables are found by name without regard to letter case, the
// first match in list order winning.
class VantorDatabase {
 public:
  VantorDatabase() = default;
  VantorDatabase(const VantorDatabase&) = delete;
  VantorDatabase& operator=(const VantorDatabase&) = delete;

  // The first open table whose name equals `name` without regard to letter case, or null.
  [[nodiscard]] VantorTable* FindTable(const TextString& name) const;

  // Sets the three clock texts from the local date and time: 2004-03-07, 09:05:03 and
  // 2004-03-07 09:05:03.
  void RefreshCurrentDateTime();
  // The same from a given moment.
  void SetCurrentDateTime(const platform::LocalDateTime& now);

  std::vector<std::unique_ptr<VantorTable>> mTables;   // open tables, in order
  std::vector<std::unique_ptr<VantorTable>> mDropped;  // dropped since the last commit
  TextString mCurrentDate;
  TextString mCurrentTime;
  TextString mCurrentTimestamp;
  TextString mEscape;  // the LIKE escape setting of SET ESCAPE
};

}  // namespace vantor
