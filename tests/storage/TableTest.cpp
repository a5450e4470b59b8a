// Tests of the result table (cells, sources, the sort) and the database object (table lookup
// and clock texts).
#include "storage/Table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/Database.h"
#include "support/MemoryTable.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

class TableTest : public StringLeakCheck {
 protected:
  void SetUp() override {
    (void)RowIDColumn();
    StringLeakCheck::SetUp();
  }

  // A one-column result table holding `cells` in order.
  static std::unique_ptr<ResultTable> Column(uint8_t type, const std::vector<VantorValue>& cells) {
    auto table = std::make_unique<ResultTable>();
    table->AddColumn(TextString::FromText("c"), type);
    for (const VantorValue& cell : cells) table->AddRow({cell}, RowTuple());
    return table;
  }

  static std::vector<std::string> Texts(ResultTable& table, int32_t column = 0) {
    std::vector<std::string> texts;
    for (int32_t r = 0; r < table.QtyRows(); ++r) {
      VantorValue value;
      EXPECT_TRUE(table.GetValue(r, column, &value));
      texts.emplace_back(value.GetString().View());
    }
    return texts;
  }
};

TEST_F(TableTest, ResultTableHoldsRowsByPosition) {
  ResultTable table;
  for (const char* name : {"a", "b", "c"}) table.AddColumn(TextString::FromText(name), kTypeInteger);
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(table.AddRow({Int(r * 10), Int(r * 10 + 1), Int(r * 10 + 2)}, RowTuple{r + 1}), r);
    EXPECT_EQ(table.mLastRowID, r);
  }
  EXPECT_EQ(table.QtyColumns(), 3);
  EXPECT_EQ(table.QtyRows(), 4);
  EXPECT_EQ(table.GetColumn(2).mColumnID, 2);
  EXPECT_TRUE(table.GetColumn(1).mDefault.IsNull());
  VantorValue value = Str("untouched");
  ASSERT_TRUE(table.GetValue(1, 0, &value));
  EXPECT_EQ(value.GetInteger(), 10);
  value = Str("untouched");
  EXPECT_FALSE(table.GetValue(4, 0, &value));
  EXPECT_FALSE(table.GetValue(0, 3, &value));
  EXPECT_FALSE(table.GetValue(-1, 0, &value));
  EXPECT_EQ(value.GetString().View(), "untouched");
  EXPECT_EQ(*table.GetRowSource(3), RowTuple{4});
  EXPECT_EQ(table.GetRowSource(4), nullptr);
  std::vector<int32_t> ids;
  table.GetRowIDs(&ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(table.FindColumn(2), 2);
  EXPECT_EQ(table.FindColumn(7), -1);

  // A short row reads false past its own values.
  std::vector<ColumnValue> shortRow{ColumnValue(Int(5), 0)};
  EXPECT_EQ(table.AddRow(&shortRow, true), 4);
  EXPECT_TRUE(shortRow.empty());
  EXPECT_FALSE(table.GetValue(4, 1, &value));
}

TEST_F(TableTest, TablesThatRefuseChangesEmptyTheListsTheyTake) {
  MemoryTable table("t", {{"a", kTypeInteger}});
  std::vector<ColumnValue> values{ColumnValue(Int(1), 1)};
  EXPECT_EQ(table.VantorTable::AddRow(&values, true), -1);
  EXPECT_TRUE(values.empty());
  std::vector<ColumnValue> kept{ColumnValue(Int(1), 1)};
  EXPECT_EQ(table.VantorTable::AddRow(&kept, false), -1);
  EXPECT_EQ(kept.size(), 1u);
  EXPECT_FALSE(table.CreateIndex(TextString::FromText("i"), {1}));
}

struct SortCase {
  const char* name;
  uint8_t type;
  std::vector<VantorValue> cells;
  int32_t direction;
  std::vector<std::string> sorted;
};

