// Tests of the SQL front end: tokens, canonical text of parsed statements, error codes, and the
// parser's behaviour on hostile input.
#include "sql/SQLParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sql/FunctionCatalogue.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// One scanned token, copied out of the parser so that a list of tokens can be compared after the
// parser that produced them is gone.
struct Token {
  int32_t kind;
  std::string text;
};

// Both helpers build a fresh parser for each call, so an error or scan position left by one
// statement cannot reach the next. ParseText runs the whole parser and Tokens drives the scanner
// alone, which lets a failure be placed in one layer or the other.
class SQLParserTest : public StringLeakCheck {
 protected:
  // The outcome of one parse. The node and the error are independent: a statement can come back
  // together with an error code, so a test that cares about success has to look at both.
  struct Parsed {
    // Owned here. Raw pointers that tests take from it by a cast are valid while this Parsed
    // lives.
    std::unique_ptr<SQLStatement> node;
    int32_t error;
  };

  // Parses one statement and hands over the tree, which the tests read after the parser and the
  // source text have been destroyed. An escape of 0 means that string literals have no escape
  // character.
  static Parsed ParseText(std::string_view sql, unsigned char escape = 0) {
    VantorSQLParser parser(escape);
    // The length is passed explicitly, so a NUL inside the text reaches the parser instead of
    // cutting the input short here.
    TextString text = TextString::FromBytes(sql.data(), static_cast<int32_t>(sql.size()));
    // Set before parsing because token texts and the printed statement are expected to carry this
    // encoding on.
    text.SetEncoding(kEncodingUTF8);
    std::unique_ptr<SQLStatement> node = parser.Parse(text);
    // The error is read after Parse has returned, when it holds the code that the error table
    // compares.
    return {std::move(node), parser.mLastError};
  }

  // Every token up to the end, and the first error scanning recorded.
  static std::vector<Token> Tokens(std::string_view sql, unsigned char escape, int32_t* error) {
    VantorSQLParser parser(escape);
    parser.StartScan(TextString::FromBytes(sql.data(), static_cast<int32_t>(sql.size())));
    std::vector<Token> tokens;
    // The bound turns a scanner that stops advancing into a failed size comparison instead of an
    // endless loop. The longest list expected below has eight tokens, far under 100.
    for (int guard = 0; guard < 100; ++guard) {
      parser.NextToken();
      // The end token is not stored, so the expected lists leave it out.
      if (parser.TokenKind() == kTokenEnd) break;
      // TokenText is copied into a std::string since the parser moves on to another token in the
      // next round.
      tokens.push_back({parser.TokenKind(), std::string(parser.TokenText().View())});
      if (parser.TokenKind() == kTokenNone) break;  // the cursor does not move past it
    }
    *error = parser.mLastError;
    return tokens;
  }
};

// One row of the canonical text table: what is written, and what the parsed statement must print.
struct CanonicalCase {
  const char* sql;
  const char* canonical;
  // A few canonical texts do not parse back: a function written without its parentheses prints
  // with an empty pair, and TRIM((name)) prints as TRIM(name), which reads name as a trim word.
  bool reparses = true;
};

