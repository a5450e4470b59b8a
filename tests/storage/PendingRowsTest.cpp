// Tests of pending rows kept as encoded bytes: every value reads back as it was set (NULLs and
// the values the bytes cannot carry included), rows set again, and a new row's bytes are the
// record body its values encode to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/PendingRows.h"
#include "support/MemoryTable.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// Sets rows in a PendingRows store and checks that what comes back equals what went in. Values are
// flattened to text by Describe, and Read joins two views of a row, column by column and then as a
// whole list, so one string comparison covers both ways of reading. Further tests compare a new
// row's encoded bytes with AppendRecordBody's output and overwrite the same rows many times. All
// of them work on the fixture's one store, which is emptied before the leak check runs.
class PendingRowsTest : public StringLeakCheck {
 protected:
  // The fixture's members are destroyed only after TearDown returns, so strings the rows still
  // hold would otherwise be counted as leaks.
  void TearDown() override {
    mRows.Clear();  // before the count of strings left
    StringLeakCheck::TearDown();
  }

  // The row's values as "column=text" pieces, each NULL marked, read one by one and all at once.
  std::string Read(int32_t rowID, const std::vector<int32_t>& columns) {
    const PendingRows::Row* row = mRows.Find(rowID);
    if (row == nullptr) return "none";
    std::string text;
    for (int32_t column : columns) {
      VantorValue value;
      // False means the row has no such column. That is marked "-", unlike a stored NULL, which
      // Describe marks with "N" after its type.
      if (!mRows.ReadValue(rowID, *row, column, &value)) {
        text += "-;";
        continue;
      }
      text += Describe(value) + ";";
    }
    std::vector<ColumnValue> values;
    EXPECT_TRUE(mRows.Values(rowID, *row, &values));
    text += "|";
    for (const ColumnValue& value : values) {
      text += std::to_string(value.ColumnID()) + "=" + Describe(value) + ";";
    }
    return text;
  }
  // Yields type, NULL mark, text and encoding code. The stored string is asked for only when the
  // type is a text type; other types show 0.
  static std::string Describe(const VantorValue& value) {
    return std::to_string(value.GetType()) + (value.IsNull() ? "N" : "") + ":" +
           std::string(value.GetString().View()) + ":" +
           std::to_string(IsTextType(value.GetType()) ? value.StoredString().Encoding() : 0);
  }
  // Cells are written as (column, value), while ColumnValue takes the value first. Order and
  // repeated columns are kept, which the case with a column set twice relies on.
  static std::vector<ColumnValue> Row(
      std::initializer_list<std::pair<int32_t, VantorValue>> cells) {
    std::vector<ColumnValue> row;
    for (const auto& [id, value] : cells) row.emplace_back(value, id);
    return row;
  }

  PendingRows mRows;
};

