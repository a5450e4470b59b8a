// Tests for folder items: the behaviour both kinds share, run once on a native directory and once
// inside a container, then what only native paths do (listing order, refusals, error groups) and
// what only container items do (names ignoring case, entries that keep their id, byte order).
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/TextString.h"
#include "platform/Platform.h"
#include "support/StringLeakCheck.h"
#include "support/TempDir.h"
#include "volume/FolderItem.h"
#include "volume/VirtualVolume.h"
#include "volume/VolumeFolderItem.h"

namespace vantor {
namespace {

// These two convert between the program's strings and the standard ones, so that the checks below
// can compare and print plain std::string values.
TextString Text(const std::string& text) { return TextString::FromText(text); }
// The characters are copied, so the result stays good after a temporary TextString is gone.
std::string Std(const TextString& text) { return std::string(text.View()); }

// ---- The kinds under test -----------------------------------------------------------------------
// Each kind gives a fresh, empty folder to work in; both live in the test's own directory.

class NativeKind {
 public:
  // Only a reference to the directory is kept, so the TempDir must outlive this object.
  explicit NativeKind(const TempDir& dir) : mDir(dir) {}
  std::unique_ptr<FolderItemImp> Top() {
    return std::make_unique<NativeFolderItem>(Text(mDir.Root()));
  }

 private:
  const TempDir& mDir;
};

// The root folder of a new container file.
class VolumeKind {
 public:
  explicit VolumeKind(const TempDir& dir)
      : mVolume(VirtualVolume::CreateAt(Text(dir.Path("container.vol")))) {}
  // Whether the container could be created is checked here and not in the constructor. The item is
  // made from the volume this object owns, so it has to be dropped before the kind is.
  std::unique_ptr<FolderItemImp> Top() {
    EXPECT_TRUE(mVolume->IsValid());
    return VolumeFolderItem::RootOf(*mVolume);
  }

 private:
  std::unique_ptr<VirtualVolume> mVolume;
};

// ---- Helpers that go through the item interface, so they serve every kind
// ------------------------

std::unique_ptr<FolderItemImp> MakeFile(const FolderItemImp& folder, const std::string& name,
                                        const std::string& bytes) {
  // Child only names a location, and CreateBinaryFile is what makes the file. Any failing step
  // returns null, which callers can assert on. The stream is a local, so it is closed on return
  // and the caller can open the file again at once.
  std::unique_ptr<FolderItemImp> file = folder.Child(Text(name), 0);
  if (file == nullptr) return nullptr;
  std::unique_ptr<BinaryStream> stream = file->CreateBinaryFile(Text("Vntr/BINA"));
  if (stream == nullptr) return nullptr;
  if (!stream->WriteData(bytes.data(), static_cast<int32_t>(bytes.size()))) return nullptr;
  return file;
}

// Null stands for a refused name as well as for a failed creation. A test that wants the error
// code has to call Child and CreateFolder itself and keep the item.
std::unique_ptr<FolderItemImp> MakeFolder(const FolderItemImp& parent, const std::string& name) {
  std::unique_ptr<FolderItemImp> folder = parent.Child(Text(name), 0);
  if (folder == nullptr || !folder->CreateFolder()) return nullptr;
  return folder;
}

// The whole content of a file, or "<none>" when it cannot be opened.
std::string Content(FolderItemImp& file) {
  // Asks for reading only. A native file still open for writing refuses this, so tests close their
  // writers before they compare content.
  std::unique_ptr<BinaryStream> stream = file.OpenStream(true, false);
  if (stream == nullptr) return "<none>";
  // The buffer takes the length the stream reports and is then cut to the bytes that arrived, so a
  // short read shows up as shorter content and not as trailing zeros.
  std::string bytes(static_cast<size_t>(stream->GetLength()), '\0');
  int32_t got = 0;
  // A failed read has its own marker, which tells it apart from a file that would not open.
  if (!stream->ReadData(bytes.data(), static_cast<int32_t>(bytes.size()), &got)) return "<failed>";
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

std::string ContentOf(const FolderItemImp& folder, const std::string& name) {
  std::unique_ptr<FolderItemImp> file = folder.Child(Text(name), 0);
  return file == nullptr ? "<none>" : Content(*file);
}

std::vector<std::string> ChildNames(const FolderItemImp& folder) {
  std::vector<std::string> names;
  int32_t count = folder.CountChildren();
  for (int32_t index = 0; index < count; ++index) {
    std::unique_ptr<FolderItemImp> child = folder.ChildAt(index, 0);
    names.push_back(child == nullptr ? "<none>" : Std(child->GetName()));
  }
  return names;
}

// Both conditions are needed: Child also gives an item for a name that is still free, so a
// non-null result alone does not mean that something is there.
bool HasChild(const FolderItemImp& folder, const std::string& name) {
  std::unique_ptr<FolderItemImp> child = folder.Child(Text(name), 0);
  return child != nullptr && child->Exists();
}

// ---- Behaviour both kinds share -----------------------------------------------------------------

// Every case starts from an empty folder of its kind and must close every file and give back
// every string it made.
template <typename Kind>
class FolderItemBothKinds : public StringLeakCheck {
 protected:
  void SetUp() override {
    StringLeakCheck::SetUp();
    // Taken before the kind is made, so that files the kind itself opens, such as a container,
    // count as opened by the test and must be closed again by the end.
    mOpenAtStart = platform::OpenFileCount();
    mKind = std::make_unique<Kind>(mDir);
    mTop = mKind->Top();
    // A fatal failure in SetUp skips the test body, but TearDown still runs. That works here
    // because resetting an empty pointer does nothing.
    ASSERT_NE(mTop, nullptr);
    ASSERT_TRUE(mTop->IsFolder());
  }
  void TearDown() override {
    // The order matters: the item goes before the kind whose volume it was made from, and both go
    // before the open files are counted. The string check of the base class comes last, when the
    // items no longer hold any strings.
    mTop.reset();
    mKind.reset();
    EXPECT_EQ(platform::OpenFileCount(), mOpenAtStart) << "a file was left open";
    StringLeakCheck::TearDown();
  }

  // Declared ahead of the kind because NativeKind refers to it. Members are destroyed from last to
  // first, so the directory outlasts both the kind and the item.
  TempDir mDir;
  std::unique_ptr<Kind> mKind;
  std::unique_ptr<FolderItemImp> mTop;
  // The check in TearDown is against this starting value and not against zero, so files that were
  // already open before the test do not matter.
  int64_t mOpenAtStart = 0;
};

using Kinds = ::testing::Types<NativeKind, VolumeKind>;
// Gives the typed suites readable names, FolderItemBothKinds/Native and
// FolderItemBothKinds/Volume, in place of index numbers. A further kind needs its own branch here,
// or it would be reported as "Volume".
class KindNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<T, NativeKind>) return "Native";
    return "Volume";
  }
};
// Each TYPED_TEST below runs once for every type in Kinds. The fixture is a dependent base class
// there, so its members have to be reached through `this->`.
TYPED_TEST_SUITE(FolderItemBothKinds, Kinds, KindNames);

