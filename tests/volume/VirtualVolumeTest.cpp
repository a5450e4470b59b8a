// Tests for the folder tree inside a container file: the bytes of a new and a small container,
// entries and folders, the refusals, older versions' byte orders, and the file-content stream.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/FileImage.h"
#include "support/StringLeakCheck.h"
#include "support/TempDir.h"
#include "volume/VirtualVolume.h"
#include "volume/VolumeImage.h"

namespace vantor {
namespace {

using testing_volume::Hex;
using testing_volume::Int32Bytes;
using testing_volume::kFold;
using testing_volume::kText;
using testing_volume::ReadDoubleAt;
using testing_volume::ReadInt32At;
using testing_volume::VolumeImage;

// Drives a volume through its public calls and then checks both what it reports and the bytes it
// leaves in a string that stands in for the container file. The fixture owns that string and the
// volume over it, so a test can close the volume, alter or copy the bytes, and open them again.
// Streams keep a file's length to themselves until they are flushed, published or closed, so tests
// end a stream before they compare contents. Offsets in the checks build on a 28-byte block
// header, a 256-byte entry header at the start of a file's first block, and a 4-byte end mark.
constexpr uint32_t kData = 0x44415441;  // "DATA"

TextString Text(const std::string& text) { return TextString::FromText(text); }

// Since 13 is odd, i * 13 alone would repeat every 256 bytes; the i / 253 term shifts later
// stretches. Byte 0 is 0, but byte 256 is 3328 + 1, which leaves 1, so data read from the wrong
// place is likely to show up as a mismatch.
std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 13 + i / 253) & 0xFF);
  return bytes;
}

// Copies each name into a std::string, so the result stays usable after a temporary entry list
// passed in by the caller is gone. The order is kept, because several tests check the order of a
// folder's list.
std::vector<std::string> Names(const std::vector<VolumeEntry>& entries) {
  std::vector<std::string> names;
  for (const VolumeEntry& entry : entries) names.emplace_back(entry.name.View());
  return names;
}

// Volumes over a container image the test keeps; every string made is given back.
class VirtualVolumeTest : public StringLeakCheck {
 protected:
  // The volume is destroyed before the base class's teardown runs, so that strings it still holds
  // do not count as left over.
  void TearDown() override {
    mVolume.reset();
    StringLeakCheck::TearDown();
  }
  // A failed ASSERT in this helper returns from the helper only; the calling test goes on.
  void CreateVolume() {
    mVolume = VirtualVolume::Create(Image(&mBytes));
    ASSERT_TRUE(mVolume->IsValid());
  }
  // The old volume must be gone before the new one opens: its closing still writes to mBytes, and
  // the new volume has to read the finished bytes.
  void ReopenVolume() {
    mVolume.reset();
    mVolume = VirtualVolume::Open(Image(&mBytes));
    ASSERT_TRUE(mVolume->IsValid());
  }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. On failure the
  // test is marked failed and the caller still gets a list.
  std::vector<VolumeEntry> ChildrenOf(const VolumeEntry& folder) {
    std::vector<VolumeEntry> children;
    EXPECT_TRUE(mVolume->Children(folder, &children));
    return children;
  }
  // The stream lives only inside the if block, so its length is written back before the entry is
  // returned. With empty content no stream is opened and the stored length stays 0.
  VolumeEntry MakeFile(const VolumeEntry& parent, const std::string& name,
                       const std::string& content = "") {
    VolumeEntry entry = mVolume->CreateFile(parent, Text(name), kData);
    EXPECT_FALSE(entry.IsEmpty()) << name;
    if (!content.empty()) {
      auto stream = mVolume->OpenStream(entry);
      EXPECT_NE(stream, nullptr);
      if (stream != nullptr) {
        EXPECT_TRUE(stream->WriteData(content.data(), static_cast<int32_t>(content.size())));
      }
    }
    return entry;
  }
  // Opens a fresh stream, so it sees the stored length and not one still held by another open
  // stream. The result is cut to the bytes really read, which makes a short read fail the caller's
  // comparison.
  std::string ReadAll(const VolumeEntry& entry) {
    auto stream = mVolume->OpenStream(entry);
    // A text no test writes, so a refused stream shows up as a readable mismatch.
    if (stream == nullptr) return "<no stream>";
    std::string bytes(static_cast<size_t>(stream->GetLength()), '\0');
    int32_t got = 0;
    EXPECT_TRUE(stream->ReadData(bytes.data(), stream->GetLength(), &got));
    bytes.resize(static_cast<size_t>(got));
    return bytes;
  }
  // The container offset of the block that holds file `id`'s first byte.
  int32_t FirstBlockOf(int32_t id) const { return mVolume->Store().Map().FirstBlockOf(id); }

  std::string mBytes;
  std::unique_ptr<VirtualVolume> mVolume;
};

// ---- The container's bytes ----------------------------------------------------------------------

