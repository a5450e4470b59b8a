// Runs every SQL transcript (*.test under tests/sql/, and the example blocks of the Markdown files
// under docs/) through the two entry points, one test per file and backing store, each on a fresh
// database; also checks the transcript reader itself. Built twice: the second build
// (VANTOR_TRANSCRIPTS_WITHOUT_SHORTCUTS) runs them with the engine's shortcuts off, and must
// give the same output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Dispatch.h"
#include "foundation/Shortcuts.h"
#include "sql/SQLParser.h"
#include "sql/Transcript.h"
#include "storage/Database.h"
#include "storage/DatabaseFolder.h"
#include "support/BorrowedDataFiles.h"
#include "support/MemoryDataFiles.h"
#include "support/StringLeakCheck.h"
#include "support/TempDir.h"

#ifndef VANTOR_SQL_TRANSCRIPT_DIR
#error \
    "VANTOR_SQL_TRANSCRIPT_DIR must name the folder of the transcripts (set in tests/CMakeLists.txt)"
#endif
#ifndef VANTOR_DOCS_DIR
#error "VANTOR_DOCS_DIR must name the folder of the documentation (set in tests/CMakeLists.txt)"
#endif

namespace vantor {
namespace {

// ---- Backing stores --------------------------------------------------------------------------

// Where a transcript's database keeps its files. The store outlives every database opened over
// it, so closing a database and opening another over the same store is a reopening.
class BackingStore {
 public:
  // TranscriptTest owns its store through a pointer to this base, so the destructor must be
  // virtual for the derived store's files or temporary directory to be released.
  virtual ~BackingStore() = default;
  // Data files for one database over the store; null when they cannot be had.
  [[nodiscard]] virtual std::unique_ptr<DataFiles> OpenFiles() = 0;
};

// The files are a member of the store and each database gets only a wrapper around a pointer to
// them. The contents therefore stay when a database is closed, and the next OpenFiles() hands out
// the same files.
class MemoryStore : public BackingStore {
 public:
  std::unique_ptr<DataFiles> OpenFiles() override {
    return std::make_unique<BorrowedDataFiles>(&mFiles);
  }

 private:
  MemoryDataFiles mFiles;
};

// A directory of the file system, made when the first database opens over it.
class DirectoryStore : public BackingStore {
 public:
  std::unique_ptr<DataFiles> OpenFiles() override {
    const std::string path = mDir.Path("database");
    std::error_code error;
    // When the directory is already there, create_directory makes nothing and reports no error, so
    // a reopening takes the same path as the first opening.
    std::filesystem::create_directory(path, error);
    if (error) return nullptr;
    NativeFolderItem item(TextString::FromText(path));
    // The directory exists by now, so Open gets false here, the value ContainerStore passes once
    // its container has been made.
    return DatabaseFolder::Open(item, false);
  }

 private:
  TempDir mDir;
};

// A container file: created by the first database opened over it, opened (never created again)
// by every later one, so a reopening reads what the container kept.
class ContainerStore : public BackingStore {
 public:
  std::unique_ptr<DataFiles> OpenFiles() override {
    NativeFolderItem item(TextString::FromText(mDir.Path("database.vantor")));
    // The first call passes true and each call after a success passes false.
    std::unique_ptr<DatabaseFolder> folder = DatabaseFolder::Open(item, !mMade);
    // Set only after a success, so a failed first opening leaves the next call still asking for
    // the container to be made.
    if (folder) mMade = true;
    return folder;
  }