// Canonical text shows the tree's shape, because binary expressions print in their own
// parentheses. `2+4*10` prints as `(2+(4*10))`, which proves that the product was bound first, and
// `1-2-3` prints as `((1-2)-3)`, which proves grouping from the left. Runs of one logical operator
// print flat, as in `((a=1) AND (b=2) AND (c=3))`. Words that change nothing, such as ALL, ASC or
// COLUMN, vanish from the output, while names keep their case.
TEST_F(SQLParserTest, StatementsPrintAsCanonicalText) {
  const CanonicalCase cases[] = {
      // Lists, spacing and keyword case.
      {"SELECT 1,2", "SELECT 1, 2"},
      {"SELECT 1,2 FROM TAB1,  TAB2", "SELECT 1, 2 FROM TAB1, TAB2"},
      {"select a from t where b=1", "SELECT a FROM t WHERE (b=1)"},
      {"SELECT foo, bar FROM MYTABLE WHERE foo=42", "SELECT foo, bar FROM MYTABLE WHERE (foo=42)"},
      {"SELECT DISTINCT a FROM t", "SELECT DISTINCT a FROM t"},
      {"SELECT UNIQUE a FROM t", "SELECT DISTINCT a FROM t"},
      {"SELECT ALL a FROM t", "SELECT a FROM t"},
      {"SELECT * FROM t", "SELECT * FROM t"},
      {"SELECT T.* FROM t T", "SELECT T.* FROM t AS T"},
      // Labels and range variables.
      {"SELECT RV.foo FROM MYTABLE RV", "SELECT RV.foo FROM MYTABLE AS RV"},
      {"SELECT foo AS bar FROM MYTABLE", "SELECT foo AS bar FROM MYTABLE"},
      {"SELECT foo bar FROM MYTABLE", "SELECT foo AS bar FROM MYTABLE"},
      {"SELECT 42 AS bar FROM MYTABLE", "SELECT 42 AS bar FROM MYTABLE"},
      {"SELECT a FROM t AS x WHERE a=1", "SELECT a FROM t AS x WHERE (a=1)"},
      // Precedence and grouping.
      {"SELECT 1,39+3,2+4*10,-6*7 FROM MYTABLE",
       "SELECT 1, (39+3), (2+(4*10)), (-(6)*7) FROM MYTABLE"},
      {"SELECT 2+4*10, (2+4)*10 FROM MYTABLE", "SELECT (2+(4*10)), ((2+4)*10) FROM MYTABLE"},
      {"SELECT 1-2-3, 8/4/2", "SELECT ((1-2)-3), ((8/4)/2)"},
      {"SELECT +5, -a", "SELECT 5, -(a)"},
      {"SELECT foo FROM MYTABLE WHERE A=1 OR B=2 AND C=3",
       "SELECT foo FROM MYTABLE WHERE ((A=1) OR ((B=2) AND (C=3)))"},
      {"SELECT foo FROM MYTABLE WHERE A=1 or B=2 and C=3",
       "SELECT foo FROM MYTABLE WHERE ((A=1) or ((B=2) and (C=3)))"},
      {"SELECT a FROM t WHERE a=1 AND b=2 AND c=3", "SELECT a FROM t WHERE ((a=1) AND (b=2) AND (c=3))"},
      {"SELECT a FROM t WHERE a=1 Or b=2 OR c=3", "SELECT a FROM t WHERE ((a=1) Or (b=2) Or (c=3))"},
      {"SELECT a FROM t WHERE a <> 1", "SELECT a FROM t WHERE (a <> 1)"},
      {"SELECT a FROM t WHERE a<=1 AND a>=0 AND a<5 AND a>2",
       "SELECT a FROM t WHERE ((a <= 1) AND (a >= 0) AND (a<5) AND (a>2))"},
      {"SELECT a FROM t WHERE NOT a = 1", "SELECT a FROM t WHERE NOT ((a=1))"},
      {"SELECT a FROM t WHERE NOT a = 1 AND b = 2", "SELECT a FROM t WHERE (NOT ((a=1)) AND (b=2))"},
      {"DELETE FROM Foobar WHERE foo + 2 > bar", "DELETE FROM Foobar WHERE ((foo+2)>bar)"},
      // LIKE.
      {"SELECT foo FROM MYTABLE WHERE bar LIKE '%dat'",
       "SELECT foo FROM MYTABLE WHERE bar LIKE '%dat'"},
      {"SELECT foo FROM MYTABLE WHERE bar Not LIKE '%dat'",
       "SELECT foo FROM MYTABLE WHERE bar NOT LIKE '%dat'"},
      {"SELECT a FROM t WHERE b LIKE 'x!%' ESCAPE '!'", "SELECT a FROM t WHERE b LIKE 'x!%' ESCAPE '!'"},
      {"SELECT a FROM t WHERE b LIKE 'x' AND c=1", "SELECT a FROM t WHERE (b LIKE 'x' AND (c=1))"},
      // Literals as written.
      {"SELECT 'How''s it going?' FROM BAR", "SELECT 'How''s it going?' FROM BAR"},
      {"SELECT N'abc'", "SELECT 'abc'"},
      {"SELECT true, False", "SELECT true, False"},
      {"UPDATE foo SET when=DATE '1994-07-09'", "UPDATE foo SET when=DATE '1994-07-09'"},
      {"SELECT time '12:00:00', TimeStamp '1994-07-09 12:00:00'",
       "SELECT time '12:00:00', TimeStamp '1994-07-09 12:00:00'"},
      {"SELECT 1e-5, 12abc", "SELECT 1e-5, 12abc"},
      {"SELECT NULL, DEFAULT", "SELECT NULL, DEFAULT"},
      // Functions.
      {"SELECT Upper(42) from FOO", "SELECT UPPER(42) FROM FOO"},
      {"SELECT upper FROM t", "SELECT UPPER() FROM t", false},
      {"SELECT character_length('abc'), Char_Length(x)", "SELECT CHAR_LENGTH('abc'), CHAR_LENGTH(x)"},
      {"SELECT current_date, CURRENT_TIME(), Current_Timestamp",
       "SELECT CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP"},
      {"SELECT COUNT(*) FROM MYTABLE WHERE foo=42", "SELECT COUNT(*) FROM MYTABLE WHERE (foo=42)"},
      {"SELECT MAX(foo) FROM MYTABLE WHERE bar='baz'",
       "SELECT MAX(foo) FROM MYTABLE WHERE (bar='baz')"},
      {"SELECT AVG(DISTINCT foo) FROM MYTABLE WHERE bar='baz'",
       "SELECT AVG(DISTINCT foo) FROM MYTABLE WHERE (bar='baz')"},
      {"SELECT COUNT(ALL foo) FROM MYTABLE WHERE bar='baz'",
       "SELECT COUNT(foo) FROM MYTABLE WHERE (bar='baz')"},
      {"SELECT count(distinct a), sum(a+1)", "SELECT COUNT(DISTINCT a), SUM((a+1))"},
      {"SELECT COUNT(DISTINCT *)", "SELECT COUNT(DISTINCT *)"},
      {"SELECT POSITION ('fu' IN 'snafu')", "SELECT POSITION('fu' IN 'snafu')"},
      {"SELECT SUBSTRING ('foobar' from 3 for 2)", "SELECT SUBSTRING('foobar' FROM 3 FOR 2)"},
      {"SELECT SUBSTRING ('foobar' from 3)", "SELECT SUBSTRING('foobar' FROM 3)"},
      {"SELECT TRIM (' foo ')", "SELECT TRIM(' foo ')"},
      {"SELECT TRIM ('?' from ' foo ')", "SELECT TRIM('?' FROM ' foo ')"},
      {"SELECT TRIM (BOTH '?' from ' foo ')", "SELECT TRIM(BOTH '?' FROM ' foo ')"},
      {"SELECT TRIM (Leading from ' foo ')", "SELECT TRIM(Leading FROM ' foo ')"},
      {"SELECT TRIM (FROM ' foo ')", "SELECT TRIM(' foo ')"},
      {"SELECT TRIM((name))", "SELECT TRIM(name)", false},
      {"SELECT LAST_ROWID('t'), BIT_LENGTH(a), OCTET_LENGTH(a), LOWER(a)",
       "SELECT LAST_ROWID('t'), BIT_LENGTH(a), OCTET_LENGTH(a), LOWER(a)"},
      // GROUP BY, HAVING, ORDER BY.
      {"SELECT pno, SUM(qty) FROM MYTABLE GROUP BY pno HAVING pno > 3",
       "SELECT pno, SUM(qty) FROM MYTABLE GROUP BY pno HAVING (pno>3)"},
      {"SELECT a, b FROM t GROUP BY a, T.b HAVING COUNT(*) > 1 ORDER BY a DESC",
       "SELECT a, b FROM t GROUP BY a, T.b HAVING (COUNT(*)>1) ORDER BY a DESC"},
      {"SELECT foo,bar FROM MYTABLE T ORDER BY foo,T.bar",
       "SELECT foo, bar FROM MYTABLE AS T ORDER BY foo, T.bar"},
      {"SELECT foo,bar FROM MYTABLE T ORDER BY foo ASC,bar DESC",
       "SELECT foo, bar FROM MYTABLE AS T ORDER BY foo, bar DESC"},
      // INSERT.
      {"INSERT INTO foo (bar,baz,  bamf ) DEFAULT VALUES",
       "INSERT INTO foo (bar, baz, bamf) DEFAULT VALUES"},
      {"INSERT INTO foo (bar,baz,  bamf ) VALUES (1, DEFAULT, 42)",
       "INSERT INTO foo (bar, baz, bamf) VALUES (1, DEFAULT, 42)"},
      {"INSERT INTO foo (bar, baz) SELECT one,2 FROM TABLE1",
       "INSERT INTO foo (bar, baz) SELECT one, 2 FROM TABLE1"},
      {"insert into t values ('a', -1, 2*3)", "INSERT INTO t VALUES ('a', -(1), (2*3))"},
      {"INSERT INTO t VALUES (1) junk", "INSERT INTO t VALUES (1)"},
      // UPDATE and DELETE.
      {"UPDATE foo SET bar=2, baz=3", "UPDATE foo SET bar=2, baz=3"},
      {"UPDATE foo SET bar=2, baz=3 WHERE this = that",
       "UPDATE foo SET bar=2, baz=3 WHERE (this=that)"},
      {"UPDATE foo SET bar=2,", "UPDATE foo SET bar=2"},
      {"DELETE FROM Foobar", "DELETE FROM Foobar"},
      // Data definition.
      {"CREATE TABLE Foobar (one Integer, two String)", "CREATE TABLE Foobar (one Integer, two String)"},
      {"CREATE TABLE t (a integer NOT NULL, b text)", "CREATE TABLE t (a integer, b text)"},
      {"CREATE INDEX City on ZipCodes (City, State)", "CREATE INDEX City ON ZipCodes (City, State)"},
      {"ALTER TABLE Foobar ADD COLUMN foo Integer", "ALTER TABLE Foobar ADD foo Integer"},
      {"ALTER TABLE Foobar ADD foo Integer", "ALTER TABLE Foobar ADD foo Integer"},
      {"ALTER TABLE Foobar DROP COLUMN foo CASCADE", "ALTER TABLE Foobar DROP foo CASCADE"},
      {"ALTER TABLE Foobar DROP foo RESTRICT", "ALTER TABLE Foobar DROP foo RESTRICT"},
      {"ALTER TABLE Foo RENAME TO Bar", "ALTER TABLE Foo RENAME TO Bar"},
      {"ALTER TABLE Foo RENAME Bar TO Baz", "ALTER TABLE Foo RENAME Bar TO Baz"},
      {"ALTER TABLE Foo RENAME COLUMN Bar TO Baz", "ALTER TABLE Foo RENAME Bar TO Baz"},
      {"ALTER TABLE Foo MODIFY COLUMN Bar Integer", "ALTER TABLE Foo MODIFY Bar Integer"},
      {"DROP TABLE foo RESTRICT", "DROP TABLE foo RESTRICT"},
      {"DROP TABLE foo cascade", "DROP TABLE foo CASCADE"},
      {"DROP TABLE foo", "DROP TABLE foo RESTRICT"},
      {"DROP INDEX ZipCodes.City", "DROP INDEX ZipCodes.City"},
      // Transactions and the option statement.
      {"commit", "COMMIT"},
      {"rollback", "ROLLBACK"},
      {"COMMIT WORK", "COMMIT"},
      {"SET ESCAPE ^", "SET ESCAPE ^"},
      {"set escape", "SET escape"},
      {"SET ESCAPE \\", "SET ESCAPE \\"},
      // The text ends at ";" and at NUL.
      {"SELECT a FROM t; DELETE FROM t", "SELECT a FROM t"},
      {"  \t\r\n SELECT\ta\r\nFROM t", "SELECT a FROM t"},
  };
  // The SQL text is streamed into the checks because the rows share the same lines of code and a
  // failure would otherwise not tell which row broke.
  for (const CanonicalCase& c : cases) {
    Parsed parsed = ParseText(c.sql);
    EXPECT_EQ(parsed.error, kNoError) << c.sql;
    // ASSERT rather than EXPECT, as the next line dereferences the node.
    ASSERT_NE(parsed.node, nullptr) << c.sql;
    EXPECT_EQ(parsed.node->Description().View(), c.canonical) << c.sql;
    // Rows marked false have had their printed form checked by now; what they skip is the second
    // parse.
    if (!c.reparses) continue;
    // The canonical text parses back to itself.
    Parsed again = ParseText(parsed.node->Description().View());
    ASSERT_NE(again.node, nullptr) << c.canonical;
    // Printing must be a fixed point: `SELECT 1,2` prints as `SELECT 1, 2`, and parsing that must
    // print `SELECT 1, 2` again. Added parentheses must not pile up either, so `(2+(4*10))` stays
    // as it is.
    EXPECT_EQ(again.node->Description().View(), parsed.node->Description().View()) << c.canonical;
  }
  // The count of 16 is 8 bytes for `SELECT a`, 1 for the NUL and 7 for ` FROM t`. Without it the
  // view would end at the NUL and the parser would never see the bytes behind it. Change the
  // literal and the count together.
  Parsed withNul = ParseText(std::string_view("SELECT a\0 FROM t", 16));
  EXPECT_EQ(withNul.node->Description().View(), "SELECT a");
}