TEST_F(VirtualVolumeTest, NewContainerIs1072BytesWithTheRootAndNoSavedMap) {
  CreateVolume();
  // 8 bytes of magic and version, 40 for file 1's block and 1024 for the root's block.
  ASSERT_EQ(mBytes.size(), 1072u);
  // File 1's block starts at 8 and its size is the double 40: a 28-byte header, two integers and
  // the end mark. The integers at 36 and 40 are the next free id, 3, and the length of the saved
  // map.
  EXPECT_EQ(mBytes.substr(0, 48), Hex("56465376 00000003"
                                      "426C6B53 00000001 00000000 4044000000000000 0000000000000000"
                                      "00000003 00000000 426C6B45"));
  // The root's block has size 1024 and no next block. Its entry starts at 76 with content length
  // 4, which covers just the child count of an empty folder, then the type and parent 0.
  EXPECT_EQ(mBytes.substr(48, 44),
            Hex("426C6B53 00000002 00000000 4090000000000000 0000000000000000"
                "4010000000000000 666F6C64 00000000"));
  // The dates at 92 to 107 are skipped because they depend on the clock. The name field takes 224
  // bytes from 108, and the child count follows at 332.
  EXPECT_EQ(mBytes.substr(108, 4 + 256 - 32), "/" + std::string(223 + 4, '\0'));  // name, count 0
  EXPECT_EQ(mBytes.substr(1068), "BlkE");
  EntryInfo info;
  ASSERT_TRUE(mVolume->Info(mVolume->Root(), &info));
  EXPECT_GT(info.creationTime, 3.0e9);  // some time after 1999, in seconds since 1904
  EXPECT_EQ(info.creationTime, info.modificationTime);
  EXPECT_EQ(ReadInt32At(mBytes, 40), 0u);
}

// Compares the whole container, so a stray byte anywhere fails the test. Both dates are set to a
// fixed time first, since creation would otherwise store the current one.
TEST_F(VirtualVolumeTest, GoldenBytesOfASmallContainer) {
  const double kTime = 3786825600.0;  // 2024-01-01 00:00 in seconds since 1904
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  // The length 4.0 is what an empty root already has, so only the dates change here. The expected
  // bytes still show these dates after a child is added, so adding one leaves the folder's dates
  // alone.
  ASSERT_TRUE(mVolume->SetInfo(root, EntryInfo{4.0, kTime, kTime}));
  VolumeEntry file = mVolume->CreateFile(root, Text("a"), kText);
  // Done before the content is written, because SetInfo also stores the length: afterwards, its
  // 0.0 would replace the 2 that the stream writes back.
  ASSERT_TRUE(mVolume->SetInfo(file, EntryInfo{0.0, kTime, kTime}));
  {
    // The inner scope closes the stream, which stores the length 2 before the volume is flushed.
    auto stream = mVolume->OpenStream(file);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->WriteData("hi", 2));
  }
  ASSERT_TRUE(mVolume->Flush());

  // Three 1024-byte blocks after the first 48 bytes: the root, file 3 and file 1's second block.
  // Whatever is not put below must be zero in the container.
  std::string expected(3120, '\0');
  // Replaces as many bytes as it inserts, so the expected length stays 3120 as long as a piece
  // ends inside it.
  auto put = [&expected](size_t at, const std::string& hex) {
    std::string bytes = Hex(hex);
    expected.replace(at, bytes.size(), bytes);
  };
  put(0, "56465376 00000003");
  // File 1: next id 4, a 32-byte map record, linked on to its second block at 2096.
  put(8, "426C6B53 00000001 00000000 4044000000000000 40A0600000000000 00000004 00000020 426C6B45");
  // The root: content length 8, fold, parent 0, both dates, "/", one child: 3.
  put(48, "426C6B53 00000002 00000000 4090000000000000 0000000000000000");
  put(76, "4020000000000000 666F6C64 00000000 41EC36CBF0000000 41EC36CBF0000000 2F");
  put(332, "00000001 00000003");
  put(1068, "426C6B45");
  // File 3, "a": content length 2, TEXT, parent 2, both dates, "a", content "hi".
  put(1072, "426C6B53 00000003 00000000 4090000000000000 0000000000000000");
  put(1100, "4000000000000000 54455854 00000002 41EC36CBF0000000 41EC36CBF0000000 61");
  put(1356, "6869");
  put(2092, "426C6B45");
  // File 1's second block: the map as it stood when saving began.
  put(2096, "426C6B53 00000001 00000001 4090000000000000 0000000000000000");
  // A 4-byte mark and the count 2, then 12 bytes per block: offset, file id and index. The entries
  // are 48 for file 2 and 0x430 = 1072 for file 3, so the length is 8 + 2 * 12 = 32. Neither block
  // of file 1 is listed.
  put(2124, "424D6170 00000002 00000030 00000002 00000000 00000430 00000003 00000000");
  put(3116, "426C6B45");
  EXPECT_EQ(mBytes, expected);
}

TEST_F(VirtualVolumeTest, AContainerWhoseMapWasNeverSavedGetsItRebuilt) {
  CreateVolume();
  MakeFile(mVolume->Root(), "f", Pattern(2000));
  // Copied while the volume is still open, because closing it saves the map. Putting the copy back
  // afterwards gives a container whose files are complete but whose map length is 0.
  std::string unsaved = mBytes;
  mVolume.reset();
  mBytes = unsaved;
  ASSERT_EQ(ReadInt32At(mBytes, 40), 0u);

  ReopenVolume();
  EXPECT_TRUE(mVolume->Store().RebuiltMap());
  // Opening has already saved the rebuilt map, before anything else is done to the volume. The
  // 2000 bytes need three blocks, as the first holds 736 and a further one 992, which makes 1728.
  EXPECT_EQ(ReadInt32At(mBytes, 40), 8u + 5 * 12);  // file 1, the root, f's three blocks
  std::vector<VolumeEntry> children = ChildrenOf(mVolume->Root());
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(ReadAll(children[0]), Pattern(2000));
  // The second opening finds the map saved by the first and has nothing to rebuild.
  ReopenVolume();
  EXPECT_FALSE(mVolume->Store().RebuiltMap());
}

