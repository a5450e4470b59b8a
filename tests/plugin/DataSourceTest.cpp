// The data sources: choosing a file through the host's dialogs, the data-source record, and
// opening a data source with its container, folder and sample content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/PluginFixture.h"

namespace vantor::plugin_test {
namespace {

namespace fs = std::filesystem;
using Table = std::vector<std::vector<std::string>>;

// The record of a data source whose save information is `saveInfo`.
host::DataSourceRecord RecordFor(const std::string& saveInfo) {
  // The data is a four-byte length, high byte first, followed by the text. For "films.vdb" that is
  // 0, 0, 0, 9 and then the 9 characters, 13 bytes in all. Shifting makes the bytes the same on
  // any machine.
  host::DataSourceRecord record{"", VANTOR_DATA_SOURCE_KEY, {}};
  const auto length = static_cast<uint32_t>(saveInfo.size());
  record.data = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                 static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
  record.data.insert(record.data.end(), saveInfo.begin(), saveInfo.end());
  return record;
}

// The fixture keeps the dialog requests so that a test can check what the plugin asked for as well
// as what it did with the answer.
class DataSourceTest : public StartedPluginTest {
 protected:
  // Answers every dialog with `name` inside the test's folder and records what was asked.
  void AnswerDialogsWith(const std::string& name) {
    // The name is captured by value because the dialog runs later, when the caller's string may be
    // gone. The fixture is captured by pointer, so the requests end up in its own list.
    host.SetDialogAnswer([this, name](const host::DialogRequest& request) {
      requests.push_back(request);
      return std::optional<std::string>(dir.Path(name));
    });
  }

  int Count(Database& database, const std::string& table) {
    Table rows = Query(database, "select count(*) from " + table);
    // A query that does not give exactly one row yields -1, which matches none of the expected
    // counts, so the test fails cleanly instead of reading a row that is not there.
    return rows.size() == 1 ? std::stoi(rows[0][0]) : -1;
  }