// One row of the error table. The code alone does not settle whether a tree comes back:
// kErrTableNameExpected keeps it for `SELECT 1,2 FROM 42` but not for `INSERT INTO 'foo' VALUES
// (1)`, hence the separate flag.
struct ErrorCase {
  const char* sql;
  int32_t error;
  bool treeReturned;  // "stop" keeps the partly built statement; "delete" frees it
};

// Each row pins two results, the code and whether a partly built statement survives. The same kind
// of mistake can end differently by position: in `SELECT a + FROM t` the missing operand leaves a
// tree, while in `UPDATE foo SET a=` it does not. A change to a parsing routine's error path
// should be checked against both columns.
TEST_F(SQLParserTest, BadStatementsGiveTheFirstErrorRecorded) {
  const ErrorCase cases[] = {
      {"", kErrKeywordExpected, false},
      {"42", kErrKeywordExpected, false},
      {"FOO BAR BAZ", kErrKeywordExpected, false},
      {"CREATE VIEW v", kErrKeywordExpected, false},
      {"ALTER INDEX i", kErrKeywordExpected, false},
      {"SET FOO x", kErrKeywordExpected, false},
      // SELECT.
      {"SELECT 1,2 FROM 42", kErrTableNameExpected, true},
      {"SELECT 1,2 FROM FOO AS +", kErrRangeVarExpected, false},
      {"SELECT a AS FROM t", kErrRangeVarExpected, true},
      {"SELECT a + FROM t", kErrSyntax, true},
      {"SELECT FROM FOO", kErrSyntax, true},
      {"SELECT a b c FROM t", kErrFromExpected, true},
      {"SELECT a FROM t junk junk", kErrKeywordExpected, false},
      {"SELECT a FROM t GROUP a", kErrKeywordExpected, false},
      {"SELECT a FROM t GROUP BY", kErrColumnNameExpected, false},
      {"SELECT a FROM t GROUP BY a+1", kErrKeywordExpected, false},
      {"SELECT a FROM t ORDER a", kErrKeywordExpected, false},
      {"SELECT a FROM t ORDER BY 1", kErrColumnNameExpected, false},
      {"SELECT a FROM t ORDER BY a,", kErrColumnNameExpected, false},
      {"SELECT a FROM t WHERE a = b = c", kErrKeywordExpected, false},
      {"SELECT a FROM t WHERE a NOT b", kErrKeywordExpected, false},
      {"SELECT a FROM t WHERE x IN (1,2)", kErrNotSupported, false},
      {"SELECT (a FROM t", kErrUnbalancedParens, true},
      {"SELECT - -5", kErrSyntax, true},
      {"SELECT date FROM t", kErrDatetimeIncomplete, true},
      {"SELECT DATE 5", kErrDatetimeIncomplete, true},
      {"SELECT \"a\" FROM t", kErrSyntax, true},
      {"SELECT a FROM t WHERE b = 'x", kErrSyntax, true},
      {"SELECT 'abc'x", kErrSyntax, true},
      {"SELECT a FROM t WHERE b = ?", kErrSyntax, false},
      // Functions.
      {"SELECT UPPER(a", kErrUnbalancedParens, true},
      {"SELECT POSITION('a' 'b')", kErrKeywordExpected, true},
      {"SELECT SUBSTRING('abc' 1)", kErrKeywordExpected, true},
      {"SELECT SUBSTRING('abc' FROM 1 2)", kErrKeywordExpected, true},
      {"SELECT TRIM(name)", kErrKeywordExpected, true},
      {"SELECT TRIM(BOTH 'x' ' y')", kErrKeywordExpected, true},
      // INSERT.
      {"INSERT foo VALUES (1)", kErrIntoExpected, false},
      {"INSERT INTO 'foo' VALUES (1)", kErrTableNameExpected, false},
      {"INSERT INTO t (a b) VALUES (1)", kErrCommaOrParenExpected, false},
      {"INSERT INTO t (1) VALUES (1)", kErrColumnNameExpected, false},
      {"INSERT INTO t DEFAULT (1)", kErrValuesExpected, false},
      {"INSERT INTO t VALUES 1", kErrParenExpected, false},
      {"INSERT INTO t VALUES (1", kErrCommaOrParenExpected, false},
      {"INSERT INTO t VALUES (1,", kErrSyntax, false},
      {"INSERT INTO t VALUES (1 2)", kErrCommaOrParenExpected, false},
      {"INSERT INTO t", kErrSyntax, false},
      {"INSERT INTO t SELECT a FROM s junk junk", kErrKeywordExpected, true},
      // UPDATE and DELETE.
      {"UPDATE foo", kErrSetExpected, false},
      {"UPDATE 'foo' SET a=1", kErrTableNameExpected, false},
      {"UPDATE foo SET", kErrColumnNameExpected, false},
      {"UPDATE foo SET a 1", kErrEqualsExpected, false},
      {"UPDATE foo SET a=", kErrSyntax, false},
      {"UPDATE foo SET a=1 junk", kErrKeywordExpected, false},
      {"UPDATE Movies SET Year='1870', Director='", kErrSyntax, true},
      {"DELETE t", kErrFromExpected, false},
      {"DELETE FROM 42", kErrTableNameExpected, false},
      {"DELETE FROM t junk", kErrKeywordExpected, false},
      // Data definition.
      {"CREATE TABLE (a integer)", kErrTableNameExpected, false},
      {"CREATE TABLE t a integer", kErrParenExpected, false},
      {"CREATE TABLE t (a integer DEFAULT 1)", kErrNotSupported, false},
      {"CREATE TABLE t (PRIMARY KEY (a))", kErrNotSupported, false},
      {"CREATE TABLE t (a varchar(20))", kErrCommaOrParenExpected, false},
      {"CREATE TABLE t (a)", kErrDataTypeExpected, false},
      {"CREATE TABLE t (a integer NOT 5)", kErrSyntax, false},
      {"CREATE TABLE t (a integer b integer)", kErrCommaOrParenExpected, false},
      {"CREATE INDEX ON t (a)", kErrKeywordExpected, false},
      {"CREATE INDEX (a)", kErrIndexNameExpected, false},
      {"CREATE INDEX i t (a)", kErrKeywordExpected, false},
      {"CREATE INDEX i ON (a)", kErrTableNameExpected, false},
      {"CREATE INDEX i ON t a", kErrParenExpected, false},
      {"CREATE INDEX i ON t (a b)", kErrCommaOrParenExpected, false},
      {"ALTER TABLE Foo", kErrKeywordExpected, false},
      {"ALTER TABLE t ALTER a SET DEFAULT 1", kErrNotSupported, false},
      {"ALTER TABLE t DROP a", kErrKeywordExpected, false},
      {"ALTER TABLE t DROP COLUMN 5", kErrColumnNameExpected, false},
      {"ALTER TABLE t RENAME TO 5", kErrTableNameExpected, false},
      {"ALTER TABLE t RENAME a b", kErrKeywordExpected, false},
      {"ALTER TABLE t RENAME a TO 5", kErrColumnNameExpected, false},
      {"ALTER TABLE t MODIFY a", kErrDataTypeExpected, false},
      {"ALTER TABLE t ADD a", kErrDataTypeExpected, true},
      {"DROP TABLE", kErrTableNameExpected, false},
      {"DROP INDEX", kErrTableNameExpected, false},
  };
  for (const ErrorCase& c : cases) {
    Parsed parsed = ParseText(c.sql);
    // EXPECT lets the loop go on, so a single run reports the rows that differ instead of stopping
    // at the first.
    EXPECT_EQ(parsed.error, c.error) << c.sql;
    // Only the presence of the tree is checked; its contents after an error are not pinned by this
    // table.
    EXPECT_EQ(parsed.node != nullptr, c.treeReturned) << c.sql;
  }
}