// Asking for a child creates nothing: the item is there to work with while the folder still counts
// 0 children. The same item object then reports the file once it has been created, without being
// fetched again.
TYPED_TEST(FolderItemBothKinds, ChildExistsOnlyOnceCreated) {
  std::unique_ptr<FolderItemImp> file = this->mTop->Child(Text("t.dat"), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->Exists());
  EXPECT_FALSE(file->IsFolder());
  EXPECT_EQ(this->mTop->CountChildren(), 0);

  std::unique_ptr<BinaryStream> stream = file->CreateBinaryFile(Text("Vntr/BINA"));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(file->LastError(), 0);
  stream.reset();
  EXPECT_TRUE(file->Exists());
  EXPECT_FALSE(file->IsFolder());
  EXPECT_EQ(Std(file->GetName()), "t.dat");
  EXPECT_EQ(ChildNames(*this->mTop), std::vector<std::string>{"t.dat"});

  // The second child is a folder, so the count of 2 at the end shows that files and folders are
  // counted alike.
  std::unique_ptr<FolderItemImp> folder = this->mTop->Child(Text("sub"), 0);
  ASSERT_TRUE(folder->CreateFolder());
  EXPECT_TRUE(folder->Exists());
  EXPECT_TRUE(folder->IsFolder());
  EXPECT_EQ(folder->CountChildren(), 0);
  EXPECT_EQ(this->mTop->CountChildren(), 2);
}

// Goes through the four combinations of a taken name: a file and a folder over an existing file,
// then a folder and a file over an existing folder. Each must be refused and leave what was there.
TYPED_TEST(FolderItemBothKinds, CreatingOverAnExistingItemChangesNothing) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "keep.dat", "keep");
  ASSERT_NE(file, nullptr);
  std::unique_ptr<FolderItemImp> again = this->mTop->Child(Text("keep.dat"), 0);
  EXPECT_EQ(again->CreateBinaryFile(Text("Vntr/BINA")), nullptr);
  EXPECT_NE(again->LastError(), 0);
  EXPECT_FALSE(again->CreateFolder());
  // The content is read back because a creation that truncated the file before refusing would
  // still leave the name in place.
  EXPECT_EQ(Content(*file), "keep");

  std::unique_ptr<FolderItemImp> folder = MakeFolder(*this->mTop, "sub");
  ASSERT_NE(folder, nullptr);
  MakeFile(*folder, "inner.dat", "x");
  EXPECT_FALSE(folder->CreateFolder());
  EXPECT_EQ(folder->CreateBinaryFile(TextString()), nullptr);
  EXPECT_TRUE(folder->IsFolder());
  // The folder must keep its child too, since a folder that was removed and made anew would pass
  // the IsFolder check.
  EXPECT_EQ(ChildNames(*folder), std::vector<std::string>{"inner.dat"});
  EXPECT_EQ(this->mTop->CountChildren(), 2);
}

// With two children the valid positions are 0 and 1, so 2 is the first one past the end. The
// negative position and INT32_MAX cover the extremes, the latter being where adding one to an
// index would overflow.
TYPED_TEST(FolderItemBothKinds, PositionsOutsideTheListGiveNone) {
  MakeFile(*this->mTop, "a.dat", "a");
  MakeFile(*this->mTop, "b.dat", "b");
  ASSERT_EQ(this->mTop->CountChildren(), 2);
  EXPECT_NE(this->mTop->ChildAt(1, 0), nullptr);
  EXPECT_EQ(this->mTop->ChildAt(2, 0), nullptr);
  EXPECT_EQ(this->mTop->ChildAt(-1, 0), nullptr);
  EXPECT_EQ(this->mTop->ChildAt(INT32_MAX, 0), nullptr);

  // A file and a location where nothing exists have no children to give.
  std::unique_ptr<FolderItemImp> file = this->mTop->Child(Text("a.dat"), 0);
  std::unique_ptr<FolderItemImp> missing = this->mTop->Child(Text("missing"), 0);
  // The loop runs over raw pointers because an initializer list copies its elements and a
  // unique_ptr cannot be copied. Both items stay owned by the variables above.
  for (const FolderItemImp* item : {file.get(), missing.get()}) {
    EXPECT_EQ(item->CountChildren(), 0);
    EXPECT_EQ(item->ChildAt(0, 0), nullptr);
    // Below a file or a free location not even an unborn child can be named, so a deeper path has
    // to be built by creating one folder after the other.
    EXPECT_EQ(item->Child(Text("x"), 0), nullptr);
  }
}

// A bad name gives no item at all, so there is no error code to ask for; Rename, which has an
// item, reports kItemErrorBadName for such names. Length is not judged at this point: a volume
// hands out an item for an overlong name and refuses only when it is to be created.
TYPED_TEST(FolderItemBothKinds, ChildNeedsASingleName) {
  for (const char* name : {"", ".", "..", "a/b", "/"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(this->mTop->Child(Text(name), 0), nullptr);
  }
}

// The tree is two levels deep, with files before and after the inner folder and an empty folder
// inside it, so DeleteAll has to descend and then go on with what follows. The file beside the
// tree shows that the deletion does not spread to its siblings.
TYPED_TEST(FolderItemBothKinds, DeleteTakesOnlyEmptyFoldersAndDeleteAllTakesEverything) {
  std::unique_ptr<FolderItemImp> tree = MakeFolder(*this->mTop, "tree");
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(MakeFile(*tree, "a.dat", "a"), nullptr);
  std::unique_ptr<FolderItemImp> inner = MakeFolder(*tree, "inner");
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(MakeFile(*inner, "b.dat", "b"), nullptr);
  ASSERT_NE(MakeFolder(*inner, "empty"), nullptr);
  ASSERT_NE(MakeFile(*tree, "c.dat", "c"), nullptr);
  ASSERT_NE(MakeFile(*this->mTop, "beside.dat", "stays"), nullptr);

  EXPECT_FALSE(tree->Delete());
  EXPECT_NE(tree->LastError(), 0);
  // All three children, a.dat, inner and c.dat, must survive the refused Delete.
  EXPECT_EQ(tree->CountChildren(), 3);

  EXPECT_TRUE(tree->DeleteAll());
  // The refused Delete left an error on this same item, so this also shows that a success sets
  // LastError back to 0.
  EXPECT_EQ(tree->LastError(), 0);
  EXPECT_FALSE(tree->Exists());
  EXPECT_EQ(ChildNames(*this->mTop), std::vector<std::string>{"beside.dat"});
  EXPECT_EQ(ContentOf(*this->mTop, "beside.dat"), "stays");
}

// On a free location both deletions fail with the same code. They do not treat the absence of the
// item as success.
TYPED_TEST(FolderItemBothKinds, DeletingNothingReportsNotFound) {
  std::unique_ptr<FolderItemImp> missing = this->mTop->Child(Text("missing"), 0);
  EXPECT_FALSE(missing->Delete());
  EXPECT_EQ(missing->LastError(), kItemErrorNotFound);
  EXPECT_FALSE(missing->DeleteAll());
  EXPECT_EQ(missing->LastError(), kItemErrorNotFound);

  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "f.dat", "f");
  EXPECT_FALSE(file->DeleteAll());  // a file is no folder to empty
  EXPECT_TRUE(file->Exists());
  // Delete is the call that takes a single file, and the refused DeleteAll before it must not have
  // got in its way.
  EXPECT_TRUE(file->Delete());
  EXPECT_FALSE(file->Exists());
}

