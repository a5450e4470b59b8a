// Tests of record storage: adding and reading records, metadata, updates in place and by
// relocation, deletion, the row-position file's protocol and damaged files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/Shortcuts.h"
#include "storage/Encoding.h"
#include "storage/Storage.h"
#include "support/FileImage.h"
#include "support/MemoryTable.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

class StorageTest : public StringLeakCheck {
 protected:
  std::unique_ptr<VantorStorage> Open(bool withMap = true) {
    return std::make_unique<VantorStorage>(Image(&mData), withMap ? Image(&mMap) : nullptr);
  }

  static std::vector<ColumnValue> Row(std::initializer_list<std::pair<int32_t, VantorValue>> cells) {
    std::vector<ColumnValue> row;
    for (const auto& [id, value] : cells) row.emplace_back(value, id);
    return row;
  }

  // Every live row reached by scanning, as "id:cell,cell".
  static std::vector<std::string> Scan(VantorStorage& storage) {
    std::vector<std::string> rows;
    if (!storage.GoToFirstRecord()) return rows;
    do {
      std::vector<ColumnValue> values;
      EXPECT_TRUE(storage.ReadRecord(&values));
      std::string row = std::to_string(storage.GetRowID()) + ":";
      for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) row += ",";
        row += values[i].GetString().View();
      }
      rows.push_back(row);
    } while (storage.NextRecord());
    return rows;
  }

  static int32_t TagAt(const std::string& bytes, size_t offset) {
    return static_cast<int32_t>(static_cast<uint8_t>(bytes[offset]) << 24 |
                                static_cast<uint8_t>(bytes[offset + 1]) << 16 |
                                static_cast<uint8_t>(bytes[offset + 2]) << 8 |
                                static_cast<uint8_t>(bytes[offset + 3]));
  }

  std::string mData;
  std::string mMap;
};

TEST_F(StorageTest, AddedRecordsReadBackWithTheirTypes) {
  auto storage = Open();
  EXPECT_EQ(mData.size(), 256u) << "a new record file gets an all-zero metadata block";
  ASSERT_TRUE(storage->AddNewRecord(1, Row({{1, Int(1234)}, {2, Str("heya hoya hi")}, {3, Int(42)}})));
  EXPECT_EQ(storage->GetRowID(), 1);
  EXPECT_FALSE(storage->NextRecord());
  ASSERT_TRUE(storage->GoToFirstRecord());
  EXPECT_EQ(storage->GetRowID(), 1);
  std::vector<ColumnValue> values;
  ASSERT_TRUE(storage->ReadRecord(&values));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[1].ColumnID(), 2);
  EXPECT_EQ(values[1].GetType(), kTypeString);
  EXPECT_EQ(values[1].GetString().View(), "heya hoya hi");
  EXPECT_EQ(values[2].GetInteger(), 42);
  // The record sits at 256: tag, row id, body length, then the body.
  EXPECT_EQ(TagAt(mData, 256), kTagRecord);
  EXPECT_EQ(TagAt(mData, 260), 1);
  EXPECT_EQ(TagAt(mData, 264), static_cast<int32_t>(mData.size()) - 256 - 12);
}

TEST_F(StorageTest, MetadataSurvivesRecords) {
  auto storage = Open();
  ASSERT_TRUE(storage->WriteMetadata(TextString::FromText("Here's some metadata")));
  ASSERT_TRUE(storage->AddNewRecord(1, Row({{1, Int(1)}})));
  TextString metadata;
  ASSERT_TRUE(storage->ReadMetadata(&metadata));
  EXPECT_EQ(metadata.Length(), 256);
  EXPECT_EQ(metadata.View().substr(0, 20), "Here's some metadata");
  EXPECT_EQ(metadata.Bytes()[20], 0);
}

