// Tests that damaged containers open as invalid or work as far as they are sound: crafted damage
// to folders, names, lengths, the map and the id counter, then random bytes and mutations.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/FileImage.h"
#include "support/StringLeakCheck.h"
#include "volume/VirtualVolume.h"
#include "volume/VolumeImage.h"

namespace vantor {
namespace {

using testing_volume::DoubleBytes;
using testing_volume::Hex;
using testing_volume::Int32Bytes;
using testing_volume::kFold;
using testing_volume::kText;
using testing_volume::VolumeImage;

TextString Text(const std::string& text) { return TextString::FromText(text); }

// A version-3 container with the root holding what `rootList` lists and `more` appended after the
// root's block; file ids up to `nextId` - 1 are taken.
std::string Container(double rootLength, const std::string& rootList,
                      const std::vector<std::string>& files, int32_t nextId) {
  VolumeImage image(3);
  image.AddBookkeeping(nextId);
  image.AddBlock(2, 0, 1024, 0, image.Entry(rootLength, kFold, 0, "/") + rootList);
  int32_t id = 3;
  for (const std::string& payload : files) image.AddBlock(id++, 0, 1024, 0, payload);
  return image.Bytes();
}

class VolumeDamageTest : public StringLeakCheck {
 protected:
  void TearDown() override {
    mVolume.reset();
    StringLeakCheck::TearDown();
  }
  void OpenVolume(const std::string& bytes) {
    mVolume.reset();
    mBytes = bytes;
    mVolume = VirtualVolume::Open(Image(&mBytes));
    ASSERT_TRUE(mVolume->IsValid());
  }

  std::string mBytes;
  std::unique_ptr<VirtualVolume> mVolume;
  VolumeImage mShape{3};  // for entry headers in version 3's byte order
};

TEST_F(VolumeDamageTest, AChildCountBeyondTheContentListsNothingAndTakesNoChild) {
  // Content length 4 holds one number, the count, which says 5.
  OpenVolume(
      Container(4.0, mShape.ChildList({3, 3, 3, 3, 3}), {mShape.Entry(0, kText, 2, "f")}, 4));
  std::vector<VolumeEntry> children;
  EXPECT_TRUE(mVolume->Children(mVolume->Root(), &children));
  EXPECT_TRUE(children.empty());
  EXPECT_TRUE(mVolume->CreateFile(mVolume->Root(), Text("g"), kText).IsEmpty());
  EXPECT_FALSE(mVolume->Remove(mVolume->EntryFor(3)));  // its blocks go, the list stays
}

TEST_F(VolumeDamageTest, AChildListRunningPastTheFileFailsWithoutGrowingMemory) {
  // A count of 100 million within an absurd content length: the ids end with the block.
  std::string list = Int32Bytes(100000000);
  OpenVolume(Container(1e12, list, {}, 3));
  std::vector<VolumeEntry> children;
  EXPECT_FALSE(mVolume->Children(mVolume->Root(), &children));
  EXPECT_TRUE(children.empty());
  EXPECT_FALSE(mVolume->Remove(VolumeEntry{3, {}, kText}));
}

TEST_F(VolumeDamageTest, NamesAndChildrenAreReadAsFarAsTheyAreSound) {
  std::string unterminated = mShape.Entry(0, kText, 2, "");
  unterminated.replace(32, 224, std::string(224, 'x'));  // no zero byte in the field
  OpenVolume(Container(16.0, mShape.ChildList({3, 99, 4}),
                       {unterminated, mShape.Entry(0, kText, 2, "ok")}, 5));
  std::vector<VolumeEntry> children;
  ASSERT_TRUE(mVolume->Children(mVolume->Root(), &children));
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0].name.View(), std::string(223, 'x'));
  EXPECT_EQ(children[1].id, 99);  // names no file: kept in its place, empty
  EXPECT_EQ(children[1].type, 0u);
  EXPECT_TRUE(children[1].name.IsEmpty());
  EXPECT_EQ(children[2].name.View(), "ok");
  EXPECT_EQ(mVolume->OpenStream(children[1]), nullptr);
}

