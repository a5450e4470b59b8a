// Conformance and robustness of the SQL front end: the scanning rules token by token, canonical
// text, which error a failed parse reports and whether it still hands back a tree, the literal
// unquoting rule, statement fields, and a bounded fuzz loop whose clean parses must print text
// that parses back to the same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sql/FunctionCatalogue.h"
#include "sql/SQLExpr.h"
#include "sql/SQLParser.h"
#include "sql/SQLStatement.h"
#include "support/ReadBackCheck.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// Adds no members of its own. Deriving gives the tests a suite name and runs whatever set-up and
// tear-down StringLeakCheck has around each of them. The parsers, trees and texts a test holds as
// locals are gone before tear-down, because the test body has returned by then.
class SQLParserConformanceTest : public StringLeakCheck {};

// Passes the byte count explicitly, so a NUL inside the text reaches the parser instead of cutting
// the string short; the rows built as std::string("a\0b", 3) depend on that. The size is narrowed
// to int32_t, so a text has to stay below 2^31 bytes.
TextString Sql(const std::string& text) {
  return TextString::FromBytes(text.data(), static_cast<int32_t>(text.size()));
}

// Copies the bytes out of the view, so the result stays usable after the TextString it came from
// is gone, and gtest can compare and print it as an ordinary string.
std::string Str(const TextString& text) { return std::string(text.View()); }

// A null node prints as the empty string, so the text alone can't tell a missing tree from one
// that prints nothing. Tests that care about the difference check the pointer separately.
std::string Print(const SQLNode* node) { return node ? Str(node->Description()) : std::string(); }

// What one parse leaves behind. `tree` is kept next to `text` because a failed parse may still
// hand back a partial tree: "SELECT a," gives an error, a tree and the text "SELECT a", while
// "DELETE t" gives an error, no tree and an empty text.
struct Outcome {
  int32_t error = kNoError;
  bool tree = false;
  std::string text;
};

// Uses a new parser for each text, so no row of a table can influence the next one. The tree is
// printed while `node` still owns it and dies on return; only the error, the flag and the text
// survive.
Outcome ParseOnce(const std::string& sql, unsigned char escape = 0) {
  VantorSQLParser parser(escape);
  std::unique_ptr<SQLStatement> node = parser.Parse(Sql(sql));
  return {parser.mLastError, node != nullptr, Print(node.get())};
}

// Parses a statement that must parse cleanly and hands back its tree as `T`.
template <typename T>
std::unique_ptr<T> ParseAs(const std::string& sql, unsigned char escape = 0) {
  VantorSQLParser parser(escape);
  std::unique_ptr<SQLStatement> node = parser.Parse(Sql(sql));
  // An expectation, not an assertion: after an unwanted error the function goes on, and a partial
  // tree of the right class is still handed back. The failure is recorded all the same, with the
  // statement as its message.
  EXPECT_EQ(parser.mLastError, kNoError) << sql;
  T* typed = dynamic_cast<T*>(node.get());
  EXPECT_NE(typed, nullptr) << sql;
  // On a wrong class, or no tree at all, `node` keeps ownership and frees the statement here.
  // Callers get null, so they need an ASSERT_NE before the first dereference.
  if (typed == nullptr) return nullptr;
  // Ownership moves from the base pointer to the typed one. The release comes after the cast has
  // succeeded; done earlier, the null return above would leak the tree.
  node.release();
  return std::unique_ptr<T>(typed);
}

// The expression of the first select item of a clean SELECT.
struct FirstItem {
  // Owns the tree that `expr` points into, so a FirstItem has to stay alive as long as its
  // expression is used. Holding only `expr` from a temporary FirstItem would leave it dangling.
  std::unique_ptr<SQLSelect> select;
  const SQLExpr* expr = nullptr;
};
FirstItem ParseItem(const std::string& sql, unsigned char escape = 0) {
  FirstItem item{ParseAs<SQLSelect>(sql, escape), nullptr};
  // Both guards are needed: ParseAs answers null for a wrong statement, and a partial SELECT can
  // have no items, as the text "SELECT" printed for "SELECT ?" shows. In either case `expr` stays
  // null and the expectation below reports the statement.
  if (item.select && !item.select->mItems.empty()) item.expr = item.select->mItems[0]->mExpr.get();
  EXPECT_NE(item.expr, nullptr) << sql;
  return item;
}

// ---- Tokenizer ----------------------------------------------------------------------------------

struct TokenCase {
  // Names the scanning rule in the failure trace; it has no part in the comparison.
  const char* what;
  // A std::string with its own length, not a C string, since some rows hold a NUL byte.
  std::string input;
  // Zero means that no byte acts as an escape. The rows with 'a\'b' show the difference: with a
  // backslash here the text is one string, with zero the string closes at the second quote and the
  // word b' follows.
  unsigned char escape;
  // The tokens expected one after another, separated by "|": a kind letter (W word, O operator,
  // N number, S string, E end, X none), a blank, then the token text. An end token keeps the
  // text of the token before it.
  std::string tokens;
  // The parser's error after the last listed token has been read, not after the whole input. In
  // "'abc'x" the error does not stop the scan: the string comes first, then the word x, and the
  // error is still set at the end.
  int32_t error;
};

// Turns the table's kind letters into the scanner's token kinds. Anything but W, O, N, S and E
// falls to the default, X included, so a mistyped letter would ask for kTokenNone.
int32_t KindOfLetter(char letter) {
  switch (letter) {
    case 'W':
      return kTokenWord;
    case 'O':
      return kTokenOperator;
    case 'N':
      return kTokenNumber;
    case 'S':
      return kTokenString;
    case 'E':
      return kTokenEnd;
    default:
      return kTokenNone;
  }
}

// Drives the scanner by itself: StartScan takes the text and each NextToken moves one token on,
// after which the kind and the text are read back. The grammar isn't involved, so a failure here
// points at how text is cut rather than at how tokens are combined.
TEST_F(SQLParserConformanceTest, TokenizerCutsTextByTheScanningRules) {
  // A row may stop before the end of its input: "x<>y" lists three tokens and never asks for the
  // end. Rows that list E twice check that reading on at the end stays there. "|" separates the
  // entries, so no expected token text may contain it.
  const TokenCase cases[] = {
      {"nothing after the first semicolon is read", "SELECT a FROM t; DELETE FROM t", 0,
       "W SELECT|W a|W FROM|W t|E t|E t", kNoError},
      {"doubled quotes stay in the string", "'How''s it going?'", 0,
       "S 'How''s it going?'|E 'How''s it going?'", kNoError},
      {"two-character comparison", "x<>y", 0, "W x|O <>|W y", kNoError},
      {"less or equal", "a<=b", 0, "W a|O <=|W b", kNoError},
      {"greater or equal", "a>=b", 0, "W a|O >=|W b", kNoError},
      {"=< is two operators", "a=<b", 0, "W a|O =|O <|W b", kNoError},
      {"=> and >> are two operators each", "=>>>", 0, "O =|O >|O >|O >|E >", kNoError},
      {"<> then =", "<>=", 0, "O <>|O =", kNoError},
      {"! is no delimiter", "a!=b", 0, "W a!|O =|W b", kNoError},
      {"every delimiter alone is an operator", "% ( ) * + , - / < = > \\ ^", 0,
       "O %|O (|O )|O *|O +|O ,|O -|O /|O <|O =|O >|O \\|O ^|E ^", kNoError},
      {"qualified star is one word", "T.*", 0, "W T.*|E T.*", kNoError},
      {"star after a blank is an operator", "T. *", 0, "W T.|O *", kNoError},
      {"the word ends after the star", "T.*x T.**", 0, "W T.*|W x|W T.*|O *", kNoError},
      {"a number takes no star", "1.*2", 0, "N 1.|O *|N 2", kNoError},
      {"dots and quotes stay inside words", "ZipCodes.City it's", 0, "W ZipCodes.City|W it's",
       kNoError},
      {"bytes above 127 inside a word", "a\xC3\xB1o", 0, "W a\xC3\xB1o", kNoError},
      {"underscore and hash start words", "#tmp _x", 0, "W #tmp|W _x", kNoError},
      {"lower-case e takes the sign", "1e-5 2e+3", 0, "N 1e-5|N 2e+3", kNoError},
      {"capital E does not", "1E-5", 0, "N 1E|O -|N 5", kNoError},
      {"numbers hold any non-delimiters", "12abc 1.2.3 1'a'", 0, "N 12abc|N 1.2.3|N 1'a'",
       kNoError},
      {"the byte after e is taken unexamined", "1ee-5", 0, "N 1ee|O -|N 5", kNoError},
      {"e takes a blank and reads on", "1e 5,", 0, "N 1e 5|O ,", kNoError},
      {"e takes a semicolon, so the text goes on", "1e;x", 0, "N 1e;x|E 1e;x", kNoError},
      {"e as the last byte ends the number", "1e", 0, "N 1e|E 1e", kNoError},
      {"line feed does not end a number", "1\n2 3", 0, "N 1\n2|N 3", kNoError},
      {"string then letter", "'abc'x", 0, "S 'abc'|W x", kErrSyntax},
      {"unterminated string", "'abc", 0, "S 'abc|E 'abc", kErrSyntax},
      {"trailing doubled quote leaves it open", "'abc''", 0, "S 'abc''|E 'abc''", kErrSyntax},
      {"string then comma", "'abc',", 0, "S 'abc'|O ,", kNoError},
      {"string then parenthesis", "'abc')", 0, "S 'abc'|O )", kNoError},
      {"string then semicolon", "'abc';x", 0, "S 'abc'|E 'abc'", kNoError},
      {"string then tab or carriage return", "'a'\t'b'\r", 0, "S 'a'|S 'b'", kNoError},
      {"string then line feed", "'abc'\n", 0, "S 'abc'|E 'abc'", kErrSyntax},
      {"line feed inside a string", "'a\nb'", 0, "S 'a\nb'", kNoError},
      {"empty string and a lone doubled quote", "'' ''''", 0, "S ''|S ''''", kNoError},
      {"escape puts a quote into a string", "'a\\'b'", '\\', "S 'a\\'b'|E 'a\\'b'", kNoError},
      {"without escape the quote closes", "'a\\'b'", 0, "S 'a\\'|W b'", kErrSyntax},
      {"escaped escape", "'a\\\\'", '\\', "S 'a\\\\'", kNoError},
      {"escape as the last byte stays inside", "'abc\\", '\\', "S 'abc\\|E 'abc\\", kErrSyntax},
      {"any byte may be the escape", "'a!'b'", '!', "S 'a!'b'", kNoError},
      {"the escape is an operator outside strings", "a\\b", '\\', "W a|O \\|W b", kNoError},
      {"line feed joins words", "SELECT a\nFROM t", 0, "W SELECT|W a\nFROM|W t", kNoError},
      {"carriage return splits them", "SELECT a\rFROM t", 0, "W SELECT|W a|W FROM|W t", kNoError},
      {"carriage return before line feed splits them", "a\r\nFROM", 0, "W a|W FROM", kNoError},
      {"tab splits words", "a\tb", 0, "W a|W b", kNoError},
      {"control bytes are skipped before a token but kept inside one",
       "\x01"
       "a\x02"
       "b",
       0,
       "W a\x02"
       "b",
       kNoError},
      {"leading white space of every kind", " \t\r\n  SELECT", 0, "W SELECT|E SELECT", kNoError},
      {"N before a quote introduces a string", "N'abc'", 0, "S 'abc'", kNoError},
      {"N with doubled quotes", "N'It''s'", 0, "S 'It''s'", kNoError},
      {"NAME is a word", "NAME", 0, "W NAME", kNoError},
      {"lower-case n does not", "n'abc'", 0, "W n'abc'", kNoError},
      {"N inside a word does not", "xN'a'", 0, "W xN'a'", kNoError},
      {"N apart from the quote", "N 'a'", 0, "W N|S 'a'", kNoError},
      {"unterminated N string", "N'abc", 0, "S 'abc", kErrSyntax},
      {"double quote ends the text", "a \"b\" c", 0, "W a|E a|E a", kErrSyntax},
      {"a byte that starts no token does not move", "?", 0, "X |X ", kNoError},
      {"a dot starts no token", ".5", 0, "X ", kNoError},
      {"a high byte starts no token", "\xC3\xA9", 0, "X ", kNoError},
      {"byte 160 is no white space",
       "\xA0"
       "a",
       0, "X ", kNoError},
      {"question mark inside a word", "a?b", 0, "W a?b", kNoError},
      {"empty text", "", 0, "E |E ", kNoError},
      {"only white space", " \r\n\t ", 0, "E ", kNoError},
      {"semicolon first", ";SELECT", 0, "E |E ", kNoError},
      {"NUL ends the text", std::string("a\0b", 3), 0, "W a|E a|E a", kNoError},
      {"NUL inside a string", std::string("'a\0b'", 5), 0, "S 'a|E 'a", kErrSyntax},
  };
  for (const TokenCase& c : cases) {
    // The messages below name only the token, and many rows share tokens such as "a". The trace
    // adds the rule to each of them.
    SCOPED_TRACE(c.what);
    VantorSQLParser parser(c.escape);
    parser.StartScan(Sql(c.input));
    size_t start = 0;
    // Walks the entries of the expected list. For "W x|O <>|W y" the first entry runs from 0 to 3
    // and gives "x"; start becomes 4, the next separator is at 8 and gives "<>"; start becomes 9,
    // no separator is left, so the end is the size, 12, and gives "y". Start is then 13 and the
    // loop ends.
    while (start < c.tokens.size()) {
      size_t end = c.tokens.find('|', start);
      if (end == std::string::npos) end = c.tokens.size();
      // The kind letter and the blank take two characters, hence the 2 on both sides. An entry
      // without token text still needs its blank: "E " gives an empty text, while a lone "E" in
      // last place would put start + 2 past the end of the string and make substr throw.
      std::string expected = c.tokens.substr(start + 2, end - start - 2);
      parser.NextToken();
      EXPECT_EQ(parser.TokenKind(), KindOfLetter(c.tokens[start])) << "token " << expected;
      EXPECT_EQ(Str(parser.TokenText()), expected);
      start = end + 1;
    }
    EXPECT_EQ(parser.mLastError, c.error);
  }
}

