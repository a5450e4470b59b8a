// Tests for the platform file: what the stream layer above cannot see (moves, large transfers,
// the open-file count) and the grouping of system error codes that folder items report.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/Platform.h"
#include "support/TempDir.h"

namespace vantor::platform {
namespace {

// Writes a patterned block, seeks back to the start and reads it again, checking the length after
// the write and the position after the read.
TEST(PosixFileTest, LargeTransfersArriveWhole) {
  TempDir dir;
  // The extra 7 bytes make 3145735, so a transfer split into power-of-two blocks ends in a short
  // piece.
  std::string data(3 * 1024 * 1024 + 7, '\0');
  // 251 is prime, so the pattern repeats only every 251 bytes (i = 2 gives 262 % 251 = 11). A
  // block of a power-of-two size that is dropped, repeated or misplaced therefore shows up in the
  // comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);
  File file;
  ASSERT_TRUE(file.Create(dir.Path("big.dat")));
  ASSERT_TRUE(file.Write(data.data(), data.size()));
  EXPECT_EQ(file.Length(), static_cast<int64_t>(data.size()));
  ASSERT_TRUE(file.Seek(0));
  // Asking for 100 bytes more than the file holds makes the read meet the end: that still counts
  // as success, and only got tells the shorter length.
  std::string back(data.size() + 100, '\0');
  size_t got = 0;
  ASSERT_TRUE(file.Read(back.data(), back.size(), &got));
  EXPECT_EQ(got, data.size());
  back.resize(got);
  EXPECT_TRUE(back == data);
  EXPECT_EQ(file.Position(), static_cast<int64_t>(data.size()));
}

TEST(PosixFileTest, MovingKeepsTheHandleAndItsLock) {
  TempDir dir;
  std::string path = dir.Path("moved.dat");
  // Counts are compared with this starting value, so files already open elsewhere in the process
  // do not matter.
  int64_t openAtStart = OpenFileCount();
  {
    File first;
    ASSERT_TRUE(first.Create(path));
    ASSERT_TRUE(first.Write("ab", 2));
    File second(std::move(first));
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): moved-from state is defined
    EXPECT_EQ(second.Position(), 2);
    EXPECT_EQ(OpenFileCount(), openAtStart + 1);

    File other;
    // Even a read-only open is refused while second holds the file, which shows that the lock
    // moved along with the handle. The failed open leaves other free to take the move below.
    EXPECT_FALSE(other.OpenExisting(path, FileAccess::kReadOnly));
    EXPECT_EQ(other.LastError(), FileErrorCode(FileError::kInUse));

    other = std::move(second);
    EXPECT_EQ(OpenFileCount(), openAtStart + 1);
    EXPECT_TRUE(other.Flush());
  }
  // Leaving the block destroys all three objects, but only other still owns the file, so the count
  // drops by exactly one.
  EXPECT_EQ(OpenFileCount(), openAtStart);
}

TEST(PosixFileTest, ErrorCodesFallIntoTheirGroups) {
  struct Case {
    int32_t code;
    FileErrorGroup group;
  };
  // System errno values and the platform's own codes from FileErrorCode share one int32_t, so a
  // single call must sort both kinds.
  const Case cases[] = {
      {0, FileErrorGroup::kNone},
      {ENOENT, FileErrorGroup::kNotFound},
      {ENOTDIR, FileErrorGroup::kNotFound},
      {EACCES, FileErrorGroup::kNotPermitted},
      {EROFS, FileErrorGroup::kNotPermitted},
      {EISDIR, FileErrorGroup::kNotPermitted},
      {ENOSPC, FileErrorGroup::kNoRoom},
      {EFBIG, FileErrorGroup::kNoRoom},
      {ENAMETOOLONG, FileErrorGroup::kBadName},
      {EEXIST, FileErrorGroup::kOther},
      {FileErrorCode(FileError::kInUse), FileErrorGroup::kInUse},
      {FileErrorCode(FileError::kInvalidArgument), FileErrorGroup::kBadName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyFileError(c.code), c.group) << "code " << c.code;
  }
}

}  // namespace
}  // namespace vantor::platform