// ---- Entries and folders ------------------------------------------------------------------------

TEST_F(VirtualVolumeTest, RootIsTheSlashFolderWithNoParent) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  EXPECT_EQ(root.id, 2);
  EXPECT_EQ(root.name.View(), "/");
  EXPECT_TRUE(root.IsFolder());
  EXPECT_TRUE(mVolume->ParentOf(root).IsEmpty());
  EXPECT_TRUE(ChildrenOf(root).empty());
  // Looks the root up by its id, to show that the stored entry agrees with the one Root() hands
  // out.
  VolumeEntry stored = mVolume->EntryFor(2);
  EXPECT_EQ(stored.name.View(), "/");
  EXPECT_EQ(stored.type, kFolderType);
}

TEST_F(VirtualVolumeTest, FilesAndFoldersAreMadeInTheirParents) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  VolumeEntry folder = mVolume->CreateFolder(root, Text("data"));
  ASSERT_FALSE(folder.IsEmpty());
  EXPECT_EQ(folder.type, kFolderType);
  VolumeEntry file = mVolume->CreateFile(folder, Text("t.dat"), kData);
  ASSERT_FALSE(file.IsEmpty());
  EXPECT_EQ(file.type, kData);
  EXPECT_EQ(file.name.View(), "t.dat");
  EXPECT_EQ(file.name.Encoding(), kEncodingASCII);

  EXPECT_EQ(Names(ChildrenOf(root)), std::vector<std::string>{"data"});
  EXPECT_EQ(Names(ChildrenOf(folder)), std::vector<std::string>{"t.dat"});
  // Parents are compared by id, which is what the child's entry stores.
  EXPECT_EQ(mVolume->ParentOf(file).id, folder.id);
  EXPECT_EQ(mVolume->ParentOf(folder).id, root.id);
  EntryInfo info;
  ASSERT_TRUE(mVolume->Info(folder, &info));
  EXPECT_EQ(info.contentLength, 8.0);  // 4 + 4 per child
  ASSERT_TRUE(mVolume->Info(file, &info));
  EXPECT_EQ(info.contentLength, 0.0);

  // A file lists no children.
  std::vector<VolumeEntry> children;
  EXPECT_FALSE(mVolume->Children(file, &children));
}

// The last two parents claim the folder type although their ids are file 1 and an unused id, so a
// refusal cannot rest on the type the caller passes in. The folder type is refused by CreateFile,
// as folders are made by CreateFolder.
TEST_F(VirtualVolumeTest, CreationIsRefusedForBadParentsNamesAndTypes) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  VolumeEntry file = MakeFile(root, "plain");
  struct Case {
    const char* what;
    VolumeEntry parent;
    std::string name;
    uint32_t type;
  };
  const Case cases[] = {
      {"empty name", root, "", kData},
      {"type 0", root, "x", 0},
      {"type fold", root, "x", kFolderType},
      {"parent is a file", file, "x", kData},
      {"parent is the empty entry", VolumeEntry{}, "x", kData},
      {"parent is file 1", VolumeEntry{1, {}, kFolderType}, "x", kData},
      {"parent does not exist", VolumeEntry{77, {}, kFolderType}, "x", kData},
  };
  // Taken after "plain" exists, so any later growth would come from a call that should have been
  // refused.
  size_t length = mBytes.size();
  for (const Case& c : cases) {
    EXPECT_TRUE(mVolume->CreateFile(c.parent, Text(c.name), c.type).IsEmpty()) << c.what;
  }
  EXPECT_TRUE(mVolume->CreateFolder(file, Text("x")).IsEmpty());
  EXPECT_EQ(mBytes.size(), length);  // refusals come before anything is written
  EXPECT_EQ(ChildrenOf(root).size(), 1u);
}

TEST_F(VirtualVolumeTest, NamesAreCutTo223Bytes) {
  CreateVolume();
  std::string longName(300, 'n');
  // A cycle of 26 letters shows where the cut falls, which a run of one letter would not: the last
  // byte kept, at index 222, is 'o' because 222 % 26 is 14.
  for (size_t i = 0; i < longName.size(); ++i) longName[i] = static_cast<char>('a' + i % 26);
  VolumeEntry file = mVolume->CreateFile(mVolume->Root(), Text(longName), kData);
  EXPECT_EQ(file.name.View(), longName.substr(0, 223));
  EXPECT_EQ(ChildrenOf(mVolume->Root())[0].name.View(), longName.substr(0, 223));
  int32_t block = FirstBlockOf(file.id);
  // The name starts 32 bytes into the entry, after the length, type, parent and two dates. Its
  // 224th byte stays zero as the terminator, which is why 223 bytes are the most a name can keep.
  EXPECT_EQ(mBytes[static_cast<size_t>(block) + 28 + 32 + 223], '\0');

  VolumeEntry renamed = file;
  // Rename changes the caller's entry as well as the stored one, so both are checked. The added
  // "Z" counts towards the limit, leaving room for 222 bytes of the old name.
  ASSERT_TRUE(mVolume->Rename(&renamed, Text("Z" + longName)));
  EXPECT_EQ(renamed.name.View(), ("Z" + longName).substr(0, 223));
  EXPECT_EQ(mVolume->EntryFor(file.id).name.View(), ("Z" + longName).substr(0, 223));
  ASSERT_TRUE(mVolume->Rename(&renamed, Text("short")));
  EXPECT_EQ(mVolume->EntryFor(file.id).name.View(), "short");  // the old tail is zeroed
  EXPECT_FALSE(mVolume->Rename(&renamed, TextString()));
  VolumeEntry empty;
  EXPECT_FALSE(mVolume->Rename(&empty, Text("x")));
}

