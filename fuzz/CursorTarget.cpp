// Fuzz target: cursor changes with hostile values through our own host and the plug-in, as a
// host program would make them. For each input a fresh database file gets two small tables;
// the input is a list of operations, each an operation byte and, where it needs one, a value of
// a length byte and that many bytes (quotes, escape characters and zero bytes included). An
// update must read back as the value written and a delete must take the row away; anything else
// stops the fuzzer as a finding. Two kinds of value cannot be written, and must leave their row
// as it was with an error in the handle's result: SQL text ends at its first zero byte, so a
// value with a zero byte in it (other than the lone zero byte, the empty string); and while the
// escape character is the quote itself, every value, since the closing quote then escapes the
// byte after it and the literal never ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/Host.h"

#ifndef VANTOR_PLUGIN_PATH
#error "VANTOR_PLUGIN_PATH must name the plug-in library (set in fuzz/CMakeLists.txt)"
#endif

namespace vantor::fuzz {
namespace {

using host::Cursor;
using host::Database;

constexpr size_t kMaxOperations = 16;

[[noreturn]] void Fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n%.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The host with the plug-in loaded and started, and a folder of our own for the database files,
// made once for the process and removed at its end.
class Session {
 public:
  Session() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / "vantor-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder", pattern);
    mFolder = pattern;
    mHost.SetBaseFolder(mFolder);
    // VANTOR_FUZZ_PLUGIN names another copy of the plug-in, for a run that outlives the build.
    const char* path = std::getenv("VANTOR_FUZZ_PLUGIN");
    if (!mHost.LoadPlugin(path != nullptr ? path : VANTOR_PLUGIN_PATH) || !mHost.RunPluginMain()) {
      Fail("cannot load the plug-in", mHost.LastError());
    }
  }
  ~Session() {
    std::error_code error;
    std::filesystem::remove_all(mFolder, error);
  }

  host::Host& Host() { return mHost; }
  [[nodiscard]] std::string DatabasePath() const { return mFolder + "/fuzz.vdb"; }

 private:
  std::string mFolder;
  host::Host mHost;  // destroyed before the folder goes
};

Session& TheSession() {
  static Session session;
  return session;
}

// Reads the input as operations and values.
class Reader {
 public:
  explicit Reader(std::string_view input) : mInput(input) {}
  [[nodiscard]] bool AtEnd() const { return mInput.empty(); }
  uint8_t Byte() {
    if (mInput.empty()) return 0;
    auto byte = static_cast<uint8_t>(mInput.front());
    mInput.remove_prefix(1);
    return byte;
  }
  std::string Value() {
    // The length byte is taken first: were the size read before it (the order of a call's
    // arguments is unspecified), the length could pass the end by one and the input run past it.
    const size_t wanted = Byte();
    size_t length = std::min(wanted, mInput.size());
    std::string value(mInput.substr(0, length));
    mInput.remove_prefix(length);
    return value;
  }

 private:
  std::string_view mInput;
};

void Run(Database& database, std::string_view sql) {
  if (!database.Execute(sql) || database.LastErrorCode() != 0) {
    Fail("a setup statement failed", std::string(sql) + ": " +
                                         database.LastErrorString().value_or("(no text)"));
  }
}

// The escape character SET ESCAPE last set, or -1 for none; reset for every input.
int gEscape = -1;

// A value that cannot be written: its literal does not end where it should.
bool IsRefused(const std::string& value) {
  return gEscape == '\'' || (value.size() > 1 && value.find('\0') != std::string::npos);
}

// What a cell holding `old` reads back as after `value` was written to it: a lone zero byte is
// the host's way of writing the empty string.
std::string StoredForm(const std::string& value, const std::string& old) {
  if (IsRefused(value)) return old;
  return value == std::string(1, '\0') ? std::string() : value;
}

// The last statement of an update must have failed exactly when its value was refused.
void CheckOutcome(Database& database, const std::string& lastValue, std::string_view what) {
  const bool failed = database.LastErrorCode() != 0;
  if (failed != IsRefused(lastValue)) {
    Fail(what, failed ? database.LastErrorString().value_or("(no text)")
                      : "a value with a zero byte in it was taken");
  }
}

// The text cells of the row of T with this row identifier, or nothing when it is gone.
std::vector<std::string> RowOfT(Database& database, int32_t rowID) {
  Cursor cursor = database.Select("SELECT a, b FROM T WHERE _rowid = " + std::to_string(rowID));
  if (!cursor.IsValid() || !cursor.Next()) return {};
  return {cursor.Value(0).text, cursor.Value(1).text};
}

std::string UText(Database& database, int32_t rowID) {
  Cursor cursor = database.Select("SELECT c FROM U WHERE _rowid = " + std::to_string(rowID));
  if (!cursor.IsValid() || !cursor.Next()) Fail("a row of U is gone");
  return cursor.Value(0).text;
}

void CheckNoError(Database& database, std::string_view what) {
  if (database.LastErrorCode() != 0) {
    Fail(what, database.LastErrorString().value_or("(no text)"));
  }
}

void Expect(const std::string& got, const std::string& wanted, std::string_view what) {
  if (got != wanted) Fail(what, "wrote [" + wanted + "] (" + std::to_string(wanted.size()) +
                                    " bytes), read [" + got + "] (" + std::to_string(got.size()) +
                                    " bytes)");
}