TEST_F(VolumeDamageTest, AbsurdContentLengthsGiveStreamsThatStopAtTheChain) {
  struct Case {
    const char* what;
    double length;
    int32_t streamLength;
  };
  const Case cases[] = {
      {"negative", -5.0, 0},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
      {"a fraction", 10.75, 10},
      {"beyond any stream", 1e300, INT32_MAX - 256},
  };
  for (const Case& c : cases) {
    OpenVolume(Container(8.0, mShape.ChildList({3}), {mShape.Entry(c.length, kText, 2, "f")}, 4));
    auto stream = mVolume->OpenStream(mVolume->EntryFor(3));
    ASSERT_NE(stream, nullptr) << c.what;
    EXPECT_EQ(stream->GetLength(), c.streamLength) << c.what;
    std::string bytes(4096, '\0');
    int32_t got = 0;
    bool ok = stream->ReadData(bytes.data(), 4096, &got);
    EXPECT_EQ(got, std::min(c.streamLength, 736)) << c.what;  // the chain has one block
    EXPECT_EQ(ok, c.streamLength <= 736) << c.what;
  }
}

TEST_F(VolumeDamageTest, AFolderLoopEndsTheWalkThatRefusesMoves) {
  // Folders 3 and 4 each name the other as parent; both are listed in the root.
  std::string a = mShape.Entry(4.0, kFold, 4, "a") + mShape.ChildList({});
  std::string b = mShape.Entry(4.0, kFold, 3, "b") + mShape.ChildList({});
  OpenVolume(
      Container(16.0, mShape.ChildList({3, 4, 5}), {a, b, mShape.Entry(0, kText, 2, "f")}, 6));
  VolumeEntry folderA = mVolume->EntryFor(3);
  EXPECT_TRUE(mVolume->MoveTo(mVolume->EntryFor(5), folderA));
  EXPECT_FALSE(mVolume->MoveTo(folderA, folderA));
  VolumeEntry folderC = mVolume->CreateFolder(mVolume->Root(), Text("c"));
  ASSERT_FALSE(folderC.IsEmpty());
  EXPECT_TRUE(mVolume->MoveTo(folderC, folderA));
  EXPECT_FALSE(mVolume->MoveTo(folderA, folderC));  // c now lies inside a
}

TEST_F(VolumeDamageTest, ABrokenSavedMapIsRebuilt) {
  struct Case {
    const char* what;
    std::string lengthField;
    std::string record;
  };
  const Case cases[] = {
      {"length beyond everything", Int32Bytes(0x7FFFFFFF), ""},
      {"negative length", Int32Bytes(0xFFFFFFF0), ""},
      {"length beyond file 1", Int32Bytes(1500), Hex("424D6170 00000000")},
      {"wrong tag", Int32Bytes(8), Hex("424D6171 00000000")},
      {"count beyond the record", Int32Bytes(20),
       Hex("424D6170 00000009 00000030 00000002 00000000")},
  };
  for (const Case& c : cases) {
    VolumeImage image(3);
    int32_t book = image.AddBlock(1, 0, 40, 0, Int32Bytes(3) + c.lengthField);
    image.AddBlock(2, 0, 1024, 0, image.Entry(4.0, kFold, 0, "/") + image.ChildList({}));
    int32_t saved = image.AddBlock(1, 1, 1024, 0, c.record);
    image.SetNext(book, saved);
    OpenVolume(image.Bytes());
    EXPECT_TRUE(mVolume->Store().RebuiltMap()) << c.what;
    EXPECT_EQ(mVolume->Store().Map().Count(), 3) << c.what;
    EXPECT_FALSE(mVolume->CreateFile(mVolume->Root(), Text("g"), kText).IsEmpty()) << c.what;
  }
}

TEST_F(VolumeDamageTest, ADamagedIdCounterHandsOutNoId) {
  const int32_t counters[] = {0, 1, -7, 2, INT32_MAX};  // 2 is the root's
  for (int32_t counter : counters) {
    OpenVolume(Container(4.0, mShape.ChildList({}), {}, counter));
    EXPECT_TRUE(mVolume->CreateFile(mVolume->Root(), Text("g"), kText).IsEmpty()) << counter;
    EXPECT_TRUE(mVolume->CreateFolder(mVolume->Root(), Text("h")).IsEmpty()) << counter;
    std::vector<VolumeEntry> children;
    EXPECT_TRUE(mVolume->Children(mVolume->Root(), &children));
    EXPECT_TRUE(children.empty()) << counter;
  }
}

// ---- Random bytes and mutations ---------------------------------------------------------------

