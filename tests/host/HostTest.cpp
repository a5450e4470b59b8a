// Tests for our own host: its strings and objects with their live counts, the service table,
// method lookup by declaration, dialogs through the front end's answer, and a small C plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/Declaration.h"
#include "host/Host.h"
#include "platform/Platform.h"
#include "support/TempDir.h"
#include "vantor/plugin_abi.h"

namespace vantor::host {
namespace {

// A service or host method as the plug-in would call it.
template <typename Fn>
Fn Service(const char* name) {
  // Resolve gives an untyped address, and the cast is unchecked: Fn must be the function type the
  // interface declares for that name. An unknown or withheld name yields a null function pointer,
  // so a misspelt name shows up only when the result is called.
  return reinterpret_cast<Fn>(Host::Resolve(name));
}
// Method pointers come back from the two load-method services as void*. The caller must pair the
// type Fn with the same declaration text it used for the lookup, since nothing here compares the
// two.
template <typename Fn>
Fn AsMethod(void* pointer) {
  return reinterpret_cast<Fn>(pointer);
}

// The pointer-sized word `index` of a registered record.
template <typename Record>
uintptr_t Word(const Record* record, size_t index) {
  uintptr_t word = 0;
  // Copying the bytes reads the word without treating the record as an array of another type. The
  // index counts words, not bytes: with 8-byte words, index 7 reads bytes 56 to 63. The record
  // must be at least that long, because no bound is checked.
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(record) + index * sizeof word,
              sizeof word);
  return word;
}

// Every test leaves the host's tables as it found them.
class HostTest : public ::testing::Test {
 protected:
  // The services are plain functions with no host argument, so the fixture insists that its own
  // host is the current one before it measures anything. The live counts are taken here as a
  // baseline, and TearDown compares against them.
  void SetUp() override {
    ASSERT_TRUE(host.IsCurrent());
    host.SetBaseFolder(dir.Root());
    mStrings = host.LiveStrings();
    mObjects = host.LiveObjects();
  }
  // This runs after the test body has returned, so StringRef, ObjectRef, Database and Cursor
  // locals have already given their references back. What is still above the baseline was taken by
  // hand, or by the plug-in, and never returned.
  void TearDown() override {
    EXPECT_EQ(host.LiveStrings(), mStrings) << "host strings leaked";
    EXPECT_EQ(host.LiveObjects(), mObjects) << "host objects leaked";
  }

  // Members are destroyed in reverse order, so the host goes first and the folder last. Swapping
  // the two would take the folder away while the host could still hold a database open in it.
  TempDir dir;
  Host host;