// Moves the cursor to its row number `row` (wrapping); false when it has no rows.
bool MoveTo(Cursor& cursor, int row) {
  const int count = cursor.RowCount();
  if (count <= 0) return false;
  cursor.First();
  for (int i = 0; i < row % count; ++i) (void)cursor.Next();
  return true;
}

void UpdateOne(Database& database, Reader& input, uint8_t operation) {
  const int column = (operation >> 2) & 1;
  std::string value = input.Value();
  Cursor cursor = database.Select("SELECT a, b, _rowid FROM T");
  if (!cursor.IsValid() || !MoveTo(cursor, operation >> 3)) return;
  const int32_t rowID = cursor.Value(2).Integer();
  std::vector<std::string> before = RowOfT(database, rowID);
  if (before.size() != 2) Fail("a row of the cursor is not in its table");
  if (!cursor.Update({{column, value}})) Fail("the cursor refused an update");
  cursor.Close();
  CheckOutcome(database, value, "an update through a cursor had the wrong outcome");
  std::vector<std::string> after = RowOfT(database, rowID);
  if (after.size() != 2) Fail("an updated row is gone");
  Expect(after[static_cast<size_t>(column)], StoredForm(value, before[static_cast<size_t>(column)]),
         "an updated cell reads back wrong");
  Expect(after[static_cast<size_t>(1 - column)], before[static_cast<size_t>(1 - column)],
         "an update changed another cell");
}

void UpdateJoin(Database& database, Reader& input, uint8_t operation) {
  std::string left = input.Value();
  std::string right = input.Value();
  Cursor cursor = database.Select("SELECT T.a, U.c, T._rowid, U._rowid FROM T, U WHERE T.n = U.n");
  if (!cursor.IsValid() || !MoveTo(cursor, operation >> 2)) return;
  const int32_t tRow = cursor.Value(2).Integer();
  const int32_t uRow = cursor.Value(3).Integer();
  std::vector<std::string> before = RowOfT(database, tRow);
  const std::string uBefore = UText(database, uRow);
  if (before.size() != 2) Fail("a row of the cursor is not in its table");
  // U's change comes first in the list, so U's statement runs first and T's outcome remains.
  if (!cursor.Update({{1, right}, {0, left}})) Fail("the cursor refused an update");
  cursor.Close();
  CheckOutcome(database, left, "an update of a join had the wrong outcome");
  std::vector<std::string> after = RowOfT(database, tRow);
  if (after.size() != 2) Fail("an updated row is gone");
  Expect(after[0], StoredForm(left, before[0]), "an updated cell of a join reads back wrong");
  Expect(UText(database, uRow), StoredForm(right, uBefore),
         "an updated cell of a join reads back wrong");
}

void DeleteOne(Database& database, uint8_t operation) {
  Cursor cursor = database.Select("SELECT b, _rowid FROM T");
  if (!cursor.IsValid() || !MoveTo(cursor, operation >> 2)) return;
  const int32_t rowID = cursor.Value(1).Integer();
  const int before = cursor.RowCount();
  if (!cursor.Delete()) Fail("the cursor refused a delete");
  cursor.Close();
  CheckNoError(database, "a delete through a cursor failed");
  if (!RowOfT(database, rowID).empty()) Fail("a deleted row is still there");
  Cursor again = database.Select("SELECT b FROM T");
  if (again.RowCount() != before - 1) Fail("a delete took away more than its row");
}

// SET ESCAPE with the value's first byte, or without one (no escape character) for an empty
// value. Blanks and control bytes are left out: they are no escape character.
void SetEscape(Database& database, Reader& input) {
  std::string value = input.Value();
  if (!value.empty() && static_cast<unsigned char>(value[0]) <= ' ') return;
  if (!database.Execute(value.empty() ? "SET ESCAPE" : "SET ESCAPE " + value.substr(0, 1))) {
    Fail("the host could not run SET ESCAPE");
  }
  CheckNoError(database, "SET ESCAPE failed");
  gEscape = value.empty() ? -1 : static_cast<unsigned char>(value[0]);
}

}  // namespace
}  // namespace vantor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantor::fuzz;
  Session& session = TheSession();
  std::error_code error;
  std::filesystem::remove(session.DatabasePath(), error);
  {
    Database database = session.Host().NewInstance();
    vantor::host::ObjectRef item = session.Host().NewFolderItem(session.DatabasePath());
    if (!database.SetDatabaseFile(item.Get()) || !database.CreateDatabaseFile()) {
      Fail("cannot create a database", session.Host().LastError());
    }
    Run(database, "CREATE TABLE T (a varchar, b text, n integer)");
    Run(database, "CREATE TABLE U (c varchar, n integer)");
    Run(database, "INSERT INTO T VALUES ('one', 'x', 1)");
    Run(database, "INSERT INTO T VALUES ('two', 'y', 2)");
    Run(database, "INSERT INTO T VALUES ('three', 'z', 1)");
    Run(database, "INSERT INTO U VALUES ('first', 1)");
    Run(database, "INSERT INTO U VALUES ('second', 2)");

    gEscape = -1;
    Reader input(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t count = 0; count < kMaxOperations && !input.AtEnd(); ++count) {
      const uint8_t operation = input.Byte();
      switch (operation & 3) {
        case 0:
          UpdateOne(database, input, operation);
          break;
        case 1:
          UpdateJoin(database, input, operation);
          break;
        case 2:
          DeleteOne(database, operation);
          break;
        default:
          SetEscape(database, input);
          break;
      }
    }
    (void)database.Close();
  }
  return 0;
}