TEST_F(StorageTest, UpdatesStayInPlaceWhenTheyFitAndMoveWhenNot) {
  auto storage = Open();
  ASSERT_TRUE(storage->AddNewRecord(1, Row({{1, Str("abcd")}, {2, Int(42)}})));
  ASSERT_TRUE(storage->AddNewRecord(2, Row({{1, Str("efg")}, {2, Int(2002)}})));
  size_t length = mData.size();
  ASSERT_TRUE(storage->GoToRowID(1));
  ASSERT_TRUE(storage->UpdateRecord(Row({{2, Int(43)}})));
  EXPECT_EQ(mData.size(), length) << "in place";
  EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"1:abcd,43", "2:efg,2002"}));

  ASSERT_TRUE(storage->GoToRowID(1));
  ASSERT_TRUE(storage->UpdateRecord(Row({{1, Str("longer string")}})));
  EXPECT_GT(mData.size(), length) << "relocated to the end";
  EXPECT_EQ(TagAt(mData, 256), kTagTrash);
  EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"2:efg,2002", "1:longer string,43"}));

  // A shorter value rewrites in place and keeps the old record length; the bytes it no longer
  // needs stay in the body unexamined.
  length = mData.size();
  ASSERT_TRUE(storage->GoToRowID(2));
  ASSERT_TRUE(storage->UpdateRecord(Row({{1, Str("e")}})));
  EXPECT_EQ(mData.size(), length);
  EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"2:e,2002", "1:longer string,43"}));
  // A new column that does not fit moves the record too.
  ASSERT_TRUE(storage->GoToRowID(2));
  ASSERT_TRUE(storage->UpdateRecord(Row({{3, Int(7)}})));
  EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"1:longer string,43", "2:e,2002,7"}));
}

// A scan reads the file in large pieces: records that straddle those pieces (or are larger than
// one) read whole, and a write in the middle of a scan is seen by the rest of it.
TEST_F(StorageTest, AScanReadsAcrossItsPiecesAndSeesWritesMadeDuringIt) {
  auto storage = Open();
  std::vector<std::string> expected;
  for (int32_t row = 1; row <= 400; ++row) {
    // Mostly small texts, now and then one larger than a whole piece.
    const auto length = static_cast<size_t>(row % 97 == 0 ? 70000 + row : row * 7 % 900);
    const std::string text(length, static_cast<char>('a' + row % 26));
    ASSERT_TRUE(storage->AddNewRecord(row, Row({{1, Int(row)}, {2, Str(text)}})));
    expected.push_back(std::to_string(row) + ":" + std::to_string(row) + "," + text);
  }
  EXPECT_EQ(Scan(*storage), expected);

  // Row 3 changes in place and row 4 is deleted while the scan stands on row 2, whose piece of
  // the file holds both; row 5 moves to the end.
  ASSERT_TRUE(storage->GoToFirstRecord());
  ASSERT_TRUE(storage->NextRecord());
  ASSERT_EQ(storage->GetRowID(), 2);
  const int32_t next = storage->NextStart();
  ASSERT_TRUE(storage->GoToRowID(3));
  ASSERT_TRUE(storage->UpdateRecord(Row({{1, Int(-3)}})));
  ASSERT_TRUE(storage->GoToRowID(4));
  ASSERT_TRUE(storage->DeleteRecord());
  ASSERT_TRUE(storage->GoToRowID(5));
  ASSERT_TRUE(storage->UpdateRecord(Row({{2, Str(std::string(5000, 'z'))}})));
  ASSERT_TRUE(storage->ContinueFrom(next));
  EXPECT_EQ(storage->GetRowID(), 3);
  std::vector<ColumnValue> values;
  ASSERT_TRUE(storage->ReadRecord(&values));
  EXPECT_EQ(values[0].GetInteger(), -3);
  ASSERT_TRUE(storage->NextRecord());
  EXPECT_EQ(storage->GetRowID(), 6) << "4 is deleted and 5 has moved";
  expected[2] = "3:-3," + expected[2].substr(expected[2].find(',') + 1);
  const std::string moved = "5:5," + std::string(5000, 'z');
  expected.erase(expected.begin() + 3, expected.begin() + 5);
  expected.push_back(moved);
  EXPECT_EQ(Scan(*storage), expected);
  EXPECT_FALSE(storage->IsDamaged());
}