// Code that holds a statement casts it to its concrete class, as the field tests below do, so Kind
// has to tell apart even statements that share their first word, such as CREATE TABLE and CREATE
// INDEX.
TEST_F(SQLParserTest, StatementsHaveExactlyTheirOwnKind) {
  const char* statements[] = {"SELECT 1",         "INSERT INTO t DEFAULT VALUES",
                              "UPDATE t SET a=1", "DELETE FROM t",
                              "SET ESCAPE \\",    "CREATE TABLE t (a integer)",
                              "CREATE INDEX i ON t (a)", "ALTER TABLE t RENAME TO u",
                              "COMMIT",           "DROP TABLE t",
                              "DROP INDEX t.i"};
  // Paired with the statements above by index, so a new statement needs its kind at the same
  // position.
  const StatementKind kinds[] = {kStatementSelect,      kStatementInsert,
                                 kStatementUpdate,      kStatementDelete,
                                 kStatementSetOption,   kStatementCreateTable,
                                 kStatementCreateIndex, kStatementAlterTable,
                                 kStatementTransaction, kStatementDropTable,
                                 kStatementDropIndex};
  // Stops compilation when one array gets an entry and the other does not. It compares lengths
  // only; the order still has to be kept by hand.
  static_assert(std::size(statements) == std::size(kinds));
  for (size_t i = 0; i < std::size(statements); ++i) {
    Parsed parsed = ParseText(statements[i]);
    ASSERT_NE(parsed.node, nullptr) << statements[i];
    EXPECT_EQ(parsed.node->Kind(), kinds[i]) << statements[i];
  }
}