// After a rename the item follows its file: the same object answers to the new name and reads the
// old content. MoveTo differs, as it leaves the item naming the old place.
TYPED_TEST(FolderItemBothKinds, RenameMovesTheItemToItsNewName) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "old.dat", "content");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->Rename(Text("new.dat")));
  EXPECT_EQ(file->LastError(), 0);
  EXPECT_EQ(Std(file->GetName()), "new.dat");
  EXPECT_TRUE(file->Exists());
  EXPECT_EQ(Content(*file), "content");
  EXPECT_FALSE(HasChild(*this->mTop, "old.dat"));
  EXPECT_EQ(ChildNames(*this->mTop), std::vector<std::string>{"new.dat"});

  std::unique_ptr<FolderItemImp> folder = MakeFolder(*this->mTop, "dir");
  // Folders can be renamed as well, and the old name must then be free.
  ASSERT_TRUE(folder->Rename(Text("dir2")));
  EXPECT_TRUE(folder->IsFolder());
  EXPECT_FALSE(HasChild(*this->mTop, "dir"));
}

// A taken name needs only some error here, since the code is not fixed for both kinds, whereas an
// unusable name must report kItemErrorBadName.
TYPED_TEST(FolderItemBothKinds, RenameRefusesTakenAndBadNames) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "a.dat", "a");
  ASSERT_NE(MakeFile(*this->mTop, "b.dat", "b"), nullptr);
  EXPECT_FALSE(file->Rename(Text("b.dat")));
  EXPECT_NE(file->LastError(), 0);
  // A refused rename must leave the item's own name alone, or later calls on it would go to b.dat.
  EXPECT_EQ(Std(file->GetName()), "a.dat");
  EXPECT_EQ(ContentOf(*this->mTop, "a.dat"), "a");
  EXPECT_EQ(ContentOf(*this->mTop, "b.dat"), "b");

  for (const char* name : {"", ".", "..", "x/y"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(file->Rename(Text(name)));
    EXPECT_EQ(file->LastError(), kItemErrorBadName);
  }
  // After five refusals the folder must still hold just the two files, with no stray entry under
  // one of the bad names.
  EXPECT_EQ(ChildNames(*this->mTop).size(), 2u);

  std::unique_ptr<FolderItemImp> missing = this->mTop->Child(Text("missing"), 0);
  EXPECT_FALSE(missing->Rename(Text("other")));
  EXPECT_EQ(missing->LastError(), kItemErrorNotFound);
}

TYPED_TEST(FolderItemBothKinds, StreamsOpenOnlyExistingFiles) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "s.dat", "abc");
  {
    // The scope closes this writer before Content opens the file again. Position 3 is the end of
    // "abc", so the write extends the file to six bytes and overwrites none.
    std::unique_ptr<BinaryStream> stream = file->OpenStream(true, true);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->SeekFromStart(3));
    ASSERT_TRUE(stream->WriteData("def", 3));
  }
  EXPECT_EQ(Content(*file), "abcdef");
  EXPECT_EQ(file->GetFileLength(), 6);

  std::unique_ptr<FolderItemImp> missing = this->mTop->Child(Text("missing"), 0);
  // OpenStream does not create files: a free location gives null and "not found", and its length
  // reads as 0 and not as an error value.
  EXPECT_EQ(missing->OpenStream(true, true), nullptr);
  EXPECT_EQ(missing->LastError(), kItemErrorNotFound);
  EXPECT_EQ(missing->GetFileLength(), 0);
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*this->mTop, "dir");
  // A folder exists but has no bytes to stream, so it too gives null, with an error that the two
  // kinds need not share.
  EXPECT_EQ(folder->OpenStream(true, true), nullptr);
  EXPECT_NE(folder->LastError(), 0);
}

TYPED_TEST(FolderItemBothKinds, ParentIsTheHoldingFolder) {
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*this->mTop, "dir");
  std::unique_ptr<FolderItemImp> file = MakeFile(*folder, "f.dat", "f");
  std::unique_ptr<FolderItemImp> parent = file->GetParent();
  ASSERT_NE(parent, nullptr);
  // GetParent hands back a separately owned item, so the test compares paths and not pointers.
  EXPECT_EQ(Std(parent->GetPath()), Std(folder->GetPath()));
  EXPECT_EQ(ChildNames(*parent), std::vector<std::string>{"f.dat"});
  std::unique_ptr<FolderItemImp> grandparent = parent->GetParent();
  ASSERT_NE(grandparent, nullptr);
  // Going up twice from the file must lead to the folder the test started from, by the same path.
  EXPECT_EQ(Std(grandparent->GetPath()), Std(this->mTop->GetPath()));

  // The location where nothing exists yet has a parent all the same.
  std::unique_ptr<FolderItemImp> missing = folder->Child(Text("missing"), 0);
  std::unique_ptr<FolderItemImp> missingParent = missing->GetParent();
  ASSERT_NE(missingParent, nullptr);
  EXPECT_EQ(Std(missingParent->GetPath()), Std(folder->GetPath()));
}

TYPED_TEST(FolderItemBothKinds, ClonesAndAssignmentsNameTheSameLocation) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "f.dat", "f");
  // The clone is an item of its own that leads to the same file; no second file is made.
  std::unique_ptr<FolderItemImp> copy = file->Clone();
  EXPECT_EQ(Std(copy->GetPath()), Std(file->GetPath()));
  EXPECT_EQ(Content(*copy), "f");

  std::unique_ptr<FolderItemImp> other = this->mTop->Child(Text("other"), 0);
  // Assignment redirects the item and copies nothing on disk. `other` named a free location until
  // now, and it exists afterwards only because it has come to name f.dat.
  ASSERT_TRUE(other->AssignFrom(*file));
  EXPECT_EQ(Std(other->GetName()), "f.dat");
  EXPECT_TRUE(other->Exists());
}

// A target that is a folder receives the file under the file's own name, while a target that is a
// file is replaced, as a later test shows.
TYPED_TEST(FolderItemBothKinds, MoveIntoAFolderCarriesTheContent) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "m.dat", "moving");
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*this->mTop, "dir");
  EXPECT_TRUE(file->MoveTo(*file));  // onto itself: nothing to do
  EXPECT_TRUE(file->Exists());

  ASSERT_TRUE(file->MoveTo(*folder));
  EXPECT_EQ(file->LastError(), 0);
  EXPECT_FALSE(file->Exists());  // the item still names where the file was
  EXPECT_EQ(ContentOf(*folder, "m.dat"), "moving");
  // The listing must hold the folder alone, which shows that the move left no second copy behind.
  EXPECT_EQ(ChildNames(*this->mTop), std::vector<std::string>{"dir"});
}

// Replacing happens only when the target names the file itself. If the target is a folder that
// already holds the name, the move is refused and both files keep their content.
TYPED_TEST(FolderItemBothKinds, MoveIntoAFolderRefusesATakenName) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "m.dat", "moving");
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*this->mTop, "dir");
  ASSERT_NE(MakeFile(*folder, "m.dat", "already"), nullptr);
  EXPECT_FALSE(file->MoveTo(*folder));
  EXPECT_NE(file->LastError(), 0);
  EXPECT_EQ(Content(*file), "moving");
  EXPECT_EQ(ContentOf(*folder, "m.dat"), "already");
}