// Removing b from a, b, c, d puts d in the second place, so a folder's order can change when a
// child goes. Callers cannot rely on a child's position across a removal.
TEST_F(VirtualVolumeTest, RemovalMovesTheLastChildIntoTheFreedPlace) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  VolumeEntry a = MakeFile(root, "a");
  VolumeEntry b = MakeFile(root, "b");
  MakeFile(root, "c");
  VolumeEntry d = MakeFile(root, "d");
  ASSERT_TRUE(mVolume->Remove(b));
  EXPECT_EQ(Names(ChildrenOf(root)), (std::vector<std::string>{"a", "d", "c"}));
  ASSERT_TRUE(mVolume->Remove(ChildrenOf(root)[2]));  // the last one simply goes
  EXPECT_EQ(Names(ChildrenOf(root)), (std::vector<std::string>{"a", "d"}));
  EntryInfo info;
  ASSERT_TRUE(mVolume->Info(root, &info));
  // 4 + 4 * 4 for the four children there once were: removal lowers the child count but leaves the
  // length. The next insertion sets it from the real count, giving 4 + 4 * 3 = 16.
  EXPECT_EQ(info.contentLength, 20.0);  // as at the last insertion
  MakeFile(root, "e");
  EXPECT_EQ(Names(ChildrenOf(root)), (std::vector<std::string>{"a", "d", "e"}));
  ASSERT_TRUE(mVolume->Info(root, &info));
  EXPECT_EQ(info.contentLength, 16.0);
  EXPECT_FALSE(mVolume->Remove(b));  // already gone
  EXPECT_TRUE(mVolume->EntryFor(b.id).IsEmpty());
  (void)a;
  (void)d;
}

// The same entries are refused first and accepted later, once the stream is closed and the folder
// has been emptied, so the refusals come from the state and not from the entries.
TEST_F(VirtualVolumeTest, RemovalIsRefusedForFullFoldersTheRootAndOpenFiles) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  VolumeEntry folder = mVolume->CreateFolder(root, Text("full"));
  VolumeEntry inner = MakeFile(folder, "inner");
  VolumeEntry open = MakeFile(root, "open");
  auto stream = mVolume->OpenStream(open);
  ASSERT_NE(stream, nullptr);

  EXPECT_FALSE(mVolume->Remove(folder));
  EXPECT_FALSE(mVolume->Remove(root));
  EXPECT_FALSE(mVolume->Remove(open));
  EXPECT_FALSE(mVolume->Remove(VolumeEntry{1, {}, kData}));
  EXPECT_EQ(ChildrenOf(root).size(), 2u);

  stream.reset();
  EXPECT_TRUE(mVolume->Remove(open));
  // The inner file has to go before its folder can.
  EXPECT_TRUE(mVolume->Remove(inner));
  EXPECT_TRUE(mVolume->Remove(folder));
  EXPECT_TRUE(ChildrenOf(root).empty());
}

TEST_F(VirtualVolumeTest, InfoAndSetInfoCarryTheLengthAndBothDates) {
  CreateVolume();
  VolumeEntry file = MakeFile(mVolume->Root(), "f");
  // 1000.5 and 2000.25 are exact in binary, so plain equality is right here, and they show that
  // fractions of a second survive.
  ASSERT_TRUE(mVolume->SetInfo(file, EntryInfo{12.0, 1000.5, 2000.25}));
  EntryInfo info;
  ASSERT_TRUE(mVolume->Info(file, &info));
  EXPECT_EQ(info.contentLength, 12.0);
  EXPECT_EQ(info.creationTime, 1000.5);
  EXPECT_EQ(info.modificationTime, 2000.25);
  EXPECT_FALSE(mVolume->Info(VolumeEntry{}, &info));
  EXPECT_FALSE(mVolume->SetInfo(VolumeEntry{1, {}, kData}, info));
}

TEST_F(VirtualVolumeTest, SetTypeOnlyChangesFilesToOrdinaryTypes) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  VolumeEntry file = MakeFile(root, "f");
  VolumeEntry folder = mVolume->CreateFolder(root, Text("g"));
  // The type is checked in the caller's entry and again through a fresh lookup, since the call
  // must update both.
  EXPECT_TRUE(mVolume->SetType(&file, kText));
  EXPECT_EQ(file.type, kText);
  EXPECT_EQ(mVolume->EntryFor(file.id).type, kText);
  EXPECT_FALSE(mVolume->SetType(&file, 0));
  EXPECT_FALSE(mVolume->SetType(&file, kFolderType));
  EXPECT_FALSE(mVolume->SetType(&folder, kText));
  EXPECT_EQ(mVolume->EntryFor(folder.id).type, kFolderType);
}

