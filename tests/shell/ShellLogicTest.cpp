// The shell's logic that needs no engine: statement splitting by the tokenizer's rules, the
// line-break conversion, value quoting, CSV reading, output modes and argument parsing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/Csv.h"
#include "shell/Options.h"
#include "shell/Output.h"
#include "shell/Quoting.h"
#include "shell/Statements.h"

namespace vantor::shell {
namespace {

// Feeds `lines` one by one and collects every statement that completes, then what Finish gives.
std::vector<std::string> Split(const std::vector<std::string>& lines, char escape = 0) {
  StatementSplitter splitter;
  // The escape character is fixed for the whole input here. The shell instead changes it between
  // statements, which EscapeChangedBetweenStatementsAppliesToTheRest covers.
  splitter.SetEscape(escape);
  std::vector<std::string> statements;
  int number = 0;
  for (const std::string& line : lines) {
    splitter.AddLine(line, ++number);
    // One line can complete several statements or none, so Next is called until it has nothing
    // more to give before the next line is added.
    while (std::optional<Statement> statement = splitter.Next()) {
      statements.push_back(statement->text);
    }
  }
  // Finish returns the text after the last semicolon, or nothing when that text is blank or ends
  // inside an open string.
  if (std::optional<Statement> last = splitter.Finish()) statements.push_back(last->text);
  return statements;
}

// ---- Splitting --------------------------------------------------------------------------------

TEST(StatementSplitterTest, SplitsAtSemicolonsOutsideStrings) {
  const std::vector<std::string> statements =
      Split({"select 1 from t; insert into t values ('a;b');", "delete from t;"});
  // Two lines give three statements. The returned text has neither the closing semicolon nor the
  // blank that followed it on the first line.
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[0], "select 1 from t");
  EXPECT_EQ(statements[1], "insert into t values ('a;b')");
  EXPECT_EQ(statements[2], "delete from t");
}

TEST(StatementSplitterTest, DoubledQuoteStaysInsideTheString) {
  const std::vector<std::string> statements = Split({"insert into t values ('it''s; fine'); x;"});
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0], "insert into t values ('it''s; fine')");
  EXPECT_EQ(statements[1], "x");
}

TEST(StatementSplitterTest, QuoteInsideAWordOpensNoString) {
  // The engine reads it's as one word, so the ";" after it ends the statement.
  const std::vector<std::string> statements = Split({"select it's from t; select 2 from t;"});
  // Had the quote opened a string, no later quote would close it: both semicolons would be
  // swallowed and the result would be empty.
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0], "select it's from t");
}

TEST(StatementSplitterTest, CapitalNBeforeAQuoteOpensAString) {
  const std::vector<std::string> statements = Split({"select N'a;b' from t;"});
  ASSERT_EQ(statements.size(), 1u);
  // If N were read like the word in the test above, the text would split at the inner semicolon
  // into two pieces.
  EXPECT_EQ(statements[0], "select N'a;b' from t");
}

TEST(StatementSplitterTest, EscapeCharacterKeepsAQuoteInTheString) {
  const std::string line = "insert into t values ('a\\'b;c'); select 1 from t;";
  const std::vector<std::string> withEscape = Split({line}, '\\');
  ASSERT_EQ(withEscape.size(), 2u);
  EXPECT_EQ(withEscape[0], "insert into t values ('a\\'b;c')");
  // Without an escape character the quote after the backslash closes the string.
  const std::vector<std::string> without = Split({line});
  // The string ends at the quote after the backslash, so the semicolon after b ends the first
  // statement. The quote after c is inside a word and opens nothing, so c') is the second
  // statement and the select the third.
  ASSERT_EQ(without.size(), 3u);
  EXPECT_EQ(without[0], "insert into t values ('a\\'b");
}

TEST(StatementSplitterTest, LineBreaksBecomeCarriageReturnLineFeedOutsideStrings) {
  const std::vector<std::string> statements = Split({"select a", "from t where b = 'one", "two';"});
  ASSERT_EQ(statements.size(), 1u);
  // The first break separates two words and becomes a carriage return and line feed. The second is
  // part of the value and must stay a bare line feed, or the stored text would change.
  EXPECT_EQ(statements[0], "select a\r\nfrom t where b = 'one\ntwo'");
}