 private:
  int64_t mStrings = 0;
  int64_t mObjects = 0;
};

// ---- Host strings -------------------------------------------------------------------------------

TEST_F(HostTest, BuiltStringsHaveTheSharedLayout) {
  struct Case {
    std::string text;
    int lengthByte;
  };
  // The length byte holds the true length up to 255 and stays at 255 beyond it, so 300 bytes also
  // give 255 and only the length field is exact. The last case passes an explicit size of 3, which
  // keeps the zero byte inside the text.
  const std::vector<Case> cases = {{"a", 1},
                                   {"abc", 3},
                                   {std::string(254, 'x'), 254},
                                   {std::string(255, 'y'), 255},
                                   {std::string(300, 'z'), 255},
                                   {std::string("a\0b", 3), 3}};
  auto build = Service<ZEPHBuildStringFn>("ZEPHBuildString");
  auto unlock = Service<ZEPHUnlockStringFn>("ZEPHUnlockString");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    TextString* s = build(c.text.data(), static_cast<int>(c.text.size()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->refCount, 1);
    EXPECT_EQ(s->length, static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(s->buffer[0], c.lengthByte);
    // The text starts one byte into the buffer, after the length byte. The comparison uses the
    // stored size rather than a terminator, otherwise the case with the inner zero would stop
    // after its first letter.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->buffer + 1), c.text.size()), c.text);
    EXPECT_EQ(s->buffer[1 + c.text.size()], 0);  // terminators for byte and UTF-16 text
    EXPECT_EQ(s->buffer[2 + c.text.size()], 0);
    // The size covers the length byte, the text and one terminator: "abc" gives 1 + 3 + 1 = 5. The
    // second zero byte checked above is present but not counted while the encoding is unknown.
    EXPECT_EQ(s->bufferSize, s->length + 2);
    EXPECT_EQ(s->encoding, VANTOR_ENCODING_UNKNOWN);
    unlock(s);
  }
}

// A null pointer stands for the empty string throughout the interface. A zero or negative length,
// or missing bytes, therefore allocates nothing and leaves nothing to unlock, and ReadText turns
// the null back into empty text.
TEST_F(HostTest, EmptyOrMissingBytesGiveTheEmptyString) {
  auto build = Service<ZEPHBuildStringFn>("ZEPHBuildString");
  EXPECT_EQ(build("abc", 0), nullptr);
  EXPECT_EQ(build("abc", -4), nullptr);
  EXPECT_EQ(build(nullptr, 3), nullptr);
  EXPECT_EQ(ReadText(nullptr), "");
}

TEST_F(HostTest, StringLivesUntilItsLastReferenceIsGivenBack) {
  auto build = Service<ZEPHBuildStringFn>("ZEPHBuildString");
  auto unlock = Service<ZEPHUnlockStringFn>("ZEPHUnlockString");
  auto tag = Service<ZEPHSetStringEncodingFn>("ZEPHSetStringEncoding");
  const int64_t before = host.LiveStrings();
  TextString* s = build("shared", 6);
  // Tagging changes the counted size as well as the encoding. For six bytes of text, UTF-16 counts
  // both zero bytes and gives 9, and going back to UTF-8 gives 8 again.
  tag(s, VANTOR_ENCODING_UTF16);
  EXPECT_EQ(s->encoding, VANTOR_ENCODING_UTF16);
  EXPECT_EQ(s->bufferSize, 6 + 3);  // room for the second zero byte of UTF-16 text
  tag(s, VANTOR_ENCODING_UTF8);
  EXPECT_EQ(s->encoding, VANTOR_ENCODING_UTF8);
  EXPECT_EQ(s->bufferSize, 6 + 2);
  // The count goes from 1 to 2 without a call into the host. The first unlock brings it back to 1
  // and the text must still be readable; the second brings it to 0 and ends the string. Neither is
  // a refusal.
  ++s->refCount;  // the plug-in takes a reference in place, as the layout allows
  EXPECT_EQ(host.LiveStrings(), before + 1);
  unlock(s);
  EXPECT_EQ(host.LiveStrings(), before + 1);
  EXPECT_EQ(ReadText(s), "shared");
  unlock(s);
  EXPECT_EQ(host.LiveStrings(), before);
  EXPECT_EQ(host.Refusals(), 0);
}

TEST_F(HostTest, ForeignOrFreedStringsAreRefusedAndCounted) {
  auto build = Service<ZEPHBuildStringFn>("ZEPHBuildString");
  auto unlock = Service<ZEPHUnlockStringFn>("ZEPHUnlockString");
  auto tag = Service<ZEPHSetStringEncodingFn>("ZEPHSetStringEncoding");
  unsigned char bytes[] = {3, 'a', 'b', 'c', 0};
  // This record has the right layout and plausible values, 5 being the counted size for three
  // bytes, but the host did not build it. Both services must leave its fields untouched and count
  // a refusal.
  TextString foreign{1, bytes, 5, 3, VANTOR_ENCODING_ASCII};
  unlock(&foreign);
  tag(&foreign, VANTOR_ENCODING_UTF8);
  EXPECT_EQ(foreign.refCount, 1);
  EXPECT_EQ(foreign.encoding, VANTOR_ENCODING_ASCII);
  TextString* s = build("once", 4);
  unlock(s);
  unlock(s);  // already freed: refused, not freed twice
  // Unlocking null is accepted silently because null is the empty string. The three refusals are
  // the foreign unlock, the foreign tag and the second unlock of the freed string.
  unlock(nullptr);
  EXPECT_EQ(host.Refusals(), 3);
}

TEST_F(HostTest, StringRefGivesItsReferenceBack) {
  const int64_t before = host.LiveStrings();
  {
    // NewString tags its text as UTF-8, whereas the build service leaves the encoding unknown.
    // Moving the holder passes on its one reference, so the live count rises by one and not two,
    // and the emptied holder has nothing to give back.
    StringRef a = host.NewString("text");
    EXPECT_EQ(a.Get()->encoding, VANTOR_ENCODING_UTF8);
    StringRef b = std::move(a);
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Text(), "text");
    EXPECT_EQ(host.LiveStrings(), before + 1);
  }
  EXPECT_EQ(host.LiveStrings(), before);
}

// ---- Folder items and objects
// ---------------------------------------------------------------------

TEST_F(HostTest, FolderItemGivesItsPathAndName) {
  struct Case {
    std::string path;
    std::string name;
  };
  // A trailing slash stays in the path but is ignored for the name, so "/tmp/data/" is named
  // "data". The root has no last component and gets an empty name. Bytes outside ASCII pass
  // through unchanged.
  const std::vector<Case> cases = {{"/tmp/data/Movies.qxd", "Movies.qxd"},
                                   {"/tmp/data/", "data"},
                                   {"/tmp/caf\xC3\xA9 db", "caf\xC3\xA9 db"},
                                   {"/", ""}};
  auto pathOf = Service<ZEPHpathFromFolderItemFn>("ZEPHpathFromFolderItem");
  auto property = Service<ZEPHGetPropValueStringFn>("ZEPHGetPropValueString");
  auto unlock = Service<ZEPHUnlockStringFn>("ZEPHUnlockString");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ObjectRef item = host.NewFolderItem(c.path);
    // Each call that returns a string hands the caller a reference, which has to be unlocked here.
    // The item's own holder does not cover it.
    TextString* path = pathOf(item.Get());
    EXPECT_EQ(ReadText(path), c.path);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->encoding, VANTOR_ENCODING_UTF8);
    unlock(path);
    // The invalid starting value proves that the service writes the result even when the name is
    // empty. For "/" it must store null; if it left the variable alone, ReadText would follow a
    // bad address.
    TextString* name = reinterpret_cast<TextString*>(1);
    EXPECT_TRUE(property(item.Get(), "Name", &name));
    EXPECT_EQ(ReadText(name), c.name);
    unlock(name);
  }
}

