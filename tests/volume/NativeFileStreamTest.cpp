// Tests for the stream over operating-system files: positioned bytes, the typed numbers under the
// byte-order switches, lengths, the sharing locks, temporary files and the system's error codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "foundation/TextString.h"
#include "platform/Platform.h"
#include "support/StringLeakCheck.h"
#include "support/TempDir.h"
#include "volume/BinaryStream.h"
#include "volume/FileStream.h"

namespace vantor {
namespace {

// ---- helpers ----------------------------------------------------------------------------------

std::string ReadWholeFile(const std::string& path) {
  // A file that can't be opened gives an empty string here, the same answer as an empty file, so a
  // test that cares about the difference has to ask Exists as well.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ASSERT_TRUE can only stand in a function returning void, which is why the write is split from
// MakeFile. A failure leaves this function alone; the caller carries on with the test already
// marked as failed.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The overload with an error code is used so that a failing lookup answers false instead of
// throwing out of the test.
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Every case gets its own directory and must close every file and free every string it made.
class NativeFileStreamTest : public StringLeakCheck {
 protected:
  void SetUp() override {
    StringLeakCheck::SetUp();
    // Taken before the test body opens anything, so TearDown compares against a count free of the
    // case's own files.
    mOpenAtStart = platform::OpenFileCount();
  }
  void TearDown() override {
    // Streams local to the test body are destroyed before TearDown runs, so this also checks that
    // their destructors close what they hold. A fixture member that kept a file open would fail
    // here, since members live until after TearDown.
    EXPECT_EQ(platform::OpenFileCount(), mOpenAtStart) << "a file was left open";
    StringLeakCheck::TearDown();
  }

  std::string PathOf(const std::string& name) const { return mDir.Path(name); }
  static TextString Text(const std::string& path) { return TextString::FromText(path); }

  // A file with `bytes`, made outside the stream under test.
  std::string MakeFile(const std::string& name, const std::string& bytes) {
    std::string path = PathOf(name);
    WriteWholeFile(path, bytes);
    return path;
  }

  TempDir mDir;
  int64_t mOpenAtStart = 0;
};

// ---- bytes and positions ----------------------------------------------------------------------

TEST_F(NativeFileStreamTest, WrittenBytesReadBackFromAnyPosition) {
  NativeFileStream stream;
  ASSERT_TRUE(stream.CreateNew(Text(PathOf("abc.dat"))));
  ASSERT_TRUE(stream.WriteData("abc", 3));
  EXPECT_EQ(stream.GetPosition(), 3);
  // The three-byte write left the position at 3. Going back to 1 and reading one byte must give
  // 'b' and end at 2, so reads and writes share one position.
  EXPECT_TRUE(stream.SeekFromStart(1));
  char byte = 0;
  int32_t bytesRead = -1;
  ASSERT_TRUE(stream.ReadData(&byte, 1, &bytesRead));
  EXPECT_EQ(bytesRead, 1);
  EXPECT_EQ(byte, 'b');
  EXPECT_EQ(stream.GetPosition(), 2);
  EXPECT_EQ(stream.LastError(), 0);
}

// Reads come from cached pages of the file: whatever was written, cut or grown since, through
// the stream, every read answers what the file holds. A long run of mixed operations over more
// pages than the cache keeps, checked against the same operations on bytes in memory and, after
// closing, against the file itself.
TEST_F(NativeFileStreamTest, CachedReadsAlwaysAnswerWhatTheFileHolds) {
  const std::string path = PathOf("cached.dat");
  NativeFileStream stream;
  ASSERT_TRUE(stream.CreateNew(Text(path)));
  // The model gets the same calls as the stream, and its answers are the expected ones. The two
  // must be kept in step: an operation added for one has to be added for the other.
  MemoryStream model;
  // The fixed seed makes each run take the same steps, so a step number in a failure message can
  // be reached again.
  uint32_t seed = 12345;
  // Gives a number from 0 to bound - 1. The unsigned multiplication wraps by definition, and the
  // shift drops the low bits, which repeat quickly in such a generator. The 24 bits left reach
  // 16777215, enough to cover the largest bound used, 9600000.
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  std::string bytes;
  std::string expected;
  // The file is larger than the 8 MB the cache keeps, so pages are let go and read again; a
  // change of length, which empties the cache, is rare.
  ASSERT_TRUE(stream.SetLength(9600000));
  ASSERT_TRUE(model.SetLength(9600000));
  for (int step = 0; step < 16000; ++step) {
    // Kinds 0 to 3 write and the other six read, apart from the rare length changes. Kind 0 alone
    // draws counts up to 69999, so some writes cover many times the span of the usual ones, which
    // stay below 3000.
    const uint32_t kind = next(10);
    // The position stays below 9600000 but the count is added to it, so a write at 9599999 runs
    // past the original end and makes the file longer. After a cut, the position may also lie well
    // beyond the end.
    const auto position = static_cast<int32_t>(next(9600000));
    const auto count = static_cast<int32_t>(next(kind == 0 ? 70000 : 3000));
    ASSERT_TRUE(stream.SeekFromStart(position));
    ASSERT_TRUE(model.SeekFromStart(position));
    if (kind < 4) {  // a write, sometimes past the end
      // The letter changes with the step, so a stale page left from an earlier write shows up as a
      // different letter.
      bytes.assign(static_cast<size_t>(count), static_cast<char>('a' + step % 26));
      ASSERT_TRUE(stream.WriteData(bytes.data(), count));
      ASSERT_TRUE(model.WriteData(bytes.data(), count));
    } else if (step % 4000 == 3999) {  // the length cut or grown
      // Reached at most four times, at steps 3999, 7999, 11999 and 15999, and only if the kind
      // drawn there is not a write. The random position doubles as the new length.
      ASSERT_TRUE(stream.SetLength(position));
      ASSERT_TRUE(model.SetLength(position));
    } else {  // a read, sometimes reaching past the end
      // Both buffers start with the same filler and are compared whole. After a short read the
      // tails must still be '?', which catches a stream that touches bytes beyond the count it
      // reports.
      bytes.assign(static_cast<size_t>(count), '?');
      expected.assign(static_cast<size_t>(count), '?');
      int32_t got = -1;
      int32_t wanted = -1;
      ASSERT_TRUE(stream.ReadData(bytes.data(), count, &got));
      ASSERT_TRUE(model.ReadData(expected.data(), count, &wanted));
      ASSERT_EQ(got, wanted) << "step " << step;
      ASSERT_EQ(bytes, expected) << "step " << step;
    }
    // Checked after writes and length changes too, so a drift in position or length is caught at
    // the step that caused it and not at some later read.
    ASSERT_EQ(stream.GetPosition(), model.GetPosition()) << "step " << step;
    ASSERT_EQ(stream.GetLength(), model.GetLength()) << "step " << step;
  }
  // Closing comes first so that the comparison sees the finished file, read through an ordinary
  // stream that knows nothing of the cache.
  stream.CloseFile();
  EXPECT_EQ(ReadWholeFile(path), model.Bytes());
}

// A walk through the file in small reads reads several pages ahead at once; writes just ahead
// of the walk, and the end of the file inside what was read ahead, are seen as they are.
TEST_F(NativeFileStreamTest, WalksThatReadAheadSeeWritesAndTheEnd) {
  const std::string path = PathOf("walked.dat");
  NativeFileStream stream;
  ASSERT_TRUE(stream.CreateNew(Text(path)));
  MemoryStream model;
  std::string bytes(300000, '\0');
  // The pattern repeats every 251 bytes. As 251 is an odd prime, no power-of-two distance is a
  // multiple of it, so bytes taken from a wrong page differ from the right ones.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  // The list type is spelled out because the two pointers have different types and a bare braced
  // list could not deduce a common one.
  for (BinaryStream* each : std::initializer_list<BinaryStream*>{&stream, &model}) {
    ASSERT_TRUE(each->WriteData(bytes.data(), static_cast<int32_t>(bytes.size())));
  }
  // The walks start at 0, 1000 and 2000, so each one cuts the file at different places, and the
  // later ones pass over bytes the earlier ones wrote.
  for (int32_t walk = 0; walk < 3; ++walk) {
    std::string got(997, '?');
    std::string wanted(997, '?');
    for (int32_t at = walk * 1000; at < 320000; at += 997) {
      // The starts are multiples of 5 and 997 is not, so this holds on every fifth step. The far
      // write also moves the end: in the first walk, at 264205 it lands on 304205, past the first
      // 300000 bytes, and leaves a gap that must read as zeros.
      if (at % 5 == 0) {  // a write a little ahead of the walk, and one far ahead
        for (int32_t ahead : {3000, 40000}) {
          for (BinaryStream* each : std::initializer_list<BinaryStream*>{&stream, &model}) {
            ASSERT_TRUE(each->SeekFromStart(at + ahead));
            ASSERT_TRUE(each->WriteData("written", 7));
          }
        }
      }
      int32_t gotCount = -1;
      int32_t wantedCount = -1;
      // The writes above moved the position, so each read seeks back first. The buffers are not
      // refilled between reads; they were equal after the last one, so comparing them whole stays
      // valid even after a short read.
      ASSERT_TRUE(stream.SeekFromStart(at) && stream.ReadData(got.data(), 997, &gotCount));
      ASSERT_TRUE(model.SeekFromStart(at) && model.ReadData(wanted.data(), 997, &wantedCount));
      ASSERT_EQ(gotCount, wantedCount) << "walk " << walk << " at " << at;
      ASSERT_EQ(got, wanted) << "walk " << walk << " at " << at;
    }
  }
}

TEST_F(NativeFileStreamTest, ReadsStopShortOnlyAtTheEnd) {
  std::string path = MakeFile("ten.dat", "0123456789");
  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenExisting(Text(path), kOpenReadOnly));
  char buffer[16] = {};
  int32_t bytesRead = -1;

  ASSERT_TRUE(stream.SeekFromStart(7));
  // Ten bytes asked for at position 7 of a ten-byte file give three. A short count is a success,
  // so callers have to look at bytesRead and not only at the answer.
  ASSERT_TRUE(stream.ReadData(buffer, 10, &bytesRead));
  EXPECT_EQ(bytesRead, 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_TRUE(stream.IsAtEnd());

  // The position is now exactly at the end, where a read answers true with a count of 0.
  ASSERT_TRUE(stream.ReadData(buffer, 10, &bytesRead));
  EXPECT_EQ(bytesRead, 0);

  // Past the end reads nothing, and still succeeds.
  ASSERT_TRUE(stream.SeekFromStart(50));
  ASSERT_TRUE(stream.ReadData(buffer, 10, &bytesRead));
  EXPECT_EQ(bytesRead, 0);
  EXPECT_EQ(stream.LastError(), 0);
}

TEST_F(NativeFileStreamTest, ReadOfNothingSucceedsWithoutAFile) {
  NativeFileStream stream;  // never opened: any system call would fail
  int32_t bytesRead = -1;
  // A count of zero must be settled before the buffer or the handle is looked at, as both are
  // unusable here. The -1 put in beforehand shows that the count is really set.
  EXPECT_TRUE(stream.ReadData(nullptr, 0, &bytesRead));
  EXPECT_EQ(bytesRead, 0);
  EXPECT_EQ(stream.LastError(), 0);
}

TEST_F(NativeFileStreamTest, WritingPastTheEndFillsTheGapWithZeros) {
  std::string path = PathOf("gap.dat");
  {
    NativeFileStream stream;
    ASSERT_TRUE(stream.CreateNew(Text(path)));
    ASSERT_TRUE(stream.WriteData("ab", 2));
    EXPECT_TRUE(stream.SeekFromStart(5));
    ASSERT_TRUE(stream.WriteData("z", 1));
    EXPECT_EQ(stream.GetLength(), 6);
  }
  // The length is given because the literal holds zero bytes and would otherwise end after "ab".
  // Bytes 2 to 4 are the gap between the first write and the seek to 5.
  EXPECT_EQ(ReadWholeFile(path), std::string("ab\0\0\0z", 6));
}

TEST_F(NativeFileStreamTest, SetLengthKeepsThePosition) {
  std::string path = MakeFile("len.dat", "abcdef");
  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenExisting(Text(path), kOpenReadWrite));
  ASSERT_TRUE(stream.SeekFromStart(4));

  // Cutting to nothing really discards the letters: growing back to 3 below must show zeros and
  // not "abc".
  ASSERT_TRUE(stream.SetLength(0));
  EXPECT_EQ(stream.GetLength(), 0);
  EXPECT_EQ(stream.GetPosition(), 4);

  ASSERT_TRUE(stream.SetLength(3));
  EXPECT_EQ(stream.GetPosition(), 4);
  EXPECT_EQ(ReadWholeFile(path), std::string(3, '\0'));

  // A shrink below the position leaves the position beyond the end, where a write lands.
  ASSERT_TRUE(stream.SetLength(2));
  // The length is 2 and the position still 4, so the byte lands at offset 4, offsets 2 and 3 are
  // filled with zeros, and the file becomes five bytes long.
  ASSERT_TRUE(stream.WriteData("x", 1));
  EXPECT_EQ(ReadWholeFile(path), std::string("\0\0\0\0x", 5));

  // A refused length must leave the file as it was, hence the check for the five bytes from the
  // write above.
  EXPECT_FALSE(stream.SetLength(-1));
  EXPECT_EQ(stream.LastError(), EINVAL);
  EXPECT_EQ(stream.GetLength(), 5);
}

TEST_F(NativeFileStreamTest, NegativeSeekAnswersTrueButReportsAndStays) {
  std::string path = MakeFile("seek.dat", "abc");
  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenExisting(Text(path), kOpenReadOnly));
  ASSERT_TRUE(stream.SeekFromStart(2));
  // The answer of a seek says nothing about success on this stream; only LastError does. A caller
  // that ignores it goes on from the old position, here 2.
  EXPECT_TRUE(stream.SeekFromStart(-1));
  EXPECT_EQ(stream.LastError(), EINVAL);
  EXPECT_EQ(stream.GetPosition(), 2);
}

TEST_F(NativeFileStreamTest, BytesSurviveCloseAndReopen) {
  std::string path = PathOf("keep.dat");
  {
    NativeFileStream stream;
    ASSERT_TRUE(stream.CreateNew(Text(path)));
    EXPECT_TRUE(stream.WasCreated());
    ASSERT_TRUE(stream.WriteData("hello", 5));
    // Flush is judged through LastError alone, so the code has to be read before another call can
    // replace it.
    stream.Flush();
    EXPECT_EQ(stream.LastError(), 0);
    EXPECT_TRUE(stream.CloseFile());
    EXPECT_FALSE(stream.IsOpen());
  }
  NativeFileStream again;
  ASSERT_TRUE(again.OpenExisting(Text(path), kOpenReadOnly));
  // WasCreated tells how this stream got its file, not whether the file is new: the same path
  // answered true for the stream that used CreateNew.
  EXPECT_FALSE(again.WasCreated());
  char buffer[8] = {};
  EXPECT_TRUE(again.ReadExactly(buffer, 5));
  EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST_F(NativeFileStreamTest, CreateNewEmptiesAnExistingFile) {
  std::string path = MakeFile("old.dat", "old content");
  NativeFileStream stream;
  // CreateNew accepts a path that is already there and truncates the file; it does not fail as an
  // exclusive creation would.
  ASSERT_TRUE(stream.CreateNew(Text(path)));
  EXPECT_EQ(stream.GetLength(), 0);
  EXPECT_EQ(stream.GetPosition(), 0);
  EXPECT_EQ(ReadWholeFile(path), "");
}

TEST_F(NativeFileStreamTest, OpeningAgainClosesTheFileHeldBefore) {
  std::string first = MakeFile("first.dat", "1");
  std::string second = MakeFile("second.dat", "2");
  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenExisting(Text(first), kOpenReadWrite));
  ASSERT_TRUE(stream.OpenExisting(Text(second), kOpenReadWrite));
  // One more than at the start, not two: the second opening must give up the first handle instead
  // of dropping it.
  EXPECT_EQ(platform::OpenFileCount(), mOpenAtStart + 1);
  // The first file's lock went with its handle.
  NativeFileStream other;
  EXPECT_TRUE(other.OpenExisting(Text(first), kOpenReadWrite));
}

// ---- typed numbers under the byte-order switches ------------------------------------------------

enum class Switches { kNone, kIntegers, kBoth };

struct TypedCase {
  const char* name;
  Switches switches;
  bool writeDouble;  // else a 32-bit integer
  bool reversed;     // stored in reverse of this machine's order
};
// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// the type. Without it a failure would print the case as raw bytes.
void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

class TypedNumbersTest : public NativeFileStreamTest,
                         public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNumbersTest, StoresInTheSwitchedOrderAndReadsBack) {
  const TypedCase& c = GetParam();
  std::string path = PathOf("numbers.dat");
  // The bytes 64 FF 2E FF read differently backwards, FF 2E FF 64, so a swap that is missing or
  // done twice can't pass unnoticed.
  const int32_t kLong = 0x64FF2EFF;
  const double kDouble = 1234.5678;
  {
    NativeFileStream stream;
    ASSERT_TRUE(stream.CreateNew(Text(path)));
    if (c.switches != Switches::kNone) stream.SetBigEndian();
    // Doubles have their own switch. The case with only the integer switch expects a double to
    // stay in machine order even after SetBigEndian.
    stream.SetSwapDoubles(c.switches == Switches::kBoth);
    ASSERT_TRUE(c.writeDouble ? stream.WriteDouble(kDouble) : stream.WriteLong(kLong));
    // Reading back proves only that both directions agree; it would pass even if neither swapped.
    // The raw bytes compared at the end settle the stored order.
    ASSERT_TRUE(stream.SeekFromStart(0));
    if (c.writeDouble) {
      double back = 0;
      ASSERT_TRUE(stream.ReadDouble(&back));
      EXPECT_EQ(back, kDouble);
    } else {
      int32_t back = 0;
      ASSERT_TRUE(stream.ReadLong(&back));
      EXPECT_EQ(back, kLong);
    }
  }
  std::string machine(c.writeDouble ? 8 : 4, '\0');
  // The cast gives the two arms of the conditional a common type, as a double pointer and an
  // integer pointer have none.
  std::memcpy(machine.data(), c.writeDouble ? static_cast<const void*>(&kDouble) : &kLong,
              machine.size());
  std::string expected = c.reversed ? std::string(machine.rbegin(), machine.rend()) : machine;
  EXPECT_EQ(ReadWholeFile(path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, TypedNumbersTest,
    testing::Values(TypedCase{"LongPlain", Switches::kNone, false, false},
                    TypedCase{"LongIntegerSwitch", Switches::kIntegers, false, true},
                    TypedCase{"LongBothSwitches", Switches::kBoth, false, true},
                    TypedCase{"DoublePlain", Switches::kNone, true, false},
                    TypedCase{"DoubleIntegerSwitchOnly", Switches::kIntegers, true, false},
                    TypedCase{"DoubleBothSwitches", Switches::kBoth, true, true}),
    [](const testing::TestParamInfo<TypedCase>& param) { return std::string(param.param.name); });

TEST_F(NativeFileStreamTest, BothSwitchesStoreLongsMostSignificantByteFirst) {
  std::string path = PathOf("long.dat");
  {
    NativeFileStream stream;
    ASSERT_TRUE(stream.CreateNew(Text(path)));
    stream.SetBigEndianNumbers();
    ASSERT_TRUE(stream.WriteLong(0x64FF2EFF));
  }
  // These bytes are fixed, so the test pins the stored order itself, whereas the cases above are
  // stated relative to the machine's own order.
  EXPECT_EQ(ReadWholeFile(path), "\x64\xFF\x2E\xFF");
}

TEST_F(NativeFileStreamTest, TypedReadAtTheEndFails) {
  std::string path = MakeFile("short.dat", "\x01\x02\x03");
  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenExisting(Text(path), kOpenReadOnly));
  int32_t value = 0;
  // Three bytes are there and a 32-bit number needs four. A typed read fails on a short count,
  // unlike ReadData, which would report 3 and succeed.
  EXPECT_FALSE(stream.ReadLong(&value));
}

// ---- failures and the system's error codes -----------------------------------------------------

TEST_F(NativeFileStreamTest, OpeningFailuresKeepTheSystemCode) {
  std::string file = MakeFile("plain.dat", "x");
  std::string folder = PathOf("folder");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // The path is a std::string because one case has a zero byte inside it, which a plain character
  // pointer would cut off.
  struct Case {
    const char* what;
    std::string path;
    enum { kCreate, kReadOnly, kReadWrite, kTemporary } opening;
    int32_t error;
  };
  const Case cases[] = {
      {"missing file, read-only", PathOf("missing.dat"), Case::kReadOnly, ENOENT},
      {"missing file, read-write", PathOf("missing.dat"), Case::kReadWrite, ENOENT},
      {"missing file, temporary", PathOf("missing.dat"), Case::kTemporary, ENOENT},
      {"create in a missing folder", PathOf("nowhere/new.dat"), Case::kCreate, ENOENT},
      {"a file used as a folder", file + "/inside.dat", Case::kReadOnly, ENOTDIR},
      {"folder, read-only", folder, Case::kReadOnly, EISDIR},
      {"folder, read-write", folder, Case::kReadWrite, EISDIR},
      {"folder, create", folder, Case::kCreate, EISDIR},
      {"empty path", "", Case::kReadOnly, ENOENT},
      {"zero byte in the path", file + std::string("\0x", 2), Case::kReadOnly, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh stream for each case, so the error code and flags checked below can't be left over
    // from the case before.
    NativeFileStream stream;
    // The length is passed along so that the zero byte reaches the stream. Cut at that byte, the
    // path would name plain.dat, which exists, and the opening would wrongly succeed.
    TextString path = TextString::FromBytes(c.path.data(), static_cast<int32_t>(c.path.size()));
    bool opened = false;
    switch (c.opening) {
      case Case::kCreate:
        opened = stream.CreateNew(path);
        break;
      case Case::kReadOnly:
        opened = stream.OpenExisting(path, kOpenReadOnly);
        break;
      case Case::kReadWrite:
        opened = stream.OpenExisting(path, kOpenReadWrite);
        break;
      case Case::kTemporary:
        opened = stream.OpenTemporary(path);
        break;
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(stream.LastError(), c.error) << std::strerror(stream.LastError());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.WasCreated());
  }
  EXPECT_EQ(ReadWholeFile(file), "x");
  // Neither the read-write nor the temporary opening may create a file that was missing; only
  // CreateNew does that.
  EXPECT_FALSE(Exists(PathOf("missing.dat")));
}

TEST_F(NativeFileStreamTest, ClosedStreamRefusesWithoutHarm) {
  NativeFileStream stream;
  char buffer[4] = {};
  int32_t bytesRead = -1;
  EXPECT_FALSE(stream.ReadData(buffer, 4, &bytesRead));
  // The count is set to 0 on failure too, so a caller that uses it without checking the answer
  // handles no stale bytes.
  EXPECT_EQ(bytesRead, 0);
  EXPECT_EQ(stream.LastError(), EBADF);
  EXPECT_FALSE(stream.WriteData("a", 1));
  EXPECT_FALSE(stream.SetLength(1));
  // With no file open the length answers 0 but the position -1. A length of 0 therefore does not
  // prove an empty file.
  EXPECT_EQ(stream.GetLength(), 0);
  EXPECT_EQ(stream.GetPosition(), -1);
  EXPECT_TRUE(stream.SeekFromStart(0));
  EXPECT_EQ(stream.LastError(), EBADF);
  // Closing with nothing open counts as success, however often it is repeated.
  EXPECT_TRUE(stream.CloseFile());
  EXPECT_TRUE(stream.CloseFile());
}

TEST_F(NativeFileStreamTest, ReadOnlyStreamRefusesChanges) {
  std::string path = MakeFile("ro.dat", "abc");
  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenExisting(Text(path), kOpenReadOnly));
  EXPECT_FALSE(stream.WriteData("x", 1));
  // Only a nonzero code is asked for here, so the test does not fix which error a write through a
  // read-only stream gives.
  EXPECT_NE(stream.LastError(), 0);
  EXPECT_FALSE(stream.SetLength(0));
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

TEST_F(NativeFileStreamTest, NegativeCountsAreRefused) {
  std::string path = MakeFile("neg.dat", "abc");
  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenExisting(Text(path), kOpenReadWrite));
  char buffer[4] = {};
  int32_t bytesRead = -1;
  EXPECT_FALSE(stream.ReadData(buffer, -1, &bytesRead));
  EXPECT_EQ(bytesRead, 0);
  EXPECT_EQ(stream.LastError(), EINVAL);
  EXPECT_FALSE(stream.WriteData(buffer, -1));
  // The refused calls must not have moved the position, as a negative count added to it would.
  EXPECT_EQ(stream.GetPosition(), 0);
}

TEST_F(NativeFileStreamTest, PathsAreHandedToTheSystemInUTF8) {
  std::string folder = mDir.Root();
  std::u16string name = u"/caf\u00E9-\u65E5\u672C.dat";
  // Widening character by character is right only for ASCII, so the temporary folder's path has to
  // be plain ASCII.
  std::u16string full(folder.begin(), folder.end());
  full += name;
  {
    NativeFileStream stream;
    ASSERT_TRUE(
        stream.CreateNew(TextString::FromUTF16(full.data(), static_cast<int32_t>(full.size()))));
    ASSERT_TRUE(stream.WriteData("u", 1));
  }
  // The expected name is spelled in bytes: U+00E9 becomes C3 A9, U+65E5 becomes E6 97 A5 and
  // U+672C becomes E6 9C AC.
  EXPECT_EQ(ReadWholeFile(folder + "/caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.dat"), "u");
}

// A file longer than a 32-bit length can say is reported as a failure, never as a wrapped number,
// and the stream never writes or reads past the last 32-bit position.
TEST_F(NativeFileStreamTest, LengthsBeyondThirtyTwoBitsAreRefused) {
  std::string path = PathOf("huge.dat");
  std::error_code error;
  { std::ofstream make(path, std::ios::binary); }
  // Cut to 32 bits this length would be 16, a believable answer, so a wrapped result could not be
  // told from a real one by its size.
  std::filesystem::resize_file(path, (uint64_t{1} << 32) + 16, error);  // sparse: no real bytes
  if (error) GTEST_SKIP() << "no sparse files here: " << error.message();

  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenExisting(Text(path), kOpenReadWrite));
  // The failure shows as length 0 together with EOVERFLOW, so callers need LastError to tell it
  // from an empty file.
  EXPECT_EQ(stream.GetLength(), 0);
  EXPECT_EQ(stream.LastError(), EOVERFLOW);

  ASSERT_TRUE(stream.SeekFromStart(INT32_MAX - 1));
  // Two bytes from INT32_MAX - 1 would end one past the largest position. The write is refused as
  // a whole: the position stays, and no first byte is written on its own. The single byte that
  // follows just fits.
  EXPECT_FALSE(stream.WriteData("xy", 2));
  EXPECT_EQ(stream.LastError(), EFBIG);
  EXPECT_EQ(stream.GetPosition(), INT32_MAX - 1);
  ASSERT_TRUE(stream.WriteData("x", 1));
  EXPECT_EQ(stream.GetPosition(), INT32_MAX);

  ASSERT_TRUE(stream.SeekFromStart(INT32_MAX - 2));
  char buffer[8] = {};
  int32_t bytesRead = -1;
  // The file goes on far beyond this point, yet only two of the eight bytes come back, since the
  // position may not pass INT32_MAX. The second is the 'x' written at INT32_MAX - 1.
  ASSERT_TRUE(stream.ReadData(buffer, 8, &bytesRead));
  EXPECT_EQ(bytesRead, 2);
  EXPECT_EQ(buffer[1], 'x');
  EXPECT_EQ(stream.GetPosition(), INT32_MAX);
}