// A batch gathers writes into large ones; the file it leaves is byte for byte the file the same
// changes leave one write at a time, and reads in the middle of it see every change made.
TEST_F(StorageTest, ABatchLeavesTheFileThatSingleWritesLeave) {
  std::string plainData;
  std::string plainMap;
  auto plain = std::make_unique<VantorStorage>(Image(&plainData), Image(&plainMap));
  auto batched = Open();
  for (VantorStorage* storage : {plain.get(), batched.get()}) {
    for (int32_t row = 1; row <= 300; ++row) {
      const std::string text(static_cast<size_t>(row % 40), 'q');
      ASSERT_TRUE(storage->AddNewRecord(row, Row({{1, Int(row)}, {2, Str(text)}})));
    }
  }
  batched->BeginBatch();
  for (VantorStorage* storage : {plain.get(), batched.get()}) {
    for (int32_t row = 1; row <= 300; ++row) {
      ASSERT_TRUE(storage->GoToRowID(row));
      if (row % 7 == 0) {
        ASSERT_TRUE(storage->DeleteRecord());
      } else if (row % 50 == 0) {
        ASSERT_TRUE(storage->UpdateRecord(Row({{2, Str(std::string(100, 'm'))}})));  // moves
      } else if (row % 3 != 0) {
        ASSERT_TRUE(storage->UpdateRecord(Row({{1, Int(-row)}, {2, Str("s")}})));  // shrinks
      }
      if (row % 100 == 0) {
        ASSERT_TRUE(storage->AddNewRecord(1000 + row, Row({{1, Int(row)}})));
      }
    }
  }
  EXPECT_EQ(Scan(*batched), Scan(*plain)) << "in the middle of the batch";
  ASSERT_TRUE(batched->EndBatch());
  EXPECT_EQ(mData, plainData);
  EXPECT_EQ(Scan(*batched), Scan(*plain));
}

// An update of numbers may write them into the record's bytes instead of decoding and encoding
// the whole record again, but only where the file ends up exactly as that rewrite leaves it.
TEST_F(StorageTest, UpdatesInPlaceLeaveTheBytesARewriteLeaves) {
  VantorValue yes;
  yes.SetBoolean(true);
  VantorValue no;
  no.SetBoolean(false);
  // Record bodies start at 268: a count, four (column, type) pairs, then the payloads: here an
  // integer at 277, a string's sizes and encoding code at 281 (its text at 293) and the double
  // and boolean after the text.
  struct Case {
    const char* what;
    std::string text;
    size_t poke;  // a byte set to `poked` before the update, or 0
    char poked;
    std::vector<ColumnValue> changes;
  };
  const Case cases[] = {
      {"numbers of each width", "ab", 0, 0, Row({{1, Int(-9)}, {3, Dbl(-0.25)}, {4, no}})},
      {"a column twice", "ab", 0, 0, Row({{3, Dbl(2)}, {3, Dbl(3)}})},
      {"a boolean stored as 2", "ab", 293 + 2 + 8, 2, Row({{1, Int(5)}})},
      {"a text with spare room", "ab", 288, 1, Row({{1, Int(5)}})},
      {"an empty string with a code", "", 292, 7, Row({{3, Dbl(1)}})},
      {"a column the record lacks", "ab", 0, 0, Row({{9, Int(5)}})},
      {"a number of another type", "ab", 0, 0, Row({{1, Dbl(5.5)}})},
      {"a text", "ab", 0, 0, Row({{2, Str("cd")}})},
  };
  for (const Case& c : cases) {
    std::string files[2][2];  // data and map, with shortcuts on and off
    for (int pass = 0; pass < 2; ++pass) {
      std::string& data = files[pass][0];
      std::string& map = files[pass][1];
      {
        VantorStorage storage(Image(&data), Image(&map));
        ASSERT_TRUE(
            storage.AddNewRecord(1, Row({{1, Int(7)}, {2, Str(c.text)}, {3, Dbl(1.5)}, {4, yes}})));
        ASSERT_TRUE(storage.AddNewRecord(2, Row({{1, Int(8)}})));
      }
      if (c.poke != 0) data[c.poke] = c.poked;
      SetShortcutsEnabled(pass == 0);
      VantorStorage storage(Image(&data), Image(&map));
      ASSERT_TRUE(storage.GoToRowID(1)) << c.what;
      EXPECT_TRUE(storage.UpdateRecord(c.changes)) << c.what;
      ASSERT_TRUE(storage.Close()) << c.what;
    }
    SetShortcutsEnabled(true);
    EXPECT_TRUE(files[0][0] == files[1][0]) << c.what;
    EXPECT_EQ(files[0][1], files[1][1]) << c.what;
  }
}

