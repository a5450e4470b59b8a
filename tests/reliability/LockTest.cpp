// One database, two openers: a second handle in the same process and a second process are both
// refused while the first has the database open, the refusal leaves every file as it was, and the
// first keeps working. Readers (read-only openings) share with each other but not with a writer,
// and the engine always opens as a writer.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "plugin/PluginFixture.h"
#include "reliability/ChildProcess.h"
#include "shell/ShellProcess.h"
#include "volume/VirtualVolume.h"

namespace vantor::reliability {
namespace {

namespace fs = std::filesystem;
using plugin_test::Database;
using Clock = std::chrono::steady_clock;
using Table = std::vector<std::vector<std::string>>;

// The two forms a database takes: one container file, or a directory of data files.
struct Form {
  const char* name;
  bool directory;
};
constexpr Form kForms[] = {{"container", false}, {"directory", true}};

// The names and bytes of every file under `root`, to show that a refused opening changed nothing.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

class LockTest : public plugin_test::StartedPluginTest {
 protected:
  void SetUp() override {
    StartedPluginTest::SetUp();
    ::signal(SIGPIPE, SIG_IGN);  // a child that died must fail the test, not end it
  }

  // A new database at `name` (a directory made first for the directory form) holding table
  // held with row 1, committed and closed. Answers its path.
  std::string MakeDatabase(const Form& form) {
    std::string path = dir.Path(form.directory ? "db" : "db.vantor");
    if (form.directory) fs::create_directory(path);
    Database database = OpenDatabase(path);
    Run(database, {"CREATE TABLE held (id integer)", "INSERT INTO held (id) VALUES (1)", "COMMIT"});
    EXPECT_TRUE(database.Close());
    return path;
  }

  // The ids in table held, in order.
  Table Ids(Database& database) { return Query(database, "SELECT id FROM held ORDER BY id"); }

  // A second opener is refused both ways a user can ask, and the refusal changes no file.
  void ExpectRefused(const std::string& path) {
    auto before = Snapshot(dir.Root());
    Database second = Instance(path);
    EXPECT_FALSE(second.Connect());
    EXPECT_FALSE(second.CreateDatabaseFile());
    EXPECT_FALSE(second.IsConnected());
    // Not connected: statements reach no database and leave the handle's state untouched.
    EXPECT_FALSE(second.Select("SELECT id FROM held").IsValid());
    EXPECT_EQ(second.LastErrorCode(), 0);
    second.Release();
    EXPECT_EQ(Snapshot(dir.Root()), before) << "a refused opening changed the files";
  }

  // Once every opener has closed, the database opens again and holds exactly `ids`; then it goes,
  // making room for the next form.
  void ExpectIdsAfterReopening(const std::string& path, const Table& ids) {
    {
      Database again = OpenDatabase(path, /*create=*/false);
      EXPECT_EQ(Ids(again), ids);
      EXPECT_TRUE(again.Close());
    }
    fs::remove_all(path);
  }

  // A read-only opening of the database's first file, as a reader would make it.
  static std::string FirstFile(const std::string& path, bool directory) {
    return directory ? path + "/_schema.dat" : path;
  }
};

TEST_F(LockTest, ASecondHandleIsRefusedAndTheFirstKeepsWorking) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::string path = MakeDatabase(form);
    {
      Database first = OpenDatabase(path, /*create=*/false);
      Run(first, {"INSERT INTO held (id) VALUES (2)"});  // pending while the second tries
      ExpectRefused(path);
      Run(first, {"COMMIT", "INSERT INTO held (id) VALUES (3)", "COMMIT"});
      EXPECT_EQ(Ids(first), (Table{{"1"}, {"2"}, {"3"}}));
      ExpectRefused(path);
      EXPECT_TRUE(first.Close());
    }
    ExpectIdsAfterReopening(path, Table{{"1"}, {"2"}, {"3"}});
  }
}

TEST_F(LockTest, ASecondProcessIsRefusedAndTheFirstKeepsWorking) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::string path = MakeDatabase(form);
    const auto deadline = [] { return Clock::now() + std::chrono::seconds(30); };

    // The child holds the database; this process is refused, as writer and as reader, and so is
    // the shell, which says why.
    {
      ChildProcess child(VANTOR_CRASH_CHILD_PATH, {"hold", path}, dir.Path("child-errors.txt"));
      ASSERT_TRUE(child.Started());
      ASSERT_EQ(child.ReadLine(deadline()), "open") << child.ErrorText();
      ExpectRefused(path);
      platform::File reader;
      EXPECT_FALSE(
          reader.OpenExisting(FirstFile(path, form.directory), platform::FileAccess::kReadOnly));
      EXPECT_EQ(reader.LastError(), platform::FileErrorCode(platform::FileError::kInUse));
      if (!form.directory) {
        std::unique_ptr<VirtualVolume> volume =
            VirtualVolume::OpenAt(TextString::FromText(path), kOpenReadOnly);
        EXPECT_FALSE(volume->IsValid());
        EXPECT_EQ(volume->LastError(), platform::FileErrorCode(platform::FileError::kInUse));
      }
      shell::testing::Environment environment{dir.Root(), dir.Path("data")};
      shell::testing::RunResult shell =
          shell::testing::RunShell({path, "INSERT INTO held (id) VALUES (99)"}, "", environment);
      EXPECT_EQ(shell.status, 2);
      EXPECT_EQ(shell.err,
                "vantor: " + path + " is locked: another process has the database open\n");

      ASSERT_TRUE(child.Send("insert 2"));
      EXPECT_EQ(child.ReadLine(deadline()), "inserted 2") << child.ErrorText();
      ExpectRefused(path);
      ASSERT_TRUE(child.Send("count"));
      EXPECT_EQ(child.ReadLine(deadline()), "count 2") << child.ErrorText();
      child.CloseInput();
      EXPECT_EQ(child.ReadLine(deadline()), "closed") << child.ErrorText();
      EXPECT_EQ(child.Wait(), 0) << child.ErrorText();
    }

    // The other way round: this process holds it and the child is refused.
    {
      Database first = OpenDatabase(path, /*create=*/false);
      EXPECT_EQ(Ids(first), (Table{{"1"}, {"2"}}));
      auto before = Snapshot(dir.Root());
      ChildProcess child(VANTOR_CRASH_CHILD_PATH, {"hold", path}, dir.Path("child-errors.txt"));
      ASSERT_TRUE(child.Started());
      EXPECT_EQ(child.ReadLine(deadline()), "refused") << child.ErrorText();
      EXPECT_EQ(child.Wait(), 1);
      EXPECT_EQ(Snapshot(dir.Root()), before);
      Run(first, {"INSERT INTO held (id) VALUES (3)", "COMMIT"});
      EXPECT_TRUE(first.Close());
    }
    ExpectIdsAfterReopening(path, Table{{"1"}, {"2"}, {"3"}});
  }
}

TEST_F(LockTest, ReadersShareButKeepTheWriterOut) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::string path = MakeDatabase(form);
    {
      platform::File reader;
      platform::File otherReader;
      ASSERT_TRUE(
          reader.OpenExisting(FirstFile(path, form.directory), platform::FileAccess::kReadOnly));
      EXPECT_TRUE(otherReader.OpenExisting(FirstFile(path, form.directory),
                                           platform::FileAccess::kReadOnly));
      // The engine opens every file for writing, so it waits for no reader: it is refused.
      ExpectRefused(path);
    }
    ExpectIdsAfterReopening(path, Table{{"1"}});
  }
}

}  // namespace
}  // namespace vantor::reliability