// ---- sharing: others may read, but not write ----------------------------------------------------

enum class Opening { kCreate, kReadOnly, kReadWrite, kTemporary };

bool OpenWith(NativeFileStream* stream, const TextString& path, Opening opening) {
  switch (opening) {
    case Opening::kCreate:
      return stream->CreateNew(path);
    case Opening::kReadOnly:
      return stream->OpenExisting(path, kOpenReadOnly);
    case Opening::kReadWrite:
      return stream->OpenExisting(path, kOpenReadWrite);
    case Opening::kTemporary:
      return stream->OpenTemporary(path);
  }
  // Reached only for a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new enumerator is not handled.
  return false;
}

struct SharingCase {
  const char* name;
  Opening holder;
  Opening second;
  bool shared;
};
void PrintTo(const SharingCase& c, std::ostream* out) { *out << c.name; }

class SharingTest : public NativeFileStreamTest, public testing::WithParamInterface<SharingCase> {};

TEST_P(SharingTest, SecondOpeningIsAllowedOnlyWhenBothRead) {
  const SharingCase& c = GetParam();
  std::string path = MakeFile("shared.dat", "precious");
  TextString text = Text(path);
  NativeFileStream holder;
  ASSERT_TRUE(OpenWith(&holder, text, c.holder));
  // CreateNew has emptied the file, so the content is put back and the checks below can expect the
  // same eight bytes for every kind of holder.
  if (c.holder == Opening::kCreate) {
    ASSERT_TRUE(holder.WriteData("precious", 8));
  }

  NativeFileStream second;
  EXPECT_EQ(OpenWith(&second, text, c.second), c.shared);
  if (!c.shared) {
    // Refusal has to come before any change: CreateNew must hold the lock before it truncates and
    // OpenTemporary before it unlinks, or the holder's file would be damaged by an opening that
    // fails.
    EXPECT_EQ(second.LastError(), EBUSY);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_FALSE(second.WasCreated());
  }
  // Whoever was refused left the file as the holder has it: not emptied, not unlinked.
  EXPECT_TRUE(Exists(path));
  // The holder is still open and was not flushed, so what a creating holder wrote must already
  // have reached the file.
  EXPECT_EQ(ReadWholeFile(path), "precious");
  char buffer[8] = {};
  ASSERT_TRUE(holder.SeekFromStart(0));
  EXPECT_TRUE(holder.ReadExactly(buffer, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Openings, SharingTest,
    testing::Values(
        SharingCase{"ReaderThenReader", Opening::kReadOnly, Opening::kReadOnly, true},
        SharingCase{"ReaderThenWriter", Opening::kReadOnly, Opening::kReadWrite, false},
        SharingCase{"ReaderThenCreate", Opening::kReadOnly, Opening::kCreate, false},
        SharingCase{"ReaderThenTemporary", Opening::kReadOnly, Opening::kTemporary, false},
        SharingCase{"WriterThenReader", Opening::kReadWrite, Opening::kReadOnly, false},
        SharingCase{"WriterThenWriter", Opening::kReadWrite, Opening::kReadWrite, false},
        SharingCase{"WriterThenCreate", Opening::kReadWrite, Opening::kCreate, false},
        SharingCase{"WriterThenTemporary", Opening::kReadWrite, Opening::kTemporary, false},
        SharingCase{"CreatorThenReader", Opening::kCreate, Opening::kReadOnly, false},
        SharingCase{"CreatorThenCreate", Opening::kCreate, Opening::kCreate, false}),
    [](const testing::TestParamInfo<SharingCase>& param) { return std::string(param.param.name); });

TEST_F(NativeFileStreamTest, ClosingOrReleasingFreesTheFileForOthers) {
  std::string path = MakeFile("free.dat", "x");
  TextString text = Text(path);
  NativeFileStream holder;
  NativeFileStream other;

  ASSERT_TRUE(holder.OpenExisting(text, kOpenReadWrite));
  // Shows first that the lock is in force; without this, the later success after closing would
  // prove nothing.
  ASSERT_FALSE(other.OpenExisting(text, kOpenReadWrite));
  EXPECT_TRUE(holder.CloseFile());
  EXPECT_TRUE(other.OpenExisting(text, kOpenReadWrite));
  EXPECT_TRUE(other.CloseFile());

  ASSERT_TRUE(holder.CreateNew(text));
  // Releasing gives up the handle and the lock with it, as the other stream's opening below shows,
  // while WasCreated keeps its answer.
  holder.ReleaseHandle();
  EXPECT_FALSE(holder.IsOpen());
  EXPECT_TRUE(holder.WasCreated());
  EXPECT_FALSE(holder.WriteData("y", 1));
  EXPECT_TRUE(other.OpenExisting(text, kOpenReadWrite));
  EXPECT_TRUE(holder.CloseFile());  // after a release, nothing is closed twice

  {
    NativeFileStream scoped;
    ASSERT_TRUE(scoped.OpenExisting(Text(MakeFile("scoped.dat", "s")), kOpenReadWrite));
  }
  // The scoped stream was never closed by hand, so this opening succeeds only if its destructor
  // let go of the lock.
  EXPECT_TRUE(holder.OpenExisting(Text(PathOf("scoped.dat")), kOpenReadWrite));
}

// The lock binds other processes too: a forked child opening the file itself is refused.
TEST_F(NativeFileStreamTest, AnotherProcessCannotWriteAHeldFile) {
  std::string path = MakeFile("process.dat", "parent");
  NativeFileStream holder;
  ASSERT_TRUE(holder.OpenExisting(Text(path), kOpenReadOnly));

  pid_t child = fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    // Only the platform file here, and _exit: the child must not run the test framework's code.
    platform::File file;
    // Each branch below replaces this value. The exit status is the child's only way to report,
    // since a failed check in its copy of the process would not reach the parent.
    int status = 3;
    if (file.OpenExisting(path, platform::FileAccess::kReadWrite)) {
      status = 1;
    } else if (file.LastError() == EBUSY &&
               file.OpenExisting(path, platform::FileAccess::kReadOnly)) {
      status = 0;  // writing refused, reading shared
    } else {
      status = 2;
    }
    // Leaving this way skips destructors, exit handlers and the flushing of buffered output, so
    // the child neither tidies up the parent's fixture nor prints its pending text twice.
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child ended by itself, so a death by signal is ruled
  // out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: write allowed, 2: read refused";
}

// ---- temporary files
// ------------------------------------------------------------------------------

TEST_F(NativeFileStreamTest, TemporaryFileIsUsableAndGoneAfterClose) {
  std::string path = MakeFile("temp.dat", "start");
  NativeFileStream stream;
  ASSERT_TRUE(stream.OpenTemporary(Text(path)));
  EXPECT_TRUE(stream.IsTemporary());
  EXPECT_FALSE(Exists(path));  // the name goes at once; the bytes live while the handle does

  char buffer[8] = {};
  // Reading five bytes moves the position to the old end, so the "!" is appended there and the
  // length becomes 6.
  EXPECT_TRUE(stream.ReadExactly(buffer, 5));
  EXPECT_EQ(std::string(buffer, 5), "start");
  ASSERT_TRUE(stream.WriteData("!", 1));
  EXPECT_EQ(stream.GetLength(), 6);

  // The name is free for a new file that has nothing to do with the temporary one.
  {
    NativeFileStream fresh;
    // This opening is not refused although the temporary stream still holds its lock: the lock
    // belongs to the unlinked file, not to the name.
    ASSERT_TRUE(fresh.CreateNew(Text(path)));
    ASSERT_TRUE(fresh.WriteData("new", 3));
  }
  // Closed only after the new file exists. If closing deleted by name, it would take the new file
  // away and the last check would find nothing.
  EXPECT_TRUE(stream.CloseFile());
  EXPECT_FALSE(stream.IsTemporary());
  EXPECT_EQ(ReadWholeFile(path), "new");
}

TEST_F(NativeFileStreamTest, DestroyingATemporaryStreamDeletesItsFile) {
  std::string path = MakeFile("temp.dat", "start");
  auto stream = std::make_unique<NativeFileStream>();
  ASSERT_TRUE(stream->OpenTemporary(Text(path)));
  // The stream sits in a unique_ptr so that its destructor runs here, before the checks, with no
  // CloseFile call.
  stream.reset();
  EXPECT_FALSE(Exists(path));
  // Looks at the whole folder, so a file left under some other name would be noticed too.
  EXPECT_TRUE(std::filesystem::is_empty(mDir.Root()));
}

// ---- the refusing base
// ----------------------------------------------------------------------------

TEST_F(NativeFileStreamTest, PlainFileStreamRefusesEverything) {
  FileStream stream;
  char buffer[4] = {};
  int32_t bytesRead = -1;
  EXPECT_FALSE(stream.ReadData(buffer, 4, &bytesRead));
  EXPECT_EQ(bytesRead, 0);
  EXPECT_FALSE(stream.WriteData(buffer, 4));
  // The base differs from a closed native stream, which answers true to closing and seeking and 0
  // for the length. Code working through the base must not count on either set of answers.
  EXPECT_FALSE(stream.CloseFile());
  EXPECT_FALSE(stream.SeekFromStart(0));
  EXPECT_FALSE(stream.SetLength(0));
  EXPECT_EQ(stream.GetLength(), -1);
  EXPECT_EQ(stream.GetPosition(), -1);
  TextString path = Text(MakeFile("base.dat", "x"));
  EXPECT_FALSE(stream.CreateNew(path));
  EXPECT_FALSE(stream.OpenExisting(path, kOpenReadOnly));
  EXPECT_FALSE(stream.OpenTemporary(path));
  // The refused openings, CreateNew among them, must not have touched the file on disk.
  EXPECT_EQ(ReadWholeFile(PathOf("base.dat")), "x");
}

}  // namespace
}  // namespace vantor