TEST_F(HostTest, ObjectServicesRefuseWhatIsNotTheirs) {
  auto pathOf = Service<ZEPHpathFromFolderItemFn>("ZEPHpathFromFolderItem");
  auto property = Service<ZEPHGetPropValueStringFn>("ZEPHGetPropValueString");
  auto unlockObject = Service<ZEPHUnlockObjectFn>("ZEPHUnlockObject");
  int notAnObject = 0;
  ObjectRef item = host.NewFolderItem("/tmp/x");
  EXPECT_EQ(pathOf(&notAnObject), nullptr);
  EXPECT_EQ(pathOf(nullptr), nullptr);
  // The same invalid starting value shows that a failed lookup clears the result to null, so a
  // caller that ignores the return value still has something it can pass on to unlock.
  TextString* out = reinterpret_cast<TextString*>(1);
  EXPECT_FALSE(property(item.Get(), "Colour", &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(property(&notAnObject, "Name", &out));
  EXPECT_FALSE(property(item.Get(), "Name", nullptr));
  unlockObject(&notAnObject);
  // Only giving back an object the host does not know counts as a refusal. The failed path and
  // property lookups above answer null or false and leave the counter alone.
  EXPECT_EQ(host.Refusals(), 1);
}

TEST_F(HostTest, ObjectLivesUntilItsLastReferenceIsGivenBack) {
  const int64_t before = host.LiveObjects();
  auto unlockObject = Service<ZEPHUnlockObjectFn>("ZEPHUnlockObject");
  ObjectRef item = host.NewFolderItem("/tmp/x");
  // The raw address is kept because both holders are emptied below. The references run 1, then 2
  // with Share, 1 after the first Reset, 2 with Retain, 1 after the second Reset, and 0 with the
  // unlock, which is where the live count drops.
  void* address = item.Get();
  ObjectRef second = item.Share();
  item.Reset();
  EXPECT_NE(host.Objects().Find(address), nullptr);
  ASSERT_TRUE(host.Objects().Retain(address));  // a reference handed to the plug-in
  second.Reset();
  EXPECT_EQ(host.LiveObjects(), before + 1);
  unlockObject(address);
  EXPECT_EQ(host.LiveObjects(), before);
  unlockObject(address);  // gone: refused
  EXPECT_EQ(host.Refusals(), 1);
}

// ---- The service table -------------------------------------------------------------------------

TEST_F(HostTest, EveryServiceOfTheInterfaceResolves) {
  const std::vector<std::string> names = {
      "RegisterPluginVersion",    "ZEPHGetQXVersion",
      "PluginRegisterDBEngine",   "PluginRegisterDBCursor",
      "PluginRegisterClass",      "RegisterDataSourceInterface",
      "RegisterDataSource",       "DesignAddDataSource",
      "ZEPHConstructDBDatabase",  "ZEPHGetDBFromZEPHdbDatabase",
      "ZEPHSetDBIsConnected",     "ZEPHdbDatabaseFromDBDatabase",
      "ZEPHdbCursorFromDBCursor", "ZEPHBuildString",
      "ZEPHSetStringEncoding",    "ZEPHUnlockString",
      "ZEPHUnlockObject",         "ZEPHpathFromFolderItem",
      "ZEPHLoadGlobalMethod",     "ZEPHLoadObjectMethod",
      "ZEPHGetPropValueString"};
  // The comparison covers order as well as content, so adding, removing or moving a service means
  // changing this list too.
  EXPECT_EQ(Host::ServiceNames(), names);
  std::vector<void*> seen;
  for (const std::string& name : names) {
    void* service = Host::Resolve(name.c_str());
    EXPECT_NE(service, nullptr) << name;
    // Distinct addresses catch two names wired to the same function, which the null check alone
    // would let through.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), service), 0) << name << " shares an address";
    seen.push_back(service);
  }
}

TEST_F(HostTest, UnknownOrWithheldNamesResolveToNull) {
  // Lookup is exact: a change of case or a trailing space is enough to miss. GetSaveFolderItem
  // misses for another reason, since it is a method found by its declaration through
  // ZEPHLoadGlobalMethod and not a service.
  for (const char* name :
       {"", "NoSuchService", "zephbuildstring", "ZEPHBuildString ", "GetSaveFolderItem"}) {
    EXPECT_EQ(Host::Resolve(name), nullptr) << name;
  }
  EXPECT_EQ(Host::Resolve(nullptr), nullptr);
  host.WithholdService("ZEPHBuildString");
  EXPECT_EQ(Host::Resolve("ZEPHBuildString"), nullptr);
  EXPECT_NE(Host::Resolve("ZEPHUnlockString"), nullptr);
  // The host keeps the names it was asked for in order, so the latest lookup stands last. This is
  // how a test can see what a plug-in looked for.
  EXPECT_EQ(host.RequestedServices().back(), "ZEPHUnlockString");
}

TEST_F(HostTest, VersionIsSettable) {
  auto version = Service<ZEPHGetQXVersionFn>("ZEPHGetQXVersion");
  EXPECT_EQ(version(), Host::kDefaultVersion);
  // The function pointer was fetched before this change, yet the next call gives the new value.
  // The version is read at call time and not fixed when the service is resolved.
  host.SetVersion(5.5);
  EXPECT_EQ(version(), 5.5);
}

TEST_F(HostTest, OnlyTheFirstHostIsCurrent) {
  // The fixture's host is still alive, so this one cannot become current. It must refuse to load a
  // plug-in, whose service calls would end up at the other host, and its destruction must leave
  // the first host current.
  Host second;
  EXPECT_FALSE(second.IsCurrent());
  EXPECT_FALSE(second.LoadPlugin(FAKE_PLUGIN_PATH));
  EXPECT_NE(second.LastError().find("another host"), std::string::npos);
  EXPECT_EQ(Host::Current(), &host);
}

// ---- Declarations
// ---------------------------------------------------------------------------------

TEST(DeclarationTest, MatchesBySignature) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // A match depends on the method name, the number and types of the parameters and the return
  // type. Letter case, spacing, parameter names and a ByVal prefix do not count. A missing return
  // type differs from a stated one, so Connect() does not match Connect() As Boolean.
  const std::vector<Case> cases = {
      {ZEPH_DECL_GET_SAVE_INFO, "getsaveinfo(b as folderitem, m as integer) AS STRING", true},
      {ZEPH_DECL_GET_FOLDER_ITEM, "GetFolderItem( s As String , m As Integer ) As FolderItem",
       true},
      {"Connect() As Boolean", "Connect()as Boolean", true},
      {"ReplaceSchemaData(newSchema As String)", "ReplaceSchemaData(ByVal s As String)", true},
      {ZEPH_DECL_GET_SAVE_INFO, "GetSaveInfo(base as FolderItem) as String", false},
      {ZEPH_DECL_GET_SAVE_INFO, "GetSaveInfo(base as FolderItem, mode as Double) as String", false},
      {"Connect() As Boolean", "Connect() As Integer", false},
      {"Connect() As Boolean", "Connect()", false},
      {"Connect() As Boolean", "Connected() As Boolean", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameDeclaration(c.a, c.b), c.same) << c.a << " | " << c.b;
  }
}

TEST(DeclarationTest, RejectsMalformedText) {
  // A declaration needs a name, both parentheses and a type for each parameter. An empty
  // parameter, a trailing comma, an "as" without a type and words after the return type all reject
  // the whole text, with no partial result.
  for (const char* text : {"", "Connect", "Connect(", "(x as Integer)", "F(x)", "F(x as)",
                           "F(x as Integer,)", "F() as", "F() as Integer extra", "F(,)"}) {
    EXPECT_FALSE(ParseDeclaration(text).has_value()) << text;
  }
  std::optional<Declaration> parsed = ParseDeclaration(ZEPH_DECL_GET_SAVE_INFO);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->name, "GetSaveInfo");
  // Parameter names are dropped and types keep their spelling, so ignoring case is left to the
  // comparison. The extra parentheses around the vector stop the macro from splitting its argument
  // at the comma inside the braces.
  EXPECT_EQ(parsed->parameterTypes, (std::vector<std::string>{"FolderItem", "Integer"}));
  EXPECT_EQ(parsed->returnType, "String");
}