TEST_F(StorageTest, TheRowPositionFileIsWrittenAtCloseAndTrustedWhenComplete) {
  {
    auto storage = Open();
    ASSERT_TRUE(storage->AddNewRecord(5, Row({{1, Int(50)}})));
    ASSERT_TRUE(storage->AddNewRecord(3, Row({{1, Int(30)}})));
    EXPECT_EQ(TagAt(mMap, 0), kTagDirty) << "marked stale at the first change";
    EXPECT_TRUE(storage->MapIsDirty());
  }
  ASSERT_EQ(mMap.size(), 4u + 4 + 16 + 4);
  EXPECT_EQ(TagAt(mMap, 0), kTagRowMap);
  EXPECT_EQ(TagAt(mMap, 4), 2);
  EXPECT_EQ(TagAt(mMap, 8), 5);
  EXPECT_EQ(TagAt(mMap, 12), 256);
  EXPECT_EQ(TagAt(mMap, 16), 3);
  EXPECT_EQ(TagAt(mMap, 24), kTagMapEnd);
  auto reopened = Open();
  EXPECT_FALSE(reopened->MapIsDirty());
  EXPECT_EQ(reopened->Map().Keys(), (std::vector<int32_t>{5, 3}));
  ASSERT_TRUE(reopened->GoToRowID(3));
  std::vector<ColumnValue> values;
  ASSERT_TRUE(reopened->ReadRecord(&values));
  EXPECT_EQ(values[0].GetInteger(), 30);
}

TEST_F(StorageTest, StaleOrIncompleteRowPositionFilesAreRebuilt) {
  {
    auto storage = Open();
    ASSERT_TRUE(storage->AddNewRecord(1, Row({{1, Int(10)}})));
    ASSERT_TRUE(storage->AddNewRecord(2, Row({{1, Int(20)}})));
  }
  const std::string good = mMap;
  std::string stale = good;
  stale.replace(0, 4, "Drty");
  std::string noEnd = good.substr(0, good.size() - 4);
  std::string wrongCount = good;
  wrongCount.replace(4, 4, std::string("\x7F\xFF\xFF\xFF", 4));
  for (const std::string& damaged : {stale, noEnd, wrongCount, std::string(), std::string("RMap")}) {
    mMap = damaged;
    auto storage = Open();
    EXPECT_TRUE(storage->MapIsDirty());
    EXPECT_EQ(storage->Map().Keys(), (std::vector<int32_t>{1, 2}));
  }
  auto withoutMapFile = Open(false);
  EXPECT_EQ(withoutMapFile->Map().Count(), 2);
}

TEST_F(StorageTest, ShortRecordFilesAreExtendedBeforeTheFirstRecord) {
  mData = "abc";
  auto storage = Open();
  EXPECT_EQ(mData.size(), 256u);
  EXPECT_EQ(mData.substr(0, 3), "abc");
  ASSERT_TRUE(storage->AddNewRecord(1, Row({{1, Int(1)}})));
  EXPECT_EQ(TagAt(mData, 256), kTagRecord);
}

TEST_F(StorageTest, DeletedRowsAreReachedThroughTheMapUntilItIsRebuilt) {
  {
    auto storage = Open();
    ASSERT_TRUE(storage->AddNewRecord(1, Row({{1, Int(10)}})));
    ASSERT_TRUE(storage->AddNewRecord(2, Row({{1, Int(20)}})));
    ASSERT_TRUE(storage->GoToRowID(1));
    ASSERT_TRUE(storage->DeleteRecord());
    EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"2:20"}));
    ASSERT_TRUE(storage->GoToRowID(1));
    EXPECT_TRUE(storage->CurrentIsDeleted());
  }
  mMap.replace(0, 4, "Drty");
  auto rebuilt = Open();
  EXPECT_FALSE(rebuilt->GoToRowID(1));
  EXPECT_TRUE(rebuilt->GoToRowID(2));
}