 private:
  TempDir mDir;
  bool mMade = false;
};

// A new kind needs a case in StoreName() and MakeBackingStore(), and an entry in StoreKinds();
// without that entry no transcript runs on it.
enum class StoreKind { kMemory, kDirectory, kContainer };

// These names end the gtest names built in AddCases(), where they are appended after the other
// characters have been cleaned, so they may hold only letters, digits and underscores.
const char* StoreName(StoreKind kind) {
  switch (kind) {
    case StoreKind::kMemory:
      return "memory";
    case StoreKind::kDirectory:
      return "directory";
    case StoreKind::kContainer:
      return "container";
  }
  return "?";
}

// The stores every transcript runs on.
std::vector<StoreKind> StoreKinds() {
  return {StoreKind::kMemory, StoreKind::kDirectory, StoreKind::kContainer};
}

// A fresh, empty store of `kind`.
std::unique_ptr<BackingStore> MakeBackingStore(StoreKind kind) {
  switch (kind) {
    case StoreKind::kMemory:
      return std::make_unique<MemoryStore>();
    case StoreKind::kDirectory:
      return std::make_unique<DirectoryStore>();
    case StoreKind::kContainer:
      return std::make_unique<ContainerStore>();
  }
  // Reached only for a value outside the enumeration; the Run test asserts that the store is not
  // null before it opens a database.
  return nullptr;
}

// ---- Rendering results -----------------------------------------------------------------------

constexpr std::string_view kCellSeparator = " | ";

// The letters must match kTypeLetters, because the reader refuses a query header with any other
// letter. '?' is not among them, so a column of an unlisted type always shows up as a difference
// in types.
char TypeLetter(uint8_t type) {
  switch (type) {
    case kTypeNone:
      return 'N';
    case kTypeInteger:
      return 'I';
    case kTypeString:
      return 'T';
    case kTypeDouble:
      return 'R';
    case kTypeDate:
      return 'D';
    case kTypeTime:
      return 'M';
    case kTypeTimestamp:
      return 'S';
    case kTypeBoolean:
      return 'B';
    case kTypeBinary:
      return 'X';
    default:
      return '?';
  }
}

// A cell as a transcript writes it: the text form, with the empty text as "(empty)" and the
// bytes that cannot stand on a line (and the backslash) escaped.
std::string RenderText(std::string_view text) {
  // Without the marker an empty cell would be invisible, and a row of one empty cell would be a
  // blank line, which ends the record in the reader.
  if (text.empty()) return "(empty)";
  std::string out;
  for (char c : text) {
    switch (c) {
      // The backslash is doubled so that escapes stay unambiguous: a line break becomes \n, while
      // a backslash followed by the letter n becomes \\n.
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Every other byte passes unchanged, blanks at either end included. The reader keeps row
        // lines as written, so such blanks count in the comparison.
        out += c;
    }
  }
  return out;
}

// Used for the column names as well as the rows. The reader demands a line of column names after
// '----' that is not blank, so a table without columns needs the text "(none)" to be written at
// all.
std::string JoinCells(const std::vector<std::string>& cells) {
  if (cells.empty()) return "(none)";
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += kCellSeparator;
    line += cells[i];
  }
  return line;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "    " + line + "\n";
  return text.empty() ? "    (no rows)\n" : text;
}

// Gives the state code, a blank and the description, for commits that failed although the record
// has no expected state to compare with.
std::string Outcome(const VantorResult& result) {
  return std::string(result.State()->code) + " " + std::string(result.Description().View());
}

// Stands in for the SQL in a failure message when the record has none. The kinds left to the
// default carry SQL, since the reader refuses them without it.
std::string DirectiveName(RecordKind kind) {
  switch (kind) {
    case RecordKind::kReopen:
      return "reopen";
    case RecordKind::kCommit:
      return "commit";
    case RecordKind::kRollback:
      return "rollback";
    case RecordKind::kExport:
      return "export";
    case RecordKind::kImport:
      return "import";
    default:
      return "record";
  }
}

// ---- The transcripts -------------------------------------------------------------------------

struct TranscriptCase {
  std::filesystem::path path;
  std::string relative;  // the file's path below the transcripts' folder, or docs/ and its path
  std::string name;      // the test's name: that path, and the store
  StoreKind store = StoreKind::kMemory;
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const TranscriptCase& transcript, std::ostream* out) {
  *out << transcript.relative << " in " << StoreName(transcript.store);
}

// Binary mode keeps the bytes as they are on every platform; the reader itself drops the carriage
// return at a line's end. A file that cannot be opened gives an empty text, not an error, which is
// why the Run test checks the opening first.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsMarkdown(const std::filesystem::path& path) { return path.extension() == ".md"; }

// The records of a transcript file, or of the example blocks of a Markdown file, with their
// line numbers in that file. False with `*error` ("line N: what") when they cannot be read.
bool ReadTranscriptFile(const std::filesystem::path& path, std::vector<TranscriptRecord>* records,
                        std::string* error) {
  std::string text = ReadFile(path);
  if (!IsMarkdown(path)) return ReadTranscript(text, records, error);
  std::string transcript;
  bool found = false;
  // On success the text has as many lines as the Markdown file, so the line numbers
  // ReadTranscript() finds need no correction.
  if (!TranscriptFromMarkdown(text, &transcript, &found, error)) return false;
  return ReadTranscript(transcript, records, error);
}

// A Markdown file becomes a test when it has an example block (or one left open, which the test
// then reports).
bool HoldsTranscript(const std::filesystem::path& path) {
  if (!IsMarkdown(path)) return false;
  std::string transcript;
  bool found = false;
  // The message is dropped here; the test reads the file again through ReadTranscriptFile() and
  // reports it there.
  std::string error;
  return !TranscriptFromMarkdown(ReadFile(path), &transcript, &found, &error) || found;
}

bool IsTranscriptFile(const std::filesystem::path& path) { return path.extension() == ".test"; }

// One case per backing store for every file below `root` that `wanted` accepts, in path order,
// named by `prefix` and the file's path below `root`.
void AddCases(const std::filesystem::path& root, const std::string& prefix,
              bool (*wanted)(const std::filesystem::path&), std::vector<TranscriptCase>* cases) {
  std::vector<std::filesystem::path> files;
  // With an error code the search does not throw: a root that cannot be read gives no cases, and
  // an error on the way ends the loop with the files found so far.
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file() && wanted(it->path())) files.push_back(it->path());
  }
  // The order in which a directory is walked is unspecified; sorting makes the order of the tests
  // the same everywhere.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    const std::string relative = prefix + file.lexically_relative(root).generic_string();
    // With the prefix "docs/", a file sql/joins.md gives "docs/sql/joins", which the loop below
    // turns into "docs_sql_joins"; the memory case is then named "docs_sql_joins_memory".
    std::string stem = prefix + file.lexically_relative(root).replace_extension().generic_string();
    for (char& c : stem) {
      // gtest accepts only letters, digits and underscores in these names and wants each one once,
      // so two files whose paths differ only in replaced characters or in the extension would
      // clash. The cast is needed because isalnum is undefined for negative values.
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    for (StoreKind kind : StoreKinds())
      cases->push_back({file, relative, stem + "_" + StoreName(kind), kind});
  }
}