TEST(StatementSplitterTest, SetEscapeValueIsNotTokenized) {
  // The quote is the option's value, not the start of a string literal.
  const std::vector<std::string> statements = Split({"SET ESCAPE ';", "select 1 from t;"});
  // Reading the quote as the start of a string would swallow the semicolon and join the next line
  // to this statement.
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0], "SET ESCAPE '");
  EXPECT_EQ(statements[1], "select 1 from t");
}

TEST(StatementSplitterTest, CommentLinesAtAStatementStartAreDropped) {
  // The first comment goes as a whole, including its semicolon. The trailing one comes after a
  // semicolon, so it too stands at the start of a statement and is dropped.
  const std::vector<std::string> statements =
      Split({"-- a comment; with a semicolon", "select 1", "from t; -- trailing",
             "select a-- b from t;"});
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[0], "select 1\r\nfrom t");
  EXPECT_EQ(statements[1], "select a-- b from t");  // inside a statement "--" is two operators
}

TEST(StatementSplitterTest, EmptyStatementsAreSkipped) {
  EXPECT_TRUE(Split({";;", "  ;"}).empty());
}

TEST(StatementSplitterTest, ReportsPendingTextAndUnterminatedStrings) {
  StatementSplitter splitter;
  // Blank text does not count as pending, so an input ending in empty lines is not taken for an
  // unfinished statement.
  splitter.AddLine("   ", 1);
  EXPECT_FALSE(splitter.Next().has_value());
  EXPECT_FALSE(splitter.HasPending());
  splitter.AddLine("insert into t", 2);
  EXPECT_FALSE(splitter.Next().has_value());
  EXPECT_TRUE(splitter.HasPending());
  EXPECT_FALSE(splitter.InString());
  // The line is where the pending statement began. It is the number the shell gives in its message
  // about an unterminated string.
  EXPECT_EQ(splitter.PendingLine(), 2);
  splitter.AddLine("values ('open", 3);
  EXPECT_FALSE(splitter.Next().has_value());
  EXPECT_TRUE(splitter.InString());
  EXPECT_FALSE(splitter.Finish().has_value());  // an unterminated string is never run
  // Finish clears the pending text even when it returns nothing, so InString and PendingLine have
  // to be asked before it is called.
  EXPECT_FALSE(splitter.HasPending());
}

TEST(StatementSplitterTest, FinishGivesTheLastStatementWithoutSemicolon) {
  StatementSplitter splitter;
  // AddText takes a whole text at once, as for an SQL argument, together with the number of its
  // first line.
  splitter.AddText("select 1 from t; select 2 from t", 1);
  std::optional<Statement> first = splitter.Next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->text, "select 1 from t");
  // The tail is complete SQL, but more text could still follow, so Next holds it back until Finish
  // says that the input has ended.
  EXPECT_FALSE(splitter.Next().has_value());
  std::optional<Statement> last = splitter.Finish();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->text, "select 2 from t");
}

TEST(StatementSplitterTest, StatementsKnowTheLineTheyStartOn) {
  StatementSplitter splitter;
  splitter.AddLine("", 1);
  splitter.AddLine("select 1", 2);
  splitter.AddLine("from t; select", 3);
  splitter.AddLine("2 from t;", 4);
  std::optional<Statement> first = splitter.Next();
  std::optional<Statement> second = splitter.Next();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->line, 2);
  EXPECT_EQ(second->line, 3);
}

TEST(StatementSplitterTest, EscapeChangedBetweenStatementsAppliesToTheRest) {
  StatementSplitter splitter;
  // Both statements are in the splitter before the escape character is known, so Next must not
  // scan beyond the statement it returns. Scanned too early, the second would end at the first
  // semicolon after the backslash and quote, as select 'a\'.
  splitter.AddLine("SET ESCAPE \\; select 'a\\';' from t;", 1);
  std::optional<Statement> set = splitter.Next();
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->text, "SET ESCAPE \\");
  splitter.SetEscape('\\');  // as the shell does once the statement has run
  std::optional<Statement> select = splitter.Next();
  ASSERT_TRUE(select.has_value());
  EXPECT_EQ(select->text, "select 'a\\';' from t");
}