// The tree starts as outer holding inner, with f beside outer. A folder may not move into itself
// or anything below it, as it would then be cut off from the root.
TEST_F(VirtualVolumeTest, MoveToKeepsTheFileAndRefusesLoops) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  VolumeEntry outer = mVolume->CreateFolder(root, Text("outer"));
  VolumeEntry inner = mVolume->CreateFolder(outer, Text("inner"));
  VolumeEntry file = MakeFile(root, "f", "content");

  ASSERT_TRUE(mVolume->MoveTo(file, inner));
  EXPECT_EQ(Names(ChildrenOf(root)), std::vector<std::string>{"outer"});
  EXPECT_EQ(Names(ChildrenOf(inner)), std::vector<std::string>{"f"});
  EXPECT_EQ(mVolume->ParentOf(file).id, inner.id);
  EXPECT_EQ(ReadAll(file), "content");
  EXPECT_TRUE(mVolume->MoveTo(file, inner));  // already there

  EXPECT_FALSE(mVolume->MoveTo(outer, inner));  // into its own child
  EXPECT_FALSE(mVolume->MoveTo(outer, outer));
  EXPECT_FALSE(mVolume->MoveTo(root, inner));
  EXPECT_FALSE(mVolume->MoveTo(inner, file));  // not a folder
  EXPECT_FALSE(mVolume->MoveTo(VolumeEntry{}, root));
  EXPECT_EQ(mVolume->ParentOf(outer).id, root.id);

  // A moved entry is added at the end of the new parent's list, so inner comes after outer.
  ASSERT_TRUE(mVolume->MoveTo(inner, root));
  EXPECT_EQ(Names(ChildrenOf(root)), (std::vector<std::string>{"outer", "inner"}));
  EXPECT_TRUE(ChildrenOf(outer).empty());
}

TEST_F(VirtualVolumeTest, FreedBlocksAreReusedFirstInMapOrder) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  VolumeEntry a = MakeFile(root, "a");
  VolumeEntry b = MakeFile(root, "b");
  int32_t aBlock = FirstBlockOf(a.id);
  // b is freed before a, yet the new file takes a's block, so the choice does not go to the block
  // that was freed first.
  ASSERT_TRUE(mVolume->Remove(b));
  ASSERT_TRUE(mVolume->Remove(a));
  size_t length = mBytes.size();
  VolumeEntry c = MakeFile(root, "c");
  EXPECT_EQ(FirstBlockOf(c.id), aBlock);
  EXPECT_EQ(mBytes.size(), length);
  EXPECT_GT(c.id, b.id);  // ids are never reused
}

// A 1024-byte block less 28 for its header, 4 for the end mark and 256 for the entry leaves 736
// bytes for content, so the file starts out exactly full.
TEST_F(VirtualVolumeTest, ContentPast736BytesTakesASecondBlock) {
  CreateVolume();
  VolumeEntry file = MakeFile(mVolume->Root(), "f", Pattern(736));
  int32_t block = FirstBlockOf(file.id);
  size_t length = mBytes.size();
  // The link to the next block is a double 20 bytes into the header, and 0 marks the last block of
  // a file.
  EXPECT_EQ(ReadDoubleAt(mBytes, static_cast<size_t>(block) + 20), 0.0);
  {
    auto stream = mVolume->OpenStream(file);
    ASSERT_TRUE(stream->SeekFromStart(736));
    ASSERT_TRUE(stream->WriteData("+", 1));
  }
  ASSERT_EQ(mBytes.size(), length + 1024);
  // The new block was added at the old end of the container, so the old length is also its offset.
  EXPECT_EQ(ReadDoubleAt(mBytes, static_cast<size_t>(block) + 20), static_cast<double>(length));
  EXPECT_EQ(ReadInt32At(mBytes, length + 4), static_cast<uint32_t>(file.id));
  EXPECT_EQ(ReadInt32At(mBytes, length + 8), 1u);
  // Later blocks carry no entry header; content begins right after the 28-byte block header.
  EXPECT_EQ(mBytes[length + 28], '+');
  EXPECT_EQ(ReadAll(file), Pattern(736) + "+");
}

// ---- The file-content stream -------------------------------------------------------------------

TEST_F(VirtualVolumeTest, StreamReadsWritesAndSeeksAcrossBlocks) {
  CreateVolume();
  std::string content = Pattern(5000);
  VolumeEntry file = MakeFile(mVolume->Root(), "f", content);
  auto stream = mVolume->OpenStream(file);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetLength(), 5000);
  EXPECT_EQ(stream->GetPosition(), 0);
  // The first block ends at 736 and the second at 1728, so reads from 735 and 1727 take one byte
  // from one block and nine from the next. Going from 2500 back to 0 needs a step towards the
  // start. 4990 must stay last, since the check after the loop expects the end.
  const int32_t positions[] = {2500, 0, 735, 736, 1727, 1728, 4990};
  for (int32_t at : positions) {
    ASSERT_TRUE(stream->SeekFromStart(at));
    char bytes[10];
    int32_t got = 0;
    ASSERT_TRUE(stream->ReadData(bytes, 10, &got));
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(got)),
              content.substr(static_cast<size_t>(at), 10))
        << at;
    EXPECT_EQ(stream->GetPosition(), at + 10);
  }
  EXPECT_TRUE(stream->IsAtEnd());
  char byte = 0;
  // Starts at -1 so that the 0 below proves the call set it.
  int32_t got = -1;
  EXPECT_TRUE(stream->ReadData(&byte, 1, &got));  // at the end: nothing, and success
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(stream->ReadData(&byte, -5, &got));
  EXPECT_EQ(got, 0);

  // Overwrites bytes in the middle, in the second block; the length must stay 5000 and the bytes
  // around them must stay as they were.
  ASSERT_TRUE(stream->SeekFromStart(1000));
  ASSERT_TRUE(stream->WriteData("XYZ", 3));
  content.replace(1000, 3, "XYZ");
  stream.reset();
  EXPECT_EQ(ReadAll(file), content);
}