// ---- Canonical text of clean parses -------------------------------------------------------------

struct TextCase {
  // Holds its length, because one row has a NUL after the option value and checks that the value
  // ends there.
  std::string sql;
  const char* canonical;
  // Left out in most rows, which then parse without an escape. The few that set it show that the
  // escape also works on aliases, where "x!!y" with '!' becomes x!y.
  unsigned char escape = 0;
};

// Pins the normal form that printing gives: parentheses around each binary operation, a fixed
// spelling for statement keywords, and optional words dropped or filled in. 1+2*3-4/5 prints as
// ((1+(2*3))-(4/5)), which shows both the precedence and the grouping from the left, and DROP
// TABLE t gains the RESTRICT it left out.
TEST_F(SQLParserConformanceTest, CleanParsesPrintCanonicalText) {
  // Some rows look odd because the scanner decides before the grammar does. In "SELECT a\nFROM t"
  // the line feed does not end the word, so the item is the single word a\nFROM and t becomes its
  // alias. In "SELECT 1e; DELETE" the e takes the semicolon into the number, the text goes on, and
  // DELETE is an alias.
  const TextCase cases[] = {
      // SELECT structure
      {"SELECT 1,2", "SELECT 1, 2"},
      {"select a from t where b=1", "SELECT a FROM t WHERE (b=1)"},
      {"SELECT ALL a FROM t", "SELECT a FROM t"},
      {"SELECT unique a, b FROM t", "SELECT DISTINCT a, b FROM t"},
      {"SELECT DISTINCT ALL FROM t", "SELECT DISTINCT ALL FROM t"},
      {"SELECT T.*, * FROM t T", "SELECT T.*, * FROM t AS T"},
      {"SELECT a b FROM t x, u AS y", "SELECT a AS b FROM t AS x, u AS y"},
      {"SELECT a AS WHERE FROM t AS WHERE", "SELECT a AS WHERE FROM t AS WHERE"},
      {"SELECT a FROM t WHERE b GROUP BY c, T.d HAVING e ORDER BY f, g DESC, h ASC",
       "SELECT a FROM t WHERE b GROUP BY c, T.d HAVING e ORDER BY f, g DESC, h"},
      {"SELECT a FROM t HAVING b", "SELECT a FROM t HAVING b"},
      {"SELECT a FROM t ORDER BY DESC DESC, ASC", "SELECT a FROM t ORDER BY DESC DESC, ASC"},
      {"SELECT a FROM t GROUP BY HAVING HAVING x", "SELECT a FROM t GROUP BY HAVING HAVING x"},
      {"SELECT a FROM t;junk 'x", "SELECT a FROM t"},
      {"SELECT OR, AND, IN, AS, LIKE LIKE LIKE", "SELECT OR, AND, IN, AS, LIKE LIKE LIKE"},
      {"SELECT x FROM t WHERE OR OR OR", "SELECT x FROM t WHERE (OR OR OR)"},
      // NOT and its step back
      {"SELECT a NOT FROM t", "SELECT a AS NOT FROM t"},
      {"SELECT a FROM t WHERE NOT NOT", "SELECT a FROM t WHERE NOT (NOT)"},
      {"SELECT a FROM t WHERE NOT a = 1", "SELECT a FROM t WHERE NOT ((a=1))"},
      {"SELECT a FROM t WHERE NOT (NOT b)", "SELECT a FROM t WHERE NOT (NOT (b))"},
      {"SELECT a FROM t WHERE x AND NOT y OR NOT z",
       "SELECT a FROM t WHERE ((x AND NOT (y)) OR NOT (z))"},
      {"SELECT a FROM t WHERE NOT b LIKE c", "SELECT a FROM t WHERE NOT (b LIKE c)"},
      {"SELECT a FROM t WHERE b not like c escape d",
       "SELECT a FROM t WHERE b NOT LIKE c ESCAPE d"},
      {"SELECT -UPPER(a), NOT UPPER(b)", "SELECT -(UPPER(a)), NOT (UPPER(b))"},
      // AND / OR lists keep the case of their first word
      {"SELECT a FROM t WHERE a or b OR c and d AND e",
       "SELECT a FROM t WHERE (a or b or (c and d and e))"},
      {"SELECT a FROM t WHERE a AND (b AND c)", "SELECT a FROM t WHERE (a AND (b AND c))"},
      // comparisons and arithmetic
      {"SELECT a <> 1, a<=1, a>=1, a<1, a>1, a=1",
       "SELECT (a <> 1), (a <= 1), (a >= 1), (a<1), (a>1), (a=1)"},
      {"SELECT a!=b", "SELECT (a!=b)"},
      {"SELECT 1+2*3-4/5", "SELECT ((1+(2*3))-(4/5))"},
      {"SELECT 1-2-3, 8/4/2", "SELECT ((1-2)-3), ((8/4)/2)"},
      {"SELECT a--b", "SELECT (a--(b))"},
      {"SELECT +a, -a, -(a), 2*-3", "SELECT a, -(a), -(a), (2*-(3))"},
      {"SELECT a FROM t WHERE x = (1 + 2) * 3", "SELECT a FROM t WHERE (x=((1+2)*3))"},
      {"SELECT ((a))", "SELECT a"},
      {"SELECT a FROM t WHERE a = *", "SELECT a FROM t WHERE (a=*)"},
      {"SELECT b + 1 LIKE 'x' + 'y', b LIKE c AND d",
       "SELECT (b+1) LIKE ('x'+'y'), (b LIKE c AND d)"},
      // literals
      {"SELECT 1e-5, 1E-5, 2e+3*2, 12abc, 1.2.3", "SELECT 1e-5, (1E-5), (2e+3*2), 12abc, 1.2.3"},
      {"SELECT 1e; DELETE", "SELECT 1e; AS DELETE"},
      {"SELECT 'It''s', N'abc', ''", "SELECT 'It''s', 'abc', ''"},
      {"SELECT true, False, DATE '2001-02-03', time '10:11', TimeStamp N'x'",
       "SELECT true, False, DATE '2001-02-03', time '10:11', TimeStamp 'x'"},
      // line feed and carriage return
      {"SELECT a\nFROM t", "SELECT a\nFROM AS t"},
      {"SELECT a\rFROM t", "SELECT a FROM t"},
      {"SELECT\r\na\r\nFROM\tt", "SELECT a FROM t"},
      // aliases are unquoted words
      {"SELECT a b''c FROM t", "SELECT a AS b'c FROM t"},
      {"SELECT a AS it's", "SELECT a AS it's"},
      {"SELECT a x' FROM t", "SELECT a AS x FROM t"},
      {"SELECT a AS x'' FROM t", "SELECT a AS x' FROM t"},
      {"SELECT a AS x!!y, 'a!'b' FROM t", "SELECT a AS x!y, 'a!'b' FROM t", '!'},
      {"SELECT a AS T.x", "SELECT a AS Tx", '.'},
      {"SELECT 'a\\'b' x", "SELECT 'a\\'b' AS x", '\\'},
      // functions
      {"SELECT Upper(a), lower(b), character_length(c), CHAR_LENGTH(d), octet_length(e), "
       "bit_length(f), last_rowid(g)",
       "SELECT UPPER(a), LOWER(b), CHAR_LENGTH(c), CHAR_LENGTH(d), OCTET_LENGTH(e), "
       "BIT_LENGTH(f), LAST_ROWID(g)"},
      {"SELECT current_date, CURRENT_TIME(), Current_Timestamp",
       "SELECT CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP"},
      {"SELECT upper, count, trim, position, substring FROM t",
       "SELECT UPPER(), COUNT(*), TRIM(), POSITION( IN ), SUBSTRING( FROM ) FROM t"},
      {"SELECT COUNT(*), count(ALL a), Count(DISTINCT a), COUNT(DISTINCT *), sum(all b), "
       "AVG(distinct c), MIN(d), MAX(DISTINCT e), SUM(*)",
       "SELECT COUNT(*), COUNT(a), COUNT(DISTINCT a), COUNT(DISTINCT *), SUM(b), "
       "AVG(DISTINCT c), MIN(d), MAX(DISTINCT e), SUM(*)"},
      {"SELECT POSITION ('a' IN b), position(x IN y)",
       "SELECT POSITION('a' IN b), POSITION(x IN y)"},
      {"SELECT POSITION(POSITION('a' IN 'b') IN 'c'), POSITION('a' IN POSITION('b' IN 'c'))",
       "SELECT POSITION(POSITION('a' IN 'b') IN 'c'), POSITION('a' IN POSITION('b' IN 'c'))"},
      {"SELECT SUBSTRING(a FROM 1), substring(a from 1 for 2)",
       "SELECT SUBSTRING(a FROM 1), SUBSTRING(a FROM 1 FOR 2)"},
      {"SELECT TRIM('x'), TRIM((s)), TRIM('?' FROM s), TRIM(Leading FROM s), "
       "TRIM(trailing '?' FROM s), TRIM(BOTH FROM s), TRIM(FROM s), TRIM(FROM 'x')",
       "SELECT TRIM('x'), TRIM(s), TRIM('?' FROM s), TRIM(Leading FROM s), "
       "TRIM(trailing '?' FROM s), TRIM(BOTH FROM s), TRIM(s), TRIM('x')"},
      {"SELECT TRIM(LEADING LEADING FROM s)", "SELECT TRIM(LEADING LEADING FROM s)"},
      // INSERT
      {"INSERT INTO t VALUES (1, DEFAULT, -2, 'x')",
       "INSERT INTO t VALUES (1, DEFAULT, -(2), 'x')"},
      {"insert into t (a) values (1)", "INSERT INTO t (a) VALUES (1)"},
      {"INSERT INTO t VALUES (1) junk 'x", "INSERT INTO t VALUES (1)"},
      {"INSERT INTO t DEFAULT VALUES junk", "INSERT INTO t DEFAULT VALUES"},
      {"INSERT INTO t SELECT DISTINCT a FROM u WHERE b",
       "INSERT INTO t SELECT DISTINCT a FROM u WHERE b"},
      {"INSERT INTO t VALUES ((1), 2+3, a = 1 OR b)",
       "INSERT INTO t VALUES (1, (2+3), ((a=1) OR b))"},
      // UPDATE and DELETE
      {"update t set a=1, b='x' where c", "UPDATE t SET a=1, b='x' WHERE c"},
      {"UPDATE t SET a=1,", "UPDATE t SET a=1"},
      {"delete from t", "DELETE FROM t"},
      {"DELETE FROM t WHERE NOT a;junk", "DELETE FROM t WHERE NOT (a)"},
      // CREATE, ALTER, DROP
      {"create table t (a Integer NOT NULL, b varchar not null)",
       "CREATE TABLE t (a Integer, b varchar)"},
      {"CREATE TABLE t (primary int, a KEY, b NOT, c DEFAULT) junk",
       "CREATE TABLE t (primary int, a KEY, b NOT, c DEFAULT)"},
      {"create index i on t (a,b)", "CREATE INDEX i ON t (a, b)"},
      {"CREATE INDEX ON ON ON (ON) junk", "CREATE INDEX ON ON ON (ON)"},
      {"alter table t add column c int", "ALTER TABLE t ADD c int"},
      {"ALTER TABLE t ADD c int NOT NULL junk", "ALTER TABLE t ADD c int"},
      {"ALTER TABLE t drop column c restrict", "ALTER TABLE t DROP c RESTRICT"},
      {"ALTER TABLE t DROP c CASCADE junk", "ALTER TABLE t DROP c CASCADE"},
      {"ALTER TABLE t rename to u", "ALTER TABLE t RENAME TO u"},
      {"ALTER TABLE t RENAME COLUMN c TO d", "ALTER TABLE t RENAME c TO d"},
      {"ALTER TABLE t modify column c text junk", "ALTER TABLE t MODIFY c text"},
      {"drop table t", "DROP TABLE t RESTRICT"},
      {"DROP TABLE t cascade", "DROP TABLE t CASCADE"},
      {"DROP TABLE t junk", "DROP TABLE t RESTRICT"},
      {"drop index T.i junk", "DROP INDEX T.i"},
      // transactions read nothing further
      {"COMMIT WORK", "COMMIT"},
      {"rollback; x", "ROLLBACK"},
      {"Commit 'unterminated \"", "COMMIT"},
      // the option statement's value is the raw rest of the text
      {"SET ESCAPE \\", "SET ESCAPE \\"},
      {"set escape ^ ", "SET escape ^ "},
      {"SET ESCAPE", "SET ESCAPE"},
      {"SET ESCAPE   ", "SET ESCAPE"},
      {"SET ESCAPE 'abc", "SET ESCAPE 'abc"},
      {"SET ESCAPE a;b \"c", "SET ESCAPE a;b \"c"},
      {"SET ESCAPE \t\r\n ^", "SET ESCAPE ^"},
      {"SET ESCAPE;", "SET ESCAPE ;"},
      {std::string("SET ESCAPE ^\0junk", 16), "SET ESCAPE ^"},
      // canonical text that the grammar reads back differently (see ReadBackCheck below)
      {"SELECT (a LIKE b) = c, (NOT a) / b, (NOT a) LIKE b",
       "SELECT (a LIKE b=c), (NOT (a)/b), NOT (a) LIKE b"},
      {"SELECT T. * 2, SUM(ALL ALL), TRIM(FROM s)", "SELECT (T.*2), SUM(ALL), TRIM(s)"},
      {"SELECT ALL DISTINCT, COUNT(ALL * LIKE x)", "SELECT DISTINCT, COUNT(* LIKE x)"},
      {"SELECT a FROM t WHERE x=1e", "SELECT a FROM t WHERE (x=1e)"},
      {"ALTER TABLE t ADD COLUMN COLUMN int", "ALTER TABLE t ADD COLUMN int"},
      {"ALTER TABLE t RENAME COLUMN TO TO x", "ALTER TABLE t RENAME TO TO x"},
  };
  for (const TextCase& c : cases) {
    // The error, the tree and the text are checked by separate expectations, so a failing row
    // shows which of the three went wrong, and the remaining rows still run.
    Outcome out = ParseOnce(c.sql, c.escape);
    EXPECT_EQ(out.error, kNoError) << c.sql;
    EXPECT_TRUE(out.tree) << c.sql;
    EXPECT_EQ(out.text, c.canonical) << c.sql;
  }
}