// `target` goes on naming t.dat, so reading through it shows the moved content in place of
// "replaced". The listing then proves that one file is left of the two.
TYPED_TEST(FolderItemBothKinds, MoveOntoAFileReplacesIt) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "m.dat", "moving");
  std::unique_ptr<FolderItemImp> target = MakeFile(*this->mTop, "t.dat", "replaced");
  ASSERT_TRUE(file->MoveTo(*target));
  EXPECT_FALSE(file->Exists());
  EXPECT_EQ(Content(*target), "moving");
  EXPECT_EQ(ChildNames(*this->mTop), std::vector<std::string>{"t.dat"});
}

// A folder moved below itself would be cut off from the rest of the tree, so the move has to be
// refused before anything changes.
TYPED_TEST(FolderItemBothKinds, MovingAFolderIntoItselfIsRefused) {
  std::unique_ptr<FolderItemImp> outer = MakeFolder(*this->mTop, "outer");
  std::unique_ptr<FolderItemImp> inner = MakeFolder(*outer, "inner");
  EXPECT_FALSE(outer->MoveTo(*inner));
  EXPECT_TRUE(outer->IsFolder());
  EXPECT_TRUE(inner->IsFolder());
  EXPECT_EQ(ChildNames(*this->mTop), std::vector<std::string>{"outer"});
}

TYPED_TEST(FolderItemBothKinds, CopyIntoAFolderKeepsTheOriginal) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "c.dat", std::string(5000, 'q'));
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*this->mTop, "dir");
  // Copying a file onto itself succeeds without doing anything. Opening the destination for
  // writing first would empty the source, which the comparison of the original below would reveal.
  EXPECT_TRUE(file->CopyTo(*file));
  ASSERT_TRUE(file->CopyTo(*folder));
  EXPECT_EQ(file->LastError(), 0);
  EXPECT_EQ(Content(*file), std::string(5000, 'q'));
  EXPECT_EQ(ContentOf(*folder, "c.dat"), std::string(5000, 'q'));
}

// CanWrite must answer without a trace. The content of w.dat shows that asking did not alter the
// file, and the listing shows that no probe file stays behind and that the missing item was not
// created.
TYPED_TEST(FolderItemBothKinds, WriteTestLeavesNothingBehind) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*this->mTop, "w.dat", "xyz");
  std::unique_ptr<FolderItemImp> missing = this->mTop->Child(Text("missing"), 0);
  EXPECT_TRUE(this->mTop->CanWrite());
  EXPECT_TRUE(missing->CanWrite());  // answered by the folder it would be made in
  EXPECT_TRUE(file->CanWrite());
  EXPECT_EQ(Content(*file), "xyz");
  EXPECT_EQ(ChildNames(*this->mTop), std::vector<std::string>{"w.dat"});
}

// ---- Native paths -------------------------------------------------------------------------------

class NativeFolderItemTest : public StringLeakCheck {
 protected:
  void SetUp() override {
    StringLeakCheck::SetUp();
    // The native tests use the same bookkeeping as the shared ones: each must end with as many
    // open files as it began with.
    mOpenAtStart = platform::OpenFileCount();
  }
  void TearDown() override {
    EXPECT_EQ(platform::OpenFileCount(), mOpenAtStart) << "a file was left open";
    StringLeakCheck::TearDown();
  }
  // The name is joined to the directory's path, so unlike Child this accepts names with slashes,
  // such as "missing/below". Nothing needs to exist at the location.
  NativeFolderItem At(const std::string& name) const {
    return NativeFolderItem(Text(mDir.Path(name)));
  }
  NativeFolderItem Top() const { return NativeFolderItem(Text(mDir.Root())); }

  TempDir mDir;
  int64_t mOpenAtStart = 0;
};

TEST_F(NativeFolderItemTest, ErrorCodesFallIntoTheirGroups) {
  struct Case {
    int32_t code;
    int32_t expected;
  };
  // The last three codes belong to no group and come back unchanged, and 0 stays 0. LastError can
  // therefore hold either one of the item errors or a plain errno value, as the ENOTEMPTY and
  // EEXIST checks further down show.
  const Case cases[] = {
      {0, 0},
      {ENOENT, kItemErrorNotFound},
      {ENOTDIR, kItemErrorNotFound},
      {EACCES, kItemErrorNotPermitted},
      {EPERM, kItemErrorNotPermitted},
      {EROFS, kItemErrorNotPermitted},
      {ENOSPC, kItemErrorNoRoom},
      {EDQUOT, kItemErrorNoRoom},
      {ENOMEM, kItemErrorNoRoom},
      {EBUSY, kItemErrorInUse},
      {ETXTBSY, kItemErrorInUse},
      {ENAMETOOLONG, kItemErrorBadName},
      {EINVAL, kItemErrorBadName},
      {EILSEQ, kItemErrorBadName},
      {EEXIST, EEXIST},
      {ENOTEMPTY, ENOTEMPTY},
      {EXDEV, EXDEV},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemErrorFromSystem(c.code), c.expected) << "errno " << c.code;
  }
}

// The expected order is whatever readdir gives for the same unchanged folder, so no order is
// written into the test. The names mix upper and lower case, a digit and a leading dot, which
// makes a sorted listing likely to differ.
TEST_F(NativeFolderItemTest, ChildrenComeInTheSystemsOrder) {
  NativeFolderItem top = Top();
  for (const char* name : {"zeta", "Alpha", "mid.dat", "b", "0", ".hidden", "beta", "Zulu"}) {
    ASSERT_NE(MakeFile(top, name, name), nullptr) << name;
  }
  ASSERT_NE(MakeFolder(top, "folder"), nullptr);

  std::vector<std::string> listed;
  DIR* folder = ::opendir(mDir.Root().c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    std::string name = entry->d_name;
    // Only the two entries for the folder itself and its parent are dropped. ".hidden" stays,
    // because items list hidden files like others.
    if (name != "." && name != "..") listed.push_back(name);
  }
  ::closedir(folder);

  EXPECT_EQ(ChildNames(top), listed);
  std::unique_ptr<FolderItemImp> first = top.ChildAt(0, 0);
  ASSERT_NE(first, nullptr);
  // The path must lead to the listed entry as well, so that position 0 and the first name stand
  // for the same child.
  EXPECT_EQ(Std(first->GetPath()), mDir.Path(listed.front()));
}

