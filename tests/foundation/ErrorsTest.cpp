// Tests of result states: the state table, descriptions and the parser error messages.
#include "foundation/Errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vantor {
namespace {

// Pins each code's position as well as its text, so a state inserted in the middle of the table
// shows up as a mismatch from that index on.
TEST(ErrorsTest, StateTableHoldsNineteenDistinctCodesInOrder) {
  const char* expected[] = {"00000", "02000", "01004", "01S09", "07000", "42S01", "42S02",
                            "42S11", "42S12", "42S21", "42S22", "21S01", "22000", "22023",
                            "23000", "25000", "25S02", "0A000", "72000"};
  std::set<std::string> codes;
  // The bound comes from the table while the expected list has 19 entries, so a new state needs
  // its code added to the list at the same position.
  for (int i = 0; i < kStateCount; ++i) {
    EXPECT_STREQ(kStateTable[i].code, expected[i]) << i;
    codes.insert(kStateTable[i].code);
  }
  EXPECT_EQ(codes.size(), 19u);
  // The std::string makes this a comparison of text; two const char pointers would be compared by
  // address. The next check compares addresses on purpose.
  EXPECT_EQ(kREStateUnsupported->code, std::string("0A000"));
  EXPECT_EQ(kREStateInternalError, &kStateTable[18]);
}

// A result's own message comes first, and without one the state's default text is used.
TEST(ErrorsTest, DescriptionFallsBackToTheDefaultMessage) {
  VantorResult fresh;
  EXPECT_EQ(fresh.State(), kREStateSuccess);
  EXPECT_EQ(fresh.Description().View(), "Success");

  VantorResult withMessage(kREStateNoData, TextString::FromText("Nothing here."));
  EXPECT_EQ(withMessage.Description().View(), "Nothing here.");
  VantorResult copy = withMessage;
  EXPECT_EQ(copy.State(), kREStateNoData);
  // The copy shares the original's message record instead of holding a second record with equal
  // text.
  EXPECT_TRUE(copy.Message().SameRecord(withMessage.Message()));
  EXPECT_EQ(copy.Description().View(), "Nothing here.");

  EXPECT_EQ(VantorResult(kREStateStringTruncated).Description().View(),
            "Warning: String truncated on right.");
  EXPECT_EQ(VantorResult(kREStateInvalidKeyword).Description().View(),
            "Warning: Invalid SQL keyword.");
  EXPECT_EQ(VantorResult(kREStateInsertMismatch).Description().View(),
            "Error: Insert value list does not match column list.");

  // A state outside the table gets an empty description, even though it carries a text of its own.
  VantorState stranger{"99999", "not ours"};
  EXPECT_TRUE(VantorResult(&stranger).Description().IsEmpty());
}

// The lookalike has the same code and text as the success state but another address, and the
// address decides. Callers must therefore pass the kREState constants and not build a state of
// their own.
TEST(ErrorsTest, StatesAreToldApartByIdentityNotText) {
  VantorState lookalike{"00000", "Success"};
  VantorResult result(&lookalike);
  EXPECT_NE(result.State(), kREStateSuccess);
  EXPECT_FALSE(result.IsSuccess());
}

struct ParseErrorCase {
  int32_t code;
  const char* description;
};

// Every parser error ends in the one state "07000", and only the message tells them apart. The
// last two rows show that a code without a message of its own, such as 20 or -1, falls back to
// that state's default text.
TEST(ErrorsTest, ParserErrorsMapToDynamicSQLErrorWithTheirMessages) {
  const ParseErrorCase cases[] = {
      {kErrKeywordExpected, "SQL Error: keyword expected"},
      {kErrTableNameExpected, "SQL Error: table name expected"},
      {kErrRangeVarExpected, "SQL Error: range variable expected"},
      {kErrIndexNameExpected, "SQL Error: index name expected"},
      {kErrFromExpected, "SQL Error: FROM expected"},
      {kErrIntoExpected, "SQL Error: INTO expected"},
      {kErrSetExpected, "SQL Error: SET expected"},
      {kErrUnbalancedParens, "SQL Error: unbalanced parentheses"},
      {kErrColumnNameExpected, "SQL Error: column name expected"},
      {kErrCommaOrParenExpected, "SQL Error: comma or parenthesis expected"},
      {kErrValuesExpected, "SQL Error: keyword values expected"},
      {kErrParenExpected, "SQL Error: parenthesis expected"},
      {kErrEqualsExpected, "SQL Error: equals sign expected"},
      {kErrAssignmentValueExpected, "SQL Error: assignment value expected"},
      {kErrDataTypeExpected, "SQL Error: data type expected"},
      {kErrDatetimeIncomplete, "SQL Error: datetime literal incomplete"},
      {kErrUnknownFunction, "SQL Error: unknown function"},
      {kErrNotSupported, "SQL Error: feature not supported"},
      {kErrSyntax, "SQL Syntax Error"},
      {20, "Error: Dynamic SQL error."},
      {-1, "Error: Dynamic SQL error."},
  };
  for (const ParseErrorCase& c : cases) {
    // Starting from an unrelated state proves that the call replaces what the result held before.
    VantorResult result(kREStateTableExists);
    ParseErrorResult(c.code, &result);
    EXPECT_EQ(result.State(), kREStateDynamicSQLError) << c.code;
    EXPECT_STREQ(result.State()->code, "07000");
    EXPECT_EQ(result.Description().View(), c.description) << c.code;
  }
}

TEST(ErrorsTest, NoErrorResetsToSuccessAndAMissingRecordIsIgnored) {
  // Both the state and the message are set at first, so the checks can show that kNoError clears
  // the two together and leaves no old message behind under a success state.
  VantorResult result(kREStateTableNotFound, TextString::FromText("Error: Table t not found."));
  ParseErrorResult(kNoError, &result);
  EXPECT_EQ(result.State(), kREStateSuccess);
  EXPECT_TRUE(result.Message().IsEmpty());
  ParseErrorResult(kErrSyntax, nullptr);  // must not crash
}

}  // namespace
}  // namespace vantor