TEST_F(StorageTest, DamageEndsAScanWithoutLosingWhatCameBefore) {
  {
    auto storage = Open();
    for (int32_t id = 1; id <= 3; ++id) ASSERT_TRUE(storage->AddNewRecord(id, Row({{1, Int(id)}})));
  }
  size_t second = 256 + (mData.size() - 256) / 3;
  mData.replace(second, 4, "XXXX");
  mMap.clear();
  auto storage = Open();
  EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"1:1"}));

  // A body whose count claims more columns than its bytes can hold is damage.
  std::string record("RcSt\0\0\0\x09\0\0\0\2\xFF\xFF", 14);
  mData = std::string(256, '\0') + record;
  mMap.clear();
  auto damaged = Open();
  ASSERT_TRUE(damaged->GoToFirstRecord());
  std::vector<ColumnValue> values;
  EXPECT_FALSE(damaged->ReadRecord(&values));
  EXPECT_TRUE(damaged->UpdateRecord(Row({{1, Int(1)}})) == false) << "damage is not rewritten";
}

TEST_F(StorageTest, AnAppendCutShortByTheProcessEndingIsCutOff) {
  {
    auto storage = Open();
    for (int32_t id = 1; id <= 2; ++id) ASSERT_TRUE(storage->AddNewRecord(id, Row({{1, Int(id)}})));
  }
  const std::string sound = mData;
  const std::string soundMap = mMap;
  const std::string record = mData.substr(256, (mData.size() - 256) / 2);
  // What an append leaves when the process ends in it: all of the header and part of the body,
  // part of the header, or only part of the tag; the row-position file still says "Drty".
  for (size_t kept : {record.size() - 1, size_t{12}, size_t{7}, size_t{2}}) {
    SCOPED_TRACE(kept);
    mData = sound + record.substr(0, kept);
    mMap = "Drty";
    auto storage = Open();
    EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"1:1", "2:2"}));
    EXPECT_FALSE(storage->IsDamaged());
    ASSERT_TRUE(storage->AddNewRecord(3, Row({{1, Int(3)}})));
    EXPECT_EQ(mData.size(), sound.size() + record.size()) << "written where the cut record was";
    EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"1:1", "2:2", "3:3"}));
  }
  // Without a change in flight the same bytes are damage, kept for whoever repairs the file.
  mData = sound + record.substr(0, 12);
  mMap = soundMap;
  ASSERT_EQ(TagAt(mMap, 0), kTagRowMap);
  auto storage = Open();
  EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"1:1", "2:2"}));
  EXPECT_TRUE(storage->IsDamaged());
  EXPECT_FALSE(storage->AddNewRecord(3, Row({{1, Int(3)}})));
  EXPECT_EQ(mData, sound + record.substr(0, 12));
}

TEST_F(StorageTest, AnUnfinishedAppendSurvivesAReaderThatRebuildsTheMap) {
  {
    auto storage = Open();
    for (int32_t id = 1; id <= 2; ++id) ASSERT_TRUE(storage->AddNewRecord(id, Row({{1, Int(id)}})));
  }
  const std::string sound = mData;
  const std::string record = mData.substr(256, (mData.size() - 256) / 2);
  mData = sound + record.substr(0, 12);
  mMap = "Drty";
  // A reader opens after the process ended in an append, reads, and closes: the map it writes
  // must not make the cut record look like damage to the next opening.
  {
    auto reader = Open();
    EXPECT_EQ(Scan(*reader), (std::vector<std::string>{"1:1", "2:2"}));
    EXPECT_TRUE(reader->Close());
  }
  auto storage = Open();
  EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"1:1", "2:2"}));
  EXPECT_FALSE(storage->IsDamaged());
  ASSERT_TRUE(storage->AddNewRecord(3, Row({{1, Int(3)}})));
  EXPECT_EQ(Scan(*storage), (std::vector<std::string>{"1:1", "2:2", "3:3"}));
}

TEST_F(StorageTest, RandomRecordBytesNeverCrashTheReader) {
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    size_t size = random() % 200;
    mData = std::string(256, '\0');
    for (size_t i = 0; i < size; ++i) mData.push_back(static_cast<char>(random() % 256));
    if (round % 2 == 0 && mData.size() >= 268) mData.replace(256, 4, "RcSt");
    if (round % 4 == 0 && mData.size() >= 268) mData.replace(264, 4, std::string("\0\0\0\x10", 4));
    mMap.clear();
    auto storage = Open();
    int guard = 0;
    if (storage->GoToFirstRecord()) {
      do {
        std::vector<ColumnValue> values;
        (void)storage->ReadRecord(&values);
      } while (storage->NextRecord() && ++guard < 1000);
    }
    EXPECT_LT(guard, 1000);
  }
}

}  // namespace
}  // namespace vantor

