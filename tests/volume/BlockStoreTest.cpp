// Tests for the block layer of the container file: the block map and its index, file ids,
// allocation and reuse, chains, seeks, descriptors, the saved and rebuilt map, damaged chains.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/FileImage.h"
#include "volume/BlockStore.h"
#include "volume/VolumeImage.h"

namespace vantor {
namespace {

using testing_volume::DoubleBytes;
using testing_volume::Hex;
using testing_volume::Int32Bytes;
using testing_volume::ReadDoubleAt;
using testing_volume::ReadInt32At;
using testing_volume::VolumeImage;

// ---- Block map --------------------------------------------------------------------------------

TEST(BlockMapTest, RecordIsTagCountAndEntriesMostSignificantFirst) {
  BlockMap map;
  ASSERT_TRUE(map.Add({48, 2, 0}));
  ASSERT_TRUE(map.Add({1072, 0, 0}));
  EXPECT_EQ(map.Record(), Hex("424D6170 00000002  00000030 00000002 00000000"
                              "                   00000430 00000000 00000000"));
  BlockMap copy;
  std::string record = map.Record();
  ASSERT_TRUE(
      copy.ParseRecord(reinterpret_cast<const unsigned char*>(record.data()), record.size()));
  EXPECT_EQ(copy.Record(), record);
  EXPECT_EQ(copy.FreeCount(), 1);
}

TEST(BlockMapTest, RefusesRecordsThatAreNotMaps) {
  struct Case {
    const char* what;
    std::string record;
  };
  const Case cases[] = {
      {"empty", ""},
      {"shorter than its header", Hex("424D6170 0000")},
      {"wrong tag", Hex("424D6171 00000000")},
      {"negative count", Hex("424D6170 FFFFFFFF")},
      {"count beyond its bytes", Hex("424D6170 00000002 00000030 00000002 00000000")},
  };
  for (const Case& c : cases) {
    BlockMap map;
    ASSERT_TRUE(map.Add({8, 1, 0}));
    EXPECT_FALSE(
        map.ParseRecord(reinterpret_cast<const unsigned char*>(c.record.data()), c.record.size()))
        << c.what;
    EXPECT_EQ(map.Count(), 0) << c.what;
  }
}

TEST(BlockMapTest, AnOffsetListedTwiceCountsOnce) {
  std::string record =
      Hex("424D6170 00000002 00000030 00000000 00000000 00000030 00000005 00000000");
  BlockMap map;
  ASSERT_TRUE(
      map.ParseRecord(reinterpret_cast<const unsigned char*>(record.data()), record.size()));
  ASSERT_EQ(map.Count(), 1);
  EXPECT_EQ(map.At(0).owner, 0);
}

TEST(BlockMapTest, IndexAnswersInMapOrder) {
  BlockMap map;
  ASSERT_TRUE(map.Add({100, 7, 0}));
  ASSERT_TRUE(map.Add({200, 0, 0}));
  ASSERT_TRUE(map.Add({300, 7, 1}));
  ASSERT_TRUE(map.Add({400, 0, 0}));
  EXPECT_FALSE(map.Add({300, 0, 0}));
  EXPECT_EQ(map.FirstBlockOf(7), 100);
  EXPECT_EQ(map.FirstBlockOf(8), -1);
  EXPECT_EQ(map.FirstFreeCandidate(), 1);
  EXPECT_EQ(map.FreeCount(), 2);

  map.Assign(0, 0, 0);  // the earliest entry freed becomes the first candidate
  EXPECT_EQ(map.FirstFreeCandidate(), 0);
  EXPECT_EQ(map.FirstBlockOf(7), -1);
  map.SetAside(0);
  map.SetAside(1);
  EXPECT_EQ(map.FirstFreeCandidate(), 3);
  EXPECT_EQ(map.FreeCount(), 3);  // set aside, still free
  map.Assign(3, 9, 0);
  EXPECT_EQ(map.FirstFreeCandidate(), -1);
  map.Assign(1, 0, 0);  // freed anew: a candidate again
  EXPECT_EQ(map.FirstFreeCandidate(), 1);
  EXPECT_EQ(map.IndexOf(400), 3);
  EXPECT_EQ(map.IndexOf(401), -1);
}

// ---- Store ------------------------------------------------------------------------------------

// A store over a container image the test keeps and inspects.
class BlockStoreTest : public ::testing::Test {
 protected:
  void CreateStore() {
    mStore = std::make_unique<BlockStore>();
    ASSERT_TRUE(mStore->Create(Image(&mBytes)));
  }
  void ReopenStore() {
    mStore.reset();
    mStore = std::make_unique<BlockStore>();
    ASSERT_TRUE(mStore->Open(Image(&mBytes)));
  }
  // Writes `bytes` into file `id` from position 0.
  void WriteFile(int32_t id, const std::string& bytes) {
    int32_t d = mStore->OpenFile(id);
    ASSERT_GE(d, 0);
    ASSERT_TRUE(mStore->Write(d, bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_TRUE(mStore->CloseFile(d));
  }
  [[nodiscard]] int32_t Owner(int32_t block) const {
    return static_cast<int32_t>(ReadInt32At(mBytes, static_cast<size_t>(block) + 4));
  }
  [[nodiscard]] double Next(int32_t block) const {
    return ReadDoubleAt(mBytes, static_cast<size_t>(block) + 20);
  }

  std::string mBytes;
  std::unique_ptr<BlockStore> mStore;
};

std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST_F(BlockStoreTest, NewContainerIsPreambleAndFileOnesBlock) {
  CreateStore();
  EXPECT_EQ(mBytes, Hex("56465376 00000003"
                        "426C6B53 00000001 00000000 4044000000000000 0000000000000000"
                        "00000002 00000000 426C6B45"));
  EXPECT_EQ(mStore->Version(), 3);
  EXPECT_EQ(mStore->Map().Count(), 0);
}

TEST_F(BlockStoreTest, FileIdsCountUpAndEachFileStartsWithOneNewBlock) {
  CreateStore();
  EXPECT_EQ(mStore->NewFileId(), 2);
  EXPECT_EQ(mStore->NewFileId(), 3);
  EXPECT_EQ(mBytes.size(), 48u + 2 * 1024);
  EXPECT_EQ(ReadInt32At(mBytes, 36), 4u);  // the counter in file 1
  EXPECT_EQ(mStore->Map().FirstBlockOf(2), 48);
  EXPECT_EQ(mStore->Map().FirstBlockOf(3), 1072);
  EXPECT_EQ(mBytes.substr(1072, 28),
            Hex("426C6B53 00000003 00000000 4090000000000000 0000000000000000"));
  EXPECT_EQ(mBytes.substr(1072 + 1020, 4), "BlkE");
  EXPECT_EQ(mBytes.substr(1100, 992), std::string(992, '\0'));
}

TEST_F(BlockStoreTest, ABlockFilledExactlyGetsNoSuccessorUntilMoreBytesCome) {
  CreateStore();
  int32_t id = mStore->NewFileId();
  WriteFile(id, Pattern(992));
  EXPECT_EQ(mBytes.size(), 48u + 1024);
  EXPECT_EQ(Next(48), 0.0);

  int32_t d = mStore->OpenFile(id);
  ASSERT_TRUE(mStore->Seek(d, 992));
  ASSERT_TRUE(mStore->Write(d, "x", 1));
  ASSERT_TRUE(mStore->CloseFile(d));
  ASSERT_EQ(mBytes.size(), 48u + 2 * 1024);
  EXPECT_EQ(Next(48), 1072.0);
  EXPECT_EQ(mBytes.substr(1072, 28),
            Hex("426C6B53 00000002 00000001 4090000000000000 0000000000000000"));
  EXPECT_EQ(mBytes[1100], 'x');
  EXPECT_EQ(mStore->Map().At(mStore->Map().IndexOf(1072)).sequence, 1);
}

TEST_F(BlockStoreTest, ReadsAndSeeksFollowTheChainBothWays) {
  CreateStore();
  int32_t id = mStore->NewFileId();
  std::string content = Pattern(5000);
  WriteFile(id, content);
  int32_t d = mStore->OpenFile(id);
  const int64_t positions[] = {4000, 10, 991, 992, 1984, 0, 3000, 4960};
  for (int64_t at : positions) {
    ASSERT_TRUE(mStore->Seek(d, at)) << at;
    char bytes[40];
    int32_t got = 0;
    ASSERT_TRUE(mStore->Read(d, bytes, 40, &got)) << at;
    EXPECT_EQ(std::string(bytes, 40), content.substr(static_cast<size_t>(at), 40)) << at;
    EXPECT_EQ(mStore->Position(d), at + 40);
  }
  mStore->CloseFile(d);
}

// A read or write over many blocks takes the ones that follow each other in the container in one
// piece; the file's bytes must come out the same where its blocks lie apart.
TEST_F(BlockStoreTest, LongReadsAndWritesOverAdjacentAndScatteredBlocksKeepTheFileBytes) {
  CreateStore();
  const int32_t id = mStore->NewFileId();
  const int32_t other = mStore->NewFileId();
  std::string content;
  std::string between;
  // Ten blocks in a row, then blocks alternating with the other file's, then a row again.
  for (size_t piece : {9920u, 992u, 992u, 992u, 5000u}) {
    const std::string bytes = Pattern(content.size() + piece).substr(content.size());
    const int32_t d = mStore->OpenFile(id);
    ASSERT_TRUE(mStore->Seek(d, static_cast<int64_t>(content.size())));
    ASSERT_TRUE(mStore->Write(d, bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_TRUE(mStore->CloseFile(d));
    content += bytes;
    between += std::string(992, 'o');
    WriteFile(other, between);
  }
  ReopenStore();
  const int32_t d = mStore->OpenFile(id);
  struct Case {
    int64_t at;
    int32_t count;
  };
  const auto size = static_cast<int32_t>(content.size());
  const Case cases[] = {{0, size},         {5, size - 5},          {991, 9000},
                        {8000, 6000},      {12000, size - 12000},  {0, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(mStore->Seek(d, c.at)) << c.at;
    std::string bytes(static_cast<size_t>(c.count), '\0');
    int32_t got = 0;
    ASSERT_TRUE(mStore->Read(d, bytes.data(), c.count, &got)) << c.at;
    EXPECT_EQ(got, c.count) << c.at;
    // Compared as a whole, a difference would print every byte.
    EXPECT_TRUE(bytes == content.substr(static_cast<size_t>(c.at), bytes.size())) << c.at;
    EXPECT_EQ(mStore->Position(d), c.at + got) << c.at;
  }
  // Long writes over the same blocks leave every header, end mark and the other file as they
  // were: a reopened store reads both files back.
  const size_t length = mBytes.size();
  for (const Case& c : cases) {
    const std::string bytes(static_cast<size_t>(c.count), static_cast<char>('a' + c.at % 26));
    ASSERT_TRUE(mStore->Seek(d, c.at)) << c.at;
    ASSERT_TRUE(mStore->Write(d, bytes.data(), c.count)) << c.at;
    EXPECT_EQ(mStore->Position(d), c.at + c.count) << c.at;
    content.replace(static_cast<size_t>(c.at), bytes.size(), bytes);
  }
  mStore->CloseFile(d);
  EXPECT_EQ(mBytes.size(), length);
  ReopenStore();
  for (const auto& [file, expected] : {std::pair{id, content}, std::pair{other, between}}) {
    const int32_t reader = mStore->OpenFile(file);
    std::string bytes(expected.size(), '\0');
    int32_t got = 0;
    ASSERT_TRUE(mStore->Read(reader, bytes.data(), static_cast<int32_t>(bytes.size()), &got));
    EXPECT_TRUE(bytes == expected) << file;
    mStore->CloseFile(reader);
  }
}

TEST_F(BlockStoreTest, SeekStopsAtTheEndOfTheLastPayload) {
  CreateStore();
  int32_t id = mStore->NewFileId();
  WriteFile(id, Pattern(1500));  // two blocks: 1984 payload bytes
  int32_t d = mStore->OpenFile(id);
  EXPECT_TRUE(mStore->Seek(d, 1984));
  EXPECT_FALSE(mStore->Seek(d, 1985));
  EXPECT_FALSE(mStore->Seek(d, -1));
  EXPECT_EQ(mStore->Position(d), 1984);  // a refused seek moves nothing
  EXPECT_EQ(mBytes.size(), 48u + 2 * 1024);

  char bytes[8];
  int32_t got = -1;
  EXPECT_FALSE(mStore->Read(d, bytes, 8, &got));  // the chain ends here
  EXPECT_EQ(got, 0);
  ASSERT_TRUE(mStore->Seek(d, 1980));
  EXPECT_FALSE(mStore->Read(d, bytes, 8, &got));
  EXPECT_EQ(got, 4);
  mStore->CloseFile(d);
}

TEST_F(BlockStoreTest, AllocationReusesTheFirstFreeBlockInMapOrder) {
  CreateStore();
  int32_t a = mStore->NewFileId();  // 48
  int32_t b = mStore->NewFileId();  // 1072
  WriteFile(b, Pattern(1500));      // b gains 2096
  int32_t c = mStore->NewFileId();  // 3120
  ASSERT_TRUE(mStore->DeleteFile(b));
  ASSERT_TRUE(mStore->DeleteFile(a));
  EXPECT_EQ(Owner(48), 0);
  EXPECT_EQ(Owner(1072), 0);
  EXPECT_EQ(Owner(2096), 0);
  EXPECT_EQ(Owner(3120), c);
  EXPECT_EQ(mStore->Map().FreeCount(), 3);

  // a was freed last but is first in map order.
  int32_t d = mStore->NewFileId();
  EXPECT_EQ(mStore->Map().FirstBlockOf(d), 48);
  int32_t e = mStore->NewFileId();
  EXPECT_EQ(mStore->Map().FirstBlockOf(e), 1072);
  EXPECT_EQ(mBytes.size(), 48u + 4 * 1024);
  // The reused block keeps its old payload; its header is made new.
  EXPECT_EQ(mBytes.substr(1072, 28), Hex("426C6B53") + Int32Bytes(static_cast<uint32_t>(e)) +
                                         Hex("00000000 4090000000000000 0000000000000000"));
  EXPECT_EQ(mBytes.substr(1100, 16), Pattern(16));
}

TEST_F(BlockStoreTest, DeleteIsRefusedForOpenFilesFileOneAndUnknownIds) {
  CreateStore();
  int32_t id = mStore->NewFileId();
  int32_t d = mStore->OpenFile(id);
  EXPECT_FALSE(mStore->DeleteFile(id));
  EXPECT_EQ(Owner(48), id);
  mStore->CloseFile(d);
  EXPECT_FALSE(mStore->DeleteFile(1));
  EXPECT_FALSE(mStore->DeleteFile(99));
  EXPECT_TRUE(mStore->DeleteFile(id));
  EXPECT_FALSE(mStore->DeleteFile(id));
  EXPECT_EQ(mStore->OpenFile(id), -1);
}

TEST_F(BlockStoreTest, DescriptorsTakeTheHighestFreeSlotUpTo32767) {
  CreateStore();
  int32_t id = mStore->NewFileId();
  std::vector<int32_t> descriptors;
  for (int i = 0; i < 32767; ++i) descriptors.push_back(mStore->OpenFile(id));
  EXPECT_EQ(descriptors.front(), 0);
  EXPECT_EQ(descriptors.back(), 32766);
  EXPECT_EQ(mStore->OpenFile(id), -1);
  ASSERT_TRUE(mStore->CloseFile(5));
  ASSERT_TRUE(mStore->CloseFile(9));
  EXPECT_FALSE(mStore->CloseFile(9));
  EXPECT_EQ(mStore->OpenFile(id), 9);
  EXPECT_EQ(mStore->OpenFile(id), 5);
  EXPECT_EQ(mStore->OpenFile(id), -1);
}

TEST_F(BlockStoreTest, MapIsSavedOnFlushAndLoadedOnOpen) {
  CreateStore();
  int32_t id = mStore->NewFileId();
  WriteFile(id, Pattern(1000));
  ASSERT_TRUE(mStore->Flush());
  // 48 and 1072 belong to file 2; saving the two-entry record gave file 1 the block at 2096,
  // which the live map lists after the record was made.
  EXPECT_EQ(ReadInt32At(mBytes, 40), 32u);
  EXPECT_EQ(Next(8), 2096.0);
  EXPECT_EQ(mBytes.substr(2096 + 28, 32),
            Hex("424D6170 00000002 00000030 00000002 00000000 00000430 00000002 00000001"));
  EXPECT_EQ(mStore->Map().Count(), 3);

  // Closing saves again, now with file 1's block.
  ReopenStore();
  EXPECT_FALSE(mStore->RebuiltMap());
  EXPECT_EQ(mStore->Map().Count(), 3);
  EXPECT_EQ(mStore->Map().FirstBlockOf(id), 48);
  EXPECT_EQ(mStore->Map().At(2).offset, 2096);
  EXPECT_EQ(mStore->Map().At(2).owner, 1);
}

TEST_F(BlockStoreTest, AMissingMapIsRebuiltFromTheHeadersAndSaved) {
  CreateStore();
  int32_t a = mStore->NewFileId();
  int32_t b = mStore->NewFileId();
  WriteFile(a, Pattern(1500));
  ASSERT_TRUE(mStore->DeleteFile(b));
  std::string unsaved = mBytes;  // the map was never saved: its length field is 0
  mStore.reset();
  mBytes = unsaved;
  ASSERT_EQ(ReadInt32At(mBytes, 40), 0u);

  ReopenStore();
  EXPECT_TRUE(mStore->RebuiltMap());
  // Every block in container order, the free one with sequence 0. File 1 needs a second block
  // for the record and takes the free one.
  EXPECT_EQ(ReadInt32At(mBytes, 40), 8u + 4 * 12);
  EXPECT_EQ(Next(8), 1072.0);
  EXPECT_EQ(mBytes.size(), 3120u);
  EXPECT_EQ(mBytes.substr(1072 + 28, 56),
            Hex("424D6170 00000004"
                "00000008 00000001 00000000  00000030 00000002 00000000"
                "00000430 00000000 00000000  00000830 00000002 00000001"));
  ReopenStore();
  EXPECT_FALSE(mStore->RebuiltMap());
  EXPECT_EQ(mStore->Map().Count(), 4);
  EXPECT_EQ(mStore->Map().At(2).owner, 1);
  EXPECT_EQ(mStore->Map().At(2).sequence, 1);
  EXPECT_EQ(mStore->Map().FirstFreeCandidate(), -1);
}

TEST_F(BlockStoreTest, AllocationPassesOverFreeBlocksOfUnusableSize) {
  VolumeImage image(3);
  image.AddBookkeeping(2);
  image.AddBlock(0, 0, 200, 0, "");    // too small to reuse
  image.AddBlock(0, 0, 20000, 0, "");  // too large to reuse
  int32_t firstFit = image.AddBlock(0, 0, 512, 0, "");
  int32_t secondFit = image.AddBlock(0, 0, 256, 0, "");
  mBytes = image.Bytes();
  ReopenStore();
  ASSERT_TRUE(mStore->RebuiltMap());
  EXPECT_EQ(Next(8), firstFit);  // saving the rebuilt map gave file 1 a block
  int32_t id = mStore->NewFileId();
  EXPECT_EQ(id, 2);
  EXPECT_EQ(mStore->Map().FirstBlockOf(id), secondFit);
  int32_t next = mStore->NewFileId();
  EXPECT_EQ(mStore->Map().FirstBlockOf(next), static_cast<int32_t>(image.Bytes().size()));
}

// ---- Damage -------------------------------------------------------------------------------------

// A container with file 2 in two blocks whose second block links back to the first.
std::string LoopedChain() {
  VolumeImage image(3);
  image.AddBookkeeping(3);
  int32_t first = image.AddBlock(2, 0, 1024, 0, Pattern(992));
  int32_t second = image.AddBlock(2, 1, 1024, 0, Pattern(992));
  image.SetNext(first, second);
  image.SetNext(second, first);
  return image.Bytes();
}

TEST_F(BlockStoreTest, AChainThatLoopsEndsReadsSeeksAndDeletes) {
  mBytes = LoopedChain();
  ReopenStore();
  int32_t d = mStore->OpenFile(2);
  ASSERT_GE(d, 0);
  std::string bytes(3000, '\0');
  int32_t got = 0;
  EXPECT_FALSE(mStore->Read(d, bytes.data(), 3000, &got));
  EXPECT_EQ(got, 1984);
  EXPECT_FALSE(mStore->Seek(d, 2500));
  EXPECT_FALSE(mStore->Write(d, bytes.data(), 10));
  ASSERT_TRUE(mStore->Seek(d, 100));  // the sound front still works
  EXPECT_TRUE(mStore->Read(d, bytes.data(), 10, &got));
  mStore->CloseFile(d);
  EXPECT_FALSE(mStore->DeleteFile(2));  // stops where the loop returns to a freed block
  EXPECT_EQ(Owner(48), 0);
  EXPECT_EQ(Owner(1072), 0);
}

TEST_F(BlockStoreTest, DamagedLinksEndTheChainWhereTheyAre) {
  struct Case {
    const char* what;
    double secondSize;  // the size field of file 2's second block
    double link;        // the first block's link to it (0: the real offset)
  };
  const Case cases[] = {
      {"size below 32", 16.0, 0},
      {"size beyond the container", 1e9, 0},
      {"size not a whole number", 1000.5, 0},
      {"size not a number", std::numeric_limits<double>::quiet_NaN(), 0},
      {"link beyond the container", 1024.0, 1e12},
      {"link into the middle of a block", 1024.0, 60.0},
      {"link not a whole number", 1024.0, 1072.5},
      {"link negative", 1024.0, -1072.0},
  };
  for (const Case& c : cases) {
    VolumeImage image(3);
    image.AddBookkeeping(3);
    int32_t first = image.AddBlock(2, 0, 1024, 0, Pattern(992));
    int32_t second = image.AddBlock(2, 1, 1024, 0, Pattern(992));
    image.SetNext(first, c.link != 0 ? 0 : second);
    image.SetSize(second, c.secondSize);
    mBytes = image.Bytes();
    if (c.link != 0) mBytes.replace(static_cast<size_t>(first) + 20, 8, DoubleBytes(c.link));
    ReopenStore();
    int32_t d = mStore->OpenFile(2);
    ASSERT_GE(d, 0) << c.what;
    std::string bytes(2000, '\0');
    int32_t got = 0;
    EXPECT_FALSE(mStore->Read(d, bytes.data(), 2000, &got)) << c.what;
    EXPECT_EQ(got, 992) << c.what;
    EXPECT_EQ(bytes.substr(0, 992), Pattern(992)) << c.what;
    EXPECT_FALSE(mStore->Seek(d, 1000)) << c.what;
    mStore->CloseFile(d);
    EXPECT_FALSE(mStore->DeleteFile(2)) << c.what;
    mStore.reset();
  }
}

TEST_F(BlockStoreTest, AMapEntryWhoseHeaderNamesAnotherOwnerDoesNotOpen) {
  VolumeImage image(3);
  int32_t book = image.AddBlock(1, 0, 40, 0, Int32Bytes(4) + Int32Bytes(20));
  int32_t foreign = image.AddBlock(3, 0, 1024, 0, "");
  // The saved map gives that block to file 2.
  int32_t saved =
      image.AddBlock(1, 1, 1024, 0, Hex("424D6170 00000001 00000030 00000002 00000000"));
  image.SetNext(book, saved);
  mBytes = image.Bytes();
  ReopenStore();
  ASSERT_FALSE(mStore->RebuiltMap());
  EXPECT_EQ(mStore->Map().FirstBlockOf(2), foreign);
  EXPECT_EQ(mStore->OpenFile(2), -1);
  EXPECT_FALSE(mStore->DeleteFile(2));
  EXPECT_EQ(Owner(foreign), 3);
}

}  // namespace
}  // namespace vantor
