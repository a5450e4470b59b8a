// Tests of the result table (cells, sources, the sort) and the database object (table lookup
// and clock texts).
#include "storage/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Shortcuts.h"
#include "storage/Database.h"
#include "support/MemoryTable.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// A row's source as a tuple, for comparisons.
RowTuple Source(std::span<const int32_t> source) { return RowTuple(source.begin(), source.end()); }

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
    for (const VantorValue& cell : cells) table->AppendRow({cell}, RowTuple());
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
    EXPECT_EQ(table.AppendRow({Int(r * 10), Int(r * 10 + 1), Int(r * 10 + 2)}, RowTuple{r + 1}), r);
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
  EXPECT_EQ(Source(table.GetRowSource(3)), RowTuple{4});
  EXPECT_TRUE(table.GetRowSource(4).empty());
  std::vector<int32_t> ids;
  table.GetRowIDs(&ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(table.FindColumn(2), 2);
  EXPECT_EQ(table.FindColumn(7), -1);

  // A short row reads false past its own values.
  EXPECT_EQ(table.AppendRow({Int(5)}, RowTuple()), 4);
  EXPECT_FALSE(table.GetValue(4, 1, &value));
}

// A result starts in the arrays an earlier result let go: it holds its own rows and sources
// only, two results alive at once do not share, and texts let go with a result are released.
TEST_F(TableTest, AResultHoldsOnlyItsOwnRowsWhateverCameBefore) {
  {
    std::vector<VantorValue> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back(Str("text " + std::to_string(i)));
    auto earlier = Column(kTypeString, texts);
    EXPECT_EQ(earlier->QtyRows(), 5000);
  }
  auto first = Column(kTypeString, {Str("x"), Str("y")});
  auto second = Column(kTypeInteger, {Int(7)});
  first->AppendRow({Str("z")}, RowTuple{9});
  EXPECT_EQ(Texts(*first), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(Source(first->GetRowSource(2)), RowTuple{9});
  EXPECT_TRUE(first->GetRowSource(0).empty());
  EXPECT_EQ(Texts(*second), (std::vector<std::string>{"7"}));
  first.reset();
  auto third = Column(kTypeInteger, {});
  EXPECT_EQ(third->QtyRows(), 0);
  EXPECT_EQ(Texts(*second), (std::vector<std::string>{"7"}));
}

// A result is a copy of rows: a write sent to it through the table interface would change no
// stored row, so it is refused, and the caller learns so.
TEST_F(TableTest, TablesThatKeepNoRowsRefuseChangesAndSaySo) {
  ResultTable result;
  result.AddColumn(TextString::FromText("a"), kTypeInteger);
  result.AppendRow({Int(7)}, RowTuple{1});
  MemoryTable memory("t", {{"a", kTypeInteger}});
  for (VantorTable* table : std::initializer_list<VantorTable*>{&result, &memory}) {
    const int32_t rows = table->QtyRows();
    EXPECT_EQ(table->AddRow({ColumnValue(Int(1), 0)}), -1);
    EXPECT_FALSE(table->UpdateRow(0, {ColumnValue(Int(2), 0)}));
    EXPECT_FALSE(table->CreateIndex(TextString::FromText("i"), {0}));
    EXPECT_EQ(table->QtyRows(), rows);
  }
  EXPECT_FALSE(result.DeleteRow(0));
  VantorValue value;
  ASSERT_TRUE(result.GetValue(0, 0, &value));
  EXPECT_EQ(value.GetInteger(), 7);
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
    for (bool shortcuts : {true, false}) {
      SetShortcutsEnabled(shortcuts);
      auto table = Column(c.type, c.cells);
      table->Sort({0}, {c.direction});
      EXPECT_EQ(Texts(*table), c.sorted) << c.name << (shortcuts ? "" : " (plain)");
    }
  }
  SetShortcutsEnabled(true);
}