// ---- Failed parses: the first error wins; delete gives no tree, stop a partial one ------

struct ErrorCase {
  // The statement is also the message of each expectation, so rows need no separate name.
  std::string sql;
  int32_t error;
  // Whether a tree comes back in spite of the error. It depends on where the parse failed: a
  // select list that breaks off keeps its SELECT, while a missing column name in an INSERT list
  // gives nothing.
  bool tree;
  const char* partial;  // the partial tree's text where the rules fix it, otherwise null
  unsigned char escape = 0;
};

// Each row fixes an error together with the fate of the tree, since a caller sees both. The error
// belongs to the first place where the grammar can't go on, which may lie after the slip: in
// "UPDATE t SET a=1, WHERE b=1" the comma makes WHERE the next column name, and the error is the
// missing equals sign where b stands.
TEST_F(SQLParserConformanceTest, FailedParsesReportTheFirstErrorAndDeleteOrStop) {
  // Neighbouring rows often differ by one word on purpose. (primary Key) is refused as not
  // supported, while (primary int) in the table of clean parses defines a column called primary. A
  // parse may also go on after its error: VALUES (1,,2) reports a syntax error yet hands back both
  // values.
  const ErrorCase cases[] = {
      // statement start
      {"FOO BAR BAZ", kErrKeywordExpected, false, nullptr},
      {"", kErrKeywordExpected, false, nullptr},
      {"42", kErrKeywordExpected, false, nullptr},
      {"(SELECT a)", kErrKeywordExpected, false, nullptr},
      {"\"SELECT\"", kErrSyntax, false, nullptr},
      {"'abc", kErrSyntax, false, nullptr},
      {"CREATE", kErrKeywordExpected, false, nullptr},
      {"CREATE VIEW v", kErrKeywordExpected, false, nullptr},
      {"ALTER INDEX i", kErrKeywordExpected, false, nullptr},
      {"DROP VIEW v", kErrKeywordExpected, false, nullptr},
      {"SET", kErrKeywordExpected, false, nullptr},
      {"SET FOO x", kErrKeywordExpected, false, nullptr},
      {"SET 'ESCAPE' x", kErrKeywordExpected, false, nullptr},
      {"SET ESCAPE\x01x", kErrKeywordExpected, false, nullptr},
      {"SET \"x\"", kErrSyntax, false, nullptr},
      // scanning errors come first
      {"SELECT 'abc FROM t", kErrSyntax, true, "SELECT"},
      {"SELECT 'abc'x FROM t", kErrSyntax, true, "SELECT"},
      {"SELECT a, 'b'c", kErrSyntax, true, "SELECT a"},
      {"SELECT \"a\" FROM t", kErrSyntax, true, "SELECT"},
      {"SELECT a FROM \"t\"", kErrSyntax, true, "SELECT a"},
      {"UPDATE Movies SET Year='1870', Director='", kErrSyntax, true,
       "UPDATE Movies SET Year='1870', Director='"},
      {"SELECT a FROM t WHERE a NOT 'x", kErrSyntax, false, nullptr},
      {"INSERT INTO t VALUES (1 'x", kErrSyntax, false, nullptr},
      {"SELECT 'a\\'b' FROM t", kErrSyntax, true, "SELECT"},
      // the IN predicate
      {"SELECT a FROM t WHERE a IN (1, 2)", kErrNotSupported, false, nullptr},
      {"SELECT a IN (1)", kErrNotSupported, true, "SELECT"},
      {"DELETE FROM t WHERE a IN b", kErrNotSupported, false, nullptr},
      {"UPDATE t SET a = b IN c", kErrNotSupported, false, nullptr},
      {"INSERT INTO t VALUES (a IN b)", kErrNotSupported, false, nullptr},
      {"SELECT POSITION('a' IN b IN c)", kErrNotSupported, true, "SELECT"},
      {"SELECT POSITION(a IN b) IN c", kErrNotSupported, true, "SELECT"},
      // comparisons do not chain; NOT steps back
      {"SELECT 1 FROM t WHERE a = 1 = 2", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t WHERE a NOT b", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t WHERE a NOT", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t WHERE NOT NOT b", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t WHERE b NOT NOT LIKE 'x'", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t WHERE b = c NOT LIKE 'x'", kErrKeywordExpected, false, nullptr},
      {"INSERT INTO t VALUES (a NOT b)", kErrCommaOrParenExpected, false, nullptr},
      // unary signs and operator spellings
      {"SELECT - -5", kErrSyntax, true, "SELECT"},
      {"SELECT -+5", kErrSyntax, true, "SELECT"},
      {"SELECT a =< b", kErrSyntax, true, "SELECT"},
      {"SELECT a == b", kErrSyntax, true, "SELECT"},
      {"SELECT a => b", kErrSyntax, true, "SELECT"},
      // SELECT
      {"SELECT", kErrSyntax, true, "SELECT"},
      {"SELECT FROM FOO", kErrSyntax, true, "SELECT"},
      {"SELECT ?", kErrSyntax, true, "SELECT"},
      {"SELECT a,", kErrSyntax, true, "SELECT a"},
      {"SELECT a, FROM t", kErrSyntax, true, "SELECT a"},
      {"SELECT a + FROM t", kErrSyntax, true, "SELECT"},
      {"SELECT 1,2 FROM 42", kErrTableNameExpected, true, "SELECT 1, 2"},
      {"SELECT a FROM", kErrTableNameExpected, true, "SELECT a"},
      {"SELECT a FROM t,", kErrTableNameExpected, true, "SELECT a FROM t"},
      {"SELECT a FROM t, 'u'", kErrTableNameExpected, true, "SELECT a FROM t"},
      {"SELECT 1,2 FROM FOO AS +", kErrRangeVarExpected, false, nullptr},
      {"SELECT a FROM t AS", kErrRangeVarExpected, true, "SELECT a FROM t"},
      {"SELECT a FROM t AS 'x'", kErrRangeVarExpected, false, nullptr},
      {"SELECT a AS", kErrRangeVarExpected, true, "SELECT a"},
      {"SELECT a AS, b", kErrRangeVarExpected, true, "SELECT a"},
      {"SELECT a AS FROM t", kErrRangeVarExpected, true, "SELECT a FROM t"},
      {"SELECT a AS 'x' FROM t", kErrRangeVarExpected, true, "SELECT a"},
      {"SELECT a 'b'", kErrRangeVarExpected, true, "SELECT a"},
      {"SELECT a)", kErrRangeVarExpected, true, "SELECT a"},
      {"SELECT a b c FROM t", kErrFromExpected, true, "SELECT a AS b"},
      {"SELECT a FROM t u v", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t)", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t WHERE", kErrSyntax, true, "SELECT a FROM t"},
      {"SELECT a FROM t WHERE (b", kErrUnbalancedParens, true, "SELECT a FROM t WHERE b"},
      {"SELECT a FROM t WHERE ((b)", kErrUnbalancedParens, true, "SELECT a FROM t WHERE b"},
      {"SELECT a FROM t WHERE b)", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t WHERE b = 1 AND", kErrSyntax, true, nullptr},
      {"SELECT a FROM t WHERE b LIKE", kErrSyntax, true, nullptr},
      {"SELECT a FROM t WHERE b NOT LIKE c ESCAPE", kErrSyntax, true, nullptr},
      {"SELECT a FROM t GROUP", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t GROUP a", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t GROUP BY", kErrColumnNameExpected, false, nullptr},
      {"SELECT a FROM t GROUP BY a,", kErrColumnNameExpected, false, nullptr},
      {"SELECT a FROM t GROUP BY 1", kErrColumnNameExpected, false, nullptr},
      {"SELECT a FROM t GROUP BY a+1", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t HAVING", kErrSyntax, true, "SELECT a FROM t"},
      {"SELECT a FROM t ORDER a", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t ORDER BY", kErrColumnNameExpected, false, nullptr},
      {"SELECT a FROM t ORDER BY 1", kErrColumnNameExpected, false, nullptr},
      {"SELECT a FROM t ORDER BY a,", kErrColumnNameExpected, false, nullptr},
      {"SELECT a FROM t ORDER BY a ASC DESC", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t ORDER BY a WHERE b", kErrKeywordExpected, false, nullptr},
      {"SELECT a FROM t WHERE b HAVING c GROUP BY d", kErrKeywordExpected, false, nullptr},
      // date and time literals
      {"SELECT date FROM t", kErrDatetimeIncomplete, true, "SELECT"},
      {"SELECT DATE 5", kErrDatetimeIncomplete, true, "SELECT"},
      {"SELECT TIMESTAMP", kErrDatetimeIncomplete, true, "SELECT"},
      {"SELECT x FROM t WHERE d = TIME", kErrDatetimeIncomplete, true, nullptr},
      // parentheses and function calls
      {"SELECT (a", kErrUnbalancedParens, true, "SELECT"},
      {"SELECT UPPER(a", kErrUnbalancedParens, true, "SELECT"},
      {"SELECT UPPER(a, b)", kErrUnbalancedParens, true, "SELECT"},
      {"SELECT UPPER(DISTINCT a)", kErrUnbalancedParens, true, "SELECT"},
      {"SELECT COUNT(*", kErrUnbalancedParens, true, "SELECT"},
      {"SELECT CURRENT_DATE(1)", kErrUnbalancedParens, true, "SELECT"},
      {"SELECT UPPER()", kErrSyntax, true, "SELECT"},
      {"SELECT SUM(DISTINCT)", kErrSyntax, true, "SELECT"},
      {"SELECT POSITION('a' 'b')", kErrKeywordExpected, true, "SELECT"},
      {"SELECT POSITION('a')", kErrKeywordExpected, true, "SELECT"},
      {"SELECT POSITION('a' IN)", kErrSyntax, true, "SELECT"},
      {"SELECT SUBSTRING(a)", kErrKeywordExpected, true, "SELECT"},
      {"SELECT SUBSTRING(a FOR 2)", kErrKeywordExpected, true, "SELECT"},
      {"SELECT SUBSTRING(a FROM 1 2)", kErrKeywordExpected, true, "SELECT"},
      {"SELECT SUBSTRING(a FROM 1 FOR 2", kErrUnbalancedParens, true, "SELECT"},
      {"SELECT TRIM(s)", kErrKeywordExpected, true, "SELECT"},
      {"SELECT TRIM(UPPER(s))", kErrKeywordExpected, true, "SELECT"},
      {"SELECT TRIM(TRUE)", kErrKeywordExpected, true, "SELECT"},
      {"SELECT TRIM(LEADING 'x')", kErrKeywordExpected, true, "SELECT"},
      {"SELECT TRIM('x' 'y')", kErrKeywordExpected, true, "SELECT"},
      {"SELECT TRIM()", kErrSyntax, true, "SELECT"},
      {"SELECT TRIM(FROM)", kErrSyntax, true, "SELECT"},
      {"SELECT TRIM(LEADING FROM)", kErrSyntax, true, "SELECT"},
      {"SELECT TRIM(BOTH 'x' FROM", kErrSyntax, true, "SELECT"},
      {"SELECT TRIM('x' FROM 'y' FROM 'z')", kErrUnbalancedParens, true, "SELECT"},
      // a function call that stops hands back what it holds; the statement goes on from there
      {"DELETE FROM t WHERE POSITION(a", kErrKeywordExpected, true,
       "DELETE FROM t WHERE POSITION(a IN )"},
      {"DELETE FROM t WHERE POSITION(a b)", kErrKeywordExpected, false, nullptr},
      {"DELETE FROM t WHERE SUBSTRING(a FROM 1", kErrKeywordExpected, true,
       "DELETE FROM t WHERE SUBSTRING(a FROM 1)"},
      {"DELETE FROM t WHERE SUBSTRING(a FROM 1 2)", kErrKeywordExpected, false, nullptr},
      {"DELETE FROM t WHERE TRIM(LEADING 'x'", kErrKeywordExpected, true,
       "DELETE FROM t WHERE TRIM(LEADING 'x' FROM )"},
      {"DELETE FROM t WHERE TRIM(x", kErrKeywordExpected, false, nullptr},
      {"DELETE FROM t WHERE TRIM(x)", kErrKeywordExpected, false, nullptr},
      // INSERT
      {"INSERT", kErrIntoExpected, false, nullptr},
      {"INSERT t VALUES (1)", kErrIntoExpected, false, nullptr},
      {"INSERT INTO", kErrTableNameExpected, false, nullptr},
      {"INSERT INTO 5", kErrTableNameExpected, false, nullptr},
      {"INSERT INTO t", kErrSyntax, false, nullptr},
      {"INSERT INTO t (a)", kErrSyntax, false, nullptr},
      {"INSERT INTO t ()", kErrColumnNameExpected, false, nullptr},
      {"INSERT INTO t (a", kErrCommaOrParenExpected, false, nullptr},
      {"INSERT INTO t (a,)", kErrColumnNameExpected, false, nullptr},
      {"INSERT INTO t (a b)", kErrCommaOrParenExpected, false, nullptr},
      {"INSERT INTO t DEFAULT", kErrValuesExpected, false, nullptr},
      {"INSERT INTO t DEFAULT x", kErrValuesExpected, false, nullptr},
      {"INSERT INTO t VALUES", kErrParenExpected, false, nullptr},
      {"INSERT INTO t VALUES 1", kErrParenExpected, false, nullptr},
      {"INSERT INTO t VALUES (1", kErrCommaOrParenExpected, false, nullptr},
      {"INSERT INTO t VALUES (1;", kErrCommaOrParenExpected, false, nullptr},
      {"INSERT INTO t VALUES (1,", kErrSyntax, false, nullptr},
      {"INSERT INTO t VALUES (1,;", kErrSyntax, false, nullptr},
      {"INSERT INTO t VALUES (1 2)", kErrCommaOrParenExpected, false, nullptr},
      {"INSERT INTO t VALUES (1, DEFAULT x)", kErrCommaOrParenExpected, false, nullptr},
      {"INSERT INTO t VALUES (?)", kErrSyntax, false, nullptr},
      {"INSERT INTO t VALUES ()", kErrSyntax, true, "INSERT INTO t VALUES ()"},
      {"INSERT INTO t VALUES (+)", kErrSyntax, true, "INSERT INTO t VALUES ()"},
      {"INSERT INTO t VALUES (1,,2)", kErrSyntax, true, "INSERT INTO t VALUES (1, 2)"},
      {"INSERT INTO t SELECT", kErrSyntax, true, "INSERT INTO t SELECT"},
      {"INSERT INTO t SELECT a FROM u v junk", kErrKeywordExpected, true,
       "INSERT INTO t VALUES ()"},
      {"INSERT INTO t SELECT a b c", kErrFromExpected, true, "INSERT INTO t SELECT a AS b"},
      // UPDATE
      {"UPDATE", kErrTableNameExpected, false, nullptr},
      {"UPDATE 'x'", kErrTableNameExpected, false, nullptr},
      {"UPDATE foo", kErrSetExpected, false, nullptr},
      {"UPDATE foo bar", kErrSetExpected, false, nullptr},
      {"UPDATE t SET", kErrColumnNameExpected, false, nullptr},
      {"UPDATE t SET 1=2", kErrColumnNameExpected, false, nullptr},
      {"UPDATE t SET a", kErrEqualsExpected, false, nullptr},
      {"UPDATE t SET a 1", kErrEqualsExpected, false, nullptr},
      {"UPDATE t SET a=1, WHERE b=1", kErrEqualsExpected, false, nullptr},
      {"UPDATE t SET a=", kErrSyntax, false, nullptr},
      {"UPDATE t SET a=)", kErrSyntax, false, nullptr},
      {"UPDATE t SET a==1", kErrSyntax, true, nullptr},
      {"UPDATE t SET a=1 b=2", kErrKeywordExpected, false, nullptr},
      {"UPDATE t SET a = b = c = d", kErrKeywordExpected, false, nullptr},
      {"UPDATE t SET a=1 WHERE", kErrSyntax, true, "UPDATE t SET a=1"},
      {"UPDATE t SET a=(1", kErrUnbalancedParens, true, "UPDATE t SET a=1"},
      {"UPDATE t SET a=1+", kErrSyntax, true, nullptr},
      // DELETE
      {"DELETE", kErrFromExpected, false, nullptr},
      {"DELETE t", kErrFromExpected, false, nullptr},
      {"DELETE FROM", kErrTableNameExpected, false, nullptr},
      {"DELETE FROM 't'", kErrTableNameExpected, false, nullptr},
      {"DELETE FROM t junk", kErrKeywordExpected, false, nullptr},
      {"DELETE FROM t WHERE", kErrSyntax, true, "DELETE FROM t"},
      // CREATE TABLE
      {"CREATE TABLE", kErrTableNameExpected, false, nullptr},
      {"CREATE TABLE t", kErrParenExpected, false, nullptr},
      {"CREATE TABLE t a int", kErrParenExpected, false, nullptr},
      {"CREATE TABLE t (", kErrColumnNameExpected, false, nullptr},
      {"CREATE TABLE t ()", kErrColumnNameExpected, false, nullptr},
      {"CREATE TABLE t (a", kErrDataTypeExpected, false, nullptr},
      {"CREATE TABLE t (a 5)", kErrDataTypeExpected, false, nullptr},
      {"CREATE TABLE t (a int", kErrCommaOrParenExpected, false, nullptr},
      {"CREATE TABLE t (a int,", kErrColumnNameExpected, false, nullptr},
      {"CREATE TABLE t (a varchar(20))", kErrCommaOrParenExpected, false, nullptr},
      {"CREATE TABLE t (a int DEFAULT 1)", kErrNotSupported, false, nullptr},
      {"CREATE TABLE t (a int, PRIMARY KEY (a))", kErrNotSupported, false, nullptr},
      {"CREATE TABLE t (primary Key)", kErrNotSupported, false, nullptr},
      {"CREATE TABLE t (a int NOT)", kErrSyntax, true, "CREATE TABLE t (a int)"},
      {"CREATE TABLE t (a int NOT, b int)", kErrSyntax, true, "CREATE TABLE t (a int, b int)"},
      {"CREATE TABLE t (a int NOT x)", kErrSyntax, false, nullptr},
      {"CREATE TABLE t (a int NOT NULL x)", kErrCommaOrParenExpected, false, nullptr},
      {"CREATE TABLE t (a int NULL)", kErrCommaOrParenExpected, false, nullptr},
      // CREATE INDEX
      {"CREATE INDEX", kErrIndexNameExpected, false, nullptr},
      {"CREATE INDEX 'i'", kErrIndexNameExpected, false, nullptr},
      {"CREATE INDEX i", kErrKeywordExpected, false, nullptr},
      {"CREATE INDEX i t (a)", kErrKeywordExpected, false, nullptr},
      {"CREATE INDEX i ON", kErrTableNameExpected, false, nullptr},
      {"CREATE INDEX i ON t", kErrParenExpected, false, nullptr},
      {"CREATE INDEX i ON t (", kErrColumnNameExpected, false, nullptr},
      {"CREATE INDEX i ON t (a", kErrCommaOrParenExpected, false, nullptr},
      {"CREATE INDEX i ON t (a,)", kErrColumnNameExpected, false, nullptr},
      {"CREATE INDEX i ON t (a b)", kErrCommaOrParenExpected, false, nullptr},
      // ALTER TABLE: ADD keeps the statement whatever its column definition does
      {"ALTER TABLE", kErrTableNameExpected, false, nullptr},
      {"ALTER TABLE t", kErrKeywordExpected, false, nullptr},
      {"ALTER TABLE t FOO", kErrKeywordExpected, false, nullptr},
      {"ALTER TABLE t ALTER a SET DEFAULT 1", kErrNotSupported, false, nullptr},
      {"ALTER TABLE t ADD", kErrColumnNameExpected, true, "ALTER TABLE t ADD "},
      {"ALTER TABLE t ADD COLUMN a", kErrDataTypeExpected, true, "ALTER TABLE t ADD "},
      {"ALTER TABLE t ADD a int DEFAULT 1", kErrNotSupported, true, "ALTER TABLE t ADD "},
      {"ALTER TABLE t ADD PRIMARY KEY", kErrNotSupported, true, "ALTER TABLE t ADD "},
      {"ALTER TABLE t ADD a int NOT", kErrSyntax, true, "ALTER TABLE t ADD a int"},
      {"ALTER TABLE t DROP", kErrColumnNameExpected, false, nullptr},
      {"ALTER TABLE t DROP a", kErrKeywordExpected, false, nullptr},
      {"ALTER TABLE t DROP COLUMN a x", kErrKeywordExpected, false, nullptr},
      {"ALTER TABLE t RENAME", kErrColumnNameExpected, false, nullptr},
      {"ALTER TABLE t RENAME TO", kErrTableNameExpected, false, nullptr},
      {"ALTER TABLE t RENAME TO 'u'", kErrTableNameExpected, false, nullptr},
      {"ALTER TABLE t RENAME a", kErrKeywordExpected, false, nullptr},
      {"ALTER TABLE t RENAME a b", kErrKeywordExpected, false, nullptr},
      {"ALTER TABLE t RENAME a TO", kErrColumnNameExpected, false, nullptr},
      {"ALTER TABLE t MODIFY", kErrColumnNameExpected, false, nullptr},
      {"ALTER TABLE t MODIFY a", kErrDataTypeExpected, false, nullptr},
      {"ALTER TABLE t MODIFY a (int)", kErrDataTypeExpected, false, nullptr},
      // DROP
      {"DROP", kErrKeywordExpected, false, nullptr},
      {"DROP TABLE", kErrTableNameExpected, false, nullptr},
      {"DROP TABLE 't'", kErrTableNameExpected, false, nullptr},
      {"DROP INDEX", kErrTableNameExpected, false, nullptr},
      {"DROP INDEX 5", kErrTableNameExpected, false, nullptr},
  };
  for (const ErrorCase& c : cases) {
    Outcome out = ParseOnce(c.sql, c.escape);
    EXPECT_EQ(out.error, c.error) << c.sql;
    EXPECT_EQ(out.tree, c.tree) << c.sql;
    // Null covers two sorts of row: those without a tree, where there is nothing to print, and
    // those with a tree whose exact text is left open, such as a WHERE that breaks off after AND.
    if (c.partial != nullptr) {
      EXPECT_EQ(out.text, c.partial) << c.sql;
    }
  }
}

// ---- Unquote, IsDefaultKeyword, predicates ------------------------------------------------------

TEST_F(SQLParserConformanceTest, UnquoteFollowsTheLiteralRule) {
  // Uses std::string for the text and the result, as the other tables do, so both go through Sql
  // and Str with their full length.
  struct Case {
    std::string text;
    unsigned char escape;
    std::string expected;
  };
  // The expected values follow from one order of steps: a quote at the front and one at the back
  // are taken off, each by itself, then the rest is read, where the escape drops out and keeps the
  // next byte, and two quotes become one. "'''" loses its outer quotes and leaves one; "''''"
  // leaves a pair, which becomes one; "a!b!" with '!' drops the first mark and keeps the last, as
  // nothing follows it.
  const Case cases[] = {
      {"'How''s it going?'", 0, "How's it going?"},
      {"'a\\'b'", '\\', "a'b"},
      {"'abc\\'", '\\', "abc\\"},  // an escape in the last position stays
      {"a\\b", '\\', "ab"},
      {"a\\\\b", '\\', "a\\b"},
      {"a\\b", 0, "a\\b"},
      {"a\\''b", '\\', "a''b"},  // the escaped quote is not half of a pair
      {"abc", 0, "abc"},
      {"'abc", 0, "abc"},
      {"abc'", 0, "abc"},
      {"'", 0, ""},
      {"''", 0, ""},
      {"'''", 0, "'"},
      {"''''", 0, "'"},
      {"a''b", 0, "a'b"},
      {"a'b", 0, "a'b"},
      {"a'''", 0, "a'"},
      {"'x''", 0, "x'"},
      {"'a''''b'", 0, "a''b"},
      {"", 0, ""},
      {"a!b!", '!', "ab!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(Unquote(Sql(c.text), c.escape)), c.expected) << c.text;
  }
  // The input is tagged after it is built, because the result has to take over the tag and not
  // just the bytes. Losing it would make later code read the two bytes of the accented letter in
  // another encoding.
  TextString utf8 = Sql("'caf\xC3\xA9'");
  utf8.SetEncoding(kEncodingUTF8);
  EXPECT_EQ(Unquote(utf8, 0).Encoding(), kEncodingUTF8);
}

// The question matters for INSERT, where DEFAULT is written in the place of a value. The row of
// values mixes the name in several letter cases with things that merely contain it.
TEST_F(SQLParserConformanceTest, OnlyTheNameDefaultIsTheDefaultKeyword) {
  auto insert = ParseAs<SQLInsert>(
      "INSERT INTO t VALUES (DEFAULT, default, 'DEFAULT', DEFAULTS, (Default), DEFAULT+1, "
      "-DEFAULT)");
  ASSERT_NE(insert, nullptr);
  // In the order of the values above. (Default) counts because parentheses leave no node in the
  // tree, so the value is the bare name; DEFAULT+1 and -DEFAULT are an operator and a negation
  // with the name inside, and DEFAULTS is another name.
  const bool expected[] = {true, true, false, false, true, false, false};
  // Stops the test when the counts differ, because the loop below indexes both lists with the same
  // `i`.
  ASSERT_EQ(insert->mValues.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(insert->mValues[i]->IsDefaultKeyword(), expected[i]) << i;
  }
  // A literal built by hand with the text DEFAULT and no quotes around it. It has to answer false
  // although its text equals the keyword, so the class of the node decides and not the spelling
  // alone.
  SQLLiteral literal(TextString::FromText("DEFAULT"), 0);
  EXPECT_FALSE(literal.IsDefaultKeyword());
}

TEST_F(SQLParserConformanceTest, EachStatementHasOnlyItsOwnKind) {
  // In the order of the kinds' values.
  const char* statements[] = {
      "SELECT a FROM t",
      "INSERT INTO t DEFAULT VALUES",
      "UPDATE t SET a=1",
      "DELETE FROM t",
      "SET ESCAPE ^",
      "CREATE TABLE t (a int)",
      "CREATE INDEX i ON t (a)",
      "ALTER TABLE t RENAME TO u",
      "ROLLBACK",
      "DROP TABLE t",
      "DROP INDEX t.i",
  };
  // The index is compared as the kind itself: "DELETE FROM t" stands at 3, so its kind must have
  // the value 3. A new kind needs its statement at the matching place in the list, or the rows
  // after it fail.
  for (size_t s = 0; s < std::size(statements); ++s) {
    VantorSQLParser parser;
    std::unique_ptr<SQLStatement> node = parser.Parse(TextString::FromText(statements[s]));
    ASSERT_NE(node, nullptr) << statements[s];
    EXPECT_EQ(node->Kind(), static_cast<StatementKind>(s)) << statements[s];
  }
  // Clause nodes and expressions are no statements.
  static_assert(!std::is_base_of_v<SQLStatement, SQLSelectItem>);
  // These checks are made by the compiler, so turning a clause node into a statement breaks the
  // build and not a test run.
  static_assert(!std::is_base_of_v<SQLStatement, SQLTableRef>);
  static_assert(!std::is_base_of_v<SQLStatement, SQLColumnDef>);
  static_assert(!std::is_base_of_v<SQLStatement, SQLExpr>);
}

TEST_F(SQLParserConformanceTest, EachExpressionHasTheKindOfItsClass) {
  auto select = ParseAs<SQLSelect>(
      "SELECT a + 1, -a, NOT a, a LIKE 'x', 'x', a, UPPER(a) FROM t");
  ASSERT_NE(select, nullptr);
  // In the order of the select list: a + 1, -a, NOT a, a LIKE 'x', 'x', a, UPPER(a). An item added
  // to the statement needs its kind at the same place here.
  const ExprKind kinds[] = {kExprOperator, kExprNegate, kExprNot,         kExprLike,
                            kExprLiteral,  kExprName,   kExprFunctionCall};
  ASSERT_EQ(select->mItems.size(), std::size(kinds));
  for (size_t i = 0; i < std::size(kinds); ++i) {
    EXPECT_EQ(select->mItems[i]->mExpr->Kind(), kinds[i]) << i;
  }
}

// ---- Statement and expression fields ------------------------------------------------------------

TEST_F(SQLParserConformanceTest, FunctionArgumentsTakeTheirRoles) {
  // One call with the three argument slots it should fill, given as printed text.
  struct Case {
    const char* sql;
    int32_t code;
    const char* first;  // null when absent
    const char* second;
    const char* third;
    bool distinct;
  };
  // The slots follow the role of an argument, not its place in the text. POSITION('fu' IN 'snafu')
  // keeps the searched text first and the wanted piece second, the reverse of how it is written.
  // TRIM(BOTH '?' FROM s) keeps the subject first, the character second and the side word third,
  // so a part that is left out leaves its own slot null and moves nothing.
  const Case cases[] = {
      {"SELECT POSITION('fu' IN 'snafu')", kFuncPosition, "'snafu'", "'fu'", nullptr, false},
      {"SELECT SUBSTRING(s FROM 3 FOR 2)", kFuncSubstring, "s", "3", "2", false},
      {"SELECT SUBSTRING(s FROM 3)", kFuncSubstring, "s", "3", nullptr, false},
      {"SELECT TRIM(BOTH '?' FROM s)", kFuncTrim, "s", "'?'", "BOTH", false},
      {"SELECT TRIM(trailing FROM s)", kFuncTrim, "s", nullptr, "trailing", false},
      {"SELECT TRIM('?' FROM s)", kFuncTrim, "s", "'?'", nullptr, false},
      {"SELECT TRIM(' s ')", kFuncTrim, "' s '", nullptr, nullptr, false},
      {"SELECT TRIM(FROM s)", kFuncTrim, "s", nullptr, nullptr, false},
      {"SELECT COUNT(*)", kFuncCount, nullptr, nullptr, nullptr, false},
      {"SELECT COUNT(DISTINCT a)", kFuncCount, "a", nullptr, nullptr, true},
      {"SELECT AVG(ALL a)", kFuncAvg, "a", nullptr, nullptr, false},
      {"SELECT Character_Length(a)", kFuncCharLength, "a", nullptr, nullptr, false},
      {"SELECT Octet_Length(a)", kFuncByteLength, "a", nullptr, nullptr, false},
      {"SELECT current_time", kFuncCurrentTime, nullptr, nullptr, nullptr, false},
      {"SELECT sum", kFuncSum, nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    FirstItem item = ParseItem(c.sql);
    // A null expression gives a null cast, so the assertion below covers a failed parse as well as
    // a node of another class. `item` owns the tree and has to outlive `call`.
    auto call = dynamic_cast<const SQLFunctionCall*>(item.expr);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->mCode, c.code);
    // Each slot is checked twice. Print gives the empty string for a null argument, so the text
    // alone would accept an argument that prints nothing in place of a missing one; the pointer
    // check tells them apart.
    EXPECT_EQ(Print(call->mFirst.get()), c.first ? c.first : "");
    EXPECT_EQ(call->mFirst != nullptr, c.first != nullptr);
    EXPECT_EQ(Print(call->mSecond.get()), c.second ? c.second : "");
    EXPECT_EQ(call->mSecond != nullptr, c.second != nullptr);
    EXPECT_EQ(Print(call->mThird.get()), c.third ? c.third : "");
    EXPECT_EQ(call->mThird != nullptr, c.third != nullptr);
    EXPECT_EQ(call->mDistinct, c.distinct);
  }
}

TEST_F(SQLParserConformanceTest, OnlyNumberAndStringLiteralsCarryTheEscape) {
  auto select = ParseAs<SQLSelect>(
      "SELECT 42, 'x', N'y', TRUE, DATE '2001-01-01', TRIM(LEADING FROM 'z')", '\\');
  ASSERT_NE(select, nullptr);
  ASSERT_EQ(select->mItems.size(), 6u);
  // One entry for each of the first five items; the sixth, TRIM, is no literal and is taken apart
  // below. Both the plain and the N string carry the backslash, while TRUE and the DATE literal
  // carry zero although the parser was given an escape.
  const unsigned char expected[] = {'\\', '\\', '\\', 0, 0};
  for (size_t i = 0; i < std::size(expected); ++i) {
    auto literal = dynamic_cast<const SQLLiteral*>(select->mItems[i]->mExpr.get());
    ASSERT_NE(literal, nullptr) << i;
    EXPECT_EQ(literal->mEscape, expected[i]) << i;
  }
  auto trim = dynamic_cast<const SQLFunctionCall*>(select->mItems[5]->mExpr.get());
  ASSERT_NE(trim, nullptr);
  // The side word of TRIM is stored as a literal too, with its text as written. It is a word of
  // the grammar and not a quoted string, so its escape stays zero, while the subject 'z' in the
  // same call takes the parser's.
  auto side = dynamic_cast<const SQLLiteral*>(trim->mThird.get());
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(Str(side->mText), "LEADING");
  EXPECT_EQ(side->mEscape, 0);
  auto subject = dynamic_cast<const SQLLiteral*>(trim->mFirst.get());
  ASSERT_NE(subject, nullptr);
  EXPECT_EQ(subject->mEscape, '\\');
}

TEST_F(SQLParserConformanceTest, ClauseFieldsHoldWhatWasWritten) {
  {
    // Mixes the optional words on purpose: one alias with AS, one without and one item with none,
    // and likewise for the tables. With or without AS the label has to come out the same, and a
    // missing one has to be empty.
    auto select = ParseAs<SQLSelect>(
        "SELECT DISTINCT a AS x, b y, c FROM t AS r, u GROUP BY a, R.b ORDER BY x ASC, y DESC, c");
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(select->mDistinct);
    ASSERT_EQ(select->mItems.size(), 3u);
    EXPECT_EQ(Str(select->mItems[0]->mExpr->mLabel), "x");
    EXPECT_EQ(Str(select->mItems[1]->mExpr->mLabel), "y");
    EXPECT_TRUE(select->mItems[2]->mExpr->mLabel.IsEmpty());
    ASSERT_EQ(select->mFrom.size(), 2u);
    EXPECT_EQ(Str(select->mFrom[0]->mRangeVariable), "r");
    EXPECT_TRUE(select->mFrom[1]->mRangeVariable.IsEmpty());
    ASSERT_EQ(select->mGroupBy.size(), 2u);
    EXPECT_EQ(Str(select->mGroupBy[1]->mText), "R.b");
    ASSERT_EQ(select->mOrderBy.size(), 3u);
    // Runs parallel to mOrderBy, one flag for each column. ASC and no word at all both give false,
    // so the flags read false, true, false for x ASC, y DESC, c.
    EXPECT_EQ(select->mOrderDescending, (std::vector<bool>{false, true, false}));
  }
  {
    // An INSERT takes its rows from one source. With a query the value list is empty and the
    // default flag is off, so code that reads the statement can tell the three forms apart by
    // these fields.
    auto insert = ParseAs<SQLInsert>("INSERT INTO Foo (a, B) SELECT x FROM y");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(Str(insert->mTableName), "Foo");
    ASSERT_EQ(insert->mColumns.size(), 2u);
    EXPECT_EQ(Str(insert->mColumns[1]), "B");
    EXPECT_TRUE(insert->mValues.empty());
    EXPECT_FALSE(insert->mDefaultValues);
    EXPECT_NE(insert->mQuery, nullptr);
  }
  {
    auto update = ParseAs<SQLUpdate>("UPDATE t SET a=1, B=b+1 WHERE c");
    ASSERT_NE(update, nullptr);
    // Columns and values are two lists that belong together by index, so their sizes have to
    // agree; here index 1 pairs B with (b+1).
    ASSERT_EQ(update->mColumns.size(), 2u);
    ASSERT_EQ(update->mValues.size(), 2u);
    EXPECT_EQ(Str(update->mColumns[1]), "B");
    EXPECT_EQ(Print(update->mValues[1].get()), "(b+1)");
  }
  // One ALTER TABLE with the fields it should leave. An empty string stands for a field that the
  // action does not fill.
  struct AlterCase {
    const char* sql;
    int32_t action;
    const char* column;  // null when there is no column definition
    const char* type;
    const char* newName;
    const char* newType;
    bool restrict;
  };
  // The new type sits in different places: ADD puts it into the column definition, while MODIFY
  // leaves the definition's type empty and uses the separate new type name. RENAME uses one field
  // for the new name in both forms, and the missing column definition marks the form that renames
  // the table.
  const AlterCase alters[] = {
      {"ALTER TABLE t ADD COLUMN c Integer", kAlterAddColumn, "c", "Integer", "", "", false},
      {"ALTER TABLE t DROP c RESTRICT", kAlterDropColumn, "c", "", "", "", true},
      {"ALTER TABLE t DROP COLUMN c CASCADE", kAlterDropColumn, "c", "", "", "", false},
      {"ALTER TABLE t RENAME c TO d", kAlterRenameColumn, "c", "", "d", "", false},
      {"ALTER TABLE t MODIFY c Text", kAlterModifyColumn, "c", "", "", "Text", false},
      {"ALTER TABLE t RENAME TO u", kAlterRenameTable, nullptr, "", "u", "", false},
  };
  for (const AlterCase& c : alters) {
    SCOPED_TRACE(c.sql);
    auto alter = ParseAs<SQLAlterTable>(c.sql);
    ASSERT_NE(alter, nullptr);
    EXPECT_EQ(alter->mAction, c.action);
    EXPECT_EQ(alter->mColumn != nullptr, c.column != nullptr);
    // The line above has already reported a mismatch if just one side is null. The double test
    // keeps the loop from dereferencing a null pointer and lets the later checks and rows run.
    if (alter->mColumn && c.column) {
      EXPECT_EQ(Str(alter->mColumn->mColumnName), c.column);
      EXPECT_EQ(Str(alter->mColumn->mTypeName), c.type);
    }
    EXPECT_EQ(Str(alter->mNewName), c.newName);
    EXPECT_EQ(Str(alter->mNewTypeName), c.newType);
    // Only DROP takes RESTRICT or CASCADE, so the flag is compared for that action alone; the
    // `false` in the other rows is filler.
    if (c.action == kAlterDropColumn) {
      EXPECT_EQ(alter->mRestrict, c.restrict);
    }
  }
  {
    auto drop = ParseAs<SQLDropIndex>("DROP INDEX ZipCodes.City");
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(Str(drop->mIndexName), "ZipCodes.City");
    // The CASCADE and RESTRICT pair checks both values of the flag, so a field that is merely left
    // at its starting value fails one of them.
    auto cascade = ParseAs<SQLDropTable>("DROP TABLE t CASCADE");
    ASSERT_NE(cascade, nullptr);
    EXPECT_FALSE(cascade->mRestrict);
    auto restrict = ParseAs<SQLDropTable>("DROP TABLE t RESTRICT");
    ASSERT_NE(restrict, nullptr);
    EXPECT_TRUE(restrict->mRestrict);
  }
}

// The option statement bypasses the token rules for its value. White space after the name is
// skipped, then the bytes up to the end or a NUL are taken as they are, so quotes, semicolons and
// trailing blanks belong to the value. A quote character can therefore be given without having to
// close it.
TEST_F(SQLParserConformanceTest, OptionValueIsTheRawRestInTheDefaultEncoding) {
  struct Case {
    std::string sql;
    const char* name;
    std::string value;
  };
  // "SET ESCAPE\t\n\r ;x; " shows both halves of the rule: the four bytes of white space in front
  // go, and the semicolons and the last blank stay, giving ";x; ".
  const Case cases[] = {
      {"SET ESCAPE \\", "ESCAPE", "\\"},
      {"SET Escape '\\'", "Escape", "'\\'"},
      {"SET ESCAPE ^  ", "ESCAPE", "^  "},
      {"SET ESCAPE\t\n\r ;x; ", "ESCAPE", ";x; "},
      {"SET ESCAPE", "ESCAPE", ""},
      {"SET ESCAPE \n", "ESCAPE", ""},
      {"SET ESCAPE \xC3\xA9", "ESCAPE", "\xC3\xA9"},
      {std::string("SET ESCAPE a\0b", 14), "ESCAPE", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TextString text = Sql(c.sql);
    // Tags the input as UTF-8 so that the check on the value below means something: the value must
    // come out as ASCII although the text had another encoding.
    text.SetEncoding(kEncodingUTF8);
    VantorSQLParser parser;
    std::unique_ptr<SQLStatement> node = parser.Parse(text);
    EXPECT_EQ(parser.mLastError, kNoError);
    auto option = dynamic_cast<const SQLSetOption*>(node.get());
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(Str(option->mOptionName), c.name);
    EXPECT_EQ(Str(option->mOptionValue), c.value);
    // An empty value is left out of the encoding check; for it only the empty text is fixed.
    if (!c.value.empty()) {
      EXPECT_EQ(option->mOptionValue.Encoding(), kEncodingASCII);
    }
  }
}

// LookupFunction may rewrite the name it is given, which is why it takes a pointer.
// CHARACTER_LENGTH is replaced by CHAR_LENGTH, while the other names found here keep the letter
// case they came with, and a name that isn't found stays untouched.
TEST_F(SQLParserConformanceTest, FunctionCatalogueFindsNamesInAnyCase) {
  struct Case {
    const char* name;
    bool found;
    int32_t code;
    const char* nameAfter;
  };
  const Case cases[] = {
      {"character_length", true, kFuncCharLength, "CHAR_LENGTH"},
      {"Char_Length", true, kFuncCharLength, "Char_Length"},
      {"upper", true, kFuncUppercase, "upper"},
      {"Last_RowID", true, kFuncLastRowID, "Last_RowID"},
      {"CURRENT_TIMESTAMP", true, kFuncCurrentTimestamp, "CURRENT_TIMESTAMP"},
      {"BYTE_LENGTH", false, 0, "BYTE_LENGTH"},
      {"CHARACTER_LENGTHS", false, 0, "CHARACTER_LENGTHS"},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    TextString name = TextString::FromText(c.name);
    // Starts at a value that no function has, so a lookup that claims success without setting the
    // code fails the comparison. For names that aren't found the code is left unchecked.
    int32_t code = -1;
    EXPECT_EQ(LookupFunction(&name, &code), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(code, c.code) << c.name;
    }
    EXPECT_EQ(Str(name), c.nameAfter);
  }
  // Indexed by function code, so the order here is the order of the codes' values. The loop runs
  // to kFunctionCount, and a new function needs its name added at the same place, or `names` would
  // be read past its end.
  const char* names[] = {"BIT_LENGTH",   "OCTET_LENGTH", "CHAR_LENGTH",
                         "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
                         "LOWER",        "UPPER",        "POSITION",
                         "SUBSTRING",    "TRIM",         "LAST_ROWID",
                         "AVG",          "COUNT",        "MAX",
                         "MIN",          "SUM"};
  for (int32_t code = 0; code < kFunctionCount; ++code) {
    EXPECT_EQ(Str(FunctionName(code)), names[code]);
    EXPECT_EQ(FunctionName(code).Encoding(), kEncodingASCII);
  }
  // One below and one above the valid range of 0 to kFunctionCount - 1: both give an empty name,
  // so a caller with a bad code gets no text and reads nothing outside the table.
  EXPECT_TRUE(FunctionName(-1).IsEmpty());
  EXPECT_TRUE(FunctionName(kFunctionCount).IsEmpty());
}

TEST_F(SQLParserConformanceTest, TokensAndNamesKeepTheEncodingOfTheText) {
  TextString text = Sql("SELECT caf\xC3\xA9 FROM t");
  text.SetEncoding(kEncodingUTF8);
  VantorSQLParser scanner;
  // The first part looks at the scanner alone and the second at the tree, so a lost tag can be
  // traced to one or the other. The first NextToken reads SELECT, the second reads the accented
  // word.
  scanner.StartScan(text);
  scanner.NextToken();
  scanner.NextToken();
  EXPECT_EQ(Str(scanner.TokenText()), "caf\xC3\xA9");
  EXPECT_EQ(scanner.TokenText().Encoding(), kEncodingUTF8);

  VantorSQLParser parser;
  std::unique_ptr<SQLStatement> node = parser.Parse(text);
  auto select = dynamic_cast<const SQLSelect*>(node.get());
  ASSERT_NE(select, nullptr);
  auto name = dynamic_cast<const SQLName*>(select->mItems[0]->mExpr.get());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->mText.Encoding(), kEncodingUTF8);
  EXPECT_EQ(select->mFrom[0]->mTableName.Encoding(), kEncodingUTF8);

  // The same parser has just read a clean statement, so the error seen here has to come from this
  // empty text and not from an earlier call. It matches the row for "" in the table of failed
  // parses.
  EXPECT_EQ(parser.Parse(TextString()), nullptr);
  EXPECT_EQ(parser.mLastError, kErrKeywordExpected);
}

// One parser reads a run of statements exactly as fresh parsers read each of them.
TEST_F(SQLParserConformanceTest, AParserKeepsNoStateBetweenParses) {
  // Broken and clean statements take turns, so anything left over shows up in the next one: open
  // parentheses, a half-read POSITION, which gives IN a special meaning inside its arguments, or
  // an unterminated string. "SELECT a FROM t" directly after 'abc without its closing quote must
  // still be clean.
  const char* run[] = {
      "SELECT POSITION(((((((a",
      "SELECT a IN b",
      "SELECT 'abc",
      "SELECT a FROM t",
      "SELECT POSITION(POSITION(x IN y",
      "DELETE FROM t WHERE a IN (1)",
      "SELECT a FROM t WHERE NOT",
      "UPDATE t SET a=1",
      "SELECT \"",
      "SELECT 1",
  };
  // Lives through the whole run, while ParseOnce builds a fresh parser for each statement. Both
  // get the same escape, so any difference in the error, the tree or the text comes from the
  // history of this parser.
  VantorSQLParser shared('\\');
  for (const char* sql : run) {
    std::unique_ptr<SQLNode> node = shared.Parse(TextString::FromText(sql));
    Outcome fresh = ParseOnce(sql, '\\');
    EXPECT_EQ(shared.mLastError, fresh.error) << sql;
    EXPECT_EQ(node != nullptr, fresh.tree) << sql;
    EXPECT_EQ(Print(node.get()), fresh.text) << sql;
  }
}

// ---- Round trip ---------------------------------------------------------------------------------

enum class Parsed { kFailed, kClean, kReadBack };

// Parses `sql`; whatever the outcome, a returned tree must print. A clean parse must give a tree,
// and when that tree's text reads back (above) the text must parse cleanly to the same text.
Parsed CheckParse(const TextString& sql, unsigned char escape, int* failures) {
  VantorSQLParser parser(escape);
  std::unique_ptr<SQLStatement> node = parser.Parse(sql);
  // Printed before the error is looked at, so partial trees from failed parses go through printing
  // too. The random tests rely on this to reach nodes with missing parts.
  std::string printed = Print(node.get());
  if (parser.mLastError != kNoError) return Parsed::kFailed;
  // No error and no tree contradict each other, so this counts as a failure. It is still answered
  // as clean, which is what the error code said.
  if (node == nullptr) {
    ADD_FAILURE() << "clean parse without a tree: " << sql.View();
    ++*failures;
    return Parsed::kClean;
  }
  // Text tagged UTF-16 prints in UTF-16, which the parser does not read as SQL.
  if (IsUTF16Code(sql.Encoding()) || !ReadBackCheck(escape).Statement(node.get())) {
    return Parsed::kClean;
  }
  // Takes the same escape as the first parser. A literal such as 'a\'b' prints with its backslash,
  // and a parser without the escape would close the string at the second quote.
  VantorSQLParser again(escape);
  std::unique_ptr<SQLNode> reparsed = again.Parse(TextString::FromText(printed));
  // Compares text with text, not tree with tree: "select a from t where b=1" prints as SELECT a
  // FROM t WHERE (b=1), and reading that has to print exactly the same again.
  if (again.mLastError != kNoError || Print(reparsed.get()) != printed) {
    // Counts each failure but describes only those up to a count of ten, so a broken rule does not
    // flood the output with thousands of statements. Callers check the counter at the end, which
    // catches the silent ones.
    if (++*failures <= 10) {
      ADD_FAILURE() << "round trip changed the text\n  input:   " << sql.View()
                    << "\n  printed: " << printed << "\n  error:   " << again.mLastError
                    << "\n  again:   " << Print(reparsed.get());
    }
  }
  // Answered even when the comparison failed; it says that the round trip was tried, and
  // `failures` says how it went.
  return Parsed::kReadBack;
}

// Makes random statements from the grammar, with random letter case and white space.
class StatementMaker {
 public:
  // The seed fixes the numbers drawn, but many methods draw several times within one + expression,
  // and C++ leaves the order of those calls to the compiler. One build repeats its statements
  // exactly; another compiler may make different ones from the same seed.
  StatementMaker(uint32_t seed, unsigned char escape) : mRandom(seed), mEscape(escape) {}

  std::string Statement() {
    std::string s;
    // The cases set the weights: out of 13 draws, SELECT has 4, INSERT 2 and the other forms 1
    // each. The default takes the last one, for COMMIT, ROLLBACK or SET ESCAPE.
    switch (Pick(13)) {
      case 0:
      case 1:
      case 2:
      case 3:
        s = Select();
        break;
      case 4:
      case 5:
        s = Insert();
        break;
      case 6:
        s = Update();
        break;
      case 7:
        s = K("DELETE") + Gap() + K("FROM") + Gap() + Table() + Where();
        break;
      case 8:
        s = CreateTable();
        break;
      case 9:
        s = K("CREATE") + Gap() + K("INDEX") + Gap() + Name() + Gap() + K("ON") + Gap() + Table() +
            Gap() + "(" + List([this] { return Name(); }) + ")";
        break;
      case 10:
        s = Alter();
        break;
      case 11:
        s = K("DROP") + Gap() +
            (Chance(50) ? K("TABLE") + Gap() + Table() + Pick3("", " RESTRICT", " cascade")
                        : K("INDEX") + Gap() + "T.i");
        break;
      default:
        s = Pick3(K("COMMIT"), K("ROLLBACK"), K("SET") + Gap() + K("ESCAPE") + " ^");
        break;
    }
    // Text after the semicolon isn't read, so even the lone quote in ";'" leaves a statement
    // clean. After SET ESCAPE the addition becomes part of the raw value instead, which is clean
    // as well.
    if (Chance(10)) s += Pick3(";", "; DELETE FROM x", ";'");
    return s;
  }

  // Gives 0 to n - 1, so n has to be positive: zero would divide by zero.
  int Pick(int n) { return static_cast<int>(mRandom() % static_cast<uint32_t>(n)); }
  // True for the draws 0 to percent - 1, so Chance(30) holds for 30 of the 100 values.
  bool Chance(int percent) { return Pick(100) < percent; }

 private:
  // The three arguments are complete strings before one is chosen, so calls such as K("ASC") use
  // up random numbers even for the two that are thrown away. Changing one choice therefore shifts
  // everything made after it.
  std::string Pick3(std::string a, std::string b, std::string c) {
    int i = Pick(3);
    return i == 0 ? a : i == 1 ? b : c;
  }
  // Takes the length from the array type, so a list can grow without a count to keep in step. It
  // works on arrays only, not on pointers.
  template <size_t n>
  std::string From(const char* const (&choices)[n]) {
    return choices[Pick(static_cast<int>(n))];
  }
  // A keyword in random letter case.
  std::string K(std::string_view word) {
    std::string out(word);
    for (char& c : out) {
      // Draws once for each character, blanks and letters alike, because Chance stands first in
      // the condition.
      if (Chance(30) && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // White space that ends a word: a line feed only after a blank.
  std::string Gap() {
    // A line feed directly after a word would join it to the next one, so " \n" has a blank and
    // "\r\n" a carriage return in front, either of which ends the word. The single blank is listed
    // three times to make it the commonest choice.
    static const char* const gaps[] = {" ", " ", " ", "  ", "\t", "\r", "\r\n", " \n"};
    return From(gaps);
  }
  // Around an operator the white space may be left out.
  std::string OpGap() { return Chance(40) ? "" : Gap(); }
  std::string Name() {
    // Covers what the scanner allows inside a word: dots, quotes, digits and bytes above 127. None
    // ends in a dot, since a star right after a dot would be taken into the word and not read as
    // an operator, and none is a word of the grammar.
    static const char* const names[] = {"a",  "b",  "Col1", "T.x",         "rv.Foo",
                                        "_n", "#t", "it's", "caf\xC3\xA9", "x1"};
    return From(names);
  }
  std::string Table() {
    static const char* const tables[] = {"t", "Foo", "S.tab", "u"};
    return From(tables);
  }
  // Gives one to three items. `item` is a function and not a string so that each entry is made
  // anew and the entries differ.
  std::string List(const std::function<std::string()>& item) {
    std::string out = item();
    int more = Pick(3);
    for (int i = 0; i < more; ++i) out += OpGap() + "," + OpGap() + item();
    return out;
  }

  std::string Literal() {
    // None ends in a lower-case e, which would swallow the byte after it, even a comma or a
    // parenthesis. 12abc is kept as it is, because a number runs on to the next delimiter.
    static const char* const numbers[] = {"0", "42", "3.5", "1e-5", "2e+3", "1E5", "12abc", "007"};
    static const char* const strings[] = {"'abc'", "'It''s'",       "N'n'", "''",          "'a b'",
                                          "'%x_'", "'caf\xC3\xA9'", "'\"'", "'line\nfeed'"};
    switch (Pick(5)) {
      case 0:
      case 1:
        return From(numbers);
      case 2:
        // An escaped quote is used only when the parser gets an escape; otherwise the string would
        // close early and the statement would fail. The text has a fixed backslash, so a maker
        // given another escape byte than the backslash would write strings that don't match it.
        return mEscape != 0 && Chance(30) ? "'a\\'b'" : From(strings);
      case 3:
        return Pick3(K("TRUE"), K("FALSE"), K("DATE") + Gap() + "'2001-02-03'");
      default:
        return Pick3(K("TIME") + Gap() + "'10:11'", K("TIMESTAMP") + Gap() + "N'x'", "'z'");
    }
  }

  // Passes `depth` on to its arguments unchanged. The count goes down in Primary, the only caller,
  // and that is what brings the nesting to an end.
  std::string Call(int depth) {
    static const char* const simple[] = {
        "UPPER",        "lower",      "Char_Length", "CHARACTER_LENGTH",
        "OCTET_LENGTH", "bit_length", "LAST_ROWID"};
    static const char* const aggregates[] = {"AVG", "min", "Max", "SUM", "COUNT"};
    switch (Pick(7)) {
      case 0:
        return From(simple) + OpGap() + "(" + Expr(depth) + ")";
      case 1:
        // The functions without arguments may be written with or without the empty parentheses;
        // both print the same way.
        return Pick3("CURRENT_DATE", "current_time()", "Current_Timestamp");
      case 2:
        return K("POSITION") + "(" + Expr(depth) + Gap() + K("IN") + Gap() + Expr(depth) + ")";
      case 3:
        return K("SUBSTRING") + "(" + Expr(depth) + Gap() + K("FROM") + Gap() + Expr(depth) +
               (Chance(50) ? Gap() + K("FOR") + Gap() + Expr(depth) : "") + ")";
      case 4: {
        // Drawn before the switch although two of the three remaining forms with FROM do not use
        // it, which only costs a few random numbers.
        std::string side = Pick3(K("LEADING"), K("TRAILING"), K("BOTH"));
        switch (Pick(5)) {
          case 0:
            // Without FROM the argument has to be a string or stand in parentheses: TRIM(s) with a
            // bare name is an error. A fixed literal keeps this form grammatical, where Expr would
            // often break it.
            return K("TRIM") + "('x ')";
          case 1:
            return K("TRIM") + "('?'" + Gap() + K("FROM") + Gap() + Expr(depth) + ")";
          case 2:
            return K("TRIM") + "(" + side + Gap() + K("FROM") + Gap() + Expr(depth) + ")";
          case 3:
            return K("TRIM") + "(" + side + Gap() + Expr(depth) + Gap() + K("FROM") + Gap() +
                   Expr(depth) + ")";
          default:
            return K("TRIM") + "(" + K("FROM") + Gap() + Expr(depth) + ")";
        }
      }
      default: {
        std::string name = From(aggregates);
        // The star form is made for COUNT alone and only in this spelling; the other aggregates
        // and the remaining COUNT calls get an expression with an optional quantifier.
        if (name == "COUNT" && Chance(40)) return "COUNT(*)";
        std::string quantifier = Pick3("", K("DISTINCT") + Gap(), K("ALL") + Gap());
        return name + "(" + quantifier + Expr(depth) + ")";
      }
    }
  }

  std::string Primary(int depth) {
    // Ends the recursion: at depth zero only a name or a literal is left, neither of which nests.
    // Calls and parentheses each go one level down, so a start at depth 2 allows two levels of
    // them.
    if (depth <= 0) return Chance(50) ? Name() : Literal();
    switch (Pick(6)) {
      case 0:
        return Name();
      case 1:
        return Literal();
      case 2:
        return Call(depth - 1);
      case 3:
        return "(" + OpGap() + Expr(depth - 1) + OpGap() + ")";
      case 4:
        // A lone star is accepted as an operand, as in a = *, so it turns up here now and then.
        return Chance(20) ? "*" : Name();
      default:
        return Literal();
    }
  }
  std::string Unary(int depth) {
    // At most one sign, because a second one directly after the first is a syntax error: both "-
    // -5" and "-+5" fail. The values 0 and 1 out of six give minus and plus, the rest no sign.
    int sign = Pick(6);
    return (sign == 0 ? "-" + OpGap() : sign == 1 ? "+" + OpGap() : "") + Primary(depth);
  }
  // Makes a chain of operands joined by operators of one precedence level. The operand is a member
  // function pointer, so the levels differ only in what they pass. Each further operator has a
  // chance of 25 percent, so most chains are a single operand and the loop ends soon.
  std::string Binary(int depth, std::string (StatementMaker::*operand)(int),
                     std::initializer_list<const char*> ops) {
    std::string out = (this->*operand)(depth);
    while (Chance(25)) {
      const char* op = *(ops.begin() + Pick(static_cast<int>(ops.size())));
      out += OpGap() + op + OpGap() + (this->*operand)(depth);
    }
    return out;
  }
  // The methods from here to Expr follow the grammar's precedence, tightest first: signs, * and /,
  // + and -, comparisons, NOT, AND, OR. Each calls the next tighter one, so the text needs no
  // extra parentheses to be grammatical.
  std::string Multiplicative(int depth) {
    return Binary(depth, &StatementMaker::Unary, {"*", "/"});
  }
  std::string Additive(int depth) {
    return Binary(depth, &StatementMaker::Multiplicative, {"+", "-"});
  }
  std::string Comparison(int depth) {
    std::string left = Additive(depth);
    // One comparison at most, since they do not chain: a = 1 = 2 is an error. Four of the six
    // draws leave the operand as it is.
    switch (Pick(6)) {
      case 0: {
        static const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
        return left + OpGap() + From(ops) + OpGap() + Additive(depth);
      }
      case 1:
        // Gap and not OpGap stands around LIKE and ESCAPE, because they are words and would run
        // together with a neighbouring name. The operators above are delimiters and need no white
        // space.
        return left + Gap() + (Chance(30) ? K("NOT") + Gap() : "") + K("LIKE") + Gap() +
               Additive(depth) + (Chance(30) ? Gap() + K("ESCAPE") + Gap() + "'!'" : "");
      default:
        return left;
    }
  }
  std::string Negation(int depth) {
    // A single NOT, as NOT NOT b is an error. Inside parentheses a new Expr may begin with its own
    // NOT.
    return (Chance(15) ? K("NOT") + Gap() : "") + Comparison(depth);
  }
  std::string Logical(int depth, std::string (StatementMaker::*operand)(int), std::string_view op) {
    // The keyword gets new random letters at each step, so one list may mix And with AND.
    std::string out = (this->*operand)(depth);
    while (Chance(20)) out += Gap() + K(op) + Gap() + (this->*operand)(depth);
    return out;
  }
  std::string Conjunction(int depth) { return Logical(depth, &StatementMaker::Negation, "AND"); }
  std::string Expr(int depth) { return Logical(depth, &StatementMaker::Conjunction, "OR"); }
  // Starts at depth 0, 1 or 2, so about a third of the expressions hold no call or parentheses at
  // all.
  std::string TopExpr() { return Expr(Pick(3)); }

  std::string Where() { return Chance(50) ? Gap() + K("WHERE") + Gap() + TopExpr() : ""; }

  std::string Select() {
    std::string s = K("SELECT") + Gap() + Pick3("", K("DISTINCT") + Gap(), K("ALL") + Gap());
    s += List([this] {
      std::string item = TopExpr();
      // Two of five items get an alias: one with AS, one without. The second contains a quote,
      // which stays in the word and prints unchanged.
      int alias = Pick(5);
      if (alias == 0) item += Gap() + K("AS") + Gap() + "lbl";
      if (alias == 1) item += Gap() + "it's";
      return item;
    });
    // A fifth of the statements end after the select list. They return here because the clauses
    // below belong to a statement with FROM.
    if (Chance(20)) return s;
    s += Gap() + K("FROM") + Gap() + List([this] {
           int rv = Pick(3);
           return Table() + (rv == 0 ? Gap() + "r" : rv == 1 ? Gap() + K("AS") + Gap() + "R2" : "");
         });
    s += Where();
    // The clauses are added in the fixed order WHERE, GROUP BY, HAVING, ORDER BY, since the parser
    // refuses them in another one, such as WHERE after ORDER BY.
    if (Chance(25)) {
      s += Gap() + K("GROUP") + Gap() + K("BY") + Gap() + List([this] { return Name(); });
      if (Chance(50)) s += Gap() + K("HAVING") + Gap() + TopExpr();
    }
    if (Chance(25)) {
      s += Gap() + K("ORDER") + Gap() + K("BY") + Gap() +
           List([this] { return Name() + Pick3("", Gap() + K("ASC"), Gap() + K("DESC")); });
    }
    return s;
  }

  std::string Insert() {
    std::string s = K("INSERT") + Gap() + K("INTO") + Gap() + Table();
    // The column list and the values are made independently, so their numbers often differ. The
    // parser does not compare them, so the statement is still clean.
    if (Chance(50)) s += Gap() + "(" + List([this] { return Name(); }) + ")";
    switch (Pick(3)) {
      case 0:
        return s + Gap() + K("DEFAULT") + Gap() + K("VALUES");
      case 1:
        // DEFAULT takes the place of a whole value here and is not put into a larger expression.
        return s + Gap() + K("VALUES") + OpGap() + "(" +
               List([this] { return Chance(15) ? K("DEFAULT") : TopExpr(); }) + ")";
      default:
        return s + Gap() + Select();
    }
  }

  std::string Update() {
    return K("UPDATE") + Gap() + Table() + Gap() + K("SET") + Gap() +
           List([this] { return Name() + OpGap() + "=" + OpGap() + TopExpr(); }) + Where();
  }

  std::string Column() {
    static const char* const types[] = {"Integer", "varchar", "TEXT", "real"};
    // Adds only NOT NULL. A bare NULL after the type is an error, and a DEFAULT with a value is
    // not supported.
    return Name() + Gap() + From(types) + (Chance(20) ? Gap() + K("NOT") + Gap() + K("NULL") : "");
  }
  std::string CreateTable() {
    return K("CREATE") + Gap() + K("TABLE") + Gap() + Table() + Gap() + "(" +
           List([this] { return Column(); }) + ")";
  }

  std::string Alter() {
    std::string s = K("ALTER") + Gap() + K("TABLE") + Gap() + Table() + Gap();
    // An optional word shared by ADD, DROP, RENAME of a column and MODIFY. RENAME TO leaves it
    // out, as it names a table.
    std::string column = Chance(50) ? K("COLUMN") + Gap() : "";
    switch (Pick(5)) {
      case 0:
        return s + K("ADD") + Gap() + column + Column();
      case 1:
        // DROP needs a closing word, because without RESTRICT or CASCADE it is an error. CASCADE
        // is listed twice to fill the third place, so it comes up twice as often.
        return s + K("DROP") + Gap() + column + Name() + Gap() +
               Pick3(K("RESTRICT"), K("CASCADE"), K("CASCADE"));
      case 2:
        return s + K("RENAME") + Gap() + K("TO") + Gap() + Table();
      case 3:
        return s + K("RENAME") + Gap() + column + Name() + Gap() + K("TO") + Gap() + Name();
      default:
        return s + K("MODIFY") + Gap() + column + Name() + Gap() + "Integer";
    }
  }

  std::mt19937 mRandom;
  // Decides only whether Literal may write an escaped quote. It has to match the escape of the
  // parser that reads the statements.
  unsigned char mEscape;
};

TEST_F(SQLParserConformanceTest, CanonicalTextOfGeneratedStatementsParsesBackToItself) {
  for (unsigned char escape : {static_cast<unsigned char>(0), static_cast<unsigned char>('\\')}) {
    // Adding the escape gives the two runs different seeds, so the second one brings new
    // statements and doesn't repeat the first.
    StatementMaker maker(20240611u + escape, escape);
    int failures = 0;
    int clean = 0;
    int checked = 0;
    const int count = 1500;
    for (int i = 0; i < count; ++i) {
      Parsed parsed = CheckParse(Sql(maker.Statement()), escape, &failures);
      // Counts both kClean and kReadBack; the second is a clean parse whose text was also
      // compared. `checked` is therefore never above `clean`.
      if (parsed != Parsed::kFailed) ++clean;
      if (parsed == Parsed::kReadBack) ++checked;
    }
    EXPECT_EQ(failures, 0);
    // The generator writes grammatical statements, so most parse and read back.
    EXPECT_GT(clean, count * 3 / 4);
    // With 1500 statements, more than 1125 must parse and more than 750 must go through the
    // comparison. Without these lower limits a generator that wrote nonsense, or a check that
    // skipped its work, would pass with zero failures.
    EXPECT_GT(checked, count / 2);
  }
}

// ---- Robustness ---------------------------------------------------------------------------------

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  // Reserves the full size at once, as the longest inputs here have hundreds of thousands of
  // bytes. `times` must not be negative, since the cast would turn it into a huge size.
  out.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(SQLParserConformanceTest, DeepAndLongInputsEndInAnErrorOrAStatement) {
  // Far beyond the nesting that the parser accepts, while the last rows use 150, which it must
  // still take. The limit itself is left open between the two.
  const int many = 20000;
  struct Case {
    std::string sql;
    int32_t error;
  };
  // Nesting and length are told apart. 20000 parentheses end in a syntax error even when they are
  // balanced, and so does 1+1+..., whose tree grows one level with each operator. Lists joined by
  // AND, OR or commas are accepted at the same length. The row of quotes has 20001, an odd number:
  // one opens the string and the rest form pairs, so it never closes.
  const Case cases[] = {
      {"SELECT " + Repeat("(", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("(", many) + "1" + Repeat(")", many), kErrSyntax},
      {"SELECT " + Repeat("-", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("-(", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("NOT (", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("UPPER(", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("POSITION(", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("TRIM(LEADING ", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("SUBSTRING(", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("COUNT(DISTINCT ", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("1+", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("1*", many) + "1", kErrSyntax},
      {"SELECT " + Repeat("(1+", many) + "1", kErrSyntax},
      {"SELECT a FROM t WHERE " + Repeat("NOT ", many) + "a", kErrKeywordExpected},
      {"SELECT a FROM t WHERE " + Repeat("a LIKE ", many) + "a", kErrKeywordExpected},
      {"SELECT a FROM t WHERE " + Repeat("a = ", many) + "a", kErrKeywordExpected},
      {"SELECT " + Repeat("'", many + 1), kErrSyntax},
      {"SELECT " + Repeat("\"", many), kErrSyntax},
      {"SELECT " + Repeat("?", many), kErrSyntax},
      {"SELECT " + Repeat("a AND ", many) + "a", kNoError},
      {"SELECT " + Repeat("a OR ", many) + "a", kNoError},
      {"SELECT " + Repeat("a, ", many) + "a FROM " + Repeat("t, ", many) + "t", kNoError},
      {"INSERT INTO t VALUES (" + Repeat("1, ", many) + "1)", kNoError},
      {"SELECT " + Repeat("a", many * 10), kNoError},
      {"SELECT '" + Repeat("x''", many) + "'", kNoError},
      {"SELECT " + Repeat("1+", 150) + "1", kNoError},
      {"SELECT " + Repeat("(", 150) + "1" + Repeat(")", 150), kNoError},
  };
  int failures = 0;
  for (const Case& c : cases) {
    VantorSQLParser parser;
    std::unique_ptr<SQLStatement> node = parser.Parse(Sql(c.sql));
    // Shows only the first 40 bytes, enough to recognize the row, because the whole text would
    // fill the output.
    EXPECT_EQ(parser.mLastError, c.error) << c.sql.substr(0, 40);
    // Clean ones print and read back; a returned tree prints whatever the error.
    CheckParse(Sql(c.sql), 0, &failures);
  }
  EXPECT_EQ(failures, 0);
}

// A byte from a palette that reaches the tokenizer's special cases, or any byte.
unsigned char RandomByte(std::mt19937& random) {
  // Holds quotes, operators, the letters N and e with their special rules, white space and digits.
  // The blank stands in it twice, so it comes up more often than the rest.
  static const char palette[] = "'\"()*+,-./;<=>\\^%!?N e E\n\r\t0123456789aAzZ_#";
  if (random() % 2 == 0) return static_cast<unsigned char>(random() % 256);
  // The size of the array includes the closing NUL, hence the minus one. NUL bytes still come up,
  // through the branch above.
  return static_cast<unsigned char>(palette[random() % (sizeof(palette) - 1)]);
}

TEST_F(SQLParserConformanceTest, RandomBytesEndInAnErrorOrAStatement) {
  // A fixed seed, and each draw below stands in a statement or condition of its own, so the same
  // inputs come back in each run and a failure can be repeated.
  std::mt19937 random(7u);
  // Random bytes alone would nearly always fail at the first word. The openings carry the parser
  // into a certain clause, so the bytes test that part of the grammar; the empty one keeps the
  // plain case.
  static const char* const starts[] = {"",
                                       "SELECT ",
                                       "INSERT INTO t VALUES (",
                                       "UPDATE t SET a=",
                                       "DELETE FROM t WHERE ",
                                       "CREATE TABLE t (",
                                       "ALTER TABLE t ",
                                       "SELECT a FROM t WHERE ",
                                       "SET ESCAPE ",
                                       "DROP "};
  int failures = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string sql = starts[random() % std::size(starts)];
    int length = static_cast<int>(random() % 48);
    for (int b = 0; b < length; ++b) sql.push_back(static_cast<char>(RandomByte(random)));
    for (unsigned char escape : {static_cast<unsigned char>(0), static_cast<unsigned char>('\\')}) {
      // The result is ignored on purpose, as an error is as good as a statement here. What counts
      // is that parsing and printing come to an end and that clean text reads back.
      CheckParse(Sql(sql), escape, &failures);
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST_F(SQLParserConformanceTest, MutatedStatementsEndInAnErrorOrAStatement) {
  StatementMaker maker(99u, 0);
  // Separate from the generator inside `maker`, so a change to the mutations does not change the
  // statements they start from.
  std::mt19937 random(1234u);
  // Pieces that open something, nest or cut the text off. They are repeated up to 300 times below,
  // which goes past the depth of 150 known to be accepted.
  static const char* const bombs[] = {"(",      "-",      "NOT ", "+1", "'",         "N'",    "e",
                                      "UPPER(", "a AND ", "\"",   ";",  "POSITION(", "TRIM(", ") "};
  int failures = 0;
  int clean = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string sql = maker.Statement();
    int mutations = 1 + static_cast<int>(random() % 3);
    for (int m = 0; m < mutations; ++m) {
      // May equal the size, so a piece can also go to the very end. Earlier mutations can have
      // emptied the statement, hence the first case.
      size_t at = sql.empty() ? 0 : random() % (sql.size() + 1);
      switch (random() % 5) {
        case 0:
          sql.insert(at, 1, static_cast<char>(RandomByte(random)));
          break;
        case 1:
          // Removes one to five bytes, or fewer near the end; at the end itself it removes
          // nothing, which erase allows.
          sql.erase(at, 1 + random() % 5);
          break;
        case 2: {
          // Copies a piece of 1 to 12 bytes from one place to another, which doubles keywords,
          // quotes or halves of tokens. An empty statement gives an empty piece.
          size_t from = sql.empty() ? 0 : random() % sql.size();
          sql.insert(at, sql.substr(from, 1 + random() % 12));
          break;
        }
        case 3:
          // The NUL is built by itself, because a literal that began with it would be taken as
          // empty. The scanner ends at it unless it stands in the raw bytes being edited by a
          // later mutation.
          sql.insert(at, std::string(1, '\0') + "junk");
          break;
        default:
          sql.insert(
              at, Repeat(bombs[random() % std::size(bombs)], 1 + static_cast<int>(random() % 300)));
          break;
      }
    }
    TextString text = Sql(sql);
    // Every seventh text gets another encoding tag, by turns: 0 is UTF-16, 7 is UTF-8, 14 is
    // UTF-16 again. The bytes stay the same, so the UTF-16 ones only test that parsing and
    // printing cope with the tag; CheckParse leaves out their round trip.
    if (i % 7 == 0) text.SetEncoding(i % 2 ? kEncodingUTF8 : kEncodingUTF16);
    if (CheckParse(text, 0, &failures) != Parsed::kFailed) ++clean;
  }
  EXPECT_EQ(failures, 0);
  // Only makes sure that some mutated statements still parsed, so that the comparison had
  // something to work on. How many do depends on the mutations, so no share is fixed.
  EXPECT_GT(clean, 0);
}

}  // namespace
}  // namespace vantor