TEST_F(NativeFolderItemTest, SystemRefusalsAreReportedByGroup) {
  NativeFolderItem top = Top();
  ASSERT_NE(MakeFile(top, "file", "f"), nullptr);
  std::unique_ptr<FolderItemImp> full = MakeFolder(top, "full");
  ASSERT_NE(MakeFile(*full, "x", "x"), nullptr);

  // The parent folder is missing here, and neither kind of creation makes the folders in between.
  NativeFolderItem missing = At("missing/below");
  EXPECT_FALSE(missing.CreateFolder());
  EXPECT_EQ(missing.LastError(), kItemErrorNotFound);
  EXPECT_EQ(missing.CreateBinaryFile(TextString()), nullptr);
  EXPECT_EQ(missing.LastError(), kItemErrorNotFound);

  NativeFolderItem belowFile = At("file/below");
  EXPECT_EQ(belowFile.CreateBinaryFile(TextString()), nullptr);
  EXPECT_EQ(belowFile.LastError(), kItemErrorNotFound);  // ENOTDIR

  // A single name of 300 bytes is over the 255 that common file systems allow, so the system
  // answers ENAMETOOLONG, which falls into the bad-name group.
  NativeFolderItem tooLong = At(std::string(300, 'n'));
  EXPECT_FALSE(tooLong.CreateFolder());
  EXPECT_EQ(tooLong.LastError(), kItemErrorBadName);

  EXPECT_FALSE(full->Delete());
  EXPECT_EQ(full->LastError(), ENOTEMPTY);  // no group: the system's own code

  // The two creations must agree: a name that is taken gives EEXIST whether a folder or a file was
  // asked for.
  NativeFolderItem existing = At("file");
  EXPECT_FALSE(existing.CreateFolder());
  EXPECT_EQ(existing.LastError(), EEXIST);
  EXPECT_EQ(existing.CreateBinaryFile(TextString()), nullptr);
  EXPECT_EQ(existing.LastError(), EEXIST);

  // A file open for writing cannot be opened again.
  std::unique_ptr<BinaryStream> holder = existing.OpenStream(true, true);
  ASSERT_NE(holder, nullptr);
  // Even a request to read only is refused while the writer is held.
  EXPECT_EQ(existing.OpenStream(true, false), nullptr);
  EXPECT_EQ(existing.LastError(), kItemErrorInUse);
}

TEST_F(NativeFolderItemTest, PathsAreNormalisedWhenTheItemIsMade) {
  // A relative path is completed with the current directory, so the expected values are built from
  // it and the test can run from anywhere.
  std::string current = std::filesystem::current_path().string();
  struct Case {
    std::string path;
    std::string expected;
    std::string name;
  };
  // The cases work on the text of the path, so /a and /b need not exist. "." and doubled or
  // trailing slashes vanish, and ".." takes away the part before it: "/a/../b" loses "a" and
  // leaves "/b". At the root ".." has nothing to remove, so "/.." stays "/". An empty path means
  // the current directory itself.
  const Case cases[] = {
      {"/", "/", "/"},
      {"//", "/", "/"},
      {"/a//b/", "/a/b", "b"},
      {"/a/./b/.", "/a/b", "b"},
      {"/a/../b", "/b", "b"},
      {"/..", "/", "/"},
      {"/a/b/../..", "/", "/"},
      {"rel", current + "/rel", "rel"},
      {"", current, std::filesystem::path(current).filename().string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    NativeFolderItem item(Text(c.path));
    EXPECT_EQ(Std(item.GetPath()), c.expected);
    EXPECT_EQ(Std(item.GetName()), c.name);
    EXPECT_EQ(Std(item.GetURL()), "file://" + c.expected);
  }
}

TEST_F(NativeFolderItemTest, TheRootIsAFolderThatStays) {
  NativeFolderItem root(Text("/"));
  EXPECT_TRUE(root.Exists());
  EXPECT_TRUE(root.IsFolder());
  // Null marks the top, so a loop that climbs through GetParent has a place to stop.
  EXPECT_EQ(root.GetParent(), nullptr);
  EXPECT_FALSE(root.Delete());
  EXPECT_EQ(root.LastError(), kItemErrorNotPermitted);
  EXPECT_FALSE(root.Rename(Text("elsewhere")));

  std::unique_ptr<FolderItemImp> tmp = root.Child(Text("tmp"), 0);
  ASSERT_NE(tmp, nullptr);
  // The name follows the root's own slash directly: the result is "/tmp" and not "//tmp". Only the
  // path is examined, so nothing has to exist there.
  EXPECT_EQ(Std(tmp->GetPath()), "/tmp");
  std::unique_ptr<FolderItemImp> back = tmp->GetParent();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Std(back->GetPath()), "/");
}

TEST_F(NativeFolderItemTest, DeleteAllRemovesLinksNotWhatTheyLeadTo) {
  NativeFolderItem top = Top();
  std::unique_ptr<FolderItemImp> outside = MakeFolder(top, "outside");
  ASSERT_NE(MakeFile(*outside, "precious", "keep"), nullptr);
  std::unique_ptr<FolderItemImp> doomed = MakeFolder(top, "doomed");
  // One link leads to a real folder with content, the other to nothing. The first shows whether
  // the deletion follows links. The second would be left behind by a deletion that first asked
  // whether the link's target exists, and the folder could then not be removed.
  ASSERT_EQ(::symlink(mDir.Path("outside").c_str(), mDir.Path("doomed/link").c_str()), 0);
  ASSERT_EQ(::symlink(mDir.Path("gone").c_str(), mDir.Path("doomed/dangling").c_str()), 0);

  EXPECT_TRUE(doomed->DeleteAll());
  EXPECT_FALSE(doomed->Exists());
  EXPECT_EQ(ContentOf(*outside, "precious"), "keep");

  // A link standing for the folder itself goes alone too.
  ASSERT_EQ(::symlink(mDir.Path("outside").c_str(), mDir.Path("alias").c_str()), 0);
  NativeFolderItem alias = At("alias");
  // IsFolder looks through the link and says yes, yet DeleteAll must not take that as leave to
  // empty the folder behind it.
  EXPECT_TRUE(alias.IsFolder());
  EXPECT_TRUE(alias.DeleteAll());
  EXPECT_FALSE(alias.Exists());
  EXPECT_EQ(ContentOf(*outside, "precious"), "keep");
}

// Copying is stricter than moving: a move onto an existing file replaces it, whereas a native copy
// onto one is refused with EEXIST and leaves the old content.
TEST_F(NativeFolderItemTest, NativeCopyRefusesAnExistingDestination) {
  NativeFolderItem top = Top();
  std::unique_ptr<FolderItemImp> source = MakeFile(top, "s.dat", "new");
  std::unique_ptr<FolderItemImp> target = MakeFile(top, "t.dat", "old");
  EXPECT_FALSE(source->CopyTo(*target));
  EXPECT_EQ(source->LastError(), EEXIST);
  EXPECT_EQ(Content(*target), "old");

  NativeFolderItem fresh = At("fresh.dat");
  // A free location as the target gives the copy its name, so s.dat arrives as fresh.dat.
  ASSERT_TRUE(source->CopyTo(fresh));
  EXPECT_EQ(Content(fresh), "new");
}

TEST_F(NativeFolderItemTest, StreamAccessFollowsTheFlags) {
  NativeFolderItem file = At("f.dat");
  // WasCreated is false on a new item and turns true once CreateBinaryFile has succeeded through
  // it.
  EXPECT_FALSE(file.WasCreated());
  {
    std::unique_ptr<BinaryStream> created = file.CreateBinaryFile(Text("Vntr/BINA"));
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->WriteData("ab", 2));
  }
  EXPECT_TRUE(file.WasCreated());
  EXPECT_TRUE(file.Clone()->Exists());

  std::unique_ptr<BinaryStream> reader = file.OpenStream(true, false);
  ASSERT_NE(reader, nullptr);
  // The file was opened for reading only, so the stream has to refuse the write.
  EXPECT_FALSE(reader->WriteData("x", 1));
  std::unique_ptr<BinaryStream> secondReader = file.OpenStream(true, false);
  EXPECT_NE(secondReader, nullptr);  // readers share
  // Sharing ends with readers: a request to write needs the file to itself.
  EXPECT_EQ(file.OpenStream(true, true), nullptr);
  EXPECT_EQ(file.LastError(), kItemErrorInUse);
  // Both readers have to go before the writer below can open the file.
  reader.reset();
  secondReader.reset();
  // Without the flag the file is opened for writing whatever `writable` says.
  std::unique_ptr<BinaryStream> writer = file.OpenStream(false, false);
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(writer->WriteData("x", 1));
}