#include "support/FaultyStream.h"
#include "support/TempDir.h"
#include "volume/FileStream.h"

namespace vantor {
namespace {

std::unique_ptr<BinaryStream> NativeFile(const std::string& path) {
  auto stream = std::make_unique<NativeFileStream>();
  TextString name = TextString::FromText(path);
  if (!stream->OpenExisting(name, 0) && !stream->CreateNew(name)) return nullptr;
  return stream;
}

TEST_F(StorageTest, NativeFilesHoldRowsAcrossReopening) {
  TempDir dir;
  std::string data = dir.Path("t.dat");
  std::string map = dir.Path("t.map");
  {
    VantorStorage storage(NativeFile(data), NativeFile(map));
    for (int32_t id = 1; id <= 50; ++id) {
      ASSERT_TRUE(storage.AddNewRecord(id, Row({{1, Int(id)}, {2, Str(std::string(id, 'x'))}})));
    }
    ASSERT_TRUE(storage.GoToRowID(7));
    ASSERT_TRUE(storage.DeleteRecord());
    ASSERT_TRUE(storage.GoToRowID(9));
    ASSERT_TRUE(storage.UpdateRecord(Row({{2, Str(std::string(300, 'y'))}})));
  }
  VantorStorage storage(NativeFile(data), NativeFile(map));
  EXPECT_FALSE(storage.MapIsDirty());
  std::vector<std::string> rows = Scan(storage);
  ASSERT_EQ(rows.size(), 49u);
  EXPECT_EQ(rows.back().substr(0, 2), "9:");
  ASSERT_TRUE(storage.GoToRowID(9));
  std::vector<ColumnValue> values;
  ASSERT_TRUE(storage.ReadRecord(&values));
  EXPECT_EQ(values[1].GetString().Length(), 300);
}

TEST_F(StorageTest, AFailedRelocationKeepsTheOldRecord) {
  FileImageStream image(&mData);
  auto faulty = std::make_unique<FaultyStream>(&image);
  FaultyStream* disk = faulty.get();
  VantorStorage storage(std::move(faulty), Image(&mMap));
  ASSERT_TRUE(storage.AddNewRecord(1, Row({{1, Str("abc")}})));
  ASSERT_TRUE(storage.GoToRowID(1));
  // The first write from here, the new copy, fails: were the old record marked deleted first,
  // that mark would succeed and the row would be gone.
  disk->FailWriteNumber(1);
  EXPECT_FALSE(storage.UpdateRecord(Row({{1, Str("a much longer value")}})));
  EXPECT_EQ(Scan(storage), (std::vector<std::string>{"1:abc"}));
}

// The part of a record that a failing write left at the end of the file goes: the next append
// would otherwise be written behind it, where no scan reaches.
TEST_F(StorageTest, AFailedAppendLeavesNothingBehindTheRecords) {
  FileImageStream image(&mData);
  auto faulty = std::make_unique<FaultyStream>(&image);
  FaultyStream* disk = faulty.get();
  VantorStorage storage(std::move(faulty), Image(&mMap));
  ASSERT_TRUE(storage.AddNewRecord(1, Row({{1, Str("abc")}})));
  const size_t sound = mData.size();
  // An append is one write, of the header and the body; it fails, then fails again in a batch.
  for (bool batch : {false, true}) {
    SCOPED_TRACE(batch);
    if (batch) storage.BeginBatch();
    disk->FailWriteNumber(1);
    const bool added = storage.AddNewRecord(2, Row({{1, Str("defgh")}, {2, Int(7)}}));
    EXPECT_EQ(added, batch) << "a batch learns of the failure when it writes";
    if (batch) {
      EXPECT_FALSE(storage.EndBatch());
    }
    EXPECT_EQ(mData.size(), sound);
  }
  ASSERT_TRUE(storage.AddNewRecord(3, Row({{1, Str("ijk")}})));
  EXPECT_FALSE(storage.IsDamaged());
  EXPECT_EQ(Scan(storage), (std::vector<std::string>{"1:abc", "3:ijk"}));
}

}  // namespace
}  // namespace vantor