// ---- Preparing statements -----------------------------------------------------------------------

TEST(PrepareStatementTest, TrimsAndMakesTheBlankAfterSelectOneBlank) {
  struct Case {
    const char* text;
    const char* prepared;
    bool query;
  };
  // Only the white space right after the leading select is replaced: in the third case the first
  // tab becomes a blank and the second stays. A longer word such as selected, or select with
  // nothing after it, is no query.
  const Case cases[] = {
      {"  select * from t  ", "select * from t", true},
      {"SELECT\r\n  a from t", "SELECT a from t", true},
      {"select\t*\tfrom t", "select *\tfrom t", true},
      {"selected from t", "selected from t", false},
      {"insert into t values (1)\r\n", "insert into t values (1)", false},
      {"select", "select", false},
  };
  for (const Case& c : cases) {
    const std::string prepared = PrepareStatement(c.text);
    EXPECT_EQ(prepared, c.prepared) << c.text;
    // IsQuery is given the prepared text, where a select is already followed by a single blank.
    EXPECT_EQ(IsQuery(prepared), c.query) << c.text;
  }
}

TEST(PrepareStatementTest, ReadsTheValueOfSetEscape) {
  EXPECT_EQ(SetEscapeValue("SET ESCAPE \\"), std::optional<std::string>("\\"));
  // An empty value is a valid answer and differs from no value at all, which means that the
  // statement is not a SET ESCAPE.
  EXPECT_EQ(SetEscapeValue("set escape"), std::optional<std::string>(""));
  EXPECT_EQ(SetEscapeValue("Set  Escape\r\n  #"), std::optional<std::string>("#"));
  // Quotes around the value are not removed: all three characters are returned.
  EXPECT_EQ(SetEscapeValue("SET ESCAPE '\\'"), std::optional<std::string>("'\\'"));
  EXPECT_FALSE(SetEscapeValue("SET ESCAPES x").has_value());
  EXPECT_FALSE(SetEscapeValue("select escape from t").has_value());
}

// ---- Quoting ------------------------------------------------------------------------------------

TEST(QuotingTest, QuotesValuesAsTheCursorDoes) {
  EXPECT_EQ(QuoteSqlValue("O'Brien", 0), "'O''Brien'");
  // The escape character is doubled when one is set, since it would otherwise take the next
  // character with it when read back. With none set, as in the next check, a backslash is plain
  // text.
  EXPECT_EQ(QuoteSqlValue("a\\b", '\\'), "'a\\\\b'");
  EXPECT_EQ(QuoteSqlValue("a\\b", 0), "'a\\b'");
  // A string holding a single zero byte is written just like an empty one.
  EXPECT_EQ(QuoteSqlValue(std::string(1, '\0'), 0), "''");
  EXPECT_EQ(QuoteSqlValue("", 0), "''");
  EXPECT_EQ(QuoteSqlValue("x,y", '#'), "'x,y'");
}

TEST(QuotingTest, DoubleLiteralsAlwaysHaveAPoint) {
  EXPECT_EQ(SqlDoubleLiteral(3.0), "3.0");
  EXPECT_EQ(SqlDoubleLiteral(0.1), "0.1");
  EXPECT_EQ(SqlDoubleLiteral(-2.5), "-2.5");
  // The point is put in before the exponent. Without it the mantissa would be the bare integer 1.
  EXPECT_EQ(SqlDoubleLiteral(1e20), "1.0e+20");
  EXPECT_EQ(SqlDoubleLiteral(1.25e-7), "1.25e-07");
}

