// Opens every damaged database under damaged/ the way a host connects to one, queries every table,
// writes, and opens it again: each fixture must give a clear failure or the right answer, never
// a crash or a hang, and must touch nothing outside the database.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Dispatch.h"
#include "storage/Database.h"
#include "storage/DatabaseFolder.h"
#include "support/StringLeakCheck.h"
#include "support/TempDir.h"

#ifndef VANTOR_DAMAGED_FIXTURE_DIR
#error "VANTOR_DAMAGED_FIXTURE_DIR must name the folder of the fixtures (set in CMakeLists.txt)"
#endif

namespace vantor {
namespace {

namespace fs = std::filesystem;

// ---- What a fixture must do ------------------------------------------------------------------

// How a table answers SELECT * and SELECT COUNT(*).
enum class Answer {
  kSound,    // every row of the sound database, in its order
  kDamaged,  // no table, and "Error: Table <name> is damaged." (72000)
};

// What becomes of a row inserted into the table and committed.
enum class Write {
  kKept,     // the insert and the commit succeed and the row is there after opening again
  kRefused,  // the insert reports the damage; after opening again the table answers as before
};

struct TableOutcome {
  Answer answer;
  Write write;
};

constexpr TableOutcome kSound{Answer::kSound, Write::kKept};
constexpr TableOutcome kDamaged{Answer::kDamaged, Write::kRefused};

struct DamageCase {
  const char* fixture;  // a container file or a folder under damaged/ (MakeDamagedFixtures.cpp)
  const char* damage;   // what was done to it
  bool opens;           // false: the database is refused, and its bytes stay as they were
  TableOutcome people;  // (the outcomes of a database that is refused are not looked at)
  TableOutcome notes;
  const char* untouched = nullptr;  // a file of a folder whose bytes must not change at all
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const DamageCase& c, std::ostream* out) {
  *out << c.fixture << " (" << c.damage << ")";
}

const DamageCase kCases[] = {
    // Containers of every version, sound.
    {"v3-sound.vantor", "none, version 3 with a saved block map", true, kSound, kSound},
    {"v2-sound.vantor", "none, version 2 without a saved block map", true, kSound, kSound},
    {"v1-sound.vantor", "none, version 1 without a saved block map", true, kSound, kSound},
    // Containers cut short.
    {"cut-in-preamble.vantor", "cut inside the preamble", false, kSound, kSound},
    {"cut-in-first-block.vantor", "cut inside file 1's first block", false, kSound, kSound},
    {"cut-in-block-map.vantor", "cut inside the block of the saved map", true, kSound, kSound},
    {"cut-mid-block.vantor", "cut in the middle of people.dat's third block", true, kDamaged,
     kSound},
    {"v2-cut-mid-block.vantor", "version 2, cut in the middle of people.dat's third block", true,
     kDamaged, kSound},
    // Damaged chains and sizes.
    {"chain-cycle.vantor", "people.dat's third block links back to its second", true, kDamaged,
     kSound},
    {"v1-chain-cycle.vantor", "version 1, people.dat's third block links back to its second", true,
     kDamaged, kSound},
    {"block-size-beyond.vantor", "people.dat's second block claims 1e9 bytes", true, kDamaged,
     kSound},
    {"v1-block-size-beyond.vantor", "version 1, people.dat's second block claims 1e9 bytes", true,
     kDamaged, kSound},
    {"file-length-beyond.vantor", "people.dat's entry header claims 1e9 bytes of content", true,
     kDamaged, kSound},
    // Saved block maps older than the headers.
    {"stale-block-map.vantor",
     "the map lists the later blocks of the root, _schema.dat and the index as free", true, kSound,
     kSound},
    {"stale-block-map-first-blocks.vantor",
     "the map lists the first blocks of the root, _schema.dat and notes.dat as free", true, kSound,
     kSound},
    // Folders with damaged record, row-position, metadata, schema and index files.
    {"dir-sound", "none", true, kSound, kSound},
    {"dir-torn-record", "people.dat cut in its last record", true, kDamaged, kSound, "people.dat"},
    {"dir-record-length-beyond", "a record header's length runs past the file", true, kDamaged,
     kSound, "people.dat"},
    {"dir-record-length-short", "a record header's length ends inside its body", true, kDamaged,
     kSound, "people.dat"},
    {"dir-record-body-garbage", "a record's column count exceeds its body", true, kDamaged, kSound,
     "people.dat"},
    {"dir-stale-row-map", "people.map from before an update moved a row", true, kSound, kSound},
    {"dir-absurd-row-map", "people.map's offsets negative, beyond the file and mid-record", true,
     kSound, kSound},
    {"dir-metadata-behind", "people.dat's highest row identifier says 3 of 12", true, kSound,
     kSound},
    {"dir-schema-torn", "_schema.dat cut inside people's second column", false, kSound, kSound},
    {"dir-schema-missing", "_schema.dat and _schema.map removed", false, kSound, kSound},
    {"dir-index-torn", "people.byage.idx cut in its fifth record", true, kSound, kSound},
    {"dir-index-garbage", "people.byage.idx's fourth record has no tag", true, kSound, kSound},
};

// The rows of the sound database in file order (an update moved Eve's row to the end, a delete
// took Gus's), and the rows the write adds.
const std::vector<std::string> kPeopleRows = {"1 | Ada | 36",
                                              "2 | Ben | 41",
                                              "3 | Cy | 29",
                                              "4 | Dee | 52",
                                              "6 | Fay | 47",
                                              "8 | Hal | 38",
                                              "9 | Ivy | 61",
                                              "10 | Jo | 44",
                                              "11 | Kim | 30",
                                              "12 | Lu | 57",
                                              "5 | Evelyn Longname | 33"};
const std::vector<std::string> kNotesRows = {"1 | first note", "2 | second note"};

struct TableUnderTest {
  const char* name;
  TableOutcome DamageCase::*outcome;
  const std::vector<std::string>* rows;
  const char* insert;
  const char* added;  // the row the insert adds, as SELECT * shows it
};

const TableUnderTest kTables[] = {
    {"people", &DamageCase::people, &kPeopleRows,
     "INSERT INTO people (name, age) VALUES ('Zed', 99)", "13 | Zed | 99"},
    {"notes", &DamageCase::notes, &kNotesRows, "INSERT INTO notes (body) VALUES ('third note')",
     "3 | third note"},
};

// ---- Running a fixture ------------------------------------------------------------------------

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file below `root` (or `root` itself) with its bytes.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  if (fs::is_regular_file(root, error)) {
    files[root.filename().string()] = ReadBytes(root);
    return files;
  }
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) {
      files[it->path().lexically_relative(root).generic_string()] = ReadBytes(it->path());
    }
  }
  return files;
}