// Looks at the fields directly, for facts that the printed form hides or merges: ASC and ALL are
// not printed, and the text of an option or label is easier to judge on its own.
TEST_F(SQLParserTest, StatementFieldsHoldWhatWasWritten) {
  Parsed parsed = ParseText("SELECT foo,bar FROM MYTABLE T ORDER BY foo ASC,bar DESC");
  // A borrowed pointer with an unchecked downcast. It relies on the text above being a SELECT and
  // on `parsed` staying alive.
  auto* select = static_cast<SQLSelect*>(parsed.node.get());
  ASSERT_EQ(select->mOrderBy.size(), 2u);
  // The flags run parallel to mOrderBy: foo ASC gives false and bar DESC gives true. The extra
  // parentheses are needed because the preprocessor would otherwise take the comma inside the
  // braces as a separator of macro arguments.
  EXPECT_EQ(select->mOrderDescending, (std::vector<bool>{false, true}));
  EXPECT_EQ(select->mFrom[0]->mRangeVariable.View(), "T");

  Parsed count = ParseText("SELECT COUNT(*), COUNT(ALL a), AVG(DISTINCT a) FROM t");
  auto* items = &static_cast<SQLSelect*>(count.node.get())->mItems;
  // Unchecked casts again: they hold because the three items of the statement above are function
  // calls. The lambda reads through `items`, so `count` must outlive its uses.
  auto call = [&](size_t i) { return static_cast<SQLFunctionCall*>((*items)[i]->mExpr.get()); };
  // COUNT(*) is represented by a null first argument, so code that walks a call's arguments must
  // allow for null here.
  EXPECT_EQ(call(0)->mFirst, nullptr);
  // ALL is the default and sets nothing, which is why COUNT(ALL a) and COUNT(a) cannot be told
  // apart afterwards.
  EXPECT_FALSE(call(1)->mDistinct);
  EXPECT_TRUE(call(2)->mDistinct);

  Parsed option = ParseText("SET ESCAPE   '!' ; trailing  ");
  // The option value is the raw rest of the text and not a token. Leading blanks are dropped, but
  // the quotes, the semicolon and the trailing blanks stay, so here ";" does not end the
  // statement.
  EXPECT_EQ(static_cast<SQLSetOption*>(option.node.get())->mOptionValue.View(), "'!' ; trailing  ");
  // With nothing but blanks after the name the value is empty, and the statement is still
  // returned. The temporary Parsed lives to the end of the full expression, which is long enough
  // for this check.
  EXPECT_TRUE(static_cast<SQLSetOption*>(ParseText("SET ESCAPE  ").node.get())->mOptionValue.IsEmpty());

  Parsed insert = ParseText("INSERT INTO t VALUES (1, DEFAULT, default)");
  auto* values = &static_cast<SQLInsert*>(insert.node.get())->mValues;
  // The number 1 is the counterexample; the two checks after it show that the keyword is
  // recognised in either case.
  EXPECT_FALSE((*values)[0]->IsDefaultKeyword());
  EXPECT_TRUE((*values)[1]->IsDefaultKeyword());
  EXPECT_TRUE((*values)[2]->IsDefaultKeyword());

  Parsed label = ParseText("SELECT a it''s FROM t");
  // A label is stored unquoted: the doubled quote in the word `it''s` becomes a single one.
  EXPECT_EQ(static_cast<SQLSelect*>(label.node.get())->mItems[0]->mExpr->mLabel.View(), "it's");
}

