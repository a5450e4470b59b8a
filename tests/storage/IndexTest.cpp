// Tests of indexes: entries, key look-up with value equality, and the index file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "foundation/Shortcuts.h"
#include "storage/Index.h"
#include "storage/Storage.h"
#include "support/FileImage.h"
#include "support/MemoryTable.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

class IndexTest : public StringLeakCheck {};

TEST_F(IndexTest, LookupFollowsEntriesAsTheyChange) {
  VantorIndex index(TextString::FromText("i"), {1, 2});
  EXPECT_EQ(index.GetColumnIDs(), (std::vector<int32_t>{1, 2}));
  std::vector<VantorValue> keys{Int(42), Str("Monday")};
  EXPECT_EQ(index.Lookup(keys), -1);
  index.AddEntry(keys, 1042);
  EXPECT_EQ(index.Lookup(keys), 1042);
  keys[0] = Int(45);
  EXPECT_EQ(index.Lookup(keys), -1);
  index.AddEntry(keys, 1045);
  EXPECT_EQ(index.Lookup(keys), 1045);
  index.RemoveEntry(1045);
  EXPECT_EQ(index.Lookup(keys), -1);
  keys[0] = Int(42);
  EXPECT_EQ(index.Lookup(keys), 1042);
  // Equality reads the other side as the entry's type: "42" as an integer, MONDAY without case.
  EXPECT_EQ(index.Lookup({Str("42"), Str("MONDAY")}), 1042);

  index.AddEntry({Int(7), Str("x")}, 7);
  index.AddEntry({Int(8), Str("y")}, 1042);  // replaces in place, keeping the position
  EXPECT_EQ(index.EntryCount(), 2);
  VantorValue value;
  ASSERT_TRUE(index.GetEntryValue(1042, 2, &value));
  EXPECT_EQ(value.GetString().View(), "y");
  EXPECT_FALSE(index.GetEntryValue(1042, 3, &value));
  EXPECT_FALSE(index.GetEntryValue(99, 1, &value));
  EXPECT_EQ(index.Lookup({Int(8), Str("y")}), 1042);
}

// Removing entries keeps the others in insertion order, however many go: the first of equal keys
// is still found first, the file still lists the entries in their order, and the integer keys'
// rows are found.
TEST_F(IndexTest, RemovalsKeepTheOrderOfTheEntriesLeft) {
  VantorIndex index(TextString::FromText("i"), {1});
  for (int32_t row = 1; row <= 100; ++row) index.AddEntry({Int(row % 10)}, row);
  for (int32_t row = 1; row <= 100; ++row) {
    if (row % 3 != 0) index.RemoveEntry(row);
  }
  EXPECT_EQ(index.EntryCount(), 33);
  EXPECT_EQ(index.Lookup({Int(3)}), 3);
  EXPECT_EQ(index.Lookup({Int(1)}), 21);
  std::vector<int32_t> rows;
  ASSERT_TRUE(index.RowsWithInteger(6, &rows));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int32_t>{6, 36, 66, 96}));
  index.AddEntry({Int(6)}, 200);
  index.RemoveEntry(36);
  ASSERT_TRUE(index.RowsWithInteger(6, &rows));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int32_t>{6, 66, 96, 200}));
  // Keys below and above those held find no rows.
  for (int32_t key : {-1, 10, 1 << 30}) {
    rows = {7};
    ASSERT_TRUE(index.RowsWithInteger(key, &rows));
    EXPECT_TRUE(rows.empty()) << key;
  }

  std::string bytes;
  ASSERT_TRUE(index.Save(Image(&bytes)));
  VantorIndex back(TextString::FromText("i"), {});
  back.Load(Image(&bytes));
  EXPECT_EQ(back.EntryCount(), 33);
  EXPECT_EQ(back.Lookup({Int(1)}), 21);
  // A key that is no integer, or several key columns, and the index cannot tell.
  back.AddEntry({Str("6")}, 300);
  EXPECT_FALSE(back.RowsWithInteger(6, &rows));
  VantorIndex pair(TextString::FromText("p"), {1, 2});
  EXPECT_FALSE(pair.RowsWithInteger(6, &rows));
}

// In a large index, the rows of every key are found, a key's rows lying across any stretch of
// the sorted keys, as a walk over all entries finds them, with the shortcuts on and off.
TEST_F(IndexTest, IntegerKeysOfALargeIndexFindTheRowsAWalkFinds) {
  VantorIndex index(TextString::FromText("i"), {1});
  std::map<int32_t, std::vector<int32_t>> expected;
  // Runs of one key of every length up to 150, with gaps between the keys.
  int32_t row = 1;
  for (int32_t key = 0; key < 300; key += 2) {
    for (int32_t n = 0; n < key / 2 + 1; ++n, ++row) {
      index.AddEntry({Int(key * 3 - 100)}, row);
      expected[key * 3 - 100].push_back(row);
    }
  }
  for (bool shortcuts : {true, false}) {
    SetShortcutsEnabled(shortcuts);
    for (int32_t key = -110; key < 810; ++key) {
      std::vector<int32_t> rows;
      ASSERT_TRUE(index.RowsWithInteger(key, &rows));
      const auto found = expected.find(key);
      EXPECT_EQ(rows, found == expected.end() ? std::vector<int32_t>{} : found->second) << key;
    }
  }
  SetShortcutsEnabled(true);
}

TEST_F(IndexTest, SavedIndexesLoadBackWithTheirColumns) {
  std::string empty;
  VantorIndex none(TextString::FromText("e"), {3, 1});
  ASSERT_TRUE(none.Save(Image(&empty)));
  EXPECT_FALSE(none.IsChanged());
  VantorIndex loaded(TextString::FromText("e"), {});
  loaded.Load(Image(&empty));
  EXPECT_EQ(loaded.GetColumnIDs(), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(loaded.EntryCount(), 0);

  std::string bytes;
  VantorIndex full(TextString::FromText("f"), {2});
  full.AddEntry({Str("b")}, 5);
  full.AddEntry({Str("a")}, 3);
  ASSERT_TRUE(full.Save(Image(&bytes)));
  EXPECT_EQ(bytes.substr(0, 256), std::string(256, '\0'));
  VantorIndex back(TextString::FromText("f"), {});
  back.Load(Image(&bytes));
  EXPECT_EQ(back.GetColumnIDs(), (std::vector<int32_t>{2}));
  EXPECT_EQ(back.Lookup({Str("a")}), 3);
  EXPECT_EQ(back.Lookup({Str("B")}), 5);

  std::string nothing;
  VantorIndex unusable(TextString::FromText("u"), {1});
  unusable.Load(Image(&nothing));
  EXPECT_TRUE(unusable.GetColumnIDs().empty()) << "a file without records gives no key columns";
}

}  // namespace
}  // namespace vantor
