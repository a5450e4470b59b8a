// The cursor a select hands to the host: a result table walked row by row, values in the host's
// binary forms, and changes written back to the rows the result came from as SQL statements.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/TextString.h"
#include "plugin/Handle.h"
#include "sql/SQLNode.h"
#include "storage/Table.h"
#include "vantor/plugin_abi.h"

// The plug-in's cursor behind the opaque VantorCursor of the binary interface. Owned by the host
// cursor from the moment WrapCursor hands it over until the host calls the close slot. The handle
// must outlive the cursor: the cursor keeps no count on it.
struct VantorCursor {
  std::unique_ptr<vantor::ResultTable> mTable;  // never null once handed to the host
  int32_t mCurrent = -1;                        // position in mRows; -1 before the first row
  std::vector<int32_t> mRows;                   // the table's row identifiers, copied once
  vantor::plugin::Handle* mHandle = nullptr;    // the handle whose select made the cursor
  vantor::NameList mFromNames;                  // FROM tables, in FROM order
  vantor::NameList mColumnNames;                // per result column: source column, "" if computed
  std::vector<int32_t> mTableNumbers;  // per result column: FROM table index, -1 if computed
};

namespace vantor::plugin {

// The cursor definition registered with the host: 21 words, the cursor functions in their slots.
[[nodiscard]] DBCursorDefinition* CursorDefinition();

// Hands `cursor` to the host: copies its table's row identifiers into its row list and wraps it
// with ZEPHdbCursorFromDBCursor. Answers the host cursor (an owned reference for the caller), or
// null when the cursor has no table or the host does not wrap it; the cursor is destroyed then.
[[nodiscard]] void* WrapCursor(std::unique_ptr<VantorCursor> cursor);

// The SQL string literal of `value`: '' for a value that is exactly one zero byte, otherwise the
// text between single quotes with every single quote doubled and, when `escape` is a byte (0 to
// 255), every occurrence of that byte doubled too. UTF-16 text is first brought to UTF-8 so that
// the quotes are whole characters. The literal keeps the value's encoding.
[[nodiscard]] TextString QuoteSQLString(const TextString& value, int escape);

// The database's escape character: the first byte of its escape setting, or -1 when it has none.
[[nodiscard]] int EscapeByteOf(const VantorDatabase& database);

// Text cells: the host string of the last one stays in the shared slot until the next text cell
// of any cursor is read or the cursor that read it is closed; then it is given back.

// Drops the host string of the last text cell without giving it back: used when a new host
// starts the plug-in, since the old host has freed its strings.
void ForgetTextCell();

}  // namespace vantor::plugin