// The limit is the room in the blocks, 736 here, and not the content length of 3. A refused seek
// leaves the position where it was.
TEST_F(VirtualVolumeTest, StreamSeeksStopAtTheEndOfTheLastBlock) {
  CreateVolume();
  VolumeEntry file = MakeFile(mVolume->Root(), "f", "abc");
  auto stream = mVolume->OpenStream(file);
  EXPECT_TRUE(stream->SeekFromStart(736));  // the end of the only block's payload
  EXPECT_FALSE(stream->SeekFromStart(737));
  EXPECT_FALSE(stream->SeekFromStart(-1));
  EXPECT_EQ(stream->GetPosition(), 736);
  ASSERT_TRUE(stream->SeekFromStart(1));
  char byte = 0;
  int32_t got = 0;
  ASSERT_TRUE(stream->ReadData(&byte, 1, &got));
  EXPECT_EQ(byte, 'b');
}

TEST_F(VirtualVolumeTest, StreamLengthIsWrittenBackOnCloseAndFlush) {
  CreateVolume();
  VolumeEntry file = MakeFile(mVolume->Root(), "f");
  auto stream = mVolume->OpenStream(file);
  ASSERT_TRUE(stream->WriteData("12345", 5));
  EntryInfo info;
  ASSERT_TRUE(mVolume->Info(file, &info));
  EXPECT_EQ(info.contentLength, 0.0);  // kept in the stream until flushed
  stream->Flush();
  ASSERT_TRUE(mVolume->Info(file, &info));
  EXPECT_EQ(info.contentLength, 5.0);
  // Shortening also stays in the stream at first; CloseFile is what stores the 2.
  ASSERT_TRUE(stream->SetLength(2));
  EXPECT_TRUE(stream->CloseFile());
  ASSERT_TRUE(mVolume->Info(file, &info));
  EXPECT_EQ(info.contentLength, 2.0);
  char byte = 0;
  int32_t got = 0;
  EXPECT_FALSE(stream->ReadData(&byte, 1, &got));  // closed
  EXPECT_FALSE(stream->WriteData("x", 1));
  // The stream object is still alive here but already closed, so it has nothing left to write into
  // the volume that is being replaced.
  ReopenVolume();
  EXPECT_EQ(ReadAll(mVolume->EntryFor(file.id)), "12");
}

TEST_F(VirtualVolumeTest, PublishedLengthIsWhatAProcessEndingNowLeaves) {
  CreateVolume();
  VolumeEntry file = MakeFile(mVolume->Root(), "f");
  auto stream = mVolume->OpenStream(file);
  ASSERT_TRUE(stream->WriteData("12345", 5));
  ASSERT_TRUE(stream->PublishLength());
  ASSERT_TRUE(stream->WriteData("678", 3));
  // The container as it stands, as a process killed now would leave it: no flush, no close.
  std::string left = mBytes;
  auto other = VirtualVolume::Open(Image(&left));
  ASSERT_TRUE(other->IsValid());
  auto found = other->OpenStream(other->EntryFor(file.id));
  ASSERT_NE(found, nullptr);
  // The later three bytes raised the length only inside the first stream, so the copy still has
  // the published 5.
  EXPECT_EQ(found->GetLength(), 5);
  found.reset();
  other.reset();
  EXPECT_TRUE(stream->CloseFile());
  ReopenVolume();
  EXPECT_EQ(ReadAll(mVolume->EntryFor(file.id)), "12345678");
}

TEST_F(VirtualVolumeTest, GrowingAFileReadsZerosEvenInAReusedBlock) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  // 2000 bytes of a nonzero value fill the blocks that are about to be freed, so leftovers could
  // not pass for zeros.
  VolumeEntry old = MakeFile(root, "old", std::string(2000, '\xAA'));
  int32_t oldBlock = FirstBlockOf(old.id);
  ASSERT_TRUE(mVolume->Remove(old));
  VolumeEntry file = MakeFile(root, "new");
  ASSERT_EQ(FirstBlockOf(file.id), oldBlock);  // the stale bytes lie under the new file

  auto stream = mVolume->OpenStream(file);
  ASSERT_TRUE(stream->WriteData("ab", 2));
  ASSERT_TRUE(stream->SeekFromStart(1));
  ASSERT_TRUE(stream->SetLength(1500));
  EXPECT_EQ(stream->GetPosition(), 1);
  char byte = 0;
  int32_t got = 0;
  ASSERT_TRUE(stream->ReadData(&byte, 1, &got));
  EXPECT_EQ(byte, 'b');
  ASSERT_TRUE(stream->SetLength(1));  // shrinking changes only the length
  // The 'b' at offset 1 is still in the block after the shrink to 1. Growing to 3 has to clear it,
  // or the old byte would come back as content.
  ASSERT_TRUE(stream->SetLength(3));  // and growing again zeroes the bytes past it
  stream.reset();
  EXPECT_EQ(ReadAll(file), std::string("a") + std::string(2, '\0'));

  // A write that starts past the end leaves zeros in the gap.
  stream = mVolume->OpenStream(file);
  // 600 lies past the length of 3 but inside the first block, so the seek is allowed. The write
  // then makes the length 601, with offsets 3 to 599 as the gap.
  ASSERT_TRUE(stream->SeekFromStart(600));
  ASSERT_TRUE(stream->WriteData("z", 1));
  stream.reset();
  EXPECT_EQ(ReadAll(file), std::string("a") + std::string(599, '\0') + "z");
}