TEST_F(NativeFolderItemTest, AssignmentTakesOnlyNativeLocations) {
  NativeFolderItem item = At("a");
  NativeFolderItem other = At("b");
  // Neither location exists. Assignment is about the path alone and does not ask the disk.
  ASSERT_TRUE(item.AssignFrom(other));
  EXPECT_EQ(Std(item.GetPath()), mDir.Path("b"));
}

// ---- Inside a container -------------------------------------------------------------------------

class VolumeFolderItemTest : public StringLeakCheck {
 protected:
  void SetUp() override {
    StringLeakCheck::SetUp();
    mOpenAtStart = platform::OpenFileCount();
    mVolume = VirtualVolume::CreateAt(Text(mDir.Path("container.vol")));
    // RootOf must not be given a volume that could not be made, so a failure stops the set-up
    // here. TearDown still runs then and finds an empty mRoot.
    ASSERT_TRUE(mVolume->IsValid());
    mRoot = VolumeFolderItem::RootOf(*mVolume);
  }
  void TearDown() override {
    // The root item was made from the volume, so it is dropped first. Destroying the volume must
    // then bring the count of open files back to where it began.
    mRoot.reset();
    mVolume.reset();
    EXPECT_EQ(platform::OpenFileCount(), mOpenAtStart) << "a file was left open";
    StringLeakCheck::TearDown();
  }

  // The entry an item stands for, through the volume item's own resolution.
  static VolumeEntry EntryOf(const FolderItemImp& item) {
    // The helpers return the base type, while Resolve belongs to the volume item, hence the cast.
    // An item of another kind gives an empty entry and no crash.
    const auto* volumeItem = dynamic_cast<const VolumeFolderItem*>(&item);
    return volumeItem == nullptr ? VolumeEntry{} : volumeItem->Resolve();
  }

  TempDir mDir;
  int64_t mOpenAtStart = 0;
  std::unique_ptr<VirtualVolume> mVolume;
  std::unique_ptr<VolumeFolderItem> mRoot;
};

TEST_F(VolumeFolderItemTest, NewVolumeRootHoldsWhatIsCreatedInIt) {
  EXPECT_TRUE(mRoot->Exists());
  EXPECT_TRUE(mRoot->IsFolder());
  EXPECT_TRUE(mRoot->InVolume());
  EXPECT_EQ(mRoot->Volume(), mVolume.get());
  EXPECT_EQ(Std(mRoot->GetName()), "/");
  EXPECT_EQ(Std(mRoot->GetPath()), "/");
  EXPECT_EQ(mRoot->GetParent(), nullptr);
  // The root has no parent item, yet it reports the number 2, the same parent id that a file
  // directly inside it reports below.
  EXPECT_EQ(mRoot->GetParentID(), 2);

  std::unique_ptr<FolderItemImp> file = mRoot->Child(Text("t.dat"), 0);
  EXPECT_FALSE(file->Exists());
  // A location where nothing exists has no entry and so reports parent id 0, which becomes 2 once
  // the file is made.
  EXPECT_EQ(file->GetParentID(), 0);
  // The returned stream is a temporary, so the file is closed again by the end of this statement.
  ASSERT_NE(file->CreateBinaryFile(TextString()), nullptr);
  EXPECT_TRUE(file->Exists());
  EXPECT_EQ(file->GetParentID(), 2);
  EXPECT_EQ(mRoot->CountChildren(), 1);

  // What was made is there when the container is opened again.
  mRoot.reset();
  // The old root item belongs to the volume that is being closed. A new one has to be made from
  // the reopened volume before the listing can be read.
  ASSERT_TRUE(mVolume->Close());
  mVolume = VirtualVolume::OpenAt(Text(mDir.Path("container.vol")));
  ASSERT_TRUE(mVolume->IsValid());
  mRoot = VolumeFolderItem::RootOf(*mVolume);
  EXPECT_EQ(ChildNames(*mRoot), std::vector<std::string>{"t.dat"});
}

// The file is stored as "t.dat" and then looked up as "T.DAT". Equal entry ids show that both
// spellings lead to one file and not to two files with like content.
TEST_F(VolumeFolderItemTest, NamesMatchWithoutRegardToCase) {
  ASSERT_NE(MakeFile(*mRoot, "t.dat", "lower"), nullptr);
  std::unique_ptr<FolderItemImp> upper = mRoot->Child(Text("T.DAT"), 0);
  EXPECT_TRUE(upper->Exists());
  EXPECT_EQ(Content(*upper), "lower");
  EXPECT_EQ(EntryOf(*upper).id, EntryOf(*mRoot->Child(Text("t.dat"), 0)).id);

  // The taken name is taken in every spelling.
  EXPECT_EQ(upper->CreateBinaryFile(TextString()), nullptr);
  // EEXIST has no group of its own, so this is the same code a native item reports for a taken
  // name.
  EXPECT_EQ(upper->LastError(), ItemErrorFromSystem(EEXIST));
  EXPECT_FALSE(mRoot->Child(Text("T.Dat"), 0)->CreateFolder());
  std::unique_ptr<FolderItemImp> other = MakeFile(*mRoot, "other", "o");
  EXPECT_FALSE(other->Rename(Text("T.dAT")));
  // The refused attempts must not touch the stored spelling, which remains the one the file was
  // created with.
  EXPECT_EQ(ChildNames(*mRoot), (std::vector<std::string>{"t.dat", "other"}));

  // A change of case alone is a rename of the same entry.
  ASSERT_TRUE(upper->Rename(Text("T.DAT")));
  EXPECT_EQ(ChildNames(*mRoot), (std::vector<std::string>{"T.DAT", "other"}));
  EXPECT_EQ(Content(*upper), "lower");
}

TEST_F(VolumeFolderItemTest, PathsNameEveryFolderFromTheRoot) {
  std::unique_ptr<FolderItemImp> a = MakeFolder(*mRoot, "a");
  std::unique_ptr<FolderItemImp> b = MakeFile(*a, "b", "");
  // The root's own name is "/" and a further slash goes before each following name, so a folder
  // "a" in the root is "//a" and a file "b" in it is "//a/b". Native paths have a single slash
  // there.
  EXPECT_EQ(Std(a->GetPath()), "//a");
  EXPECT_EQ(Std(b->GetPath()), "//a/b");
  std::unique_ptr<FolderItemImp> c = MakeFolder(*a, "c");
  std::unique_ptr<FolderItemImp> d = c->Child(Text("d"), 0);  // nothing there yet
  EXPECT_EQ(Std(d->GetPath()), "//a/c/d");
  std::unique_ptr<FolderItemImp> up = d->GetParent();
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(Std(up->GetPath()), "//a/c");
  // `up` stands for c, so its parent id has to be the entry id of a.
  EXPECT_EQ(up->GetParentID(), EntryOf(*a).id);
}