std::string Render(const VantorValue& value) { return std::string(value.GetString().View()); }

// One query's outcome: its state and message, and its rows as "cell | cell".
struct QueryOutcome {
  std::string state;
  std::string message;
  std::vector<std::string> rows;
};

QueryOutcome Query(VantorDatabase& database, const std::string& sql) {
  VantorResult result;
  std::unique_ptr<ResultTable> table = VantorSQLQuery(TextString::FromText(sql), database, &result);
  QueryOutcome outcome{result.State()->code, std::string(result.Description().View()), {}};
  if (!table) return outcome;
  for (int32_t r = 0; r < table->QtyRows(); ++r) {
    std::string row;
    for (int32_t c = 0; c < table->QtyColumns(); ++c) {
      VantorValue value;
      if (c > 0) row += " | ";
      row += table->GetValue(r, c, &value) ? Render(value) : "(missing)";
    }
    outcome.rows.push_back(row);
  }
  return outcome;
}

std::string Execute(VantorDatabase& database, const std::string& sql) {
  VantorResult result;
  VantorSQLExecute(TextString::FromText(sql), database, &result);
  return std::string(result.State()->code) + " " + std::string(result.Description().View());
}

class DamagedFileTest : public StringLeakCheck, public ::testing::WithParamInterface<DamageCase> {
 protected:
  void SetUp() override {
    (void)RowIDColumn();
    StringLeakCheck::SetUp();
  }

  // Opens the database at `path` as a host connects to one: the folder or container must be
  // there already and hold a schema table, and the database must be usable. Null otherwise.
  static std::unique_ptr<VantorDatabase> Connect(const std::string& path) {
    NativeFolderItem item(TextString::FromText(path));
    std::unique_ptr<DatabaseFolder> folder = DatabaseFolder::Open(item, false);
    if (!folder || !folder->DataFileExists(TextString::FromText("_schema.dat"))) return nullptr;
    std::unique_ptr<VantorDatabase> database = OpenDatabase(std::move(folder));
    if (!database || !database->IsUsable()) return nullptr;
    return database;
  }
};

// The answer a table must give: its state and message, and its rows.
QueryOutcome Expected(const TableUnderTest& table, Answer answer, bool written,
                      const std::string& query) {
  if (answer == Answer::kDamaged) {
    return {"72000", "Error: Table " + std::string(table.name) + " is damaged.", {}};
  }
  std::vector<std::string> rows = *table.rows;
  if (written) rows.emplace_back(table.added);
  if (query == "count") rows = {std::to_string(rows.size())};
  return {"00000", "Success", rows};
}