TEST_F(HostTest, MethodsAreFoundByDeclaration) {
  auto global = Service<ZEPHLoadGlobalMethodFn>("ZEPHLoadGlobalMethod");
  auto object = Service<ZEPHLoadObjectMethodFn>("ZEPHLoadObjectMethod");
  ObjectRef item = host.NewFolderItem("/tmp/x");
  EXPECT_NE(global(nullptr, ZEPH_DECL_GET_SAVE_FOLDER_ITEM), nullptr);
  EXPECT_NE(global(nullptr, ZEPH_DECL_GET_OPEN_FOLDER_ITEM), nullptr);
  EXPECT_NE(global(nullptr, ZEPH_DECL_GET_FOLDER_ITEM), nullptr);
  // Global lookup follows the same matching rules as SameDeclaration: lower case and a renamed
  // parameter still match, while an Integer parameter in place of the String does not.
  EXPECT_NE(global(nullptr, "getopenfolderitem(f as string) as folderitem"), nullptr);
  EXPECT_EQ(global(nullptr, "GetOpenFolderItem(f as Integer) as FolderItem"), nullptr);
  EXPECT_EQ(global(nullptr, ZEPH_DECL_GET_SAVE_INFO), nullptr);  // a folder item's method
  EXPECT_EQ(global(nullptr, nullptr), nullptr);
  // Global methods and object methods are separate sets. GetSaveInfo is found only through an item
  // and GetFolderItem only globally, and the wrong route gives null. So does a pointer that is no
  // host object.
  EXPECT_NE(object(item.Get(), ZEPH_DECL_GET_SAVE_INFO), nullptr);
  EXPECT_NE(object(item.Get(), ZEPH_DECL_GET_RELATIVE), nullptr);
  EXPECT_EQ(object(item.Get(), ZEPH_DECL_GET_FOLDER_ITEM), nullptr);
  int notAnObject = 0;
  EXPECT_EQ(object(&notAnObject, ZEPH_DECL_GET_SAVE_INFO), nullptr);
  EXPECT_EQ(object(nullptr, ZEPH_DECL_GET_SAVE_INFO), nullptr);
}

// ---- Dialogs and save information
// -------------------------------------------------------------------

TEST_F(HostTest, DialogsAreAnsweredByTheFrontEnd) {
  std::vector<DialogRequest> asked;
  std::optional<std::string> answer = dir.Path("chosen.qxd");
  // The callback captures by reference, so assigning to answer later changes what the next dialog
  // returns without installing a new callback. The variables must outlive every dialog, which
  // holds here because they are locals of this test.
  host.SetDialogAnswer([&](const DialogRequest& request) {
    asked.push_back(request);
    return answer;
  });
  auto global = Service<ZEPHLoadGlobalMethodFn>("ZEPHLoadGlobalMethod");
  auto save =
      AsMethod<ZEPHGetSaveFolderItemMethod>(global(nullptr, ZEPH_DECL_GET_SAVE_FOLDER_ITEM));
  auto open =
      AsMethod<ZEPHGetOpenFolderItemMethod>(global(nullptr, ZEPH_DECL_GET_OPEN_FOLDER_ITEM));
  auto pathOf = Service<ZEPHpathFromFolderItemFn>("ZEPHpathFromFolderItem");
  auto unlock = Service<ZEPHUnlockStringFn>("ZEPHUnlockString");
  auto unlockObject = Service<ZEPHUnlockObjectFn>("ZEPHUnlockObject");

  StringRef filter = host.NewString("????");
  StringRef defName = host.NewString("ZephDB.qxd");
  // The chosen item arrives with a reference owned by the caller, just as a plug-in would receive
  // it, so it is unlocked by hand below. The filter and default name stay owned by their holders.
  void* item = save(filter.Get(), defName.Get());
  ASSERT_NE(item, nullptr);
  TextString* path = pathOf(item);
  EXPECT_EQ(ReadText(path), dir.Path("chosen.qxd"));
  unlock(path);
  unlockObject(item);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, DialogRequest::Kind::kSave);
  EXPECT_EQ(asked[0].filter, "????");
  EXPECT_EQ(asked[0].defaultName, "ZephDB.qxd");

  answer = std::nullopt;  // the user cancels
  // Cancelling gives a null item, yet the request still reaches the front end and is recorded. A
  // plug-in has to check for null before using the result.
  EXPECT_EQ(open(filter.Get()), nullptr);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, DialogRequest::Kind::kOpen);

  host.SetDialogAnswer(nullptr);  // a front end without dialogs cancels them all
  EXPECT_EQ(save(filter.Get(), defName.Get()), nullptr);
}

TEST_F(HostTest, SaveInformationLocatesTheItemAgain) {
  struct Case {
    std::string item;
    std::string info;
  };
  const std::string base = dir.Root();
  // Items under the base folder are stored relative to it, others by full path. The last case is a
  // neighbour whose path merely begins with the same characters: for a base of /t/b it is
  // /t/bx/d.qxd. A prefix test that ignored the separator would wrongly shorten it.
  const std::vector<Case> cases = {{base + "/a.qxd", "a.qxd"},
                                   {base + "/sub/b.qxd", "sub/b.qxd"},
                                   {"/elsewhere/c.qxd", "/elsewhere/c.qxd"},
                                   {base + "x/d.qxd", base + "x/d.qxd"}};
  auto global = Service<ZEPHLoadGlobalMethodFn>("ZEPHLoadGlobalMethod");
  auto object = Service<ZEPHLoadObjectMethodFn>("ZEPHLoadObjectMethod");
  auto pathOf = Service<ZEPHpathFromFolderItemFn>("ZEPHpathFromFolderItem");
  auto unlock = Service<ZEPHUnlockStringFn>("ZEPHUnlockString");
  auto unlockObject = Service<ZEPHUnlockObjectFn>("ZEPHUnlockObject");
  auto folderItem = AsMethod<ZEPHGetFolderItemMethod>(global(nullptr, ZEPH_DECL_GET_FOLDER_ITEM));

  // The null path is the empty string, and for it the method answers with the base folder that
  // SetUp gave the host. The reference is held through the whole loop and given back at the end.
  void* baseItem = folderItem(nullptr, 0);
  TextString* basePath = pathOf(baseItem);
  EXPECT_EQ(ReadText(basePath), base);
  unlock(basePath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ObjectRef item = host.NewFolderItem(c.item);
    // An object method takes its object as the first argument, so finding it on an item does not
    // bind it to that item. The item has to be passed again in the call.
    auto saveInfo = AsMethod<ZEPHGetSaveInfoMethod>(object(item.Get(), ZEPH_DECL_GET_SAVE_INFO));
    auto relative = AsMethod<ZEPHGetRelativeMethod>(object(baseItem, ZEPH_DECL_GET_RELATIVE));
    TextString* info = saveInfo(item.Get(), baseItem, 0);
    EXPECT_EQ(ReadText(info), c.info);
    // The round trip is the real requirement: whatever form the information took, relative or
    // full, it must lead back to the same path from the same base. The string is unlocked only
    // after this use.
    void* again = relative(baseItem, info);
    TextString* path = pathOf(again);
    EXPECT_EQ(ReadText(path), c.item);
    unlock(path);
    unlockObject(again);
    unlock(info);
  }
  auto relative = AsMethod<ZEPHGetRelativeMethod>(object(baseItem, ZEPH_DECL_GET_RELATIVE));
  EXPECT_EQ(relative(baseItem, nullptr), nullptr);  // empty save information locates nothing
  unlockObject(baseItem);
  EXPECT_EQ(host.Refusals(), 0);
}