  std::vector<host::DialogRequest> requests;
};

// ---- Choosing a file
// ------------------------------------------------------------------------------

TEST_F(DataSourceTest, EntriesAddADataSourceWithTheSaveInformation) {
  struct Case {
    const char* entry;
    host::DialogRequest::Kind kind;
    const char* defaultName;
  };
  // The two entries differ in the dialog they open: the first asks where to save and suggests a
  // name, the second asks for a file to open and suggests none.
  for (Case c : {Case{"#566", host::DialogRequest::Kind::kSave, "ZephDB.qxd"},
                 Case{"#567", host::DialogRequest::Kind::kOpen, ""}}) {
    SCOPED_TRACE(c.entry);
    // The list is emptied for each entry, so the size of 1 checked below means one dialog per
    // entry.
    requests.clear();
    AnswerDialogsWith("films.vdb");
    // The record added by the first entry is still there in the second round, so the count is
    // compared with this one and not with zero.
    const size_t before = host.DataSources().size();
    ASSERT_TRUE(host.ChooseDataSource(c.entry));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, c.kind);
    EXPECT_EQ(requests[0].filter, "????");
    EXPECT_EQ(requests[0].defaultName, c.defaultName);
    ASSERT_EQ(host.DataSources().size(), before + 1);
    const host::DataSourceRecord& added = host.DataSources().back();
    EXPECT_EQ(added.displayName, "films.vdb");
    EXPECT_EQ(added.key, "vantordb");
    EXPECT_EQ(added.data, RecordFor("films.vdb").data);  // relative to the base folder
  }
  EXPECT_FALSE(fs::exists(dir.Path("films.vdb")));  // nothing is made before opening
}

TEST_F(DataSourceTest, CancelledDialogAddsNothing) {
  TraceFile trace(dir.Path("trace.log"));
  for (const char* entry : {"#566", "#567"}) {
    // The call is expected to return true even when the user cancels. Only the unchanged list and
    // the trace show that nothing was chosen.
    ASSERT_TRUE(host.ChooseDataSource(entry));  // no dialog answer: the user cancels
  }
  EXPECT_TRUE(host.DataSources().empty());
  EXPECT_EQ(trace.LinesStartingWith("user cancelled").size(), 2u);
  EXPECT_EQ(trace.Lines().front(), "NewVantorDatabase");
}

// ---- Opening a data source --------------------------------------------------------------------

TEST_F(DataSourceTest, NewContainerGetsTheSampleTables) {
  AnswerDialogsWith("films.vdb");
  ASSERT_TRUE(host.ChooseDataSource("#566"));
  ASSERT_EQ(host.DataSources().size(), 1u);
  const host::DataSourceRecord source = host.DataSources().front();
  {
    // The block releases this handle before the data source is opened a second time, so the second
    // opening has to read what was stored.
    Database database = host.OpenDataSource(source);
    ASSERT_TRUE(database.IsValid()) << host.LastError();
    EXPECT_TRUE(database.IsConnected());
    EXPECT_TRUE(fs::is_regular_file(dir.Path("films.vdb")));
    Cursor tables = database.TableSchema();
    EXPECT_EQ(Rows(tables), (Table{{"Movies"}, {"Actors"}}));
    EXPECT_EQ(Count(database, "Movies"), 5);
    EXPECT_EQ(Count(database, "Actors"), 8);
    EXPECT_EQ(Query(database, "select Year from Movies"),
              (Table{{"1977"}, {"1981"}, {"1973"}, {"1995"}, {"2000"}}));
    // The eight actors are spread over the numbers 1 to 5: three for 1, one for 2, two for 3, and
    // one each for 4 and 5.
    EXPECT_EQ(Query(database, "select Movie from Actors"),
              (Table{{"1"}, {"1"}, {"1"}, {"2"}, {"3"}, {"3"}, {"4"}, {"5"}}));
    Table directors = Query(database, "select Director from Movies");
    ASSERT_EQ(directors.size(), 5u);
    // The first three films share a director and the last two each have a different one from
    // theirs.
    EXPECT_EQ(directors[1], directors[0]);
    EXPECT_EQ(directors[2], directors[0]);
    EXPECT_NE(directors[3], directors[0]);
    EXPECT_NE(directors[4], directors[0]);
    // Inside the SQL literal the doubled quote stands for one, so the pattern is %'% and finds
    // names with an apostrophe. Exactly one actor has one, which shows that the sample rows were
    // quoted correctly.
    EXPECT_EQ(Query(database, "select count(*) from Actors where Name like '%''%'"),
              (Table{{"1"}}));
    Cursor fields = database.FieldSchema("Movies");
    EXPECT_EQ(Rows(fields), (Table{{"Title", "5", "0", "1", "0"},
                                   {"Director", "5", "0", "1", "0"},
                                   {"Year", "3", "0", "1", "0"}}));
  }
  // Opened again: the rows were committed and nothing is added.
  Database again = host.OpenDataSource(source);
  ASSERT_TRUE(again.IsValid());
  // _schema has one row per column: 7 for its own, 3 for Movies and 2 for Actors, 12 together. A
  // second set of sample tables would raise the number.
  EXPECT_EQ(Count(again, "_schema"), 12);
  EXPECT_EQ(Count(again, "Movies"), 5);
  EXPECT_EQ(Count(again, "Actors"), 8);
}

TEST_F(DataSourceTest, FolderWithUserTablesGetsNoSampleTables) {
  fs::create_directory(dir.Path("shop"));
  {
    // The user's table is made first and its handle released, so the data source then opens a
    // folder that already has content.
    Database database = OpenDatabase("shop");
    Run(database, {"create table Orders (Item varchar)", "insert into Orders values ('tea')"});
  }
  Database opened = host.OpenDataSource(RecordFor("shop"));
  ASSERT_TRUE(opened.IsValid()) << host.LastError();
  Cursor tables = opened.TableSchema();
  EXPECT_EQ(Rows(tables), (Table{{"Orders"}}));
  // These are the 7 rows for _schema itself and one for Item. Sample tables would have added 5
  // more.
  EXPECT_EQ(Count(opened, "_schema"), 8);
}

TEST_F(DataSourceTest, EmptyFolderBecomesASampleDatabase) {
  fs::create_directory(dir.Path("fresh"));
  Database opened = host.OpenDataSource(RecordFor("fresh"));
  ASSERT_TRUE(opened.IsValid());
  EXPECT_EQ(Count(opened, "Movies"), 5);
  // The schema file lies directly in the folder, so the folder itself was used as the database.
  EXPECT_TRUE(fs::exists(dir.Path("fresh/_schema.dat")));
}

TEST_F(DataSourceTest, UnusableRecordsAndFilesOpenNothing) {
  TraceFile trace(dir.Path("trace.log"));
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // plugin looks at the file.
  std::ofstream(dir.Path("plain.txt")) << "not a container";
  struct Case {
    const char* what;
    host::DataSourceRecord record;
    const char* reason;
  };
  host::DataSourceRecord longer = RecordFor("films.vdb");
  // The length still says 9, but only 8 bytes follow it.
  longer.data.pop_back();  // shorter than its length field says
  // Three bytes are too few even for the four-byte length.
  host::DataSourceRecord stub{"", VANTOR_DATA_SOURCE_KEY, {0, 0, 0}};
  // Read as a signed number this length is -1, which a plain "is there enough data" test would let
  // through; read as unsigned it is far more than the one byte that follows.
  host::DataSourceRecord huge{"", VANTOR_DATA_SOURCE_KEY, {0xFF, 0xFF, 0xFF, 0xFF, 'a'}};
  // Each case has its own expected reason, so a record refused at the wrong step fails the test
  // even though nothing was opened.
  const std::vector<Case> cases = {
      {"truncated", longer, "data-source record shorter than its length field"},
      {"no length", stub, "data-source record too short"},
      {"negative length", huge, "data-source record shorter than its length field"},
      {"empty save information", RecordFor(""), "couldn't resolve save info"},
      {"not a container", RecordFor("plain.txt"), "unable to access virtual volume"},
      {"no such folder", RecordFor("missing/films.vdb"),
       "unable to create file for virtual volume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace.Clear();
    EXPECT_FALSE(host.OpenDataSource(c.record).IsValid());
    EXPECT_EQ(trace.LinesStartingWith(c.reason).size(), 1u);
  }
  // Two of the cases name films.vdb, so its absence shows that a refused record leaves no new file
  // behind.
  EXPECT_FALSE(fs::exists(dir.Path("films.vdb")));
  std::ifstream plain(dir.Path("plain.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(plain), {}), "not a container");
  // A null record is refused as well.
  ASSERT_EQ(host.DataSourceKinds().size(), 1u);
  // The length of 12 would be enough for a record, so it is the null pointer that has to be
  // refused.
  EXPECT_EQ(host.DataSourceKinds()[0].open(nullptr, 12), nullptr);
}

}  // namespace
}  // namespace vantor::plugin_test
