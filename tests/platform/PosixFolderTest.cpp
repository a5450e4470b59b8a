// Tests for the platform's folder services: what a path names (links included), listings, renames
// with and without replacing, removal and copying, and their refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "support/TempDir.h"

namespace vantor::platform {
namespace {

// ASSERT_TRUE needs a void function, and its failure leaves only this helper, not the test that
// called it.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, so a test expecting empty content has to
// establish first that the file exists.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a temporary folder of its own with four entries: a five-byte file, a folder, a
// link to that folder and a link whose target does not exist.
class PosixFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(mDir.Path("file"), "12345");
    ASSERT_EQ(MakeFolder(mDir.Path("folder")), 0);
    ASSERT_EQ(::symlink(mDir.Path("folder").c_str(), mDir.Path("to-folder").c_str()), 0);
    // symlink stores the target path without checking it, so this succeeds although nothing named
    // "gone" is ever made.
    ASSERT_EQ(::symlink(mDir.Path("gone").c_str(), mDir.Path("dangling").c_str()), 0);
  }
  TempDir mDir;
};

TEST_F(PosixFolderTest, QueryTellsWhatAPathNames) {
  struct Case {
    const char* name;
    PathKind kind;
    int64_t length;
    bool link;
  };
  // Kind follows a link to its target while the link flag describes the path itself: "to-folder"
  // is a folder and a link. A dangling link is kOther, not kNothing, because the name itself is
  // taken.
  const Case cases[] = {
      {"file", PathKind::kFile, 5, false},
      {"folder", PathKind::kFolder, 0, false},
      {"to-folder", PathKind::kFolder, 0, true},
      {"dangling", PathKind::kOther, 0, true},
      {"missing", PathKind::kNothing, 0, false},
      {"file/below-a-file", PathKind::kNothing, 0, false},  // ENOTDIR is "nothing there" too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathInfo info;
    // The result is 0 for the missing paths too: finding nothing is an answer, reported through
    // kind, and not an error.
    ASSERT_EQ(QueryPath(mDir.Path(c.name), &info), 0);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.length, c.length);
    EXPECT_EQ(info.link, c.link);
  }
}

TEST_F(PosixFolderTest, ListingLeavesOutTheDotEntries) {
  // The old entry must be gone afterwards, which shows that the listing replaces the vector's
  // content instead of appending to it.
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(ListFolder(mDir.Root(), &names), 0);
  // Directory order is up to the file system, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dangling", "file", "folder", "to-folder"}));

  names = {"stale"};
  EXPECT_EQ(ListFolder(mDir.Path("missing"), &names), ENOENT);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ListFolder(mDir.Path("file"), &names), ENOTDIR);
}

TEST_F(PosixFolderTest, RenameReplacesOnlyWhenAsked) {
  WriteWholeFile(mDir.Path("other"), "other");
  // A refused rename must leave both files as they were, so the content of each is read back.
  EXPECT_EQ(RenamePath(mDir.Path("other"), mDir.Path("file"), false), EEXIST);
  EXPECT_EQ(ReadWholeFile(mDir.Path("file")), "12345");
  EXPECT_EQ(ReadWholeFile(mDir.Path("other")), "other");

  EXPECT_EQ(RenamePath(mDir.Path("other"), mDir.Path("file"), true), 0);
  EXPECT_EQ(ReadWholeFile(mDir.Path("file")), "other");
  EXPECT_FALSE(std::filesystem::exists(mDir.Path("other")));

  EXPECT_EQ(RenamePath(mDir.Path("file"), mDir.Path("file"), false), 0);  // onto itself
  // A folder cannot move into itself; this fails with EINVAL, while a missing source gives ENOENT.
  EXPECT_EQ(RenamePath(mDir.Path("folder"), mDir.Path("folder/inside"), false), EINVAL);
  EXPECT_EQ(RenamePath(mDir.Path("missing"), mDir.Path("any"), false), ENOENT);
}