// ---- Loading a plug-in
// ---------------------------------------------------------------------------

TEST_F(HostTest, LoadFailuresAreReported) {
  // A failed load has to leave the host as if it had never been tried. The two failures here, a
  // missing file and a library without the entry function, are followed by a load that must still
  // succeed.
  EXPECT_FALSE(host.LoadPlugin(dir.Path("missing.so")));
  EXPECT_NE(host.LastError().find("missing.so"), std::string::npos);
  EXPECT_FALSE(host.IsLoaded());
  EXPECT_FALSE(host.RunPluginMain());
  EXPECT_EQ(host.PluginSymbol("ZEPHPluginMain"), nullptr);

  EXPECT_FALSE(host.LoadPlugin(FAKE_PLUGIN_WITHOUT_ENTRY_PATH));
  EXPECT_NE(host.LastError().find("ZEPHPluginMain"), std::string::npos);
  EXPECT_FALSE(host.IsLoaded());

  ASSERT_TRUE(host.LoadPlugin(FAKE_PLUGIN_PATH));
  EXPECT_FALSE(host.LoadPlugin(FAKE_PLUGIN_PATH));  // one plug-in per host
  // The refused second load must not disturb the first plug-in. The symbol is looked up in the
  // library that is still loaded, and the error names what was missing.
  EXPECT_EQ(host.PluginSymbol("NoSuchSymbol"), nullptr);
  EXPECT_NE(host.LastError().find("NoSuchSymbol"), std::string::npos);
}

TEST_F(HostTest, NothingRegisteredMeansNothingToCall) {
  // With no plug-in there are no definitions to call through. Each entry point must answer false,
  // empty or invalid instead of following a null record, and the default-made Database and Cursor
  // keep the same rule.
  EXPECT_EQ(host.Engine(), nullptr);
  EXPECT_FALSE(host.NewInstance().IsValid());
  EXPECT_NE(host.LastError().find(VANTOR_CLASS_NAME), std::string::npos);
  EXPECT_TRUE(host.ColumnTypes().empty());
  EXPECT_FALSE(host.ChooseDataSource(VANTOR_DATA_SOURCE_NEW_ENTRY));
  EXPECT_FALSE(host.OpenDataSource({"x", VANTOR_DATA_SOURCE_KEY, {}}).IsValid());
  Database none;
  EXPECT_FALSE(none.Connect());
  EXPECT_FALSE(none.Execute("select 1"));
  EXPECT_FALSE(none.Select("select 1").IsValid());
  Cursor closed;
  EXPECT_FALSE(closed.Next());
  EXPECT_EQ(closed.ColumnCount(), 0);
}

// A host with the fake plug-in loaded and registered.
class FakePluginTest : public HostTest {
 protected:
  void SetUp() override {
    // The base runs first, so the baseline counts are taken before the plug-in is loaded. Strings
    // or objects the plug-in creates while registering and never returns therefore count as leaks.
    HostTest::SetUp();
    ASSERT_TRUE(host.LoadPlugin(FAKE_PLUGIN_PATH)) << host.LastError();
    ASSERT_TRUE(host.RunPluginMain());
  }
  void TearDown() override {
    // Many plug-in mistakes, such as unlocking a string twice, do no visible harm because the host
    // refuses them. This check turns them into failures for every test of this fixture.
    EXPECT_EQ(host.Refusals(), 0) << "the host refused a call";
    HostTest::TearDown();
  }

  template <typename T>
  T Probe(const char* name) {
    using Fn = T (*)();
    // T must be the return type of the exported function, as the cast cannot check it. A missing
    // symbol fails the test and yields T{} instead of calling through null.
    auto fn = reinterpret_cast<Fn>(host.PluginSymbol(name));
    EXPECT_NE(fn, nullptr) << name;
    return fn != nullptr ? fn() : T{};
  }

  // A connected instance over a new file in the test's directory.
  Database Connected() {
    Database database = host.NewInstance();
    // The file must be set before it can be created, and creating it also connects. The local
    // holder lets go on return, but the instance keeps its own reference through the property.
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    ObjectRef file = host.NewFolderItem(dir.Path("test.qxd"));
    EXPECT_TRUE(database.SetDatabaseFile(file.Get()));
    EXPECT_TRUE(database.CreateDatabaseFile());
    return database;
  }
};