// In SQL terms the text is `'a\'b'`. With the backslash as escape the middle quote belongs to the
// literal. Without it the literal ends at that quote, and the `b` directly behind it is a syntax
// error.
TEST_F(SQLParserTest, TheEscapeCharacterWorksInsideStringLiterals) {
  Parsed with = ParseText("SELECT 'a\\'b' FROM t", '\\');
  EXPECT_EQ(with.error, kNoError);
  auto* literal = static_cast<SQLLiteral*>(
      static_cast<SQLSelect*>(with.node.get())->mItems[0]->mExpr.get());
  // The literal keeps its outer quotes and the backslash exactly as written. Removing them is left
  // to Unquote, which needs the same escape character to do so, and the literal carries that
  // character in mEscape.
  EXPECT_EQ(literal->mText.View(), "'a\\'b'");
  EXPECT_EQ(literal->mEscape, '\\');
  EXPECT_EQ(ParseText("SELECT 'a\\'b' FROM t").error, kErrSyntax);
  // An escape character at the very end never steps past the text.
  EXPECT_EQ(ParseText("SELECT 'abc\\", '\\').error, kErrSyntax);
}

// One row for Unquote. The escape is part of the row because the same text gives different results
// with and without one.
struct UnquoteCase {
  const char* text;
  unsigned char escape;
  const char* expected;
};

// Besides well-formed literals this covers a missing opening or closing quote, where the quote
// that is present is still dropped. For `''''` the outer pair goes and the doubled quote inside
// becomes one. For `'ab\'` with a backslash escape the last quote counts as the closing one, and
// the backslash, left with nothing to escape, stays in the result.
TEST_F(SQLParserTest, UnquoteDropsQuotesAndEscapes) {
  const UnquoteCase cases[] = {
      {"'How''s it going?'", 0, "How's it going?"},
      {"'a\\'b'", '\\', "a'b"},
      {"'ab\\'", '\\', "ab\\"},
      {"abc'", 0, "abc"},
      {"'abc", 0, "abc"},
      {"'", 0, ""},
      {"''", 0, ""},
      {"''''", 0, "'"},
      {"plain", 0, "plain"},
      {"a\\\\b", '\\', "a\\b"},
  };
  for (const UnquoteCase& c : cases) {
    EXPECT_EQ(Unquote(TextString::FromText(c.text), c.escape).View(), c.expected) << c.text;
  }
}

// One row for the scanner. The tokens and the error are both compared, since scanning can record
// an error and still deliver tokens, as with `'abc'x`.
struct TokenCase {
  const char* sql;
  unsigned char escape;
  // Leaves out the end token but includes a final kTokenNone, as Tokens stores that one before it
  // stops.
  std::vector<Token> tokens;
  int32_t error;
};