// Sorting by keys read once gives exactly the order of the plain sort, equal keys keeping their
// order, whatever the columns hold: duplicates, NULLs, -0.0 and NaN, texts of two encodings,
// dates, and cells of several types in one column (where the keys are not used).
TEST_F(TableTest, SortingByKeysGivesThePlainSortsOrder) {
  std::mt19937 random(7);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  using Maker = std::function<VantorValue()>;
  const std::pair<const char*, Maker> columns[] = {
      {"integers", [&] { return pick(9) == 0 ? Null(kTypeInteger) : Int(pick(7) - 3); }},
      {"doubles", [&] {
         const double choices[] = {-0.0, 0.0, 1.5, -2.25, std::nan("")};
         return pick(12) == 0 ? Null(kTypeDouble) : Dbl(choices[pick(4 + (pick(8) == 0))]);
       }},
      {"texts", [&] {
         const char* choices[] = {"a", "B", "b", "", "ab", "a b"};
         return pick(10) == 0 ? Null(kTypeString) : Str(choices[pick(6)]);
       }},
      {"doubles, no NaN among them", [&] {
         const double choices[] = {-0.0, 0.0, 1.5, -2.25, 1e300, -1e-300};
         return Dbl(choices[pick(6)]);
       }},
      {"texts alike in their first eight bytes", [&] {
         using namespace std::string_view_literals;
         const std::string_view choices[] = {"abcdefgh"sv, "abcdefghi"sv, "abcdefgg"sv,
                                             "abcdefgh\x01"sv, "\xc3\xa9t\xc3\xa9"sv, "ab"sv,
                                             "ab\0"sv, "abcdefgh\x80"sv};
         return Str(choices[pick(8)]);
       }},
      {"texts of two encodings", [&] {
         VantorValue value = Str(pick(2) == 0 ? "x" : "y");
         if (pick(5) == 0) value.SetString(TextString::FromText("x"));  // another record
         TextString text = value.GetString();
         text.SetEncoding(pick(2) == 0 ? kEncodingUTF8 : kEncodingASCII);
         value.SetString(text);
         return value;
       }},
      {"dates", [&] { return Date(pick(2) == 0 ? "2004-01-02" : "1999-12-31"); }},
      {"mixed", [&] { return pick(3) == 0 ? Int(pick(5)) : pick(2) == 0 ? Str("3") : VantorValue(); }},
  };
  // A cell's type, NULL mark and text: what a row read back must show for its source.
  auto describe = [](const VantorValue& value) {
    return std::to_string(value.GetType()) + (value.IsNull() ? "-" : "+") +
           std::string(value.GetString().View());
  };
  // Small results are sorted by comparisons alone, larger ones by their keys' numbers first.
  for (int32_t rowCount : {200, 1000}) {
    for (const auto& [first, makeFirst] : columns) {
      for (const auto& [second, makeSecond] : columns) {
        for (int32_t direction : {1, -1}) {
          for (size_t width : {1, 2}) {
            std::vector<std::vector<int32_t>> orders;
            for (bool shortcuts : {true, false}) {
              std::mt19937 same(11);  // both sorts get the same rows
              random = same;
              ResultTable table;
              table.AddColumn(TextString::FromText("a"), kTypeNone);
              table.AddColumn(TextString::FromText("b"), kTypeNone);
              std::vector<std::string> made;
              for (int32_t r = 0; r < rowCount; ++r) {
                std::vector<VantorValue> values{makeFirst(), makeSecond()};
                made.push_back(describe(values[0]) + "|" + describe(values[1]));
                table.AppendRow(std::move(values), RowTuple{r});
              }
              SetShortcutsEnabled(shortcuts);
              table.Sort(width == 1 ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 1},
                         {direction, 1});
              std::vector<int32_t> order;
              for (int32_t r = 0; r < table.QtyRows(); ++r) {
                const int32_t source = table.GetRowSource(r).front();
                order.push_back(source);
                const std::span<const VantorValue> cells = table.RowValues(r);
                ASSERT_EQ(describe(cells[0]) + "|" + describe(cells[1]),
                          made[static_cast<size_t>(source)]);
              }
              orders.push_back(order);
            }
            EXPECT_EQ(orders[0], orders[1]) << rowCount << " rows, " << first << ", " << second
                                            << ", direction " << direction << ", keys " << width;
          }
        }
      }
    }
  }
  SetShortcutsEnabled(true);
}

// A result sorted by keys keeps its order beside its rows: a row appended afterwards comes last,
// and a second sort starts from the first one's order (ties keep it), as the plain sort does.
TEST_F(TableTest, ASortedResultTakesMoreRowsAndASecondSort) {
  std::vector<std::vector<int32_t>> orders;
  for (bool shortcuts : {true, false}) {
    SetShortcutsEnabled(shortcuts);
    ResultTable table;
    table.AddColumn(TextString::FromText("a"), kTypeInteger);
    table.AddColumn(TextString::FromText("b"), kTypeInteger);
    for (int32_t r = 0; r < 600; ++r)
      table.AppendRow({Int((r * 37) % 101), Int(r % 7)}, RowTuple{r});
    table.Sort({0}, {-1});
    table.AppendRow({Int(5), Int(3)}, RowTuple{600});
    EXPECT_EQ(table.GetRowSource(600).front(), 600) << "appended after the sort, read last";
    table.Sort({1}, {1});
    std::vector<int32_t> order;
    for (int32_t r = 0; r < table.QtyRows(); ++r) {
      const int32_t source = table.GetRowSource(r).front();
      order.push_back(source);
      ASSERT_EQ(table.RowValues(r)[1].GetInteger(), source == 600 ? 3 : source % 7);
    }
    orders.push_back(order);
  }
  SetShortcutsEnabled(true);
  EXPECT_EQ(orders[0], orders[1]);
}