TEST_F(FakePluginTest, StoresWhatThePluginRegistered) {
  EXPECT_EQ(host.PluginVersion(), 7);
  EXPECT_EQ(Probe<double>("FakePluginSeenHostVersion"), Host::kDefaultVersion);
  EXPECT_EQ(Probe<int>("FakePluginUnknownServiceAnsweredNull"), 1);

  DBEngineDefinition* engine = host.Engine();
  ASSERT_NE(engine, nullptr);
  // The records are read by word index because they are laid out as plain pointer-sized words.
  // This checks that the host stored the plug-in's values at the positions the interface fixes.
  EXPECT_EQ(Word(engine, kDBEngineVersionWord), 7u);
  EXPECT_EQ(Word(engine, kDBEngineFlagsWord), 0x1C00u);
  EXPECT_NE(Word(engine, kDBEngineDirectSQLExecuteSlot), 0u);
  EXPECT_EQ(Word(engine, 7), 0u);
  ASSERT_NE(host.CursorDefinition(), nullptr);
  EXPECT_EQ(Word(host.CursorDefinition(), kDBCursorVersionWord), 7u);
  EXPECT_NE(Word(host.CursorDefinition(), kDBCursorColumnTypeSlot), 0u);

  // Class names are matched without regard to case, but the whole name has to match, so "Database"
  // finds nothing.
  ClassDefinition* definition = host.FindClass("zephdatabase");
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(Word(definition, kClassDataSizeWord), sizeof(DatabaseHandle));
  // Written by the host at registration.
  EXPECT_EQ(Word(definition, kClassDataOffsetWord), kInstanceDataOffset);
  EXPECT_EQ(Word(definition, kClassMethodCountWord), 5u);
  EXPECT_EQ(host.FindClass("Database"), nullptr);

  ASSERT_EQ(host.DataSourceInterfaces().size(), 1u);
  EXPECT_EQ(host.DataSourceInterfaces()[0].entryName, VANTOR_DATA_SOURCE_NEW_ENTRY);
  ASSERT_EQ(host.DataSourceKinds().size(), 1u);
  EXPECT_EQ(host.DataSourceKinds()[0].key, VANTOR_DATA_SOURCE_KEY);

  const std::vector<ColumnTypeInfo> types = host.ColumnTypes();
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].code, 3);
  EXPECT_EQ(types[0].name, "Integer");
  EXPECT_EQ(types[1].code, 5);
  EXPECT_EQ(types[1].name, "VarChar");
}

TEST_F(FakePluginTest, InstanceHandleLiesAtTheDataOffset) {
  Database database = host.NewInstance();
  ASSERT_TRUE(database.IsValid());
  EXPECT_TRUE(database.IsInstance());
  // The plug-in's data lies inside the object at a fixed distance from its start. Host and plug-in
  // compute the handle separately, so the service must return the very same address. The data
  // starts out with a null database pointer.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(database.Handle()),
            static_cast<unsigned char*>(database.Object()) + kInstanceDataOffset);
  auto get = Service<ZEPHGetDBFromZEPHdbDatabaseFn>("ZEPHGetDBFromZEPHdbDatabase");
  EXPECT_EQ(get(database.Object()), database.Handle());
  EXPECT_EQ(database.Handle()->database, nullptr);
  // Class methods are also found through the object-method service.
  auto object = Service<ZEPHLoadObjectMethodFn>("ZEPHLoadObjectMethod");
  EXPECT_NE(object(database.Object(), VANTOR_DECL_CONNECT), nullptr);
  EXPECT_EQ(object(database.Object(), "Connect() As Integer"), nullptr);
}

TEST_F(FakePluginTest, DatabaseFileIsAHostManagedProperty) {
  Database database = host.NewInstance();
  EXPECT_FALSE(database.Connect());  // no file yet
  ObjectRef missing = host.NewFolderItem(dir.Path("missing.qxd"));
  ASSERT_TRUE(database.SetDatabaseFile(missing.Get()));
  EXPECT_EQ(database.DatabaseFile(), missing.Get());
  EXPECT_EQ(database.Handle()->databaseFile, missing.Get());
  // One reference belongs to the local holder and one to the property. Setting another file below
  // drops the property's share, leaving 1, so the old item lives on only through its holder.
  EXPECT_EQ(host.Objects().Find(missing.Get())->References(), 2);
  EXPECT_FALSE(database.Connect());
  EXPECT_FALSE(database.IsConnected());

  ObjectRef created = host.NewFolderItem(dir.Path("created.qxd"));
  ASSERT_TRUE(database.SetDatabaseFile(created.Get()));
  EXPECT_EQ(host.Objects().Find(missing.Get())->References(), 1);  // the old value let go
  int notAnObject = 0;
  // A pointer that is no host object and an unknown property name are both refused, and the
  // earlier value stays in place: the create call that follows still works with the second file.
  EXPECT_FALSE(database.SetDatabaseFile(&notAnObject));
  EXPECT_FALSE(host.SetObjectProperty(database.Object(), "NoSuchProperty", created.Get()));
  EXPECT_TRUE(database.CreateDatabaseFile());
  EXPECT_TRUE(database.IsConnected());
  EXPECT_TRUE(database.Connect());  // already open
}

TEST_F(FakePluginTest, ClassMethodsPassAndReturnStrings) {
  Database database = Connected();
  // The fake plug-in answers with the length of the table name, 6 for "Movies" here and 3 for
  // "abc" in the version test, which shows that the text arrived complete.
  EXPECT_EQ(database.LastRowID("Movies"), 6);
  EXPECT_EQ(database.GetSchemaData(), "no schema yet");
  EXPECT_TRUE(database.ReplaceSchemaData("tables: Movies"));
  EXPECT_EQ(database.GetSchemaData(), "tables: Movies");
  EXPECT_TRUE(host.LastError().empty());
}

TEST_F(FakePluginTest, ExecuteReportsStatesThroughTheEngine) {
  Database database = Connected();
  EXPECT_TRUE(database.Execute("create table t (a integer)"));
  EXPECT_EQ(Probe<const char*>("FakePluginLastStatement"),
            std::string("create table t (a integer)"));
  EXPECT_EQ(database.LastErrorCode(), 0);
  EXPECT_EQ(database.LastErrorString(), "Success [00000]");
  // Execute returns true although the statement fails: it reports that the engine was called.
  // Whether the statement worked has to be read from the error code and text afterwards.
  EXPECT_TRUE(database.Execute("fail on a missing table"));
  EXPECT_EQ(database.LastErrorCode(), 42);
  EXPECT_EQ(database.LastErrorString(), "Error: Table not found. [42S02]");
}

TEST_F(FakePluginTest, EmptySlotsAreReportedNotCalled) {
  Database database = Connected();
  // The plug-in left these slots at zero. The host must look before calling and name the slot in
  // its error, while a filled slot of the same engine, the table schema, keeps working.
  EXPECT_FALSE(database.FieldSchema("t").IsValid());
  EXPECT_NE(host.LastError().find("field-schema"), std::string::npos);
  EXPECT_FALSE(database.IndexSchema("t").IsValid());
  EXPECT_NE(host.LastError().find("index-schema"), std::string::npos);
  Cursor tables = database.TableSchema();
  EXPECT_TRUE(tables.IsValid());
}