TEST(QuotingTest, DisplayDoublesAsTheEngineReadsThem) {
  // In binary floating point 8.2 - 1 falls just short of 7.2. The display form rounds to seven
  // significant digits, which also turns 1234.5678 into 1234.568, while ExactDouble keeps the
  // digits needed to read the same number back.
  EXPECT_EQ(DisplayDouble(8.2 - 1), "7.2");
  EXPECT_EQ(DisplayDouble(0.0), "0");
  EXPECT_EQ(DisplayDouble(-0.0), "0");
  EXPECT_EQ(DisplayDouble(1234.5678), "1234.568");
  EXPECT_EQ(DisplayDouble(1e20), "1.000000e+20");
  EXPECT_EQ(DisplayDouble(1.5e7), "1.500000e+7");
  EXPECT_EQ(ExactDouble(8.2 - 1), "7.199999999999999");
}

TEST(QuotingTest, JsonAndCsvEscaping) {
  // The line feed has a short form in JSON; the control character with code 1 has none and is
  // written as a four-digit escape.
  EXPECT_EQ(JsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
  EXPECT_EQ(CsvField("plain"), "plain");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
  // A leading blank is enough for quotes, so that a reader that trims unquoted fields does not
  // lose it.
  EXPECT_EQ(CsvField(" padded"), "\" padded\"");
  // Width counts characters, not bytes: the ñ takes two bytes in UTF-8, and counting bytes would
  // push table columns out of line.
  EXPECT_EQ(TextWidth("año"), 3u);
}

// ---- CSV ----------------------------------------------------------------------------------------

TEST(CsvTest, ReadsQuotedFieldsWithCommasQuotesAndLineBreaks) {
  std::vector<CsvRecord> records;
  CsvError error;
  // The text begins with a UTF-8 byte order mark, which must not become part of the first column
  // name, and ends without a line break, which must not cost the last record.
  ASSERT_TRUE(
      ParseCsv("\xEF\xBB\xBFname,note\r\n\"Smith, J\",\"say \"\"hi\"\"\"\r\n"
               "\"two\r\nlines\",\n\nlast,\"\"",
               &records, &error))
      << error.message;
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].fields, (std::vector<std::string>{"name", "note"}));
  EXPECT_EQ(records[1].fields, (std::vector<std::string>{"Smith, J", "say \"hi\""}));
  EXPECT_EQ(records[1].line, 2);
  EXPECT_EQ(records[2].fields, (std::vector<std::string>{"two\r\nlines", ""}));
  EXPECT_EQ(records[2].line, 3);
  EXPECT_EQ(records[3].fields, (std::vector<std::string>{"last", ""}));
  EXPECT_EQ(records[3].line, 6);
}