TEST_F(TableTest, SortComparesByTheKeysType) {
  const SortCase cases[] = {
      {"strings by bytes", kTypeString, {Str("b"), Str("B"), Str("a")}, 1, {"B", "a", "b"}},
      {"strings descending", kTypeString, {Str("b"), Str("B"), Str("a")}, -1, {"b", "a", "B"}},
      {"integers numerically", kTypeInteger, {Int(10), Int(2), Int(-3)}, 1, {"-3", "2", "10"}},
      {"digit strings as text", kTypeString, {Str("2"), Str("10")}, 1, {"10", "2"}},
      {"doubles", kTypeDouble, {Dbl(2.5), Dbl(-1), Dbl(10)}, 1, {"-1", "2.5", "10"}},
      {"NULL strings as NULL", kTypeString, {Str("O"), Null(kTypeString), Str("M")}, 1,
       {"M", "NULL", "O"}},
      {"NULL integers as 0", kTypeInteger, {Int(5), Null(kTypeInteger), Int(-5)}, 1,
       {"-5", "NULL", "5"}},
  };
  for (const SortCase& c : cases) {
    auto table = Column(c.type, c.cells);
    table->Sort({0}, {c.direction});
    EXPECT_EQ(Texts(*table), c.sorted) << c.name;
  }
}

TEST_F(TableTest, SortUsesLaterKeysForTiesAndSurvivesMixedTypes) {
  ResultTable table;
  table.AddColumn(TextString::FromText("k"), kTypeInteger);
  table.AddColumn(TextString::FromText("v"), kTypeString);
  table.AddRow({Int(1), Str("x")}, RowTuple{1});
  table.AddRow({Int(0), Str("z")}, RowTuple{2});
  table.AddRow({Int(1), Str("a")}, RowTuple{3});
  table.Sort({0, 1}, {1, -1});
  EXPECT_EQ(Texts(table, 1), (std::vector<std::string>{"z", "x", "a"}));
  EXPECT_EQ(*table.GetRowSource(0), RowTuple{2}) << "sources move with their rows";

  // Cells of mixed types order inconsistently; the sort must still stay within the rows.
  std::vector<VantorValue> mixed;
  for (int i = 0; i < 500; ++i) {
    mixed.push_back(i % 3 == 0 ? Int(i * 7 % 101) : i % 3 == 1 ? Str(std::to_string(i % 37)) : VantorValue());
  }
  auto mixedTable = Column(kTypeInteger, mixed);
  mixedTable->Sort({0}, {1});
  EXPECT_EQ(mixedTable->QtyRows(), 500);
}

TEST_F(TableTest, DatabaseFindsTablesWithoutRegardToCaseFirstMatchWinning) {
  VantorDatabase database;
  database.mTables.push_back(std::make_unique<MemoryTable>("Movies", std::vector<std::pair<std::string, uint8_t>>{}));
  database.mTables.push_back(std::make_unique<MemoryTable>("MOVIES", std::vector<std::pair<std::string, uint8_t>>{}));
  EXPECT_EQ(database.FindTable(TextString::FromText("movies")), database.mTables[0].get());
  EXPECT_EQ(database.FindTable(TextString::FromText("MOVIES")), database.mTables[0].get());
  EXPECT_EQ(database.FindTable(TextString::FromText("Actors")), nullptr);
}

TEST_F(TableTest, ClockTextsArePaddedAsPeopleWriteThem) {
  VantorDatabase database;
  database.SetCurrentDateTime(platform::LocalDateTime{2004, 3, 7, 9, 5, 3});
  EXPECT_EQ(database.mCurrentDate.View(), "2004-03-07");
  EXPECT_EQ(database.mCurrentTime.View(), "09:05:03");
  EXPECT_EQ(database.mCurrentTimestamp.View(), "2004-03-07 09:05:03");
  database.SetCurrentDateTime(platform::LocalDateTime{987, 12, 31, 23, 59, 58});
  EXPECT_EQ(database.mCurrentTimestamp.View(), "987-12-31 23:59:58");
  database.RefreshCurrentDateTime();
  EXPECT_EQ(database.mCurrentTimestamp.Length(), 19);
}

}  // namespace
}  // namespace vantor