TEST_F(FakePluginTest, SelectWalksTheCursorInTheHostsForms) {
  Database database = Connected();
  // A null cursor is a legitimate answer from the plug-in, so the result is invalid but no host
  // error is set. Callers can tell this apart from a call the host could not make.
  EXPECT_FALSE(database.Select("update t set a = 1").IsValid());  // the plug-in answers null
  EXPECT_TRUE(host.LastError().empty());

  Cursor cursor = database.Select("select * from t");
  ASSERT_TRUE(cursor.IsValid());
  EXPECT_EQ(cursor.RowCount(), 2);
  ASSERT_EQ(cursor.ColumnCount(), 3);
  EXPECT_EQ(cursor.ColumnName(0), "ID");
  EXPECT_EQ(cursor.ColumnName(2), "Born");
  EXPECT_EQ(cursor.ColumnName(3), std::nullopt);
  // A new cursor stands before its first row. Names and counts are already known, but types read
  // as 0 and values as absent until Next succeeds.
  EXPECT_EQ(cursor.ColumnType(0), 0);  // before the first row
  EXPECT_FALSE(cursor.Value(0).present);

  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.ColumnType(1), kVantorTypeString);
  CellValue id = cursor.Value(0);
  EXPECT_TRUE(id.present);
  EXPECT_EQ(id.type, kVantorTypeInteger);
  EXPECT_EQ(id.size, 4);
  EXPECT_EQ(id.Integer(), 1);
  CellValue name = cursor.Value(1);
  // A text cell reports a different type from its column: the column says string, while the value
  // carries the string-slot form. Its size of 4 is not the text length either, as "Ann" has three
  // bytes.
  EXPECT_EQ(name.type, kVantorValueStringSlot);
  EXPECT_EQ(name.size, 4);
  EXPECT_EQ(name.text, "Ann");
  EXPECT_EQ(name.encoding, VANTOR_ENCODING_UTF8);
  CellValue born = cursor.Value(2);
  EXPECT_EQ(born.type, kVantorTypeDate);
  // The date is three 16-bit numbers with the high byte first: 0x07C0 is 1984, 0x0005 is 5 and
  // 0x0006 is 6. Field counts these numbers and not bytes, so Field(2) is the day.
  EXPECT_EQ(born.bytes, (std::vector<unsigned char>{0x07, 0xC0, 0x00, 0x05, 0x00, 0x06}));
  EXPECT_EQ(born.Field(0), 1984);
  EXPECT_EQ(born.Field(2), 6);

  ASSERT_TRUE(cursor.Next());
  // The failed step still moves the cursor past the last row. That is why the Prev below lands on
  // the second row, O'Brien; had the position stayed put, it would give Ann.
  EXPECT_FALSE(cursor.Next());  // past the end
  cursor.Prev();
  EXPECT_EQ(cursor.Value(1).text, "O'Brien");
  cursor.First();
  EXPECT_EQ(cursor.Value(0).Integer(), 1);
  cursor.Last();
  EXPECT_EQ(cursor.Value(0).Integer(), 2);
}

TEST_F(FakePluginTest, UpdatePassesTheChangesInOrder) {
  Database database = Connected();
  Cursor cursor = database.Select("select * from t");
  ASSERT_TRUE(cursor.Next());
  // The columns are deliberately out of order. The plug-in must see 1, 0, 2 as given and not
  // sorted, and the empty text must arrive as a change of its own instead of being skipped.
  EXPECT_TRUE(cursor.Update({{1, "O'Brien"}, {0, "7"}, {2, ""}}));
  EXPECT_EQ(Probe<const char*>("FakePluginLastUpdate"), std::string("1=O'Brien;0=7;2=;"));
  EXPECT_TRUE(cursor.Delete());
  EXPECT_TRUE(cursor.Delete());
  EXPECT_EQ(Probe<int>("FakePluginDeleteCount"), 2);
}

TEST_F(FakePluginTest, ClosedCursorAnswersNothing) {
  Database database = Connected();
  Cursor cursor = database.Select("select * from t");
  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(Probe<int>("FakePluginOpenCursors"), 1);
  // Closing reaches the plug-in at once and does not wait for the variable to go out of scope: its
  // open count drops from 1 to 0 here. Later calls fail in the host with an error that says
  // closed.
  cursor.Close();
  EXPECT_EQ(Probe<int>("FakePluginOpenCursors"), 0);
  EXPECT_FALSE(cursor.IsValid());
  EXPECT_FALSE(cursor.Value(0).present);
  EXPECT_FALSE(cursor.Next());
  EXPECT_FALSE(cursor.Update({{0, "1"}}));
  EXPECT_NE(host.LastError().find("closed"), std::string::npos);
  cursor.Close();  // twice is harmless
}

TEST_F(FakePluginTest, ReleasingTheInstanceRunsItsDestructorAndCloses) {
  const int64_t objects = host.LiveObjects();
  {
    Database database = Connected();
    // Declared after the database, so it is released first when the block ends. The three objects
    // counted below include the file, whose only remaining reference is the instance's property.
    Cursor cursor = database.Select("select * from t");
    EXPECT_EQ(host.LiveObjects(), objects + 3);  // instance, its file, the cursor
  }
  // The destructor gave back the file; the close freed the plug-in's database (or the leak
  // checker says otherwise).
  EXPECT_EQ(host.LiveObjects(), objects);
  EXPECT_EQ(Probe<int>("FakePluginOpenCursors"), 0);
}

TEST_F(FakePluginTest, DataSourceIsChosenThroughTheDialogAndOpened) {
  host.SetDialogAnswer([&](const DialogRequest&) { return dir.Path("Films.qxd"); });
  ASSERT_TRUE(host.ChooseDataSource(VANTOR_DATA_SOURCE_NEW_ENTRY));
  ASSERT_EQ(host.DataSources().size(), 1u);
  const DataSourceRecord& source = host.DataSources()[0];
  EXPECT_EQ(source.displayName, "Films.qxd");
  EXPECT_EQ(source.key, VANTOR_DATA_SOURCE_KEY);
  // The record starts with a four-byte length, high byte first, followed by the text: 9 for the
  // nine letters of Films.qxd. The folder is not part of it.
  const std::vector<unsigned char> expected = {0,   0,   0,   9,   'F', 'i', 'l',
                                               'm', 's', '.', 'q', 'x', 'd'};
  EXPECT_EQ(source.data, expected);

  // A database opened from a data source has an engine handle but no class instance behind it.
  // Statements go through the engine and work, while Connect is a class method and fails with an
  // error saying so.
  Database database = host.OpenDataSource(source);
  ASSERT_TRUE(database.IsValid()) << host.LastError();
  EXPECT_FALSE(database.IsInstance());
  EXPECT_TRUE(database.IsConnected());
  EXPECT_TRUE(database.Execute("select 1"));
  EXPECT_EQ(Probe<const char*>("FakePluginLastStatement"), std::string("select 1"));
  EXPECT_FALSE(database.Connect());
  EXPECT_NE(host.LastError().find("class instance"), std::string::npos);
}