TEST_F(TableTest, SortUsesLaterKeysForTiesAndSurvivesMixedTypes) {
  ResultTable table;
  table.AddColumn(TextString::FromText("k"), kTypeInteger);
  table.AddColumn(TextString::FromText("v"), kTypeString);
  table.AppendRow({Int(1), Str("x")}, RowTuple{1});
  table.AppendRow({Int(0), Str("z")}, RowTuple{2});
  table.AppendRow({Int(1), Str("a")}, RowTuple{3});
  table.Sort({0, 1}, {1, -1});
  EXPECT_EQ(Texts(table, 1), (std::vector<std::string>{"z", "x", "a"}));
  EXPECT_EQ(Source(table.GetRowSource(0)), RowTuple{2}) << "sources move with their rows";

  // Cells of mixed types order inconsistently; the sort must still stay within the rows.
  std::vector<VantorValue> mixed;
  for (int i = 0; i < 500; ++i) {
    mixed.push_back(i % 3 == 0 ? Int(i * 7 % 101) : i % 3 == 1 ? Str(std::to_string(i % 37)) : VantorValue());
  }
  auto mixedTable = Column(kTypeInteger, mixed);
  mixedTable->Sort({0}, {1});
  EXPECT_EQ(mixedTable->QtyRows(), 500);
}

TEST_F(TableTest, CatalogFindsTablesWithoutRegardToCaseFirstMatchWinning) {
  VantorDatabase database;
  VantorCatalog& catalog = database.Catalog();
  catalog.Add(std::make_unique<MemoryTable>("Movies", std::vector<std::pair<std::string, uint8_t>>{}));
  catalog.Add(std::make_unique<MemoryTable>("MOVIES", std::vector<std::pair<std::string, uint8_t>>{}));
  EXPECT_EQ(catalog.Find(TextString::FromText("movies")), catalog.Tables()[0].get());
  EXPECT_EQ(catalog.Find(TextString::FromText("MOVIES")), catalog.Tables()[0].get());
  EXPECT_EQ(catalog.Find(TextString::FromText("Actors")), nullptr);
  EXPECT_EQ(catalog.SchemaTable(), catalog.Tables()[0].get());
}

// Dropping keeps a table apart until a commit takes it or a rollback puts it back after the
// open ones; the schema table stays first through it all.
TEST_F(TableTest, CatalogKeepsDroppedTablesUntilTakenOrRestored) {
  VantorCatalog catalog;
  for (const char* name : {"_schema", "a", "b", "c"}) {
    catalog.Add(std::make_unique<MemoryTable>(name, std::vector<std::pair<std::string, uint8_t>>{}));
  }
  auto names = [&catalog] {
    std::string joined;
    for (const auto& table : catalog.Tables()) joined += std::string(table->mName.View()) + " ";
    return joined;
  };
  ASSERT_TRUE(catalog.Drop(catalog.Find(TextString::FromText("a"))));
  EXPECT_FALSE(catalog.Drop(nullptr));
  EXPECT_EQ(names(), "_schema b c ");
  EXPECT_TRUE(catalog.IsDropped(TextString::FromText("A")));
  EXPECT_EQ(catalog.Find(TextString::FromText("a")), nullptr);
  catalog.RestoreDropped();
  EXPECT_EQ(names(), "_schema b c a ");
  EXPECT_FALSE(catalog.HasDropped());
  ASSERT_TRUE(catalog.Drop(catalog.Find(TextString::FromText("b"))));
  EXPECT_EQ(catalog.TakeDropped().size(), 1u);
  EXPECT_FALSE(catalog.IsDropped(TextString::FromText("b")));
  catalog.CloseAllButSchema();
  EXPECT_EQ(names(), "_schema ");
}

TEST_F(TableTest, ClockTextsArePaddedAsPeopleWriteThem) {
  VantorSession session;
  session.SetCurrentDateTime(platform::LocalDateTime{2004, 3, 7, 9, 5, 3});
  EXPECT_EQ(session.mCurrentDate.View(), "2004-03-07");
  EXPECT_EQ(session.mCurrentTime.View(), "09:05:03");
  EXPECT_EQ(session.mCurrentTimestamp.View(), "2004-03-07 09:05:03");
  session.SetCurrentDateTime(platform::LocalDateTime{987, 12, 31, 23, 59, 58});
  EXPECT_EQ(session.mCurrentTimestamp.View(), "987-12-31 23:59:58");
  session.RefreshCurrentDateTime();
  EXPECT_EQ(session.mCurrentTimestamp.Length(), 19);
}

}  // namespace
}  // namespace vantor