// Each way of removing, renaming or recreating the root is refused, and the last two checks make
// sure that it is still a folder with its old name.
TEST_F(VolumeFolderItemTest, TheRootCannotBeRemovedRenamedOrRemade) {
  EXPECT_FALSE(mRoot->Delete());
  EXPECT_EQ(mRoot->LastError(), kItemErrorNotPermitted);
  EXPECT_FALSE(mRoot->DeleteAll());
  EXPECT_FALSE(mRoot->Rename(Text("root")));
  EXPECT_FALSE(mRoot->CreateFolder());
  EXPECT_EQ(mRoot->CreateBinaryFile(TextString()), nullptr);
  EXPECT_TRUE(mRoot->IsFolder());
  EXPECT_EQ(Std(mRoot->GetName()), "/");
}

// Within one volume a move carries the entry itself to another folder. The unchanged id is the
// proof, since a copy followed by a deletion would give matching content as well.
TEST_F(VolumeFolderItemTest, MoveWithinTheVolumeKeepsTheFileIdAndContent) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*mRoot, "m.dat", std::string(2000, 'm'));
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*mRoot, "dir");
  int32_t id = EntryOf(*file).id;
  // Ruling out 0 keeps the id comparisons below from passing on two empty entries.
  ASSERT_NE(id, 0);

  ASSERT_TRUE(file->MoveTo(*folder));
  std::unique_ptr<FolderItemImp> moved = folder->Child(Text("m.dat"), 0);
  EXPECT_EQ(EntryOf(*moved).id, id);
  EXPECT_EQ(Content(*moved), std::string(2000, 'm'));
  EXPECT_EQ(moved->GetParentID(), EntryOf(*folder).id);

  // Onto a free location: into that location's folder, under its name.
  std::unique_ptr<FolderItemImp> renamed = mRoot->Child(Text("back.dat"), 0);
  ASSERT_TRUE(moved->MoveTo(*renamed));
  EXPECT_EQ(EntryOf(*renamed).id, id);
  // The file comes back behind "dir", although it was created first: a move puts the entry after
  // those already in the folder.
  EXPECT_EQ(ChildNames(*mRoot), (std::vector<std::string>{"dir", "back.dat"}));
  EXPECT_EQ(folder->CountChildren(), 0);
}

// Replacing a file means giving up its old content, so a target held open must stop the move
// before either file changes.
TEST_F(VolumeFolderItemTest, MoveOntoAFileInUseLosesNothing) {
  std::unique_ptr<FolderItemImp> dir = MakeFolder(*mRoot, "dir");
  std::unique_ptr<FolderItemImp> file = MakeFile(*dir, "m.dat", "moving");
  std::unique_ptr<FolderItemImp> target = MakeFile(*mRoot, "t.dat", "held");
  std::unique_ptr<BinaryStream> holder = target->OpenStream(true, true);
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(file->MoveTo(*target));
  EXPECT_EQ(file->LastError(), kItemErrorInUse);
  // The holder is released before the contents are compared, so that the target can be opened for
  // reading.
  holder.reset();
  EXPECT_EQ(Content(*file), "moving");
  EXPECT_EQ(Content(*target), "held");
  EXPECT_EQ(ChildNames(*dir), std::vector<std::string>{"m.dat"});
}

// An entry cannot leave its container, so a move to or from a native folder has to write the bytes
// anew and then remove the source. The test goes both ways and checks each time that the source is
// gone and the content whole.
TEST_F(VolumeFolderItemTest, MovesBetweenKindsCopyAndRemove) {
  NativeFolderItem outside(Text(mDir.Root()));
  std::unique_ptr<FolderItemImp> file = MakeFile(*mRoot, "out.dat", std::string(9000, 'o'));
  ASSERT_TRUE(file->MoveTo(outside));
  EXPECT_FALSE(file->Exists());
  EXPECT_EQ(mRoot->CountChildren(), 0);
  std::unique_ptr<FolderItemImp> landed = outside.Child(Text("out.dat"), 0);
  EXPECT_EQ(Content(*landed), std::string(9000, 'o'));

  ASSERT_TRUE(landed->MoveTo(*mRoot));
  EXPECT_FALSE(landed->Exists());
  EXPECT_EQ(ContentOf(*mRoot, "out.dat"), std::string(9000, 'o'));

  // A folder cannot travel as a copy.
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*mRoot, "dir");
  // Moving a folder within the volume works by its entry, but between kinds only a file's bytes
  // are carried, so the folder is refused and must stay.
  EXPECT_FALSE(folder->MoveTo(outside));
  EXPECT_TRUE(folder->IsFolder());
}

// A deletion that fails midway is not rolled back: what was already removed stays removed, and the
// folder itself remains with the rest.
TEST_F(VolumeFolderItemTest, DeleteAllStopsAtAFileInUse) {
  std::unique_ptr<FolderItemImp> dir = MakeFolder(*mRoot, "dir");
  MakeFile(*dir, "a.dat", "a");
  std::unique_ptr<FolderItemImp> held = MakeFile(*dir, "b.dat", "b");
  MakeFile(*dir, "c.dat", "c");
  std::unique_ptr<BinaryStream> holder = held->OpenStream(true, true);
  ASSERT_NE(holder, nullptr);

  // The files were created in the order a, b, c, yet c stands ahead of b in the listing that
  // follows. A folder does not keep the order of its remaining entries when one is removed.
  EXPECT_FALSE(dir->DeleteAll());
  EXPECT_EQ(dir->LastError(), kItemErrorInUse);
  EXPECT_TRUE(dir->IsFolder());
  // Children go in the folder's order: a went before b refused, and the walk stopped there.
  EXPECT_EQ(ChildNames(*dir), (std::vector<std::string>{"c.dat", "b.dat"}));
  holder.reset();
  // Once the file is free, a second call takes up what the first one left and removes the folder
  // as well.
  EXPECT_TRUE(dir->DeleteAll());
  EXPECT_FALSE(dir->Exists());
}

TEST_F(VolumeFolderItemTest, TypeCodesFollowTheEntry) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*mRoot, "f", "");
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*mRoot, "d");
  std::unique_ptr<FolderItemImp> missing = mRoot->Child(Text("missing"), 0);
  EXPECT_EQ(file->GetFileType(), kUnknownFileCode);
  EXPECT_EQ(Std(file->GetTypeText()), "????" "/????");
  EXPECT_EQ(folder->GetFileType(), kFolderType);
  EXPECT_EQ(Std(folder->GetTypeText()), "????" "/fold");
  EXPECT_EQ(missing->GetFileType(), kUnknownFileCode);
  // A missing item gives the same unknown code as an untyped file, so only the empty text tells
  // the two apart.
  EXPECT_EQ(Std(missing->GetTypeText()), "");

  // The code holds four characters with the first in the highest byte: 56 6E 74 72 reads as
  // "Vntr", which is what the type text shows.
  const uint32_t kVntr = 0x566E7472;
  ASSERT_TRUE(file->SetFileType(kVntr));
  EXPECT_EQ(Std(file->GetTypeText()), "????" "/Vntr");
  // The folder type and 0 are refused as types for a file, and a folder's own type cannot be
  // changed. The two checks after the refusals confirm that both kept what they had.
  EXPECT_FALSE(file->SetFileType(kFolderType));
  EXPECT_FALSE(file->SetFileType(0));
  EXPECT_FALSE(folder->SetFileType(kVntr));
  EXPECT_FALSE(missing->SetFileType(kVntr));
  EXPECT_EQ(file->GetFileType(), kVntr);
  EXPECT_EQ(folder->GetFileType(), kFolderType);

  // A copy within the volume carries the type along.
  std::unique_ptr<FolderItemImp> copy = mRoot->Child(Text("copy"), 0);
  ASSERT_TRUE(file->CopyTo(*copy));
  EXPECT_EQ(copy->GetFileType(), kVntr);
}