TEST_F(FakePluginTest, CancelledOrBrokenDataSourcesAddAndOpenNothing) {
  // Choosing returns true when the entry exists and its plug-in code was called, even if the user
  // cancels. Only the list of data sources shows whether one was added. An unknown entry name
  // returns false.
  ASSERT_TRUE(host.ChooseDataSource(VANTOR_DATA_SOURCE_NEW_ENTRY));  // no answer: cancelled
  EXPECT_TRUE(host.DataSources().empty());
  EXPECT_FALSE(host.ChooseDataSource("#999"));

  // The first record claims 20 bytes but carries 2, the second is too short to hold even the
  // four-byte length, and the third names a kind that was not registered. Each must fail to open
  // without reading past its data.
  const std::vector<DataSourceRecord> broken = {
      {"short", VANTOR_DATA_SOURCE_KEY, {0, 0, 0, 20, 'a', 'b'}},
      {"tiny", VANTOR_DATA_SOURCE_KEY, {0, 0}},
      {"unknown kind", "otherdb", {0, 0, 0, 1, 'a'}},
  };
  for (const DataSourceRecord& source : broken) {
    EXPECT_FALSE(host.OpenDataSource(source).IsValid()) << source.displayName;
    EXPECT_FALSE(host.LastError().empty());
  }
}

TEST(HostVersionTest, OlderHostsGetShortMethodTablesOrNothing) {
  struct Case {
    double version;
    bool registers;
  };
  // At 5.0 the plug-in still runs and reports its version but registers no engine; from 5.5 on it
  // does. The two later versions check that the wider range works as well.
  for (const Case& c : {Case{5.0, false}, Case{5.5, true}, Case{5.9, true}, Case{2024.0, true}}) {
    SCOPED_TRACE(c.version);
    TempDir dir;
    // Each round needs a new host, since a host takes one plug-in and the version must be set
    // before the plug-in's main function asks for it. These tests avoid the fixture because its
    // host would already be the current one.
    Host host;
    host.SetVersion(c.version);
    ASSERT_TRUE(host.LoadPlugin(FAKE_PLUGIN_PATH));
    ASSERT_TRUE(host.RunPluginMain());
    EXPECT_EQ(host.PluginVersion(), 7);
    EXPECT_EQ(host.Engine() != nullptr, c.registers);
    if (!c.registers) continue;
    Database database = host.NewInstance();
    ObjectRef file = host.NewFolderItem(dir.Path("v.qxd"));
    ASSERT_TRUE(database.SetDatabaseFile(file.Get()));
    EXPECT_TRUE(database.CreateDatabaseFile()) << host.LastError();
    EXPECT_EQ(database.LastRowID("abc"), 3);
  }
}

TEST(HostServiceTest, AWithheldRegistrationLeavesTheRestWorking) {
  TempDir dir;
  Host host;
  // Services must be withheld before the plug-in runs, as it looks them up then. With class
  // registration gone there is no instance to make, but the engine is registered separately and
  // must still arrive.
  host.WithholdService("PluginRegisterClass");
  host.WithholdService("ZEPHSetStringEncoding");
  ASSERT_TRUE(host.LoadPlugin(FAKE_PLUGIN_PATH));
  ASSERT_TRUE(host.RunPluginMain());
  EXPECT_TRUE(host.Classes().empty());
  EXPECT_FALSE(host.NewInstance().IsValid());
  EXPECT_NE(host.Engine(), nullptr);
  // The list includes names that were answered with null, so a withheld service still shows that
  // the plug-in asked for it.
  const auto& asked = host.RequestedServices();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "PluginRegisterClass"), asked.end());
}

TEST(HostLifetimeTest, HostEndsWhatIsStillLiveBeforeUnloading) {
  // A second handle keeps the library loaded so that its counters can be read afterwards.
  std::string reason;
  void* library = platform::OpenLibrary(FAKE_PLUGIN_PATH, &reason);
  ASSERT_NE(library, nullptr);
  auto openCursors =
      reinterpret_cast<int (*)()>(platform::LibrarySymbol(library, "FakePluginOpenCursors"));
  ASSERT_NE(openCursors, nullptr);
  {
    TempDir dir;
    Host host;
    ASSERT_TRUE(host.LoadPlugin(FAKE_PLUGIN_PATH));
    ASSERT_TRUE(host.RunPluginMain());
    Database database = host.NewInstance();
    ObjectRef file = host.NewFolderItem(dir.Path("left.qxd"));
    ASSERT_TRUE(database.SetDatabaseFile(file.Get()));
    ASSERT_TRUE(database.CreateDatabaseFile());
    Cursor cursor = database.Select("select * from t");
    // References the plug-in never gave back: only the host's own teardown can end these.
    ASSERT_TRUE(host.Objects().Retain(cursor.Object()));
    ASSERT_TRUE(host.Objects().Retain(database.Object()));
    cursor = Cursor();
    database = Database();
    file.Reset();
    EXPECT_EQ(openCursors(), 1);
    // The three are the cursor, the instance and the file. The file's holder was reset, but the
    // surviving instance still keeps it through its property.
    EXPECT_EQ(host.LiveObjects(), 3);
  }
  // The count can reach 0 only if the host closed the cursor through the plug-in while being
  // destroyed, before it let go of the library. The current host is cleared as well, so that a
  // later one can take its place.
  EXPECT_EQ(openCursors(), 0);
  EXPECT_EQ(Host::Current(), nullptr);
  // This comes last because openCursors points into the library and must not be called once the
  // final handle is gone.
  platform::CloseLibrary(library);
}

}  // namespace
}  // namespace vantor::host