TEST_F(PendingRowsTest, EveryValueReadsBackAsItWasSet) {
  VantorValue yes;
  yes.SetBoolean(true);
  VantorValue emptyTagged;
  emptyTagged.SetString(TextString::Uninitialised(0, kEncodingUTF8));
  VantorValue none;
  std::vector<ColumnValue> wide;
  // Columns 1 to 40 in order, with the only NULL at position 35.
  for (int32_t c = 1; c <= 40; ++c) wide.emplace_back(c == 35 ? Null(kTypeInteger) : Int(c), c);
  struct Case {
    const char* what;
    std::vector<ColumnValue> values;
  };
  // The large text is 3 << 19 = 1,572,864 characters. Each case is stored under its own row
  // identifier, and earlier rows stay in the store while later ones are added.
  const Case cases[] = {
      {"plain values", Row({{1, Int(7)}, {2, Str("abc")}, {3, Dbl(-0.0)}, {4, yes}})},
      {"NULLs of each kind", Row({{1, Null(kTypeInteger)},
                                  {2, Null(kTypeString)},
                                  {3, Null(kTypeDouble)},
                                  {4, Null(kTypeDate)}})},
      {"an explicit row identifier", Row({{0, Int(12)}, {5, yes}})},
      {"a column twice", Row({{2, Str("first")}, {2, Str("second")}})},
      {"a NULL past the 32nd value", wide},
      {"a date whose text has an encoding", Row({{5, Date("2026-12-18")}})},
      {"a negative column identifier", Row({{-3, Int(1)}, {2, Str("x")}})},
      {"an empty string tagged with an encoding", Row({{2, emptyTagged}})},
      {"a value of no stored type", Row({{2, none}})},
      {"a row larger than a chunk", Row({{2, Str(std::string(3 << 19, 'w'))}})},
  };
  int32_t rowID = 0;
  for (const Case& c : cases) {
    ++rowID;
    std::vector<int32_t> columns;
    std::string expected;
    for (const ColumnValue& value : c.values) columns.push_back(value.ColumnID());
    columns.push_back(99);  // a column the row lacks
    for (int32_t column : columns) {
      bool found = false;
      // The first match wins, as ReadValue must behave. For column 2 set to "first" and then
      // "second", both single reads expect "first", while the list after "|" expects both values
      // in order.
      for (const ColumnValue& value : c.values) {
        if (value.ColumnID() != column) continue;
        expected += Describe(value) + ";";
        found = true;
        break;
      }
      if (!found) expected += "-;";
    }
    expected += "|";
    for (const ColumnValue& value : c.values) {
      expected += std::to_string(value.ColumnID()) + "=" + Describe(value) + ";";
    }
    // Odd rows are set as new and even ones as changes, so the flag is checked both ways. The
    // explicit identifier case is row 3 with 12 in column 0, and 12 must be read back.
    mRows.Set(rowID, rowID % 2 == 0, c.values);
    EXPECT_EQ(Read(rowID, columns), expected) << c.what;
    EXPECT_EQ(mRows.Find(rowID)->isChange, rowID % 2 == 0) << c.what;
  }
}

TEST_F(PendingRowsTest, ANewRowsBytesAreTheRecordBodyOfItsValues) {
  const std::vector<ColumnValue> values = Row({{1, Int(7)}, {2, Null(kTypeString)}, {3, Dbl(2)}});
  mRows.Set(1, false, values);
  std::string body;
  AppendRecordBody(values, &body);
  const std::span<const unsigned char> bytes = mRows.Bytes(*mRows.Find(1));
  // The string is built with an explicit length because encoded bytes can include zeros, which
  // would end a C string early.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), body);
}

// Setting rows again and again leaves their old bytes behind until they are moved out; what is
// read back stays the last value set, and removed rows are gone.
TEST_F(PendingRowsTest, RowsSetAgainKeepTheirLastValues) {
  for (int32_t round = 0; round < 400; ++round) {
    for (int32_t rowID = 1; rowID <= 50; ++rowID) {
      // The length moves by 37 modulo 500 each round, so a row's new bytes differ in size from its
      // old ones. The 20,000 sets write about seven million characters, of which only the last 50
      // rows stay current.
      const std::string text(static_cast<size_t>(100 + (round * 37 + rowID) % 500), 'a');
      mRows.Set(rowID, false, Row({{1, Int(round)}, {2, Str(text + std::to_string(rowID))}}));
    }
  }
  mRows.Remove(7);
  EXPECT_EQ(mRows.Count(), 49);
  EXPECT_EQ(mRows.Find(7), nullptr);
  for (int32_t rowID = 1; rowID <= 50; ++rowID) {
    if (rowID == 7) continue;
    const PendingRows::Row* row = mRows.Find(rowID);
    ASSERT_NE(row, nullptr);
    VantorValue round;
    VantorValue text;
    ASSERT_TRUE(mRows.ReadValue(rowID, *row, 1, &round));
    ASSERT_TRUE(mRows.ReadValue(rowID, *row, 2, &text));
    EXPECT_EQ(round.GetInteger(), 399);
    // For row 1 the last round gives 399 * 37 + 1 = 14764, which leaves 264 modulo 500, so the
    // length is 100 + 264 + 1 = 365.
    EXPECT_EQ(text.GetString().Length(),
              100 + (399 * 37 + rowID) % 500 + static_cast<int32_t>(std::to_string(rowID).size()));
  }
  mRows.Clear();
  EXPECT_EQ(mRows.Count(), 0);
  EXPECT_EQ(mRows.Find(1), nullptr);
}

}  // namespace
}  // namespace vantor