std::vector<TranscriptCase> FindTranscripts() {
  std::vector<TranscriptCase> cases;
  AddCases(VANTOR_SQL_TRANSCRIPT_DIR, "", IsTranscriptFile, &cases);
  // The prefix keeps the names of documentation tests apart from those of .test files that have
  // the same path below their own folder.
  AddCases(VANTOR_DOCS_DIR, "docs/", HoldsTranscript, &cases);
  return cases;
}

// The clock every transcript sees, so that CURRENT_DATE and its kin give fixed texts.
constexpr platform::LocalDateTime kTranscriptClock{2004, 3, 7, 9, 5, 3};

// Runs one transcript on one store. gtest makes a new fixture object for each case, so nothing
// passes from one file to the next, while the records of one file share mStore, mDatabase and
// mExported and build on each other.
class TranscriptTest : public StringLeakCheck,
                       public ::testing::WithParamInterface<TranscriptCase> {
 protected:
  void SetUp() override {
#ifdef VANTOR_TRANSCRIPTS_WITHOUT_SHORTCUTS
    // Must come before the database is opened and the first record runs, so that the whole
    // transcript runs without shortcuts.
    SetShortcutsEnabled(false);
#endif
    (void)RowIDColumn();
    StringLeakCheck::SetUp();
  }
  void TearDown() override {
    // Everything the fixture holds is released before the base class finishes its check. The
    // database goes before the store, because its files may point into the store, as those of
    // MemoryStore do.
    mExported = TextString();
    mDatabase.reset();
    mStore.reset();
    StringLeakCheck::TearDown();
  }

  // Serves both the first opening and the reopen record. It takes new data files from the same
  // store, so whatever the store kept is what the new database sees. Needs mStore to be set.
  bool Open() {
    std::unique_ptr<DataFiles> files = mStore->OpenFiles();
    if (!files) return false;
    mDatabase = OpenDatabase(std::move(files));
    if (!mDatabase || !mDatabase->IsUsable()) return false;
    // The clock belongs to the session of this one database, so it has to be set again after each
    // reopening.
    mDatabase->Session().SetCurrentDateTime(kTranscriptClock);
    return true;
  }

  // Both the printer check and the canonical records parse with the byte of the current session,
  // asked for anew each time. Needs an open database.
  [[nodiscard]] unsigned char Escape() const {
    return mDatabase->Session().EscapeByte();
  }

  // The canonical text of every statement the transcripts run, when it parses again, must give
  // a tree that prints the same text. (Some canonical texts do not parse at all, such as a
  // function name written without parentheses, printed as a call without arguments.) Returns
  // what went wrong, or nothing.
  [[nodiscard]] std::string CheckPrinter(const std::string& sql) const {
    VantorSQLParser first(Escape());
    std::unique_ptr<SQLStatement> tree = first.Parse(TextString::FromText(sql));
    // Text that does not parse is no problem here: many error records hold such SQL on purpose,
    // and their outcome is compared separately.
    if (!tree || first.mLastError != kNoError) return {};
    TextString printed = tree->Description();
    VantorSQLParser second(Escape());
    // A second parser is used so that no state of the first one can influence the result.
    std::unique_ptr<SQLStatement> again = second.Parse(printed);
    if (!again || second.mLastError != kNoError) return {};
    TextString reprinted = again->Description();
    // The two printed texts are compared, not the source with its print. "select a from t" may
    // print as "SELECT a FROM t"; what counts is that parsing the latter prints "SELECT a FROM t"
    // again.
    if (reprinted.View() != printed.View()) {
      return "  its canonical text prints differently when parsed again:\n    " +
             std::string(printed.View()) + "\n    " + std::string(reprinted.View()) + "\n";
    }
    return {};
  }

  // Runs one record; returns the description of every difference, empty when it passed.
  std::string Run(const TranscriptRecord& record) {
    std::string problems;
    switch (record.kind) {
      case RecordKind::kStatement: {
        VantorResult result(kREStateTableExists, TextString::FromText("stale"));  // must be reset
        VantorSQLExecute(TextString::FromText(record.sql), *mDatabase, &result);
        problems += CompareOutcome(record, result);
        problems += CheckPrinter(record.sql);
        break;
      }
      case RecordKind::kQuery:
      case RecordKind::kQueryError: {
        // Starts with a failure, as for statements, so that a query which leaves the result
        // untouched cannot pass for a successful one.
        VantorResult result(kREStateTableExists, TextString::FromText("stale"));
        std::unique_ptr<ResultTable> table =
            VantorSQLQuery(TextString::FromText(record.sql), *mDatabase, &result);
        problems += CompareOutcome(record, result);
        // The two kinds differ only in the table. A plain query must give one even when its
        // expected state is an error, as in "query IT state 42S22"; "query error" must give none.
        if (record.kind == RecordKind::kQueryError) {
          if (table)
            problems +=
                "  expected no table, got one of " + std::to_string(table->QtyRows()) + " rows\n";
        } else if (!table) {
          problems += "  expected a table, got none\n";
        } else {
          problems += CompareTable(record, *table);
        }
        problems += CheckPrinter(record.sql);
        break;
      }
      case RecordKind::kCanonical: {
        // The text is parsed and printed but not executed, so its tables need not exist. rows[0]
        // is always there, since the reader refuses a canonical record without a line after
        // '----'.
        VantorSQLParser parser(Escape());
        std::unique_ptr<SQLStatement> tree = parser.Parse(TextString::FromText(record.sql));
        if (!tree || parser.mLastError != kNoError) {
          problems += "  does not parse (error " + std::to_string(parser.mLastError) + ")\n";
        } else if (tree->Description().View() != record.rows[0]) {
          problems += "  expected: " + record.rows[0] +
                      "\n  actual:   " + std::string(tree->Description().View()) + "\n";
        }
        problems += CheckPrinter(record.sql);
        break;
      }
      case RecordKind::kReopen: {
        VantorResult result;  // the commit reports failures only
        // Committed first, so that the reopened database can be expected to hold the work done so
        // far. A failed commit is reported, and the reopening still goes ahead.
        mDatabase->Commit(&result);
        if (!result.IsSuccess())
          problems += "  closing: the commit reported " + Outcome(result) + "\n";
        // The old database must be gone before Open() runs. Open() builds the new one before
        // assigning it to mDatabase, so without this reset two databases would be open over the
        // same store for a while.
        mDatabase.reset();
        if (!Open()) problems += "  the database could not be opened again\n";
        break;
      }
      case RecordKind::kCommit: {
        VantorResult result;
        mDatabase->Commit(&result);
        if (!result.IsSuccess()) problems += "  the commit reported " + Outcome(result) + "\n";
        break;
      }
      case RecordKind::kRollback:
        // Rollback() hands back no result, so this record cannot fail by itself; a wrong rollback
        // shows only in the queries after it.
        mDatabase->Rollback();
        break;
      case RecordKind::kExport: {
        VantorResult result(kREStateTableExists, TextString::FromText("stale"));
        TextString data = mDatabase->GetSchemaData(&result);
        problems += CompareOutcome(record, result);
        if (result.IsSuccess()) {
          // Data shorter than eight bytes gives a shorter view here and counts as a missing
          // marker; substr does not throw for position 0.
          if (data.View().substr(0, 8) != kSchemaDataMarker) {
            problems += "  the schema data does not start with its marker\n";
          }
          // Replaced only by a successful export, so a refused one in between leaves the earlier
          // data for the next import.
          mExported = data;
        } else if (!data.IsEmpty()) {
          problems += "  a refused export gave data\n";
        }
        break;
      }
      case RecordKind::kImport: {
        VantorResult result;
        // A record without text imports the last export, or a default TextString when no export
        // has succeeded yet. Data written in the transcript arrives as one line, because the
        // reader joins its lines with blanks.
        mDatabase->ReplaceSchemaData(
            record.sql.empty() ? mExported : TextString::FromText(record.sql), &result);
        problems += CompareOutcome(record, result);
        break;
      }
    }
    return problems;
  }

  static std::string CompareOutcome(const TranscriptRecord& record, const VantorResult& result) {
    std::string code = result.State()->code;
    std::string description(result.Description().View());
    // The state must always match, the description only when the record gives one, and then byte
    // for byte. A record with state 42S02 and no message passes with any description.
    if (code == record.state && (!record.message || *record.message == description)) return {};
    return "  expected state: " + record.state + (record.message ? " " + *record.message : "") +
           "\n  actual state:   " + code + " " + description + "\n";
  }

  // Writes the table in the transcript's own form and compares types, column names and rows as
  // text. The three are checked independently, so one run reports every difference.
  static std::string CompareTable(const TranscriptRecord& record, ResultTable& table) {
    std::string types;
    std::vector<std::string> names;
    for (int32_t c = 0; c < table.QtyColumns(); ++c) {
      // The type is taken from the column's default value and not from its cells, so a table
      // without rows has its types checked too.
      types += TypeLetter(table.GetColumn(c).mDefault.GetType());
      // Names go through the same rendering as cells, so a column with an empty name is written
      // "(empty)".
      names.push_back(RenderText(table.GetColumn(c).mName.View()));
    }
    std::vector<std::string> rows;
    for (int32_t r = 0; r < table.QtyRows(); ++r) {
      std::vector<std::string> cells;
      for (int32_t c = 0; c < table.QtyColumns(); ++c) {
        VantorValue value;
        // "(missing)" marks a cell the table refused to give, as distinct from "(empty)" for a
        // cell whose text is empty.
        cells.push_back(table.GetValue(r, c, &value) ? RenderText(value.GetString().View())
                                                     : "(missing)");
      }
      rows.push_back(JoinCells(cells));
    }
    std::string columns = JoinCells(names);
    std::string problems;
    if (types != record.types) {
      // The reader turns the header's "-" into an empty string, so the message turns it back into
      // what the transcript shows.
      problems += "  expected types: " + (record.types.empty() ? "-" : record.types) +
                  "\n  actual types:   " + (types.empty() ? "-" : types) + "\n";
    }
    if (columns != record.columns) {
      problems +=
          "  expected columns: " + record.columns + "\n  actual columns:   " + columns + "\n";
    }
    // Rows are compared in order, so a transcript whose query does not fix the order depends on
    // the one the engine gives.
    if (rows != record.rows) {
      problems += "  expected rows:\n" + Lines(record.rows) + "  actual rows:\n" + Lines(rows);
    }
    return problems;
  }

  // Declared before mDatabase because members are destroyed in reverse order: the store then
  // outlives the database even without TearDown().
  std::unique_ptr<BackingStore> mStore;
  std::unique_ptr<VantorDatabase> mDatabase;
  TextString mExported;  // the schema data of the last successful export
};