// The scanner reports bad input in two ways. A `"` records kErrSyntax and ends the tokens, whereas
// `?` gives kTokenNone with empty text and no error of its own; `b = ?` becomes a syntax error
// only in the parser. Letter case matters in places: `1e-5` is one number but `1E-5` is three
// tokens, and `N'` starts a string but `n'` starts a word. A dot joins a word, so `T.*` is a
// single token.
TEST_F(SQLParserTest, TheTokenizerCutsTextAsRuled) {
  const TokenCase cases[] = {
      {"x<>y", 0, {{kTokenWord, "x"}, {kTokenOperator, "<>"}, {kTokenWord, "y"}}, kNoError},
      {"a<=b>=c", 0,
       {{kTokenWord, "a"}, {kTokenOperator, "<="}, {kTokenWord, "b"}, {kTokenOperator, ">="},
        {kTokenWord, "c"}},
       kNoError},
      {"a=<b", 0, {{kTokenWord, "a"}, {kTokenOperator, "="}, {kTokenOperator, "<"}, {kTokenWord, "b"}},
       kNoError},
      {"a!=b", 0, {{kTokenWord, "a!"}, {kTokenOperator, "="}, {kTokenWord, "b"}}, kNoError},
      {"T.*", 0, {{kTokenWord, "T.*"}}, kNoError},
      {"T. *", 0, {{kTokenWord, "T."}, {kTokenOperator, "*"}}, kNoError},
      {"ZipCodes.City", 0, {{kTokenWord, "ZipCodes.City"}}, kNoError},
      {"1e-5", 0, {{kTokenNumber, "1e-5"}}, kNoError},
      {"1E-5", 0, {{kTokenNumber, "1E"}, {kTokenOperator, "-"}, {kTokenNumber, "5"}}, kNoError},
      {"12abc 1.2.3", 0, {{kTokenNumber, "12abc"}, {kTokenNumber, "1.2.3"}}, kNoError},
      {"1e", 0, {{kTokenNumber, "1e"}}, kNoError},
      {"'How''s it going?'", 0, {{kTokenString, "'How''s it going?'"}}, kNoError},
      {"'abc'x", 0, {{kTokenString, "'abc'"}, {kTokenWord, "x"}}, kErrSyntax},
      {"'abc", 0, {{kTokenString, "'abc"}}, kErrSyntax},
      {"'abc',", 0, {{kTokenString, "'abc'"}, {kTokenOperator, ","}}, kNoError},
      {"'abc')", 0, {{kTokenString, "'abc'"}, {kTokenOperator, ")"}}, kNoError},
      {"'a\\'b'", '\\', {{kTokenString, "'a\\'b'"}}, kNoError},
      {"'a\\'b'", 0, {{kTokenString, "'a\\'"}, {kTokenWord, "b'"}}, kErrSyntax},
      {"N'abc' NAME n'abc'", 0,
       {{kTokenString, "'abc'"}, {kTokenWord, "NAME"}, {kTokenWord, "n'abc'"}}, kNoError},
      {"a\nFROM", 0, {{kTokenWord, "a\nFROM"}}, kNoError},
      {"a\r\nFROM", 0, {{kTokenWord, "a"}, {kTokenWord, "FROM"}}, kNoError},
      {"it's año", 0, {{kTokenWord, "it's"}, {kTokenWord, "año"}}, kNoError},
      {"a \"b\"", 0, {{kTokenWord, "a"}}, kErrSyntax},
      {"a ?b", 0, {{kTokenWord, "a"}, {kTokenNone, ""}}, kNoError},
      {"\xC3\xA9t\xC3\xA9", 0, {{kTokenNone, ""}}, kNoError},
      {"a; b", 0, {{kTokenWord, "a"}}, kNoError},
      {"%(),/\\^+", 0,
       {{kTokenOperator, "%"}, {kTokenOperator, "("}, {kTokenOperator, ")"}, {kTokenOperator, ","},
        {kTokenOperator, "/"}, {kTokenOperator, "\\"}, {kTokenOperator, "^"}, {kTokenOperator, "+"}},
       kNoError},
  };
  for (const TokenCase& c : cases) {
    // Reset for each row, so that a result from the row before cannot satisfy this one.
    int32_t error = kNoError;
    std::vector<Token> tokens = Tokens(c.sql, c.escape, &error);
    // Must come before the loop, which indexes both lists by the same position. A mismatch ends
    // the whole test, not just this row.
    ASSERT_EQ(tokens.size(), c.tokens.size()) << c.sql;
    for (size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(tokens[i].kind, c.tokens[i].kind) << c.sql << " token " << i;
      EXPECT_EQ(tokens[i].text, c.tokens[i].text) << c.sql << " token " << i;
    }
    EXPECT_EQ(error, c.error) << c.sql;
  }
}

// Once the end is reached, further calls are harmless: the scanner stays at the semicolon and
// never enters the DELETE. The text of the last real token remains readable, so a caller has to
// test TokenKind before it trusts TokenText.
TEST_F(SQLParserTest, EndTokensRepeatAndKeepThePreviousText) {
  VantorSQLParser parser;
  parser.StartScan(TextString::FromText("SELECT a FROM t; DELETE FROM t"));
  // Four calls consume SELECT, a, FROM and t; the next one meets the semicolon.
  for (int i = 0; i < 4; ++i) parser.NextToken();
  for (int i = 0; i < 3; ++i) {
    parser.NextToken();
    EXPECT_EQ(parser.TokenKind(), kTokenEnd);
    EXPECT_EQ(parser.TokenText().View(), "t");
  }
}

// The encoding set by ParseText has to reach the text of a name cut from the source as well as the
// text built by Description. Bytes above 127 may continue a word, as here, though the tokenizer
// table shows that they do not start one.
TEST_F(SQLParserTest, TokenTextsCarryTheStatementsEncoding) {
  Parsed parsed = ParseText("SELECT caf\xC3\xA9 FROM t");
  auto* name = static_cast<SQLSelect*>(parsed.node.get())->mItems[0]->mExpr.get();
  EXPECT_EQ(static_cast<SQLName*>(name)->mText.Encoding(), kEncodingUTF8);
  EXPECT_EQ(parsed.node->Description().Encoding(), kEncodingUTF8);
}

// Goes through the catalogue in both directions: code to name with FunctionName, then name back to
// code with LookupFunction. Codes run without gaps from 0 to kFunctionCount - 1, so a new function
// is covered by this loop as soon as the count includes it.
TEST_F(SQLParserTest, FunctionCatalogueLooksNamesUpWithoutCase) {
  for (int32_t code = 0; code < kFunctionCount; ++code) {
    TextString name = FunctionName(code);
    // The lookup gets a separate lower-case text, and `name` stays available for the failure
    // message.
    TextString lower = LowerCase(name);
    // Starts at -1, which is no valid code, so a lookup that returned true without storing a code
    // would fail the comparison, even for code 0.
    int32_t found = -1;
    ASSERT_TRUE(LookupFunction(&lower, &found)) << name.View();
    EXPECT_EQ(found, code);
  }
  TextString longName = TextString::FromText("Character_Length");
  int32_t code = -1;
  ASSERT_TRUE(LookupFunction(&longName, &code));
  EXPECT_EQ(code, kFuncCharLength);
  // LookupFunction changes its argument: on success the long spelling is replaced by the
  // catalogue's own name. This is how `character_length('abc')` comes to print as CHAR_LENGTH, and
  // why the argument is passed by pointer.
  EXPECT_EQ(longName.View(), "CHAR_LENGTH");
  TextString other = TextString::FromText("CONCAT");
  EXPECT_FALSE(LookupFunction(&other, &code));
  // kFunctionCount is one past the last code, and asking for its name gives empty text.
  EXPECT_TRUE(FunctionName(kFunctionCount).IsEmpty());
}