// Everything a reader and a writer might do with a container: list the tree (each folder once),
// read every file to its end, look at parents and dates, then add, grow and remove a file.
void Exercise(const std::string& bytes) {
  std::string image = bytes;
  auto volume = VirtualVolume::Open(Image(&image));
  if (!volume->IsValid()) return;
  std::vector<VolumeEntry> pending{volume->Root()};
  std::unordered_set<int32_t> seen;
  std::string buffer(4096, '\0');
  while (!pending.empty() && seen.size() < 200) {
    VolumeEntry entry = pending.back();
    pending.pop_back();
    if (!seen.insert(entry.id).second) continue;
    EntryInfo info;
    (void)volume->Info(entry, &info);
    (void)volume->ParentOf(entry);
    std::vector<VolumeEntry> children;
    if (volume->Children(entry, &children)) {
      for (VolumeEntry& child : children) pending.push_back(std::move(child));
      continue;
    }
    auto stream = volume->OpenStream(entry);
    if (stream == nullptr) continue;
    int32_t got = 0;
    while (stream->ReadData(buffer.data(), 4096, &got) && got > 0) {
    }
    (void)stream->SeekFromStart(stream->GetLength() / 2);
  }
  VolumeEntry added = volume->CreateFile(volume->Root(), Text("added"), kText);
  if (auto stream = volume->OpenStream(added)) {
    (void)stream->WriteData(buffer.data(), 3000);
    (void)stream->SetLength(4000);
  }
  (void)volume->Remove(added);
  (void)volume->Flush();
  volume.reset();
  // The container as this volume left it opens again.
  auto again = VirtualVolume::Open(Image(&image));
  std::vector<VolumeEntry> children;
  (void)again->Children(again->Root(), &children);
}

// A sound container with folders, small and multi-block files and a removed file.
std::string SampleContainer() {
  std::string bytes;
  auto volume = VirtualVolume::Create(Image(&bytes));
  VolumeEntry root = volume->Root();
  VolumeEntry folder = volume->CreateFolder(root, Text("folder"));
  VolumeEntry inner = volume->CreateFolder(folder, Text("inner"));
  const struct {
    VolumeEntry parent;
    const char* name;
    size_t length;
  } files[] = {{root, "a", 10}, {folder, "b", 1500}, {inner, "c", 3000}, {root, "d", 0}};
  for (const auto& f : files) {
    VolumeEntry file = volume->CreateFile(f.parent, Text(f.name), kText);
    auto stream = volume->OpenStream(file);
    std::string content(f.length, 'q');
    if (stream != nullptr) (void)stream->WriteData(content.data(), static_cast<int32_t>(f.length));
  }
  std::vector<VolumeEntry> children;
  (void)volume->Children(root, &children);
  (void)volume->Remove(children.back());
  volume.reset();
  return bytes;
}

TEST_F(VolumeDamageTest, RandomMutationsOpenAsInvalidOrWorkAsFarAsSound) {
  const std::string sample = SampleContainer();
  {
    std::string copy = sample;
    auto volume = VirtualVolume::Open(Image(&copy));
    ASSERT_TRUE(volume->IsValid());
  }
  std::mt19937 random(20240601);
  auto below = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  const unsigned char kSpecial[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0x40, 0x20};
  for (int round = 0; round < 400; ++round) {
    std::string bytes = sample;
    switch (round % 4) {
      case 0:  // a few bytes anywhere
        for (size_t n = 1 + below(8); n > 0; --n) {
          bytes[below(bytes.size())] = static_cast<char>(random());
        }
        break;
      case 1:  // block headers and entry headers: the first bytes of blocks
        for (size_t n = 1 + below(4); n > 0; --n) {
          size_t block = below(bytes.size() / 1024 + 1) * 1024;
          size_t at = std::min(bytes.size() - 1, block + below(48 + 300));
          bytes[at] = static_cast<char>(kSpecial[below(sizeof kSpecial)]);
        }
        break;
      case 2:  // cut short
        bytes.resize(below(bytes.size()));
        break;
      default: {  // noise, most of it behind a valid preamble
        std::string noise(below(6000), '\0');
        for (char& c : noise) c = static_cast<char>(random());
        bytes = (below(4) != 0 ? Hex("56465376 00000003") + noise : noise);
        if (bytes.size() > 48 && below(2) == 0) bytes.replace(8, 40, sample.substr(8, 40));
        break;
      }
    }
    SCOPED_TRACE(round);
    Exercise(bytes);
  }
}

}  // namespace
}  // namespace vantor