TEST(CsvTest, RefusesMalformedTextNamingTheLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"a,b\n\"open,1\n2,3\n", 2},  // a quoted field that never closes
      {"a,b\nx\"y,1\n", 2},         // a quote inside an unquoted field
      {"a,b\n1,2\n\"q\"x,1\n", 3},  // text after a closing quote
  };
  for (const Case& c : cases) {
    std::vector<CsvRecord> records;
    CsvError error;
    EXPECT_FALSE(ParseCsv(c.text, &records, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_FALSE(error.message.empty());
  }
  std::vector<CsvRecord> records;
  CsvError error;
  // The length is given because the text contains a zero byte. Built from the bare literal, the
  // string would stop before it and hold valid CSV.
  EXPECT_FALSE(ParseCsv(std::string("a,b\n1,\0\n", 8), &records, &error));
  EXPECT_EQ(error.line, 2);
}

// ---- Output -------------------------------------------------------------------------------------

ResultSet Sample() {
  ResultSet result;
  result.columns = {"id", "name", "score", "ok"};
  result.rows.push_back({Cell::Of(Cell::Kind::kInteger, "1"), Cell::Of(Cell::Kind::kText, "Ann"),
                         Cell::Double(7.2), Cell::Of(Cell::Kind::kBoolean, "TRUE")});
  // This row gathers what the modes treat differently: a comma, quotes and a line feed in one
  // text, and a null among the doubles.
  result.rows.push_back({Cell::Of(Cell::Kind::kInteger, "22"),
                         Cell::Of(Cell::Kind::kText, "Lee, \"B\"\nx"), Cell::Null(),
                         Cell::Of(Cell::Kind::kBoolean, "FALSE")});
  return result;
}

TEST(OutputTest, TableAlignsColumnsAndNumbersRight) {
  // The line feed is shown as a backslash and an n, so a row stays on one line. That makes the
  // text 11 characters wide, and the rule 13 dashes. The null is aligned left even in a column of
  // right-aligned numbers.
  EXPECT_EQ(RenderResult(Sample(), OutputMode::kTable, true),
            "+----+-------------+-------+-------+\n"
            "| id | name        | score | ok    |\n"
            "+----+-------------+-------+-------+\n"
            "|  1 | Ann         |   7.2 | TRUE  |\n"
            "| 22 | Lee, \"B\"\\nx | NULL  | FALSE |\n"
            "+----+-------------+-------+-------+\n");
  ResultSet empty;
  empty.columns = {"a"};
  EXPECT_EQ(RenderResult(empty, OutputMode::kTable, true), "+---+\n| a |\n+---+\n");
}

TEST(OutputTest, ModesForPrograms) {
  EXPECT_EQ(RenderResult(Sample(), OutputMode::kList, true),
            "id|name|score|ok\n1|Ann|7.2|TRUE\n22|Lee, \"B\"\nx|NULL|FALSE\n");
  EXPECT_EQ(RenderResult(Sample(), OutputMode::kTabs, false),
            "1\tAnn\t7.2\tTRUE\n22\tLee, \"B\"\nx\tNULL\tFALSE\n");
  // CSV writes a null as the bare word NULL, as list and tabs do. JSON alone has a value of its
  // own for it.
  EXPECT_EQ(RenderResult(Sample(), OutputMode::kCsv, true),
            "id,name,score,ok\r\n1,Ann,7.2,TRUE\r\n22,\"Lee, \"\"B\"\"\nx\",NULL,FALSE\r\n");
  EXPECT_EQ(RenderResult(Sample(), OutputMode::kJson, true),
            "[\n{\"id\":1,\"name\":\"Ann\",\"score\":7.2,\"ok\":true},\n"
            "{\"id\":22,\"name\":\"Lee, \\\"B\\\"\\nx\",\"score\":null,\"ok\":false}\n]\n");
  EXPECT_EQ(RenderResult(ResultSet{{"a"}, {}}, OutputMode::kJson, true), "[]\n");
}

TEST(OutputTest, DoublesAreExactForProgramsAndReadableInTables) {
  ResultSet result{{"x"}, {{Cell::Double(8.2 - 1)}}};
  // List output is meant for other programs and keeps all digits, so a number survives being read
  // again. The table rounds the same cell to 7.2.
  EXPECT_EQ(RenderResult(result, OutputMode::kList, false), "7.199999999999999\n");
  EXPECT_EQ(RenderResult(result, OutputMode::kTable, false), "+-----+\n| 7.2 |\n+-----+\n");
}

TEST(OutputTest, ModeNames) {
  for (const char* name : {"table", "list", "tabs", "csv", "json"}) {
    std::optional<OutputMode> mode = ParseOutputMode(name);
    ASSERT_TRUE(mode.has_value()) << name;
    // Going from name to mode and back ties the two functions together: a mode added to one and
    // not the other would show here if its name joins the list.
    EXPECT_STREQ(OutputModeName(*mode), name);
  }
  EXPECT_FALSE(ParseOutputMode("xml").has_value());
}

// ---- Arguments ----------------------------------------------------------------------------------

TEST(OptionsTest, DatabaseThenSql) {
  Options options;
  std::string error;
  // Options may stand between and after plain arguments. The first plain one, db.vantor, is the
  // database, and the others become SQL in the order given, dot-commands included.
  ASSERT_TRUE(ParseArguments({"--mode", "csv", "-H", "db.vantor", "select 1", "--bail", ".tables"},
                             &options, &error))
      << error;
  EXPECT_EQ(options.mode, OutputMode::kCsv);
  EXPECT_EQ(options.headers, true);
  EXPECT_TRUE(options.bail);
  EXPECT_EQ(options.database, "db.vantor");
  EXPECT_EQ(options.sql, (std::vector<std::string>{"select 1", ".tables"}));
}

TEST(OptionsTest, DemoMakesEveryArgumentSql) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseArguments({"--demo", "--mode=json", "select 1 from Movies"}, &options, &error));
  EXPECT_TRUE(options.database.empty());
  EXPECT_EQ(options.mode, OutputMode::kJson);
  EXPECT_EQ(options.sql, (std::vector<std::string>{"select 1 from Movies"}));
}