TEST_F(VirtualVolumeTest, StreamNumbersFollowTheStreamsSwitches) {
  CreateVolume();
  VolumeEntry file = MakeFile(mVolume->Root(), "f");
  auto stream = mVolume->OpenStream(file);
  // Must come before the writes, as it decides the byte order of the numbers that follow. In the
  // other order the first four bytes would be FF 2E FF 64.
  stream->SetBigEndianNumbers();
  ASSERT_TRUE(stream->WriteLong(0x64FF2EFF));
  ASSERT_TRUE(stream->WriteDouble(2.0));
  stream.reset();
  EXPECT_EQ(ReadAll(file), Hex("64FF2EFF 4000000000000000"));
}

TEST_F(VirtualVolumeTest, StreamsOpenOnlyOnFiles) {
  CreateVolume();
  VolumeEntry root = mVolume->Root();
  EXPECT_EQ(mVolume->OpenStream(root), nullptr);
  EXPECT_EQ(mVolume->OpenStream(mVolume->CreateFolder(root, Text("d"))), nullptr);
  EXPECT_EQ(mVolume->OpenStream(VolumeEntry{}), nullptr);
  // Here and in the next line the type claims an ordinary file, so the refusal must come from the
  // id.
  EXPECT_EQ(mVolume->OpenStream(VolumeEntry{1, {}, kData}), nullptr);
  EXPECT_EQ(mVolume->OpenStream(VolumeEntry{50, {}, kData}), nullptr);
}

// The stream object outlives the volume's closing, so it must turn into a closed stream that
// refuses writes. Closing also stores its length, or "kept" would read back as empty.
TEST_F(VirtualVolumeTest, ClosingTheVolumeClosesItsStreams) {
  CreateVolume();
  VolumeEntry file = MakeFile(mVolume->Root(), "f");
  auto stream = mVolume->OpenStream(file);
  ASSERT_TRUE(stream->WriteData("kept", 4));
  EXPECT_TRUE(mVolume->Close());
  EXPECT_FALSE(stream->IsOpen());
  EXPECT_FALSE(stream->WriteData("x", 1));
  EXPECT_FALSE(mVolume->IsValid());
  EXPECT_TRUE(mVolume->Root().IsEmpty());
  ReopenVolume();
  EXPECT_EQ(ReadAll(mVolume->EntryFor(file.id)), "kept");
}

// ---- Opening ----------------------------------------------------------------------------------

TEST_F(VirtualVolumeTest, ContainersThatAreNotVolumesAreRefused) {
  VolumeImage version4(4);
  version4.AddBookkeeping(2);
  VolumeImage noFileOne(3);
  // A full 40-byte first block, but it belongs to file 2.
  noFileOne.AddBlock(2, 0, 40, 0, "");
  VolumeImage tinyFileOne(3);
  // 32 bytes hold just the header and end mark, with no room for file 1's two integers.
  tinyFileOne.AddBlock(1, 0, 32, 0, "");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"magic only", "VFSv"},
      {"wrong magic", "VFSw" + version4.Bytes().substr(4)},
      {"version 4", version4.Bytes()},
      {"no first block", "VFSv" + Int32Bytes(3)},
      {"first block not file 1's", noFileOne.Bytes()},
      {"first block too small", tinyFileOne.Bytes()},
      {"first block cut short", version4.Bytes().substr(0, 40).replace(7, 1, "\x03")},
  };
  // Open hands back an object even when it refuses the bytes, so the result is judged by IsValid.
  // The bytes are compared only after the volume is destroyed, to catch a write made on closing
  // too.
  for (const Case& c : cases) {
    mBytes = c.bytes;
    auto volume = VirtualVolume::Open(Image(&mBytes));
    EXPECT_FALSE(volume->IsValid()) << c.what;
    EXPECT_TRUE(volume->Root().IsEmpty()) << c.what;
    EXPECT_TRUE(volume->CreateFile(VolumeEntry{2, {}, kFolderType}, Text("x"), kData).IsEmpty());
    volume.reset();
    EXPECT_EQ(mBytes, c.bytes) << c.what;  // nothing was written
  }
}