bool operator==(const QueryOutcome& a, const QueryOutcome& b) {
  return a.state == b.state && a.message == b.message && a.rows == b.rows;
}

std::ostream& operator<<(std::ostream& out, const QueryOutcome& outcome) {
  out << outcome.state << " " << outcome.message;
  for (const std::string& row : outcome.rows) out << "\n    " << row;
  return out;
}

// Both queries of every table against what the case expects, after the write when `written`.
void CheckAnswers(VantorDatabase& database, const DamageCase& c, bool written) {
  for (const TableUnderTest& table : kTables) {
    const TableOutcome& outcome = c.*table.outcome;
    bool kept = written && outcome.write == Write::kKept;
    EXPECT_EQ(Query(database, std::string("SELECT * FROM ") + table.name),
              Expected(table, outcome.answer, kept, "all"))
        << table.name << (written ? " after the write" : "");
    EXPECT_EQ(Query(database, std::string("SELECT COUNT(*) FROM ") + table.name),
              Expected(table, outcome.answer, kept, "count"))
        << table.name << (written ? " after the write" : "");
  }
  QueryOutcome schema = Query(database, "SELECT * FROM _schema");
  EXPECT_EQ(schema.state, "00000") << schema;
  EXPECT_EQ(schema.rows.size(), 10u) << "seven rows of its own, two for people, one for notes";
}

TEST_P(DamagedFileTest, AnswersClearlyAndLosesNothing) {
  const DamageCase& c = GetParam();
  const fs::path source = fs::path(VANTOR_DAMAGED_FIXTURE_DIR) / c.fixture;
  const std::map<std::string, std::string> original = Contents(source);
  ASSERT_FALSE(original.empty()) << source << " is missing";

  TempDir dir;
  const fs::path copy = fs::path(dir.Root()) / c.fixture;
  std::error_code error;
  fs::copy(source, copy, fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
  // Beside the database: the name a file that is no container would be moved to, and another.
  const std::map<std::string, std::string> neighbours = {
      {std::string(c.fixture) + " old", "not to be touched"}, {"neighbour.dat", "RcSt and more"}};
  for (const auto& [name, bytes] : neighbours) std::ofstream(dir.Path(name)) << bytes;

  std::unique_ptr<VantorDatabase> database = Connect(copy.string());
  ASSERT_EQ(database != nullptr, c.opens);
  if (!c.opens) {
    EXPECT_EQ(Contents(copy), original) << "a database that cannot be opened was written to";
  } else {
    CheckAnswers(*database, c, false);
    VantorResult exported;
    EXPECT_FALSE(database->GetSchemaData(&exported).IsEmpty());
    EXPECT_TRUE(exported.IsSuccess()) << exported.Description().View();

    for (const TableUnderTest& table : kTables) {
      std::string expected = (c.*table.outcome).write == Write::kKept
                                 ? "00000 Success"
                                 : "72000 Error: Table " + std::string(table.name) + " is damaged.";
      EXPECT_EQ(Execute(*database, table.insert), expected) << table.name;
    }
    EXPECT_EQ(Execute(*database, "COMMIT"), "00000 Success");
    database.reset();

    database = Connect(copy.string());
    ASSERT_NE(database, nullptr) << "the database cannot be opened again";
    CheckAnswers(*database, c, true);
    database.reset();
    if (c.untouched != nullptr) {
      EXPECT_EQ(ReadBytes(copy / c.untouched), original.at(c.untouched))
          << c.untouched << " was written to";
    }
  }

  EXPECT_EQ(Contents(source), original) << "the committed fixture changed";
  for (const auto& [name, bytes] : neighbours) {
    EXPECT_EQ(ReadBytes(dir.Path(name)), bytes) << name << " beside the database changed";
  }
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir.Root())) {
    entries.push_back(entry.path().filename().string());
  }
  std::sort(entries.begin(), entries.end());
  std::vector<std::string> expected = {std::string(c.fixture), std::string(c.fixture) + " old",
                                       "neighbour.dat"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected) << "something was made beside the database";
}

// Every fixture the generator made has its case here, and every case its fixture.
TEST(DamagedFixturesTest, EveryFixtureHasACase) {
  std::vector<std::string> fixtures;
  for (const auto& entry : fs::directory_iterator(VANTOR_DAMAGED_FIXTURE_DIR)) {
    fixtures.push_back(entry.path().filename().string());
  }
  std::vector<std::string> cases;
  for (const DamageCase& c : kCases) cases.emplace_back(c.fixture);
  std::sort(fixtures.begin(), fixtures.end());
  std::sort(cases.begin(), cases.end());
  EXPECT_EQ(fixtures, cases);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& param) {
                           std::string name = param.param.fixture;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vantor
