// Tests for the fault-injecting stream wrapper: the faults it promises happen, and only those.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/FaultyStream.h"
#include "volume/BinaryStream.h"

namespace vantor {
namespace {

// The wrapper counts the writes made through it: "a" is the first, "b" the second and refused, "c"
// the third. The refused byte never reaches the memory stream, so it holds "ac".
TEST(FaultyStreamTest, FailsOnlyTheChosenWrite) {
  MemoryStream disk;
  FaultyStream stream(&disk);
  stream.FailWriteNumber(2);
  EXPECT_TRUE(stream.WriteData("a", 1));
  EXPECT_FALSE(stream.WriteData("b", 1));
  EXPECT_EQ(stream.LastError(), FaultyStream::kInjectedError);
  EXPECT_TRUE(stream.WriteData("c", 1));
  EXPECT_EQ(disk.Bytes(), "ac");

  // This switch needs no count and stops typed writes as well as WriteData.
  stream.SetWritesFail(true);
  EXPECT_FALSE(stream.WriteLong(7));
  EXPECT_EQ(disk.Bytes(), "ac");
}

TEST(FaultyStreamTest, FailingAndShortReadsBreakTypedReads) {
  // The explicit length is needed because the text starts with a zero byte, where a string built
  // from a plain literal would end.
  MemoryStream disk(std::string("\x00\x00\x00\x05\x00\x00\x00\x06", 8));
  FaultyStream stream(&disk);
  stream.SetBigEndianNumbers();
  int32_t value = 0;

  stream.SetShortReads(3);
  EXPECT_FALSE(stream.ReadLong(&value));  // only three of its four bytes arrive
  stream.SetShortReads(0);
  ASSERT_TRUE(stream.SeekFromStart(0));
  ASSERT_TRUE(stream.ReadLong(&value));
  EXPECT_EQ(value, 5);

  stream.SetReadsFail(true);
  EXPECT_FALSE(stream.ReadLong(&value));
  EXPECT_EQ(stream.LastError(), FaultyStream::kInjectedError);
  // The position stays at 4, just behind the 5 already read, so a refused read does not advance.
  EXPECT_EQ(stream.GetPosition(), 4);
}

TEST(FaultyStreamTest, CrashLosesWhatWasNotFlushed) {
  MemoryStream disk(std::string("base"));
  FaultyStream stream(&disk);
  ASSERT_TRUE(stream.SeekFromStart(4));
  ASSERT_TRUE(stream.WriteData("+kept", 5));
  stream.Flush();
  ASSERT_TRUE(stream.SeekFromStart(0));
  ASSERT_TRUE(stream.WriteData("XXXX", 4));  // overwrites flushed bytes
  ASSERT_TRUE(stream.SetLength(20));         // grows
  ASSERT_TRUE(stream.SetLength(2));          // and cuts flushed bytes off
  EXPECT_EQ(disk.Bytes(), "XX");

  // Three unflushed changes are stacked here, and the crash must undo them all, back to the nine
  // bytes of the last flush.
  stream.Crash();
  EXPECT_EQ(disk.Bytes(), "base+kept");
  EXPECT_FALSE(stream.WriteData("late", 4));
  EXPECT_EQ(disk.Bytes(), "base+kept");
}

TEST(FaultyStreamTest, CrashWithNothingUnflushedChangesNothing) {
  MemoryStream disk(std::string("same"));
  FaultyStream stream(&disk);
  ASSERT_TRUE(stream.WriteData("S", 1));
  stream.Flush();
  stream.Crash();
  EXPECT_EQ(disk.Bytes(), "Same");
}

}  // namespace
}  // namespace vantor
