// Tests of the database folder over a directory and over a container file: opening and creating,
// moving a foreign file out of the way, the data-file operations and refused file names.
#include "storage/DatabaseFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/Platform.h"
#include "storage/StoredTable.h"
#include "support/StringLeakCheck.h"
#include "support/TempDir.h"

namespace vantor {
namespace {

// Opens database folders at paths inside a temporary directory and checks them through their own
// interface and by reading the raw files beside them. OpenAt is the way in for the tests: a
// directory yields a folder without a volume, while a missing path opened with create yields a
// container that has one. Destruction is what closes a folder, so the tests end a scope or drop a
// temporary before they reopen a path or read its bytes. The parameterised test at the end runs
// one table scenario over both kinds of storage.
class DatabaseFolderTest : public StringLeakCheck {
 protected:
  // The order matters: anything RowIDColumn() creates on its first call has to exist before the
  // leak check's SetUp runs, or it could be counted against the test that happened to call it
  // first.
  void SetUp() override {
    (void)RowIDColumn();
    StringLeakCheck::SetUp();
  }

  static std::unique_ptr<DatabaseFolder> OpenAt(const std::string& path, bool create) {
    NativeFolderItem item(TextString::FromText(path));
    return DatabaseFolder::Open(item, create);
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  static TextString Name(std::string_view name) { return TextString::FromText(name); }

  TempDir mDir;
};

TEST_F(DatabaseFolderTest, AMissingItemBecomesANewContainerThatReopens) {
  std::string path = mDir.Path("db.vantor");
  EXPECT_EQ(OpenAt(path, false), nullptr) << "without create nothing is made";
  {
    // The inner scope closes the container before it is reopened below. The stream is declared
    // after the folder, so it is destroyed first.
    auto folder = OpenAt(path, true);
    ASSERT_NE(folder, nullptr);
    EXPECT_NE(folder->Volume(), nullptr);
    auto stream = folder->OpenDataFile(Name("Movies.dat"), true, false);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->WriteLong(0x01020304));
  }
  auto reopened = OpenAt(path, false);
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(reopened->DataFileExists(Name("movies.dat"))) << "names inside a container ignore case";
  auto stream = reopened->OpenDataFile(Name("Movies.dat"), false, true);
  ASSERT_NE(stream, nullptr);
  int32_t value = 0;
  ASSERT_TRUE(stream->ReadLong(&value));
  EXPECT_EQ(value, 0x01020304) << "numbers are big-endian";
}

TEST_F(DatabaseFolderTest, AForeignFileIsMovedOutOfTheWay) {
  std::string path = mDir.Path("notes.txt");
  WriteFile(path, "not a container");
  EXPECT_EQ(OpenAt(path, false), nullptr);
  EXPECT_EQ(ReadFile(path), "not a container") << "without create the file is left alone";
  // The folder is a temporary that is gone at the end of this statement, so the files can be read
  // right after it.
  ASSERT_NE(OpenAt(path, true), nullptr);
  EXPECT_EQ(ReadFile(path + " old"), "not a container");

  // A second foreign file under the same name goes to " old 1", as " old" is taken.
  std::string other = mDir.Path("other");
  WriteFile(other, "first");
  WriteFile(other + " old", "taken");
  ASSERT_NE(OpenAt(other, true), nullptr);
  EXPECT_EQ(ReadFile(other + " old 1"), "first");
  EXPECT_EQ(ReadFile(other + " old"), "taken");
  EXPECT_NE(OpenAt(other, false), nullptr) << "the new container took the name";
}

TEST_F(DatabaseFolderTest, AFileAnotherOpenerHoldsIsNeverMovedAway) {
  // A database held open elsewhere cannot be read here, so nothing says it is no container: it
  // stays where it is, whoever holds it and however it is held.
  std::string path = mDir.Path("held.vantor");
  ASSERT_NE(OpenAt(path, true), nullptr);
  // The bytes of a sound, closed container, against which each refused opening is compared.
  const std::string bytes = ReadFile(path);
  for (platform::FileAccess access :
       {platform::FileAccess::kReadWrite, platform::FileAccess::kReadOnly}) {
    // Declared inside the loop, the holder lets go at the end of each pass, so the second access
    // mode and the final opening start with the file free.
    platform::File holder;
    ASSERT_TRUE(holder.OpenExisting(path, access));
    EXPECT_EQ(OpenAt(path, true), nullptr);
    EXPECT_EQ(OpenAt(path, false), nullptr);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_FALSE(std::ifstream(path + " old").good()) << "the held file was moved aside";
  }
  EXPECT_NE(OpenAt(path, false), nullptr) << "once let go, it opens";
}

TEST_F(DatabaseFolderTest, DataFileOperationsInADirectory) {
  auto folder = OpenAt(mDir.Root(), false);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Volume(), nullptr);
  for (const char* name : {"Movies.dat", "Movies.Title.idx", "Actors.dat"}) {
    ASSERT_NE(folder->OpenDataFile(Name(name), true, false), nullptr) << name;
  }
  // The prefix matches without regard to case: "movies." finds both Movies files and leaves out
  // Actors.dat.
  std::vector<TextString> found = folder->ListDataFiles(Name("movies."));
  std::vector<std::string> names;
  for (const TextString& name : found) names.emplace_back(name.View());
  // Sorting frees the check from the listing order. Comparison is by byte, so "Movies.Title.idx"
  // comes before "Movies.dat", as 'T' is less than 'd'.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Movies.Title.idx", "Movies.dat"}));
  EXPECT_TRUE(folder->DeleteDataFile(Name("Actors.dat")));
  EXPECT_FALSE(folder->DataFileExists(Name("Actors.dat")));
  EXPECT_EQ(folder->OpenDataFile(Name("Actors.dat"), false, false), nullptr);
}

TEST_F(DatabaseFolderTest, NamesThatAreNoSingleComponentNeverReachTheFileSystem) {
  // This file lies beside "db", just where "../outside.dat" would lead from inside it.
  WriteFile(mDir.Path("outside.dat"), "keep");
  std::string inner = mDir.Path("db");
  auto folder = OpenAt(inner, true);
  ASSERT_NE(folder, nullptr);
  // The last name needs its explicit length of 3, as a view made from the bare literal would end
  // at the zero byte and become the valid name "a".
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                               std::string_view("../outside.dat"), std::string_view("a/b"),
                               std::string_view("a\0b", 3)}) {
    TextString name = TextString::FromBytes(bad.data(), static_cast<int32_t>(bad.size()));
    // With create set, a null result can only come from the name, not from the file being absent.
    EXPECT_EQ(folder->OpenDataFile(name, true, false), nullptr) << bad;
    EXPECT_FALSE(folder->DeleteDataFile(name)) << bad;
    EXPECT_FALSE(folder->DataFileExists(name)) << bad;
  }
  EXPECT_EQ(ReadFile(mDir.Path("outside.dat")), "keep");
}