TEST_P(TranscriptTest, Run) {
  const TranscriptCase& transcript = GetParam();
  ASSERT_TRUE(std::ifstream(transcript.path, std::ios::binary))
      << "cannot read " << transcript.path;
  std::vector<TranscriptRecord> records;
  std::string error;
  ASSERT_TRUE(ReadTranscriptFile(transcript.path, &records, &error))
      << transcript.path << ": " << error;
  // A file holding only comments or blank lines would otherwise pass without testing anything.
  ASSERT_FALSE(records.empty()) << transcript.path << " holds no record";

  mStore = MakeBackingStore(transcript.store);
  ASSERT_NE(mStore, nullptr);
  ASSERT_TRUE(Open()) << "a fresh database could not be opened in " << StoreName(transcript.store);

  const std::string file = transcript.path.string();
  // A failed record does not end the test, so one fault can cause further failures in later
  // records that relied on it; the first one reported is the one to look at first.
  for (const TranscriptRecord& record : records) {
    std::string problems = Run(record);
    if (problems.empty()) continue;
    std::string what = record.sql;
    if (record.kind == RecordKind::kImport) what = "(import) " + record.sql;
    if (what.empty()) what = "(" + DirectiveName(record.kind) + ")";
    ADD_FAILURE_AT(file.c_str(), record.line)
        << what << "\n"
        << problems << (record.fixme.empty() ? "" : "  (known: FIXME " + record.fixme + ")\n");
    // Null after a reopening that gave no database; every further record would dereference it.
    if (!mDatabase) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Transcripts, TranscriptTest, ::testing::ValuesIn(FindTranscripts()),
                         [](const ::testing::TestParamInfo<TranscriptCase>& param) {
                           return param.param.name;
                         });

// ---- The reader --------------------------------------------------------------------------------

std::vector<TranscriptRecord> Read(std::string_view text) {
  std::vector<TranscriptRecord> records;
  std::string error;
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failure
  // the records read so far are returned, so callers assert the count before they index.
  EXPECT_TRUE(ReadTranscript(text, &records, &error)) << error;
  return records;
}

// Gives an empty text when the transcript reads without error, so the caller's comparison with the
// expected message fails as well.
std::string ReadError(std::string_view text) {
  std::vector<TranscriptRecord> records;
  std::string error;
  EXPECT_FALSE(ReadTranscript(text, &records, &error));
  return error;
}

TEST(TranscriptReaderTest, ReadsEveryKindOfRecord) {
  std::vector<TranscriptRecord> records = Read(
      "# a comment\n"
      "statement ok\n"
      "CREATE TABLE t\n"
      "  (a integer)\n"
      "\n"
      "statement error 42S02\r\n"
      "DROP TABLE nosuch\r\n"
      "----\r\n"
      "Error: Table nosuch not found.\r\n"
      "\n"
      "# FIXME: the engine says otherwise\n"
      "query IT state 42S22 Error: Column x not found.\n"
      "SELECT a, x, 'b' FROM t\n"
      "----\n"
      "a | 'b'\n"
      "1 | b\n"
      "2 | (empty)\n"
      "\n"
      "query error 42S02\n"
      "SELECT * FROM nosuch\n"
      "\n"
      "reopen\n"
      "commit\n"
      "rollback\n"
      "canonical\n"
      "select a from t\n"
      "----\n"
      "SELECT a FROM t\n"
      "\n"
      "export ok\n"
      "\n"
      "export error 25S02\n"
      "----\n"
      "busy\n"
      "\n"
      "import ok\n"
      "\n"
      "import error 22023\n"
      "SCHEMADA\n"
      "  tail\n");
  ASSERT_EQ(records.size(), 12u);
  EXPECT_EQ(records[0].kind, RecordKind::kStatement);
  // Three blanks stand before the parenthesis: one from joining the lines and two from the second
  // line's own indentation.
  EXPECT_EQ(records[0].sql, "CREATE TABLE t   (a integer)");
  EXPECT_EQ(records[0].state, "00000");
  EXPECT_FALSE(records[0].message);
  EXPECT_EQ(records[1].line, 6);
  EXPECT_EQ(records[1].state, "42S02");
  // The header and body lines of this record end in "\r\n"; the exact match shows that the
  // carriage return is not part of the message.
  EXPECT_EQ(records[1].message, "Error: Table nosuch not found.");
  EXPECT_EQ(records[2].kind, RecordKind::kQuery);
  EXPECT_EQ(records[2].types, "IT");
  EXPECT_EQ(records[2].state, "42S22");
  EXPECT_EQ(records[2].message, "Error: Column x not found.");
  EXPECT_EQ(records[2].columns, "a | 'b'");
  EXPECT_EQ(records[2].rows, (std::vector<std::string>{"1 | b", "2 | (empty)"}));
  EXPECT_EQ(records[2].fixme, "the engine says otherwise");
  EXPECT_TRUE(records[1].fixme.empty());
  EXPECT_EQ(records[3].kind, RecordKind::kQueryError);
  EXPECT_FALSE(records[3].message);
  EXPECT_EQ(records[4].kind, RecordKind::kReopen);
  EXPECT_EQ(records[5].kind, RecordKind::kCommit);
  EXPECT_EQ(records[6].kind, RecordKind::kRollback);
  EXPECT_EQ(records[7].kind, RecordKind::kCanonical);
  EXPECT_EQ(records[7].rows, std::vector<std::string>{"SELECT a FROM t"});
  EXPECT_EQ(records[8].kind, RecordKind::kExport);
  EXPECT_EQ(records[8].state, "00000");
  EXPECT_EQ(records[9].state, "25S02");
  // An export may have a message after '----' although it takes no text of its own.
  EXPECT_EQ(records[9].message, "busy");
  EXPECT_EQ(records[10].kind, RecordKind::kImport);
  EXPECT_TRUE(records[10].sql.empty()) << "an import without text takes the last export";
  EXPECT_EQ(records[11].sql, "SCHEMADA   tail");
}

TEST(TranscriptReaderTest, AQueryWithoutRowsEndsAtItsColumnNames) {
  std::vector<TranscriptRecord> records =
      Read("query I state 02000\nSELECT a FROM t\n----\na\n\nreopen\n");
  ASSERT_EQ(records.size(), 2u);
  // The blank line directly after the column names ends the record, so "reopen" becomes a record
  // of its own and not a row.
  EXPECT_TRUE(records[0].rows.empty());
  // Nothing follows the state code in the header, so the message is unset, which means it is not
  // compared, rather than expected to be empty.
  EXPECT_FALSE(records[0].message);
}

// The error is only the beginning of the expected message, with the line number in front.
struct BadTranscript {
  const char* text;
  const char* error;
};

TEST(TranscriptReaderTest, RefusesMalformedRecordsNamingTheLine) {
  const BadTranscript cases[] = {
      {"statement maybe\nSELECT 1\n", "line 1: expected 'statement ok'"},
      {"statement error 4202\nSELECT 1\n", "line 1: expected 'statement ok'"},
      {"statement ok\n\n", "line 1: the record has no SQL"},
      {"\nstatement error 07000\nFOO\n----\n", "line 5: expected the message after '----'"},
      {"statement error 07000\nFOO\n----\nmsg\nmore\n", "line 5: expected a blank line"},
      {"query I\nSELECT 1\n", "line 3: expected '----' after the query"},
      {"query I\nSELECT 1\n----\n", "line 4: expected the column names"},
      {"query IQ\nSELECT 1\n----\na\n", "line 1: unknown column type letter 'Q'"},
      {"query I status 02000\nSELECT 1\n----\na\n", "line 1: expected 'state STATE'"},
      {"canonical\nSELECT 1\n", "line 3: expected '----' and the canonical text"},
      {"reopen now\n", "line 1: 'reopen' takes nothing"},
      {"export ok\nSCHEMADA\n", "line 2: 'export' takes no text"},
      {"import maybe\n", "line 1: expected 'statement ok'"},
      {"select 1\n", "line 1: unknown record 'select'"},
  };
  for (const BadTranscript& c : cases) {
    std::string error = ReadError(c.text);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "gave: " << error;
  }
}

TEST(TranscriptReaderTest, CellsShowEmptyTextAndControlBytes) {
  EXPECT_EQ(RenderText(""), "(empty)");
  EXPECT_EQ(RenderText("a\tb\nc\\d\r"), "a\\tb\\nc\\\\d\\r");
  EXPECT_EQ(RenderText(" x "), " x ");
  EXPECT_EQ(JoinCells({}), "(none)");
  EXPECT_EQ(JoinCells({"1", "(empty)"}), "1 | (empty)");
}

// The records of the transcript in `markdown`, which must hold one.
std::vector<TranscriptRecord> ReadMarkdown(std::string_view markdown) {
  std::string transcript;
  bool found = false;
  std::string error;
  EXPECT_TRUE(TranscriptFromMarkdown(markdown, &transcript, &found, &error)) << error;
  EXPECT_TRUE(found);
  return Read(transcript);
}

TEST(TranscriptReaderTest, MarkdownGivesItsTranscriptBlocksAtTheirOwnLines) {
  std::vector<TranscriptRecord> records = ReadMarkdown(
      "# Title\n"
      "statement ok\n"
      "```sql\n"
      "statement ok\n"
      "SELECT 'not an example'\n"
      "```\n"
      "```transcript\n"
      "query I\n"
      "SELECT 1\n"
      "----\n"
      "1\n"
      "1\n"
      "```\n"
      "Prose right after a block is no row.\n"
      "  ````  transcript  \r\n"
      "statement ok\n"
      "CREATE TABLE t (a integer)\n"
      "```\n"
      "still inside: a shorter fence does not close\n"
      "`````\n"
      "~~~ transcript\n"
      "commit\n"
      "~~~\n"
      "rollback\n");
  // The loose "statement ok" and "rollback" lines and the sql block give no records, because lines
  // outside transcript blocks become blank.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].line, 8);
  // The first "1" is the column name and the second the row. The closing fence becomes a blank
  // line, which ends the record before the prose.
  EXPECT_EQ(records[0].rows, std::vector<std::string>{"1"});
  EXPECT_EQ(records[1].line, 16);
  // The block was opened with four backticks, so the line of three is ordinary text and joins the
  // SQL; the line of five closes it, since a closing fence may be longer.
  EXPECT_EQ(records[1].sql,
            "CREATE TABLE t (a integer) ``` still inside: a shorter fence does not close");
  EXPECT_EQ(records[2].kind, RecordKind::kCommit);
  EXPECT_EQ(records[2].line, 22);
}

TEST(TranscriptReaderTest, MarkdownWithoutExamplesOrWithAnOpenOneIsNoTranscript) {
  struct Case {
    const char* markdown;
    bool found;
    const char* error;  // the start of the error, or null when the text reads
  };
  // Two backticks are too few for a fence, and tildes do not close a block opened with backticks,
  // so the last case stays open.
  const Case cases[] = {
      {"# Notes\n```sh\nmake test\n```\n", false, nullptr},
      {"```sql\nSELECT 1\n", false, nullptr},  // an open block of another kind is no fault
      {"``transcript\nstatement ok\nSELECT 1\n", false, nullptr},
      {"text\n```transcript\nstatement ok\nSELECT 1\n", true,
       "line 2: the transcript block is not closed"},
      {"```transcript\nstatement ok\nSELECT 1\n~~~\n", true,
       "line 1: the transcript block is not closed"},
  };
  for (const Case& c : cases) {
    std::string transcript;
    // Starts as the opposite of the expected value, so the check below fails if the function does
    // not set it.
    bool found = !c.found;
    std::string error;
    EXPECT_EQ(TranscriptFromMarkdown(c.markdown, &transcript, &found, &error), c.error == nullptr)
        << c.markdown;
    EXPECT_EQ(found, c.found) << c.markdown;
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.markdown;
    }
  }
  // A malformed record is reported at its line in the Markdown file.
  std::string transcript;
  bool found = false;
  std::string error;
  ASSERT_TRUE(TranscriptFromMarkdown("Intro\n\n```transcript\nstatement maybe\nSELECT 1\n```\n",
                                     &transcript, &found, &error));
  EXPECT_EQ(ReadError(transcript).rfind("line 4: expected 'statement ok'", 0), 0u);
}

}  // namespace
}  // namespace vantor