TEST_F(VolumeFolderItemTest, DatesAndLengthsBelongToExistingFiles) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*mRoot, "f", "12345");
  std::unique_ptr<FolderItemImp> missing = mRoot->Child(Text("missing"), 0);
  EXPECT_GT(file->GetCreationDate(), 0.0);
  // 3.0e9 is above 2147483647, so a date squeezed into a signed 32-bit number would not come back
  // intact. Both values are whole numbers that a double holds exactly, which allows the comparison
  // with ==.
  ASSERT_TRUE(file->SetModificationDate(3.0e9));
  ASSERT_TRUE(file->SetCreationDate(2.0e9));
  // Read after the creation date was set, so it also shows that setting one date leaves the other
  // alone.
  EXPECT_EQ(file->GetModificationDate(), 3.0e9);
  EXPECT_EQ(file->GetCreationDate(), 2.0e9);
  EXPECT_EQ(file->GetFileLength(), 5);
  // Shortening drops bytes from the end: "12345" cut to 3 leaves "123".
  ASSERT_TRUE(file->SetLengthOfFile(3));
  EXPECT_EQ(Content(*file), "123");

  // Reading a date from a missing item gives 0.0, while setting one is refused and creates
  // nothing.
  EXPECT_EQ(missing->GetModificationDate(), 0.0);
  EXPECT_FALSE(missing->SetModificationDate(1.0));
  EXPECT_FALSE(missing->SetLengthOfFile(1));
  EXPECT_EQ(missing->LastError(), kItemErrorNotFound);
}

TEST_F(VolumeFolderItemTest, StreamsStoreNumbersMostSignificantByteFirst) {
  std::unique_ptr<FolderItemImp> file = mRoot->Child(Text("n"), 0);
  {
    std::unique_ptr<BinaryStream> created = file->CreateBinaryFile(TextString());
    ASSERT_NE(created, nullptr);
    // Written with the highest byte first, this number becomes 01 02 03 04 in the file.
    EXPECT_TRUE(created->WriteLong(0x01020304));
  }
  {
    std::unique_ptr<BinaryStream> opened = file->OpenStream(true, false);
    ASSERT_NE(opened, nullptr);
    // Position 4 is just behind the long, so the eight bytes of the double bring the file to
    // twelve. The write succeeds with `writable` false, which a native reader refuses.
    ASSERT_TRUE(opened->SeekFromStart(4));
    EXPECT_TRUE(opened->WriteDouble(1.0));
  }
  // 1.0 is 3F F0 followed by six zero bytes in IEEE format. The length of 12 has to be given,
  // since the literal would otherwise end at its first zero byte.
  EXPECT_EQ(Content(*file), std::string("\x01\x02\x03\x04\x3F\xF0\0\0\0\0\0\0", 12));
}

TEST_F(VolumeFolderItemTest, NamesLongerThanAnEntryHoldsAreRefused) {
  // 223 bytes is the longest name an entry takes, and 224, tried below, is the first length
  // refused.
  std::unique_ptr<FolderItemImp> longest = mRoot->Child(Text(std::string(223, 'n')), 0);
  ASSERT_NE(longest->CreateBinaryFile(TextString()), nullptr);
  EXPECT_TRUE(longest->Exists());

  std::unique_ptr<FolderItemImp> tooLong = mRoot->Child(Text(std::string(224, 'n')), 0);
  // Child does hand out an item for the overlong name. It names nothing, and the refusal comes
  // with the attempt to create something.
  EXPECT_FALSE(tooLong->Exists());
  EXPECT_EQ(tooLong->CreateBinaryFile(TextString()), nullptr);
  EXPECT_EQ(tooLong->LastError(), kItemErrorBadName);
  EXPECT_FALSE(tooLong->CreateFolder());
  EXPECT_EQ(tooLong->LastError(), kItemErrorBadName);
  EXPECT_FALSE(longest->Rename(Text(std::string(300, 'r'))));
  EXPECT_EQ(longest->LastError(), kItemErrorBadName);
  // Only the 223-byte file may be counted, as none of the refusals may leave an entry behind.
  EXPECT_EQ(mRoot->CountChildren(), 1);
}

TEST_F(VolumeFolderItemTest, ItemsOfAClosedVolumeFindNothing) {
  std::unique_ptr<FolderItemImp> file = MakeFile(*mRoot, "f", "x");
  std::unique_ptr<FolderItemImp> folder = MakeFolder(*mRoot, "d");
  // The volume is closed but the object is kept, so the items still have something to ask. They
  // must answer like items of missing files.
  ASSERT_TRUE(mVolume->Close());
  EXPECT_FALSE(mRoot->Exists());
  EXPECT_EQ(mRoot->CountChildren(), 0);
  // A closed root is no longer a folder, so it cannot name a child, not even one that was there
  // before.
  EXPECT_EQ(mRoot->Child(Text("f"), 0), nullptr);
  EXPECT_FALSE(file->Exists());
  EXPECT_EQ(file->OpenStream(true, true), nullptr);
  EXPECT_EQ(file->LastError(), kItemErrorNotFound);
  EXPECT_FALSE(file->Delete());
  EXPECT_FALSE(folder->CreateFolder());
  EXPECT_EQ(folder->GetParent(), nullptr);
  // With the volume closed, the folders above can no longer be looked up, so the path shrinks from
  // "//f" to the item's own name.
  EXPECT_EQ(Std(file->GetPath()), "f");
}

TEST_F(VolumeFolderItemTest, AssignmentStaysWithinAKind) {
  NativeFolderItem native(Text(mDir.Root()));
  std::unique_ptr<FolderItemImp> file = MakeFile(*mRoot, "f", "x");
  // An item cannot change its kind, so assignment is refused in both directions, and the two
  // checks that follow show that each item still names its old location.
  EXPECT_FALSE(file->AssignFrom(native));
  EXPECT_FALSE(native.AssignFrom(*file));
  EXPECT_EQ(Std(file->GetName()), "f");
  EXPECT_EQ(Std(native.GetPath()), mDir.Root());

  // Within the kind it works even with the root as the source: the item that named a file now is
  // the root, a folder without a parent.
  ASSERT_TRUE(file->AssignFrom(*mRoot));
  EXPECT_TRUE(file->IsFolder());
  EXPECT_EQ(file->GetParent(), nullptr);
}

}  // namespace
}  // namespace vantor