TEST_F(PosixFolderTest, RemovalTakesLinksNotTheirTargets) {
  // Only the link goes. Had the call followed it, the folder checked on the next line would be
  // gone.
  EXPECT_EQ(RemovePath(mDir.Path("to-folder")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(mDir.Path("folder")));
  EXPECT_EQ(RemovePath(mDir.Path("dangling")), 0);

  WriteWholeFile(mDir.Path("folder/x"), "x");
  // Removal is not recursive: the folder is refused while it holds "x", goes once that is removed,
  // and a second attempt finds nothing.
  EXPECT_EQ(RemovePath(mDir.Path("folder")), ENOTEMPTY);
  EXPECT_EQ(RemovePath(mDir.Path("folder/x")), 0);
  EXPECT_EQ(RemovePath(mDir.Path("folder")), 0);
  EXPECT_EQ(RemovePath(mDir.Path("folder")), ENOENT);
}

// Covers files and folders alike: whatever already holds the name, even a dangling link, blocks
// creation and stays unchanged.
TEST_F(PosixFolderTest, MakingRefusesAnOccupiedPath) {
  EXPECT_EQ(MakeEmptyFile(mDir.Path("file")), EEXIST);
  EXPECT_EQ(ReadWholeFile(mDir.Path("file")), "12345");
  EXPECT_EQ(MakeFolder(mDir.Path("file")), EEXIST);
  EXPECT_EQ(MakeEmptyFile(mDir.Path("dangling")), EEXIST);  // not through the link either
  // Missing parent folders are not created on the way; the caller has to make each level itself.
  EXPECT_EQ(MakeFolder(mDir.Path("missing/deeper")), ENOENT);
  ASSERT_EQ(MakeEmptyFile(mDir.Path("new")), 0);
  EXPECT_EQ(ReadWholeFile(mDir.Path("new")), "");
}

TEST_F(PosixFolderTest, CopyMakesANewFileOnly) {
  ASSERT_EQ(CopyFileBytes(mDir.Path("file"), mDir.Path("copy")), 0);
  EXPECT_EQ(ReadWholeFile(mDir.Path("copy")), "12345");

  WriteWholeFile(mDir.Path("taken"), "taken");
  // Unlike RenamePath, the copy takes no replace flag, so an existing target is refused each time
  // and keeps its bytes.
  EXPECT_EQ(CopyFileBytes(mDir.Path("file"), mDir.Path("taken")), EEXIST);
  EXPECT_EQ(ReadWholeFile(mDir.Path("taken")), "taken");
  // A folder as source must fail without leaving an empty "copy2" behind.
  EXPECT_EQ(CopyFileBytes(mDir.Path("folder"), mDir.Path("copy2")), EISDIR);
  EXPECT_FALSE(std::filesystem::exists(mDir.Path("copy2")));
  EXPECT_EQ(CopyFileBytes(mDir.Path("missing"), mDir.Path("copy3")), ENOENT);
}

TEST_F(PosixFolderTest, PathsWithAZeroByteAreRefused) {
  // The explicit length 3 keeps the zero byte and the "b"; built from the bare literal, the string
  // would end after "a".
  std::string bad = mDir.Path(std::string("a\0b", 3));
  PathInfo info;
  std::vector<std::string> names;
  EXPECT_EQ(QueryPath(bad, &info), EINVAL);
  EXPECT_EQ(ListFolder(bad, &names), EINVAL);
  EXPECT_EQ(MakeFolder(bad), EINVAL);
  EXPECT_EQ(MakeEmptyFile(bad), EINVAL);
  // Replacing is allowed here, so the refusal can come only from the path itself.
  EXPECT_EQ(RenamePath(mDir.Path("file"), bad, true), EINVAL);
  EXPECT_EQ(RemovePath(bad), EINVAL);
  EXPECT_EQ(CopyFileBytes(mDir.Path("file"), bad), EINVAL);
  // System calls read a path up to its first zero byte, so an unchecked call would have acted on
  // "a" instead. Its absence shows that no call got that far.
  EXPECT_FALSE(std::filesystem::exists(mDir.Path("a")));
}

// Needs no prepared folder, so it stands outside the fixture and compares the result with the
// standard library's answer.
TEST(PosixFolderCurrentTest, CurrentFolderIsAbsolute) {
  std::string current = CurrentFolder();
  ASSERT_FALSE(current.empty());
  EXPECT_EQ(current.front(), '/');
  EXPECT_EQ(current, std::filesystem::current_path().string());
}

}  // namespace
}  // namespace vantor::platform