// Depth, not length, is what the parser limits. The chain of `+1` has no parentheses, yet it is
// refused because left grouping nests one level per operator. The equally long OR chain is
// accepted because operands of the same logical operator are kept side by side. The pair around
// kMaxExpressionNesting shows where the limit lies: one level below it parses, one level above it
// does not.
TEST_F(SQLParserTest, DeepNestingIsRefusedInsteadOfOverflowingTheStack) {
  struct DeepCase {
    // A std::string because the texts are built at run time, most of them by lambdas that are
    // called on the spot.
    std::string sql;
    int32_t error;
  };
  const DeepCase cases[] = {
      {"SELECT " + std::string(100000, '('), kErrSyntax},
      {"SELECT " + std::string(kMaxExpressionNesting - 1, '(') + "1" +
           std::string(kMaxExpressionNesting - 1, ')'),
       kNoError},
      {"SELECT " + std::string(kMaxExpressionNesting + 1, '(') + "1" +
           std::string(kMaxExpressionNesting + 1, ')'),
       kErrSyntax},
      {[] {
         std::string sql = "SELECT 1";
         for (int i = 0; i < 50000; ++i) sql += "+1";
         return sql;
       }(),
       kErrSyntax},
      {[] {
         std::string sql = "SELECT a FROM t WHERE ";
         // NOT, the minus sign and function calls each get their own case, so the limit is tested
         // along these paths as well as through plain parentheses.
         for (int i = 0; i < 50000; ++i) sql += "NOT (";
         return sql;
       }(),
       kErrSyntax},
      {[] {
         std::string sql = "SELECT ";
         for (int i = 0; i < 50000; ++i) sql += "-(";
         return sql + "1";
       }(),
       kErrSyntax},
      {[] {
         std::string sql = "SELECT ";
         for (int i = 0; i < 50000; ++i) sql += "UPPER(";
         return sql;
       }(),
       kErrSyntax},
      {[] {
         std::string sql = "SELECT a FROM t WHERE a=1";
         // Adds 50000 conditions to the first one, all joined by OR, which gives one wide list and
         // no depth.
         for (int i = 0; i < 50000; ++i) sql += " OR a=1";
         return sql;
       }(),
       kNoError},
  };
  for (const DeepCase& c : cases) {
    // The message shows the first 40 characters, as the OR case alone is about 350,000 characters
    // long.
    EXPECT_EQ(ParseText(c.sql).error, c.error) << c.sql.substr(0, 40);
  }
}

TEST_F(SQLParserTest, RandomBytesNeverCrashAndParsedTextRoundTrips) {
  // Pieces of SQL mixed with hostile bytes; every outcome is an error code or a statement whose
  // canonical text parses back to itself.
  const char* pieces[] = {"SELECT ", "FROM ", "WHERE ", "(", ")", "'", "''", ",", "a", "t.b",
                          "1", "1e", "NOT ", "LIKE ", "ESCAPE ", "AND ", "OR ", "+", "-", "*",
                          "=", "<>", "TRIM(", "POSITION(", " IN ", "SUBSTRING(", " FOR ",
                          "COUNT(", "DISTINCT ", "GROUP BY ", "ORDER BY ", "DESC", "INSERT INTO ",
                          "VALUES ", "UPDATE ", "SET ", "DELETE ", "CREATE TABLE ", "\n", "\r",
                          ";", "\"", "N'", "DATE ", "\xFF", std::string_view("\0", 1).data()};
  // A fixed seed makes each run produce the same texts, so a failure can be repeated. The values
  // are reduced with % because the output of mt19937 is fixed by the standard, while that of the
  // library's distributions is not.
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    std::string sql;
    // Gives 0 to 11 pieces, so the empty text is tried as well.
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      // About one piece in five is a single arbitrary byte, which brings in control characters and
      // broken UTF-8 between the SQL fragments.
      if (random() % 5 == 0) {
        sql.push_back(static_cast<char>(random() % 256));
      } else {
        const char* piece = pieces[random() % std::size(pieces)];
        // A piece that starts with NUL would convert to an empty string, so the NUL byte is added
        // through an explicit length of one.
        sql += (piece[0] == 0) ? std::string(1, '\0') : std::string(piece);
      }
    }
    // The same text is tried without an escape character and with a backslash, since that can move
    // the end of a string literal.
    for (unsigned char escape : {static_cast<unsigned char>(0), static_cast<unsigned char>('\\')}) {
      Parsed parsed = ParseText(sql, escape);
      // A statement returned with an error may be only partly built, so its printed form is under
      // no duty to parse back.
      if (parsed.error != kNoError || !parsed.node) continue;
      TextString printed = parsed.node->Description();
      // Uses the same escape, as literals print the way they were written. The second parse comes
      // before the filter below, so even the excluded forms are run through the parser once more.
      Parsed again = ParseText(printed.View(), escape);
      // A plain text search, so it also passes over statements that merely contain these
      // characters inside a string literal. That costs a little coverage but cannot cause a false
      // failure.
      if (printed.View().find("()") != std::string_view::npos ||
          printed.View().find("TRIM(") != std::string_view::npos) {
        continue;  // the forms whose canonical text does not parse back
      }
      ASSERT_EQ(again.error, kNoError) << sql << " printed as " << printed.View();
      EXPECT_EQ(again.node->Description().View(), printed.View()) << sql;
    }
  }
}

}  // namespace
}  // namespace vantor
