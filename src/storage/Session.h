// What one connection to a database carries beside its tables: the LIKE escape setting, what a
// query may cost, and the clock texts that the date and time functions read. Statements receive
// it with the catalog; nothing in it is stored in the database's files.
#pragma once

#include <cstdint>

#include "foundation/TextString.h"
#include "platform/Platform.h"

namespace vantor {

// What one query may cost; the query engine (engine/Query.h) enforces them. The rows a query
// returns and the tuples it collects for grouping live in memory until it ends, so their
// estimated size is bounded (512 MiB): a join whose result would not fit fails instead of
// exhausting the host's memory. Each row combination the search considers costs time even when
// the WHERE drops it, so their number is bounded too (2^30, minutes of work): a cross join of two
// tables of 100,000 rows fails rather than running for hours.
struct QueryLimits {
  int64_t maxBytes = int64_t{1} << 29;
  int64_t maxCombinations = int64_t{1} << 30;
};

// Plain state: any value of each member is valid. The clock texts are empty until set.
struct VantorSession {
  // Sets the three clock texts from the local date and time: 2004-03-07, 09:05:03 and
  // 2004-03-07 09:05:03.
  void RefreshCurrentDateTime();
  // The same from a given moment.
  void SetCurrentDateTime(const platform::LocalDateTime& now);
  // The escape character the parser takes inside string literals: the escape setting's first
  // byte, 0 when there is none.
  [[nodiscard]] unsigned char EscapeByte() const {
    return mEscape.IsEmpty() ? 0 : mEscape.Bytes()[0];
  }

  TextString mCurrentDate;
  TextString mCurrentTime;
  TextString mCurrentTimestamp;
  TextString mEscape;  // the LIKE escape setting of SET ESCAPE
  QueryLimits mQueryLimits;
};

}  // namespace vantor