TEST(OptionsTest, DoubleDashEndsOptions) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseArguments({"--", "-odd-name", "select 1"}, &options, &error));
  // After the double dash a leading dash no longer marks an option, so a file with such a name can
  // be opened.
  EXPECT_EQ(options.database, "-odd-name");
}

TEST(OptionsTest, RefusesBadUsage) {
  // In order: a missing value, an unknown mode, an unknown option, a value for a flag that takes
  // none, an empty value, and an empty argument where a database is expected.
  const std::vector<std::vector<std::string>> bad = {
      {"--mode"}, {"--mode", "xml"}, {"--frobnicate"}, {"--bail=yes"}, {"--plugin="}, {""}};
  for (const auto& arguments : bad) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseArguments(arguments, &options, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(OptionsTest, HelpTextsSayWhatMatters) {
  const std::string help = HelpText();
  EXPECT_NE(help.find("SYNOPSIS"), std::string::npos);
  EXPECT_NE(help.find("vantor [OPTIONS] [DATABASE] [SQL...]"), std::string::npos);
  EXPECT_NE(help.find("demo.vantor"), std::string::npos);
  EXPECT_NE(help.find("--bail"), std::string::npos);
  EXPECT_NE(DotHelpText().find("Leaving the shell commits"), std::string::npos);
  // The expected text is built from the version constant, so a new version number does not break
  // the test.
  EXPECT_EQ(VersionText(), std::string("vantor ") + kShellVersion + "\n");
}

TEST(WordsTest, SplitsQuotedWords) {
  std::vector<Word> words;
  std::string error;
  ASSERT_TRUE(SplitWords(".import 'my file.csv' \"T \\\"x\\\"\"  it''s", &words, &error));
  // The command itself is word 0, so its arguments start at index 1. Inside double quotes a
  // backslash keeps the next quote in the word.
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[1].text, "my file.csv");
  EXPECT_EQ(words[2].text, "T \"x\"");
  EXPECT_EQ(words[3].text, "it''s");  // quotes inside an unquoted word stay
  EXPECT_FALSE(SplitWords(".open 'never closed", &words, &error));
  EXPECT_FALSE(error.empty());
}

TEST(WordsTest, RestOfLineKeepsTheTextOrUnquotesOneWord) {
  const std::string line = ".update 1 Title  The Empire's Return  ";
  std::vector<Word> words;
  std::string error;
  ASSERT_TRUE(SplitWords(line, &words, &error));
  // The value starts at the fourth word's offset and runs to the end of the line, without the
  // trailing blanks. The apostrophe is inside a word, so it opens no quotation and the line still
  // splits.
  EXPECT_EQ(RestOfLine(line, words[3].start), "The Empire's Return");
  // Offset 16 is where the value begins: .update takes 7 characters, 1 takes one, Title takes 5,
  // and three blanks separate them.
  EXPECT_EQ(RestOfLine(".update 1 Title 'It''s'", 16), "It's");
  EXPECT_EQ(RestOfLine(".update 1 Title ''", 16), "");
  // Quotes are removed when one quoted word is the whole rest. Two such words are kept exactly as
  // typed, since stripping the outer quotes would leave a' 'b.
  EXPECT_EQ(RestOfLine(".update 1 Title 'a' 'b'", 16), "'a' 'b'");
}

}  // namespace
}  // namespace vantor::shell