// Versions 1 and 2 store entry headers and folder lists least significant byte first; version 1
// also its block headers' doubles. The fixture is built byte by byte in that order.
class OlderVersionTest : public VirtualVolumeTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(OlderVersionTest, ReadsTheTreeAndWritesInTheVersionsByteOrder) {
  const int32_t version = GetParam();
  // Only version 1 has little-endian doubles in its block headers; entries and folder lists are
  // little-endian in both versions tested here.
  const bool headerBig = version != 1;
  VolumeImage image(version);
  std::string content = Pattern(1000);
  image.AddBookkeeping(4);
  // Content length 8 is the count plus one child id. Blocks are added in order, which puts the
  // root at 48, the file at 1072 and its second block at 2096.
  int32_t root =
      image.AddBlock(2, 0, 1024, 0, image.Entry(8.0, kFold, 0, "/") + image.ChildList({3}));
  int32_t file = image.AddBlock(3, 0, 1024, 0,
                                image.Entry(1000.0, kText, 2, "notes") + content.substr(0, 736));
  int32_t tail = image.AddBlock(3, 1, 1024, 0, content.substr(736));
  // Linked afterwards, because the second block's offset is known only once it has been added. It
  // holds the last 264 of the 1000 bytes.
  image.SetNext(file, tail);
  mBytes = image.Bytes();

  ReopenVolume();
  EXPECT_EQ(mVolume->Store().Version(), version);
  std::vector<VolumeEntry> children = ChildrenOf(mVolume->Root());
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].id, 3);
  EXPECT_EQ(children[0].name.View(), "notes");
  EXPECT_EQ(children[0].type, kText);
  EXPECT_EQ(mVolume->ParentOf(children[0]).id, 2);
  EntryInfo info;
  ASSERT_TRUE(mVolume->Info(children[0], &info));
  EXPECT_EQ(info.contentLength, 1000.0);
  EXPECT_EQ(info.creationTime, 100.0);
  EXPECT_EQ(info.modificationTime, 200.0);
  EXPECT_EQ(ReadAll(children[0]), content);

  // Saving the rebuilt map gave file 1 the block at 3120; the new file gets the next one.
  const size_t fileOneTail = 3120;
  EXPECT_EQ(ReadDoubleAt(mBytes, 8 + 20, headerBig), static_cast<double>(fileOneTail));
  VolumeEntry added = mVolume->CreateFile(mVolume->Root(), Text("new"), kData);
  ASSERT_EQ(added.id, 4);
  const size_t block = fileOneTail + 1024;
  ASSERT_EQ(FirstBlockOf(4), static_cast<int32_t>(block));
  EXPECT_EQ(ReadInt32At(mBytes, block + 4), 4u);                   // always big-endian
  EXPECT_EQ(ReadDoubleAt(mBytes, block + 12, headerBig), 1024.0);  // by version
  EXPECT_EQ(ReadInt32At(mBytes, block + 28 + 8, false), kData);    // entry: little-endian
  EXPECT_EQ(ReadInt32At(mBytes, block + 28 + 12, false), 2u);
  // The list follows the root's entry header: the count first, then the ids, so the second child's
  // id is 8 bytes in. With two children the length becomes 4 + 4 * 2 = 12.
  const auto list = static_cast<size_t>(root) + 28 + 256;
  EXPECT_EQ(ReadInt32At(mBytes, list, false), 2u);
  EXPECT_EQ(ReadInt32At(mBytes, list + 8, false), 4u);
  EXPECT_EQ(ReadDoubleAt(mBytes, static_cast<size_t>(root) + 28, false), 12.0);
  EXPECT_EQ(ReadInt32At(mBytes, 36), 5u);  // file 1 stays big-endian

  ReopenVolume();
  EXPECT_EQ(Names(ChildrenOf(mVolume->Root())), (std::vector<std::string>{"notes", "new"}));
  // Writing to an older container keeps its version number, so the next opening reads it in the
  // same byte order.
  EXPECT_EQ(ReadInt32At(mBytes, 4), static_cast<uint32_t>(version));
}

// Runs the whole test once per version; the tests that call CreateVolume cover version 3.
INSTANTIATE_TEST_SUITE_P(Versions, OlderVersionTest, ::testing::Values(1, 2));

TEST_F(VirtualVolumeTest, VolumesLiveInFilesOfTheSystem) {
  TempDir dir;
  TextString path = Text(dir.Path("box.vol"));
  {
    auto volume = VirtualVolume::CreateAt(path);
    ASSERT_TRUE(volume->IsValid());
    VolumeEntry file = volume->CreateFile(volume->Root(), Text("f"), kData);
    // Declared after the volume, so it is destroyed first: its length is stored, then the volume
    // closes, and the second block of the test finds a finished file.
    auto stream = volume->OpenStream(file);
    ASSERT_TRUE(stream->WriteData("on disk", 7));
  }
  {
    auto volume = VirtualVolume::OpenAt(path, kOpenReadOnly);
    ASSERT_TRUE(volume->IsValid());
    std::vector<VolumeEntry> children;
    ASSERT_TRUE(volume->Children(volume->Root(), &children));
    ASSERT_EQ(children.size(), 1u);
    auto stream = volume->OpenStream(children[0]);
    char bytes[7];
    ASSERT_TRUE(stream->ReadExactly(bytes, 7));
    EXPECT_EQ(std::string(bytes, 7), "on disk");
    EXPECT_FALSE(stream->WriteData("x", 1));  // the container is open for reading only
    EXPECT_TRUE(volume->CreateFile(volume->Root(), Text("g"), kData).IsEmpty());
  }
  // A missing container also gives an object rather than null; the system's error code is kept in
  // LastError.
  auto missing = VirtualVolume::OpenAt(Text(dir.Path("none.vol")));
  EXPECT_FALSE(missing->IsValid());
  EXPECT_EQ(missing->LastError(), ENOENT);
}

}  // namespace
}  // namespace vantor