class StoredTableOnDiskTest : public DatabaseFolderTest,
                              public ::testing::WithParamInterface<bool> {};

TEST_P(StoredTableOnDiskTest, RowsAndIndexesSurviveReopening) {
  std::string path = GetParam() ? mDir.Path("db.vantor") : mDir.Root();
  // Round 0 fills the table and commits; round 1 declares the same column again and finds the rows
  // and the index in storage. The table uses the folder through a raw pointer, so the folder is
  // declared first and outlives it.
  for (int round = 0; round < 2; ++round) {
    auto folder = OpenAt(path, true);
    ASSERT_NE(folder, nullptr);
    StoredTable table(folder.get(), Name("Movies"));
    ColumnDescriptor title;
    title.mName = Name("Title");
    title.mDefault.SetType(kTypeString);
    title.mDefault.SetNull();
    // The identifier ties the parts together: the values added below and the index's key column
    // both use 1.
    title.mColumnID = 1;
    table.AddColumn(title);
    if (round == 0) {
      for (const char* movie : {"Alien", "Heat", "Up"}) {
        VantorValue value;
        value.SetString(Name(movie));
        table.AddRow({ColumnValue(value, 1)});
      }
      // The index is made after the rows, so it has to take in the three that exist, and then
      // follow the deletion of row 2.
      ASSERT_TRUE(table.CreateIndex(Name("ByTitle"), {1}));
      (void)table.DeleteRow(2);
      ASSERT_TRUE(table.Commit());
      continue;
    }
    std::vector<int32_t> ids;
    table.GetRowIDs(&ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3}));
    ASSERT_EQ(table.Indexes().size(), 1u);
    // "up" finds "Up" because string keys compare without case. Its row is still 3, since deleting
    // row 2 does not renumber the rows after it.
    EXPECT_EQ(table.Indexes()[0]->Lookup({[] {
                VantorValue v;
                v.SetString(TextString::FromText("up"));
                return v;
              }()}),
              3);
  }
}

INSTANTIATE_TEST_SUITE_P(DirectoryAndContainer, StoredTableOnDiskTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Container" : "Directory");
                         });

}  // namespace
}  // namespace vantor
