// The cursor functions of the binary interface: movement, column names, types and values in the
// host's binary forms, and update and delete through the rows the result came from.
#include "plugin/Cursor.h"

#include <span>
#include <string>
#include <string_view>

#include "engine/Dispatch.h"
#include "foundation/TextBuilder.h"
#include "foundation/TextEncoding.h"
#include "foundation/Value.h"
#include "plugin/HostServices.h"
#include "plugin/Trace.h"

namespace vantor::plugin {
namespace {

// ---- Shared value buffers -------------------------------------------------------------------
// One buffer per kind of value, shared by every cursor: a call overwrites the buffer of its kind,
// so the host copies a value out before it asks for the next of that kind.
struct ValueBuffers {
  int32_t integer = 0;
  double real = 0.0;
  unsigned char date[6] = {};        // year, month, day: 16-bit, most significant byte first
  unsigned char time[6] = {};        // hour, minute, second
  unsigned char timestamp[12] = {};  // the six fields
  unsigned char boolean = 0;
  ::TextString* text = nullptr;  // the slot: the host string of the last text cell, owned
  const VantorCursor* textOwner = nullptr;  // the cursor that filled the slot
  TextString binary;                        // the bytes of the last binary cell
};

ValueBuffers& Buffers() {
  static ValueBuffers buffers;
  return buffers;
}

// Reads `count` fields from the text form of a date, time or timestamp, starting after `skip`
// characters: the first field is `firstWidth` characters wide, every other one 2; each is
// followed by one separator. A field that is missing or no number reads as 0.
void ReadDateFields(std::string_view text, size_t skip, size_t count, size_t firstWidth,
                    unsigned char* out) {
  size_t position = skip;
  for (size_t i = 0; i < count; ++i) {
    size_t width = i == 0 ? firstWidth : 2;
    std::string_view field =
        position < text.size() ? text.substr(position, width) : std::string_view();
    auto value = static_cast<uint16_t>(ParseInteger(field));
    out[2 * i] = static_cast<unsigned char>(value >> 8);
    out[2 * i + 1] = static_cast<unsigned char>(value & 0xFF);
    position += width + 1;
  }
}

// ---- Cursor state ---------------------------------------------------------------------------

bool HasTable(const VantorCursor* cursor) { return cursor != nullptr && cursor->mTable != nullptr; }

int32_t RowCount(const VantorCursor* cursor) { return static_cast<int32_t>(cursor->mRows.size()); }

// The current row is one of the rows.
bool HasValidRow(const VantorCursor* cursor) {
  return HasTable(cursor) && cursor->mCurrent >= 0 && cursor->mCurrent < RowCount(cursor);
}

bool IsColumn(const VantorCursor* cursor, int column) {
  return column >= 0 && column < cursor->mTable->QtyColumns();
}

// The FROM table number of result column `column` when the cursor can write it back: -1 for a
// computed column, a column outside the lists, or a table the row has no source for.
int32_t SourceTableOf(const VantorCursor* cursor, int32_t column, const RowTuple& source) {
  if (column < 0 || static_cast<size_t>(column) >= cursor->mTableNumbers.size() ||
      static_cast<size_t>(column) >= cursor->mColumnNames.size()) {
    return -1;
  }
  int32_t table = cursor->mTableNumbers[static_cast<size_t>(column)];
  if (table < 0 || static_cast<size_t>(table) >= cursor->mFromNames.size() ||
      static_cast<size_t>(table) >= source.size()) {
    return -1;
  }
  return table;
}

// What update and delete share: the current row's source row identifiers, once the cursor,
// its row, its handle and its lists allow a change. Traces why not (with the operation's name)
// and answers null otherwise.
std::span<const int32_t> SourceForChange(VantorCursor* cursor, std::string_view operation) {
  if (!HasTable(cursor)) return {};
  if (!HasValidRow(cursor) || cursor->mHandle == nullptr) {
    Trace(TextBuilder().Add(operation).Add(": invalid cursor row or no DB").Finish());
    return {};
  }
  const std::span<const int32_t> source =
      cursor->mTable->GetRowSource(cursor->mRows[static_cast<size_t>(cursor->mCurrent)]);
  if (source.empty()) {
    Trace(TextBuilder().Add(operation).Add(": no source record set").Finish());
    return {};
  }
  if (cursor->mTableNumbers.empty()) {
    Trace(TextBuilder().Add(operation).Add(": no source tables").Finish());
    return {};
  }
  if (cursor->mHandle->mDatabase == nullptr) return {};
  return source;
}

// Traces a statement and runs it on the cursor's database with the handle's result record.
void RunOnHandle(VantorCursor* cursor, const TextString& statement) {
  Trace(statement);
  VantorSQLExecute(statement, *cursor->mHandle->mDatabase, &cursor->mHandle->mResult);
}

// `text` with every occurrence of `byte` doubled.
std::string DoubleByte(std::string_view text, unsigned char byte) {
  std::string doubled;
  doubled.reserve(text.size());
  for (char c : text) {
    doubled.push_back(c);
    if (static_cast<unsigned char>(c) == byte) doubled.push_back(c);
  }
  return doubled;
}

// Lists longer than this are taken for a list that runs in a circle.
constexpr size_t kMaxChanges = 1 << 16;

// ---- The cursor functions -------------------------------------------------------------------

void CursorClose(VantorCursor* cursor) {
  if (cursor == nullptr) return;
  Trace("VantorCursorClose");
  // The last text cell goes with its cursor, so no host string outlives what the host can see.
  ValueBuffers& buffers = Buffers();
  if (buffers.textOwner == cursor) {
    service::UnlockString(buffers.text);
    buffers.text = nullptr;
    buffers.textOwner = nullptr;
  }
  delete cursor;
}

int CursorColumnCount(VantorCursor* cursor) {
  return HasTable(cursor) ? cursor->mTable->QtyColumns() : 0;
}

::TextString* CursorColumnName(VantorCursor* cursor, int column) {
  if (!HasTable(cursor)) return nullptr;
  Trace(TextBuilder()
            .Add("VantorCursorColumnName (column ")
            .Add(IntegerText(column))
            .Add(")")
            .Finish());
  if (!IsColumn(cursor, column)) return nullptr;
  return ToHostString(cursor->mTable->GetColumn(column).mName);
}

int CursorRowCount(VantorCursor* cursor) { return HasTable(cursor) ? RowCount(cursor) : 0; }

void CursorColumnValue(VantorCursor* cursor, int column, void** value, unsigned char* type,
                       int32_t* size) {
  if (value != nullptr) *value = nullptr;
  if (type != nullptr) *type = 0;
  if (size != nullptr) *size = 0;
  if (!HasValidRow(cursor) || !IsColumn(cursor, column)) return;
  VantorValue cell;
  if (!cursor->mTable->GetValue(cursor->mRows[static_cast<size_t>(cursor->mCurrent)], column,
                                &cell)) {
    return;
  }
  ValueBuffers& buffers = Buffers();
  uint8_t code = cell.GetType();
  void* where = nullptr;
  unsigned char reported = code;
  int32_t bytes = 0;
  switch (code) {
    case kTypeInteger:
      buffers.integer = cell.GetInteger();
      where = &buffers.integer;
      bytes = 4;
      break;
    case kTypeString:
      service::UnlockString(buffers.text);
      buffers.text = ToHostString(cell.GetString());
      buffers.textOwner = cursor;
      where = &buffers.text;
      reported = kVantorValueStringSlot;
      bytes = 4;  // the slot's size as the host has always been told, whatever the pointer width
      break;
    case kTypeDouble:
      buffers.real = cell.GetDouble();
      where = &buffers.real;
      bytes = 8;
      break;
    case kTypeDate:
      ReadDateFields(cell.GetString().View(), 5, 3, 4, buffers.date);  // after "DATE "
      where = buffers.date;
      bytes = 6;
      break;
    case kTypeTime:
      ReadDateFields(cell.GetString().View(), 5, 3, 2, buffers.time);  // after "TIME "
      where = buffers.time;
      bytes = 6;
      break;
    case kTypeTimestamp:
      ReadDateFields(cell.GetString().View(), 10, 6, 4, buffers.timestamp);  // after "TIMESTAMP "
      where = buffers.timestamp;
      bytes = 12;
      break;
    case kTypeBoolean:
      buffers.boolean = static_cast<unsigned char>(cell.GetInteger() & 0xFF);
      where = &buffers.boolean;
      bytes = 1;
      break;
    case kTypeBinary:
      buffers.binary = cell.GetString();
      where = const_cast<unsigned char*>(buffers.binary.Bytes());
      bytes = buffers.binary.Length();
      break;
    default:
      Trace(TextBuilder()
                .Add("VantorCursorColumnValue: Not yet able to handle fieldType ")
                .Add(IntegerText(code))
                .Finish());
      break;
  }
  if (value != nullptr) *value = where;
  if (type != nullptr) *type = reported;
  if (size != nullptr) *size = bytes;
}

bool CursorNextRow(VantorCursor* cursor) {
  if (!HasTable(cursor) || cursor->mCurrent >= RowCount(cursor)) return false;
  ++cursor->mCurrent;
  return cursor->mCurrent < RowCount(cursor);
}

void CursorPrevRow(VantorCursor* cursor) {
  if (HasTable(cursor) && cursor->mCurrent > 0) --cursor->mCurrent;
}

void CursorFirstRow(VantorCursor* cursor) {
  if (HasTable(cursor) && RowCount(cursor) > 0) cursor->mCurrent = 0;
}

void CursorLastRow(VantorCursor* cursor) {
  if (HasTable(cursor) && RowCount(cursor) > 0) cursor->mCurrent = RowCount(cursor) - 1;
}

unsigned char CursorColumnType(VantorCursor* cursor, int column) {
  if (!HasValidRow(cursor) || !IsColumn(cursor, column)) return 0;
  return cursor->mTable->GetColumn(column).mDefault.GetType();
}

void CursorUpdate(VantorCursor* cursor, ColumnChange* changes) {
  // A copy: the statements below run on the database while the cursor's rows stay.
  const std::span<const int32_t> found = SourceForChange(cursor, "VantorCursorUpdate");
  if (found.empty()) return;
  const RowTuple source(found.begin(), found.end());
  VantorDatabase& database = *cursor->mHandle->mDatabase;
  database.Session().RefreshCurrentDateTime();
  int escape = EscapeByteOf(database);

  // The list in order with each change's table; changes of no table start out done.
  struct Change {
    const ColumnChange* change;
    int32_t table;
    bool done;
  };
  std::vector<Change> list;
  for (const ColumnChange* c = changes; c != nullptr && list.size() < kMaxChanges; c = c->next) {
    int32_t table = SourceTableOf(cursor, c->column, source);
    list.push_back({c, table, table < 0});
  }

  // One statement per table, in the order of each table's first change.
  for (size_t first = 0; first < list.size(); ++first) {
    if (list[first].done) continue;
    int32_t table = list[first].table;
    TextBuilder statement;
    statement.Add("UPDATE ").Add(cursor->mFromNames[static_cast<size_t>(table)]).Add(" SET ");
    bool firstAssignment = true;
    for (size_t i = first; i < list.size(); ++i) {
      if (list[i].done || list[i].table != table) continue;
      if (!firstAssignment) statement.Add(", ");
      firstAssignment = false;
      const auto column = static_cast<size_t>(list[i].change->column);
      statement.Add(cursor->mColumnNames[column])
          .Add("=")
          .Add(QuoteSQLString(FromHostString(list[i].change->value), escape));
      list[i].done = true;
    }
    statement.Add(" WHERE _rowid=").Add(IntegerText(source[static_cast<size_t>(table)]));
    RunOnHandle(cursor, statement.Finish());
  }
}

void CursorDelete(VantorCursor* cursor) {
  // A copy: the statements below run on the database while the cursor's rows stay.
  const std::span<const int32_t> found = SourceForChange(cursor, "VantorCursorDelete");
  if (found.empty()) return;
  const RowTuple source(found.begin(), found.end());
  // A row of a join goes from every table it came from.
  for (size_t table = 0; table < cursor->mFromNames.size() && table < source.size(); ++table) {
    RunOnHandle(cursor, TextBuilder()
                            .Add("DELETE FROM ")
                            .Add(cursor->mFromNames[table])
                            .Add(" WHERE _rowid=")
                            .Add(IntegerText(source[table]))
                            .Finish());
  }
}

DBCursorDefinition gCursorDefinition = {
    .version = VANTOR_ENGINE_VERSION,
    .word1 = 0,
    .close = &CursorClose,
    .columnCount = &CursorColumnCount,
    .columnName = &CursorColumnName,
    .rowCount = &CursorRowCount,
    .columnValue = &CursorColumnValue,
    .unused7 = 0,
    .nextRow = &CursorNextRow,
    .deleteRow = &CursorDelete,
    .unused10to11 = {},
    .update = &CursorUpdate,
    .unused13 = 0,
    .prevRow = &CursorPrevRow,
    .firstRow = &CursorFirstRow,
    .lastRow = &CursorLastRow,
    .columnType = &CursorColumnType,
    .unused18to20 = {},
};

}  // namespace

DBCursorDefinition* CursorDefinition() { return &gCursorDefinition; }

void* WrapCursor(std::unique_ptr<VantorCursor> cursor) {
  if (!HasTable(cursor.get())) return nullptr;
  cursor->mTable->GetRowIDs(&cursor->mRows);
  void* hostCursor = service::CursorFromDBCursor(cursor.get(), CursorDefinition());
  if (hostCursor != nullptr) (void)cursor.release();  // the host cursor owns it now
  return hostCursor;
}

TextString QuoteSQLString(const TextString& value, int escape) {
  if (value.Length() == 1 && value.Bytes()[0] == 0) return TextString::FromText("''");
  TextString text = IsUTF16Code(value.Encoding()) ? ToUTF8(value) : value;
  // Quotes first, then the escape character (so an escape character that is a quote doubles twice).
  std::string doubled = DoubleByte(text.View(), '\'');
  if (escape >= 0 && escape <= 0xFF) {
    doubled = DoubleByte(doubled, static_cast<unsigned char>(escape));
  }
  std::string quoted = "'" + doubled + "'";
  TextString literal = TextString::FromBytes(quoted.data(), static_cast<int32_t>(quoted.size()));
  literal.SetEncoding(text.IsEmpty() ? kEncodingASCII : text.Encoding());
  return literal;
}

int EscapeByteOf(const VantorDatabase& database) {
  return database.Session().mEscape.IsEmpty() ? -1 : database.Session().EscapeByte();
}

void ForgetTextCell() {
  Buffers().text = nullptr;
  Buffers().textOwner = nullptr;
}

}  // namespace vantor::plugin
