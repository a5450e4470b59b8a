// Tests of the scalar SQL functions over every encoding class and argument type, and of the LIKE
// matcher against a literal recursive model of its rules.
#include "engine/Functions.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TextString.h"
#include "foundation/Value.h"
#include "sql/FunctionCatalogue.h"
#include "storage/Database.h"
#include "storage/Table.h"
#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// ---- Value makers -------------------------------------------------------------------------------

TextString Bytes(std::string_view bytes, uint32_t encoding) {
  TextString s = TextString::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Empty text keeps the tag that FromBytes gave it, whatever encoding was asked for. U8("") and
  // Str("") therefore build the same value, so a row whose answer is empty checks the bytes but
  // cannot tell one requested encoding from another.
  if (!s.IsEmpty()) s.SetEncoding(encoding);
  return s;
}

VantorValue StringValue(const TextString& s) {
  VantorValue v;
  v.SetString(s);
  return v;
}

// One-byte text (tagged ASCII, as program text is).
VantorValue Str(std::string_view bytes) { return StringValue(Bytes(bytes, kEncodingASCII)); }
VantorValue U8(std::string_view bytes) { return StringValue(Bytes(bytes, kEncodingUTF8)); }
VantorValue U16(std::u16string_view units, uint32_t encoding = kEncodingUTF16) {
  // The length passed is in 16-bit units, not bytes: u"abc" passes 3, although the length tests
  // see 6 bytes. The tag is set afterwards, which lets a row put another UTF-16 code such as
  // 0x0101 on the same units.
  TextString s = TextString::FromUTF16(units.data(), static_cast<int32_t>(units.size()));
  if (!s.IsEmpty()) s.SetEncoding(encoding);
  return StringValue(s);
}
VantorValue Int(int32_t n) {
  VantorValue v;
  v.SetInteger(n);
  return v;
}
VantorValue Dbl(double x) {
  VantorValue v;
  v.SetDouble(x);
  return v;
}
VantorValue Bool(bool b) {
  VantorValue v;
  v.SetBoolean(b);
  return v;
}
VantorValue Date(std::string_view text) {
  VantorValue v;
  // The text form of such a value carries the type word: 2004-03-07 reads back as "DATE
  // 2004-03-07". That is why CHAR_LENGTH of it is 15 (5 + 10) and LOWER gives "date 2004-03-07".
  v.SetDate(TextString::FromText(text));
  return v;
}
VantorValue Binary(std::string_view bytes) {
  VantorValue v;
  v.SetBinary(Bytes(bytes, kEncodingUnknown));
  return v;
}
// The untyped NULL that stands for an argument missing from the SQL text.
VantorValue Null() { return VantorValue(); }
// A NULL that keeps its column type.
VantorValue NullOf(VantorValue typed) {
  // The parameter is the helper's own copy, so the caller's value stays as it was. The type left
  // behind matters to the functions: BIT_LENGTH gives 32 for NullOf(Int(5)) but NULL for the
  // untyped Null().
  typed.SetNull();
  return typed;
}

// Failure text for ExpectSameValue. Bytes outside printable ASCII are written as \x and two
// digits, so that two strings which would look alike on a terminal, such as one-byte and UTF-16
// text, can be told apart.
std::string Describe(const VantorValue& v) {
  TextString text = v.GetString();
  std::string out = "type " + std::to_string(v.GetType()) + (v.IsNull() ? " NULL" : "") + " [";
  // The loop variable must be unsigned: as a signed char, byte 0xE4 would be negative and the
  // shift below would index before the start of kHex. Unsigned, it gives 14 and 4, printed as
  // \xE4.
  for (unsigned char byte : text.View()) {
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out + "] encoding " + std::to_string(text.Encoding());
}

// Type, NULL mark, text bytes and the text's encoding tag must all agree.
void ExpectSameValue(const VantorValue& actual, const VantorValue& expected,
                     const std::string& label) {
  // Values are compared by their text form, whatever their type, so numbers and dates agree when
  // they print alike. The type comparison below keeps the integer 2 apart from the string "2".
  TextString actualText = actual.GetString();
  TextString expectedText = expected.GetString();
  bool same = actual.GetType() == expected.GetType() && actual.IsNull() == expected.IsNull() &&
              actualText.View() == expectedText.View() &&
              actualText.Encoding() == expectedText.Encoding();
  EXPECT_TRUE(same) << label << ": got " << Describe(actual) << ", want " << Describe(expected);
}

using Arg = std::optional<VantorValue>;

// Separates two kinds of missing argument: std::nullopt becomes a null pointer, while Null()
// becomes a pointer to an untyped NULL value. The pointer leads into the given Arg and is good
// only as long as that Arg lives, which here is the whole table of cases.
const VantorValue* Pointer(const Arg& arg) { return arg ? &*arg : nullptr; }

// One row of a table for RunCases. The meaning of b and c depends on the code: for SUBSTRING they
// are start and length, for TRIM the text to remove and the word that chooses the end, for
// POSITION b is the needle and c is unused.
struct FunctionCase {
  const char* label;
  int32_t code;
  Arg a;
  Arg b;
  Arg c;
  VantorValue expected;
};

// Holds the table runner and the database builder for the scalar function tests. Called without a
// database, RunCases passes null for both catalogue and session, so those tables also show that
// the functions in them work with neither.
class FunctionsTest : public StringLeakCheck {
 protected:
  static void RunCases(const std::vector<FunctionCase>& cases,
                       const VantorDatabase* database = nullptr) {
    for (const FunctionCase& test : cases) {
      VantorValue answer = Int(-12345);  // must be replaced, also by a NULL
      // A refused call ends this table at once, because there is no answer worth comparing. ASSERT
      // returns only from RunCases, so the calling test goes on with its next statement. A wrong
      // answer, in contrast, is reported through EXPECT and the following rows still run.
      ASSERT_TRUE(VantorFuncEval(test.code, CatalogOf(database), SessionOf(database),
                                 Pointer(test.a), Pointer(test.b), Pointer(test.c), &answer))
          << test.label;
      ExpectSameValue(answer, test.expected, test.label);
    }
  }

  // CatalogOf and SessionOf turn a missing database into two null pointers, so one argument
  // switches both off together.
  static const VantorCatalog* CatalogOf(const VantorDatabase* database) {
    return database ? &database->Catalog() : nullptr;
  }
  static const VantorSession* SessionOf(const VantorDatabase* database) {
    return database ? &database->Session() : nullptr;
  }

  // A database holding tables with the given names, each after `rows` inserted rows.
  static std::unique_ptr<VantorDatabase> DatabaseWith(
      const std::vector<std::pair<const char*, int>>& tables) {
    auto database = std::make_unique<VantorDatabase>();
    // Tables enter the catalogue in the order listed. LastRowIDFindsTheTableWithoutRegardToCase
    // depends on this, as two of its names differ only in letter case.
    for (const auto& [name, rows] : tables) {
      auto table = std::make_unique<ResultTable>();
      table->mName = TextString::FromText(name);
      table->AddColumn(TextString::FromText("c"), kTypeInteger);
      for (int row = 0; row < rows; ++row) {
        // AppendRow answers with the zero-based position of the new row, so a table with n rows
        // has n - 1 as its last row ID: three rows give 2.
        EXPECT_EQ(table->AppendRow({Int(row)}, RowTuple()), row);
      }
      // Ownership passes to the catalogue here, and the local pointer is empty afterwards. A test
      // that needs the table later has to look it up by name.
      database->Catalog().Add(std::move(table));
    }
    // A fixed moment makes the expected clock strings exact. Month, day, hour, minute and second
    // are all below ten, so a missing leading zero would show: the text must be "2004-03-07
    // 09:05:03".
    database->Session().SetCurrentDateTime({2004, 3, 7, 9, 5, 3});
    return database;
  }
};

TEST_F(FunctionsTest, LengthsCountBitsBytesOrCharacters) {
  // The accented letter in "naïve" takes two bytes in UTF-8, so the word has 6 bytes and 5
  // characters, and its bit length is 6 * 8 = 48. The four-byte character between "a" and "z"
  // counts once, giving 3. The literals rely on the source being compiled as UTF-8.
  RunCases({
      {"BIT_LENGTH Foo", kFuncBitLength, Str("Foo"), Null(), Null(), Int(24)},
      {"OCTET_LENGTH Foo", kFuncByteLength, Str("Foo"), Null(), Null(), Int(3)},
      {"CHAR_LENGTH Foo", kFuncCharLength, Str("Foo"), Null(), Null(), Int(3)},
      {"BIT_LENGTH empty", kFuncBitLength, Str(""), Null(), Null(), Int(0)},
      {"CHAR_LENGTH empty", kFuncCharLength, Str(""), Null(), Null(), Int(0)},
      // UTF-8: bytes for the first two, characters for CHAR_LENGTH.
      {"BIT_LENGTH utf8", kFuncBitLength, U8("naïve"), Null(), Null(), Int(48)},
      {"OCTET_LENGTH utf8", kFuncByteLength, U8("naïve"), Null(), Null(), Int(6)},
      {"CHAR_LENGTH utf8", kFuncCharLength, U8("naïve"), Null(), Null(), Int(5)},
      {"CHAR_LENGTH utf8 4-byte", kFuncCharLength, U8("a\xF0\x9F\x98\x80z"), Null(), Null(),
       Int(3)},
      // The same bytes in a one-byte encoding are all characters.
      {"CHAR_LENGTH one-byte", kFuncCharLength, Str("naïve"), Null(), Null(), Int(6)},
      // UTF-16 text counts bytes, even for CHAR_LENGTH.
      {"CHAR_LENGTH utf16", kFuncCharLength, U16(u"abc"), Null(), Null(), Int(6)},
      {"OCTET_LENGTH utf16", kFuncByteLength, U16(u"abc"), Null(), Null(), Int(6)},
      // Integers count as four bytes, NULL or not.
      {"BIT_LENGTH integer", kFuncBitLength, Int(12345), Null(), Null(), Int(32)},
      {"OCTET_LENGTH integer", kFuncByteLength, Int(-7), Null(), Null(), Int(4)},
      {"BIT_LENGTH integer NULL", kFuncBitLength, NullOf(Int(5)), Null(), Null(), Int(32)},
      {"OCTET_LENGTH integer NULL", kFuncByteLength, NullOf(Int(5)), Null(), Null(), Int(4)},
      // A string NULL reads as the four letters NULL.
      {"BIT_LENGTH string NULL", kFuncBitLength, NullOf(Str("x")), Null(), Null(), Int(32)},
      {"OCTET_LENGTH string NULL", kFuncByteLength, NullOf(Str("x")), Null(), Null(), Int(4)},
      // Other types give NULL for the bit and byte lengths.
      {"BIT_LENGTH double", kFuncBitLength, Dbl(1.5), Null(), Null(), Null()},
      {"OCTET_LENGTH double", kFuncByteLength, Dbl(1.5), Null(), Null(), Null()},
      {"BIT_LENGTH untyped NULL", kFuncBitLength, Null(), Null(), Null(), Null()},
      {"BIT_LENGTH date", kFuncBitLength, Date("2004-03-07"), Null(), Null(), Null()},
      {"BIT_LENGTH boolean", kFuncBitLength, Bool(true), Null(), Null(), Null()},
      {"OCTET_LENGTH binary", kFuncByteLength, Binary("ab"), Null(), Null(), Null()},
      // CHAR_LENGTH measures the text form of any type.
      {"CHAR_LENGTH integer", kFuncCharLength, Int(-12345), Null(), Null(), Int(6)},
      {"CHAR_LENGTH double", kFuncCharLength, Dbl(1.5), Null(), Null(), Int(3)},
      {"CHAR_LENGTH date", kFuncCharLength, Date("2004-03-07"), Null(), Null(), Int(15)},
      {"CHAR_LENGTH untyped NULL", kFuncCharLength, Null(), Null(), Null(), Int(4)},
  });
}

// The comparison includes the encoding tag, so a row also fails when the letters are right but the
// result comes back under another tag.
TEST_F(FunctionsTest, CaseMappingFollowsTheEncoding) {
  // The bytes '[' and '@' lie directly after 'Z' and directly before 'A', so they catch a letter
  // range that is one too wide: '@' taken for a capital would become a backquote. Bytes \xE4 and
  // \xC4 stay put in one-byte text, where only ASCII letters are mapped.
  RunCases({
      {"LOWER Foo", kFuncLowercase, Str("Foo"), Null(), Null(), Str("foo")},
      {"UPPER Foo", kFuncUppercase, Str("Foo"), Null(), Null(), Str("FOO")},
      {"UPPER empty", kFuncUppercase, Str(""), Null(), Null(), Str("")},
      // UTF-8 text maps every character through the Unicode table.
      {"UPPER utf8", kFuncUppercase, U8("ärger"), Null(), Null(), U8("ÄRGER")},
      {"LOWER utf8", kFuncLowercase, U8("ÅNGSTRÖM"), Null(), Null(), U8("ångström")},
      // Other encodings map only the ASCII letters and keep their tag.
      {"UPPER one-byte", kFuncUppercase, Str("\xE4rger[z]"), Null(), Null(), Str("\xE4RGER[Z]")},
      {"LOWER one-byte", kFuncLowercase, Str("\xC4RGER@Z"), Null(), Null(), Str("\xC4rger@z")},
      {"LOWER unknown", kFuncLowercase, StringValue(Bytes("AB\x80", kEncodingUnknown)), Null(),
       Null(), StringValue(Bytes("ab\x80", kEncodingUnknown))},
      {"UPPER utf16", kFuncUppercase, U16(u"abC1"), Null(), Null(), U16(u"ABC1")},
      {"LOWER utf16", kFuncLowercase, U16(u"AbC1"), Null(), Null(), U16(u"abc1")},
      // The text form of other types.
      {"UPPER NULL", kFuncUppercase, Null(), Null(), Null(), Str("NULL")},
      {"LOWER NULL", kFuncLowercase, NullOf(Int(1)), Null(), Null(), Str("null")},
      {"LOWER date", kFuncLowercase, Date("2004-03-07"), Null(), Null(), Str("date 2004-03-07")},
      {"LOWER boolean", kFuncLowercase, Bool(false), Null(), Null(), Str("false")},
  });
}

TEST_F(FunctionsTest, PositionFindsTheFirstExactMatch) {
  // Positions start at 1, and 0 means not found. In "aaab" the needle "aab" fails at position 1
  // only on its third byte, so the search must resume at position 2 and not after the bytes
  // already compared. In UTF-16 "snafu", "fu" lies at byte 6, giving 6 / 2 + 1 = 4.
  RunCases({
      {"oo in Foo", kFuncPosition, Str("Foo"), Str("oo"), Null(), Int(2)},
      {"case matters", kFuncPosition, Str("Foo"), Str("Oo"), Null(), Int(0)},
      {"fu in snafu", kFuncPosition, Str("snafu"), Str("fu"), Null(), Int(4)},
      {"fu in utf8 snafu", kFuncPosition, U8("snafu"), Str("fu"), Null(), Int(4)},
      {"empty needle", kFuncPosition, Str("abc"), Str(""), Null(), Int(1)},
      {"empty in empty", kFuncPosition, Str(""), Str(""), Null(), Int(1)},
      {"missing", kFuncPosition, Str("abc"), Str("x"), Null(), Int(0)},
      {"in empty", kFuncPosition, Str(""), Str("x"), Null(), Int(0)},
      {"longer needle", kFuncPosition, Str("ab"), Str("abc"), Null(), Int(0)},
      {"whole text", kFuncPosition, Str("abc"), Str("abc"), Null(), Int(1)},
      {"at the end", kFuncPosition, Str("abcab"), Str("cab"), Null(), Int(3)},
      {"first of several", kFuncPosition, Str("xabab"), Str("ab"), Null(), Int(2)},
      {"overlapping start", kFuncPosition, Str("aaab"), Str("aab"), Null(), Int(2)},
      // UTF-8 counts characters before the match; the same bytes in one-byte text count bytes.
      {"utf8 characters", kFuncPosition, U8("naïve"), Str("ve"), Null(), Int(4)},
      {"one-byte bytes", kFuncPosition, Str("naïve"), Str("ve"), Null(), Int(5)},
      {"utf8 needle", kFuncPosition, U8("aëbë"), U8("bë"), Null(), Int(3)},
      // UTF-16 text: the needle is converted to it and the byte offset halved.
      {"utf16 snafu", kFuncPosition, U16(u"snafu"), Str("fu"), Null(), Int(4)},
      {"utf16 first unit", kFuncPosition, U16(u"snafu"), Str("s"), Null(), Int(1)},
      {"utf16 needle in utf8", kFuncPosition, U8("snafu"), U16(u"na"), Null(), Int(2)},
      // Every UTF-16 code counts as UTF-16 text.
      {"other utf16 code", kFuncPosition, U16(u"snafu", 0x0101), Str("fu"), Null(), Int(4)},
      // Other types are searched in their text form.
      {"in NULL", kFuncPosition, Null(), Str("UL"), Null(), Int(2)},
      {"in integer", kFuncPosition, Int(12345), Int(34), Null(), Int(3)},
  });
}

// A start before the text is where the encodings differ. FROM 0 FOR 3 covers positions 0, 1 and 2,
// of which one-byte and UTF-16 text have two, hence "fo". UTF-8 text begins at its first character
// and still takes three, hence "foo".
TEST_F(FunctionsTest, SubstringCountsCharactersUnitsOrBytes) {
  // A NULL start reads as 0, so FOR 2 covers positions 0 and 1 and leaves "f". The extreme rows
  // guard the arithmetic: INT_MAX plus INT_MAX does not fit 32 bits, and INT_MIN plus INT_MAX is
  // -1, an end before the text. In "\x80\x80gh" the two leading continuation bytes together fill
  // position 1, so position 2 is "g".
  RunCases({
      {"Foo from 1", kFuncSubstring, Str("Foo"), Int(1), Null(), Str("Foo")},
      {"Foo from 1 for 2", kFuncSubstring, Str("Foo"), Int(1), Int(2), Str("Fo")},
      {"Foo from 2 for 2", kFuncSubstring, Str("Foo"), Int(2), Int(2), Str("oo")},
      {"Foo from 2 for 1", kFuncSubstring, Str("Foo"), Int(2), Int(1), Str("o")},
      // One-byte text: a start before the text shortens the length.
      {"from 3 for 2", kFuncSubstring, Str("foobar"), Int(3), Int(2), Str("ob")},
      {"from 3", kFuncSubstring, Str("foobar"), Int(3), Null(), Str("obar")},
      {"from 0 for 3", kFuncSubstring, Str("foobar"), Int(0), Int(3), Str("fo")},
      {"from -1 for 4", kFuncSubstring, Str("foobar"), Int(-1), Int(4), Str("fo")},
      {"length beyond end", kFuncSubstring, Str("foobar"), Int(5), Int(100), Str("ar")},
      {"start at end", kFuncSubstring, Str("foobar"), Int(7), Null(), Str("")},
      {"zero length", kFuncSubstring, Str("foobar"), Int(2), Int(0), Str("")},
      {"negative length", kFuncSubstring, Str("foobar"), Int(2), Int(-3), Str("")},
      {"empty text", kFuncSubstring, Str(""), Int(1), Int(3), Str("")},
      {"extreme start", kFuncSubstring, Str("foobar"), Int(INT_MIN), Int(INT_MAX), Str("")},
      {"extreme length", kFuncSubstring, Str("foobar"), Int(2), Int(INT_MAX), Str("oobar")},
      {"start past int range", kFuncSubstring, Str("foobar"), Int(INT_MAX), Int(INT_MAX), Str("")},
      // UTF-8 text counts characters and a start before the text walks nowhere.
      {"utf8 from 3 for 2", kFuncSubstring, U8("foobar"), Int(3), Int(2), U8("ob")},
      {"utf8 from 3", kFuncSubstring, U8("foobar"), Int(3), Null(), U8("obar")},
      {"utf8 from 0 for 3", kFuncSubstring, U8("foobar"), Int(0), Int(3), U8("foo")},
      {"utf8 multibyte", kFuncSubstring, U8("naïve"), Int(3), Int(2), U8("ïv")},
      {"utf8 multibyte rest", kFuncSubstring, U8("naïve"), Int(3), Null(), U8("ïve")},
      {"utf8 after multibyte", kFuncSubstring, U8("naïve"), Int(4), Int(1), U8("v")},
      {"utf8 4-byte", kFuncSubstring, U8("a\xF0\x9F\x98\x80z"), Int(2), Int(1),
       U8("\xF0\x9F\x98\x80")},
      {"utf8 past end", kFuncSubstring, U8("naïve"), Int(9), Int(2), U8("")},
      {"utf8 negative length", kFuncSubstring, U8("naïve"), Int(1), Int(-1), U8("")},
      {"utf8 extreme", kFuncSubstring, U8("naïve"), Int(INT_MIN), Int(INT_MAX), U8("naïve")},
      {"utf8 leading continuation", kFuncSubstring, U8("\x80\x80gh"), Int(2), Int(1), U8("g")},
      // UTF-16 text counts units.
      {"utf16 from 3 for 2", kFuncSubstring, U16(u"foobar"), Int(3), Int(2), U16(u"ob")},
      {"utf16 from 3", kFuncSubstring, U16(u"foobar"), Int(3), Null(), U16(u"obar")},
      {"utf16 from 0 for 3", kFuncSubstring, U16(u"foobar"), Int(0), Int(3), U16(u"fo")},
      {"utf16 extreme", kFuncSubstring, U16(u"foobar"), Int(INT_MAX), Int(INT_MAX), Str("")},
      {"utf16 extreme negative", kFuncSubstring, U16(u"foobar"), Int(INT_MIN), Int(INT_MAX),
       Str("")},
      // Positions and lengths given as other types are read as integers; a NULL length is
      // the rest of the text.
      {"string positions", kFuncSubstring, Str("foobar"), Str("2"), Str("3"), Str("oob")},
      {"NULL length", kFuncSubstring, Str("foobar"), Int(4), NullOf(Int(1)), Str("bar")},
      {"NULL start", kFuncSubstring, Str("foobar"), Null(), Int(2), Str("f")},
      {"of an integer", kFuncSubstring, Int(12345), Int(2), Int(3), Str("234")},
  });
}

TEST_F(FunctionsTest, TrimRemovesWholeChunksFromTheChosenEnds) {
  // The end word is an ordinary string value passed as the third argument, not a separate code,
  // which is why the table can also try other spellings, a number and a NULL in its place.
  const VantorValue leading = Str("LEADING");
  const VantorValue trailing = Str("TRAILING");
  // Removal works by whole copies of the trim text. "abaxaba" loses "ab" in front, but its tail
  // "ba" is not a copy, so "axaba" remains. Empty trim text fits everywhere without shortening
  // anything, so it must end the work instead of repeating it. When the leading pass uses up
  // "aaa", the trailing pass has to cope with empty text.
  RunCases({
      {"both by default", kFuncTrim, Str("  foo  "), Null(), Null(), Str("foo")},
      {"leading", kFuncTrim, Str("  foo  "), Null(), leading, Str("foo  ")},
      {"trailing", kFuncTrim, Str("  foo  "), Null(), trailing, Str("  foo")},
      {"other trim text", kFuncTrim, Str("  foo  "), Str("?"), trailing, Str("  foo  ")},
      {"trailing ?", kFuncTrim, Str("???foo???"), Str("?"), trailing, Str("???foo")},
      {"leading ?", kFuncTrim, Str("???foo???"), Str("?"), leading, Str("foo???")},
      {"absent b and c", kFuncTrim, Str(" foo "), std::nullopt, std::nullopt, Str("foo")},
      {"trailing all", kFuncTrim, Str("aaa"), Str("a"), trailing, Str("")},
      {"both all", kFuncTrim, Str("aaa"), Str("a"), Null(), Str("")},
      {"empty trim text", kFuncTrim, Str("abc"), Str(""), Null(), Str("abc")},
      {"chunks", kFuncTrim, Str("ababxab"), Str("ab"), Null(), Str("x")},
      {"partial chunk stays", kFuncTrim, Str("abaxaba"), Str("ab"), Null(), Str("axaba")},
      {"trim text longer", kFuncTrim, Str("ab"), Str("abcd"), Null(), Str("ab")},
      {"case matters", kFuncTrim, Str("xXfooXx"), Str("x"), Null(), Str("XfooX")},
      {"empty text", kFuncTrim, Str(""), Str("a"), Null(), Str("")},
      // The end word is read without regard to letter case; anything else means both ends.
      {"leading lower case", kFuncTrim, Str("xfoox"), Str("x"), Str("leading"), Str("foox")},
      {"trailing mixed case", kFuncTrim, Str("xfoox"), Str("x"), Str("TrAiLiNg"), Str("xfoo")},
      {"both word", kFuncTrim, Str("xfoox"), Str("x"), Str("BOTH"), Str("foo")},
      {"unknown word", kFuncTrim, Str("xfoox"), Str("x"), Str("LEAD"), Str("foo")},
      {"integer word", kFuncTrim, Str("xfoox"), Str("x"), Int(1), Str("foo")},
      {"NULL word", kFuncTrim, Str("xfoox"), Str("x"), NullOf(Str("LEADING")), Str("foo")},
      // The result keeps the text's encoding; the trim text is brought to it, the default
      // blank included.
      {"utf8", kFuncTrim, U8(" ä "), Null(), Null(), U8("ä")},
      {"utf16 blanks", kFuncTrim, U16(u"  foo  "), Null(), Null(), U16(u"foo")},
      {"utf16 converted trim text", kFuncTrim, U16(u"xxfooxx"), Str("x"), leading, U16(u"fooxx")},
      {"of an integer", kFuncTrim, Int(1001), Int(1), Null(), Str("00")},
  });
}

TEST_F(FunctionsTest, ClockFunctionsReadTheDatabaseSnapshot) {
  // No tables are needed, but the database is: the clock functions read the session's date and
  // time and fail without it.
  std::unique_ptr<VantorDatabase> database = DatabaseWith({});
  // The expected values are strings, not date values, and the type comparison holds the functions
  // to that. The text therefore lacks the "DATE " prefix that a date value shows in its text form.
  RunCases(
      {
          {"date", kFuncCurrentDate, Null(), Null(), Null(), Str("2004-03-07")},
          {"time", kFuncCurrentTime, Null(), Null(), Null(), Str("09:05:03")},
          {"timestamp", kFuncCurrentTimestamp, Null(), Null(), Null(), Str("2004-03-07 09:05:03")},
          // The arguments play no part.
          {"no arguments", kFuncCurrentDate, std::nullopt, std::nullopt, std::nullopt,
           Str("2004-03-07")},
      },
      database.get());
}

TEST_F(FunctionsTest, LastRowIDFindsTheTableWithoutRegardToCase) {
  // "People" and "PEOPLE" differ only in case and in row count, so the answer tells which was
  // found: 5 for the first with six rows, 1 for the second with two.
  std::unique_ptr<VantorDatabase> database =
      DatabaseWith({{"Orders", 3}, {"People", 6}, {"PEOPLE", 2}});
  // An unknown or NULL table name is an answered call with an untyped NULL as its result. Only a
  // missing argument or catalogue makes the call itself return false, as the failure test below
  // checks.
  RunCases(
      {
          {"exact name", kFuncLastRowID, Str("Orders"), Null(), Null(), Int(2)},
          {"other case", kFuncLastRowID, Str("oRDERS"), Null(), Null(), Int(2)},
          {"first match wins", kFuncLastRowID, Str("people"), Null(), Null(), Int(5)},
          {"utf8 name", kFuncLastRowID, U8("ORDERS"), Null(), Null(), Int(2)},
          {"unknown table", kFuncLastRowID, Str("Nobody"), Null(), Null(), Null()},
          {"NULL name", kFuncLastRowID, Null(), Null(), Null(), Null()},
      },
      database.get());

  // A later insert moves the answer on.
  auto* orders = static_cast<ResultTable*>(database->Catalog().Find(TextString::FromText("orders")));
  // Stops before a null pointer is used. The downcast before it holds because DatabaseWith puts
  // nothing but ResultTable objects into the catalogue.
  ASSERT_NE(orders, nullptr);
  // The table already has rows 0 to 2, so the new one is row 3.
  ASSERT_EQ(orders->AppendRow({Int(9)}, RowTuple()), 3);
  // The same database and function are used as before the insert, so an answer remembered from the
  // earlier call would show up here as 2.
  RunCases({{"after insert", kFuncLastRowID, Str("ORDERS"), Null(), Null(), Int(3)}},
           database.get());
}

TEST_F(FunctionsTest, FailsWithoutRequiredArgumentsDatabaseOrKnownCode) {
  std::unique_ptr<VantorDatabase> database = DatabaseWith({{"T", 1}});
  const VantorValue text = Str("abc");
  const VantorValue one = Int(1);
  // Uses plain pointers where FunctionCase uses Arg, because an absent argument is the very thing
  // under test. The third argument is not listed: every row passes `one` for it, so a failure
  // cannot come from there.
  struct FailureCase {
    const char* label;
    int32_t code;
    bool withDatabase;
    const VantorValue* a;
    const VantorValue* b;
  };
  // Where a required argument is left out, the database is present, and where the database is left
  // out, the argument is present. A row thus has one reason to fail. The aggregates get everything
  // and are still refused, and the last three rows step outside the valid codes on both sides.
  const FailureCase cases[] = {
      {"BIT_LENGTH", kFuncBitLength, true, nullptr, &one},
      {"OCTET_LENGTH", kFuncByteLength, true, nullptr, &one},
      {"CHAR_LENGTH", kFuncCharLength, true, nullptr, &one},
      {"LOWER", kFuncLowercase, true, nullptr, &one},
      {"UPPER", kFuncUppercase, true, nullptr, &one},
      {"POSITION without a", kFuncPosition, true, nullptr, &text},
      {"POSITION without b", kFuncPosition, true, &text, nullptr},
      {"SUBSTRING without a", kFuncSubstring, true, nullptr, &one},
      {"SUBSTRING without b", kFuncSubstring, true, &text, nullptr},
      {"TRIM", kFuncTrim, true, nullptr, &text},
      {"LAST_ROWID without a", kFuncLastRowID, true, nullptr, nullptr},
      {"LAST_ROWID without database", kFuncLastRowID, false, &text, nullptr},
      {"CURRENT_DATE", kFuncCurrentDate, false, &text, nullptr},
      {"CURRENT_TIME", kFuncCurrentTime, false, &text, nullptr},
      {"CURRENT_TIMESTAMP", kFuncCurrentTimestamp, false, &text, nullptr},
      {"AVG", kFuncAvg, true, &one, &one},
      {"COUNT", kFuncCount, true, &one, &one},
      {"MAX", kFuncMax, true, &one, &one},
      {"MIN", kFuncMin, true, &one, &one},
      {"SUM", kFuncSum, true, &one, &one},
      {"negative code", -1, true, &text, &one},
      {"past the catalogue", kFunctionCount, true, &text, &one},
      {"huge code", INT_MAX, true, &text, &one},
  };
  for (const FailureCase& test : cases) {
    // A recognisable starting value: the comparison after the call shows that a refused call has
    // neither cleared nor partly filled the answer.
    VantorValue answer = Int(77);
    const VantorDatabase* given = test.withDatabase ? database.get() : nullptr;
    EXPECT_FALSE(VantorFuncEval(test.code, CatalogOf(given), SessionOf(given), test.a, test.b,
                                &one, &answer))
        << test.label;
    ExpectSameValue(answer, Int(77), std::string(test.label) + " leaves the answer alone");
  }
}

TEST_F(FunctionsTest, ResultTypesMatchTheValuesProduced) {
  std::unique_ptr<VantorDatabase> database = DatabaseWith({{"T", 1}});
  // One argument set has to serve every code. The name matches table "T" apart from case, so
  // LAST_ROWID yields an integer; an unknown name would yield an untyped NULL, whose type would
  // not match the declared one.
  const VantorValue name = Str("t");
  const VantorValue one = Int(1);
  // Walks all codes from 0 up to kFunctionCount, so a function added to the catalogue is checked
  // here without a new row. It must then either evaluate with these arguments or count as an
  // aggregate.
  for (int32_t code = 0; code < kFunctionCount; ++code) {
    VantorValue answer;
    bool evaluated = VantorFuncEval(code, CatalogOf(database.get()), SessionOf(database.get()),
                                    &name, &one, &one, &answer);
    EXPECT_EQ(evaluated, !IsAggregateFunction(code)) << code;
    // Aggregates report no type here; every scalar reports the type it produces.
    EXPECT_EQ(FunctionResultType(code), evaluated ? answer.GetType() : kTypeNone) << code;
    // Success without an answer to fill is still success.
    EXPECT_EQ(VantorFuncEval(code, CatalogOf(database.get()), SessionOf(database.get()), &name,
                             &one, &one, nullptr),
              evaluated)
        << code;
  }
  EXPECT_EQ(FunctionResultType(-1), kTypeNone);
  EXPECT_EQ(FunctionResultType(kFunctionCount), kTypeNone);
}

// ---- LIKE ---------------------------------------------------------------------------------------

class WildcardMatchTest : public StringLeakCheck {
 protected:
  static bool Match(std::string_view text, std::string_view pattern, unsigned char escape = 0) {
    // Both strings carry the ASCII tag, so the tests exercise byte-wise matching, including bytes
    // above 0x7F. Escape 0 means that there is no escape character.
    return WildcardMatch(Bytes(text, kEncodingASCII), Bytes(pattern, kEncodingASCII), escape);
  }
};

// The matching rules written as plainly recursive code, step for step, including the removal of
// escape characters from the pattern as the literal run is read. Exponential in the worst case:
// only for short inputs.
bool ModelMatch(const std::string& s, std::string p, unsigned char e) {
  // Text that is used up accepts only an empty pattern or exactly one "%". So "a" LIKE "a%%"
  // fails: after the "a", the empty rest meets "%%". The pattern still holds its escape characters
  // at this point, so "^" alone fails here too.
  if (s.empty()) return p.empty() || p == "%";
  if (p.empty()) return false;
  // min and max bound the offset at which the literal after the leading wildcards may start. "_"
  // moves both by one, while "%" opens max to the text length. For "abc" and "_%", this gives min
  // 1 and max 3.
  int64_t min = 0;
  int64_t max = 0;
  size_t k = 0;
  for (; k < p.size() && (p[k] == '_' || p[k] == '%'); ++k) {
    if (p[k] == '_') {
      ++min;
      ++max;
    } else {
      max = static_cast<int64_t>(s.size());
    }
  }
  size_t j = k;
  // The wildcard test comes before the escape test, so an escape character that is "%" or "_" ends
  // the run here and keeps its wildcard meaning.
  while (j < p.size() && p[j] != '_' && p[j] != '%') {
    if (e != 0 && static_cast<unsigned char>(p[j]) == e) {
      // Drops the escape character and steps over the byte behind it unread, which makes that byte
      // literal even if it is a wildcard or the escape itself. "f^%oo" becomes the single literal
      // "f%oo". At the end of the pattern there is nothing to step over, so "ab^" becomes "ab".
      // The pattern was passed by value, so the caller's copy is untouched.
      p.erase(j, 1);
      if (j < p.size()) ++j;
    } else {
      ++j;
    }
  }
  const std::string literal = p.substr(k, j - k);
  const auto n = static_cast<int64_t>(literal.size());
  // Signed arithmetic is needed: a literal longer than the text makes this negative, and the loop
  // below then does not run. If the pattern ends in wildcards, the literal is empty and fits at
  // any offset. For "foo", "___" has min and last both 3 and matches, while "____" has min 4 and
  // last 3 and fails.
  int64_t last = static_cast<int64_t>(s.size()) - n;
  if (max < last) last = max;
  for (int64_t t = min; t <= last; ++t) {
    bool equal = true;
    for (int64_t i = 0; i < n && equal; ++i) {
      // Both sides are folded, which ignores letter case and makes 0x8A and 0x80 equal. The casts
      // keep bytes above 0x7F from arriving as negative numbers.
      equal = FoldByte(static_cast<unsigned char>(s[static_cast<size_t>(t + i)])) ==
              FoldByte(static_cast<unsigned char>(literal[static_cast<size_t>(i)]));
    }
    if (!equal) continue;
    std::string rest = s.substr(static_cast<size_t>(t + n));
    // Starts behind the bytes already unescaped, so no byte is unescaped twice. It is also shorter
    // than the pattern this call received, which is what ends the recursion.
    std::string restPattern = p.substr(j);
    if (rest.empty() && restPattern.empty()) return true;
    // A failed rest does not settle the matter, since a later offset may still fit. With "abab"
    // and "%ab", offset 0 leaves "ab" against an empty pattern and fails, and offset 2 then uses
    // up both.
    if (ModelMatch(rest, restPattern, e)) return true;
  }
  return false;
}

// Rows that leave out the escape get 0, which means none. Text and pattern are C strings, so they
// end at the first zero byte.
struct LikeCase {
  const char* text;
  const char* pattern;
  bool matches;
  unsigned char escape = 0;
};

TEST_F(WildcardMatchTest, DocumentedCases) {
  // In the rows with "%ab__ef%" the matcher must give up early candidates. In "abef abccdef abcdef
  // abcef" the "ab" at offset 0 is followed two bytes on by " a", and the one at 5 by "de". Only
  // the one at 13 has "ef" there. Changing that word to "abxef" or "abcdeg" leaves no candidate.
  const LikeCase cases[] = {
      {"foo", "foo", true},
      {"foo", "_oo", true},
      {"foo", "f_o", true},
      {"foo", "fo_", true},
      {"foo", "_o_", true},
      {"foo", "___", true},
      {"foo", "%foo", true},
      {"foo", "%oo", true},
      {"foo", "f%o", true},
      {"foo", "fo%", true},
      {"foo", "foo%", true},
      {"foo", "%", true},
      {"foo", "%%", true},
      {"foo", "fom", false},
      {"foo", "_foo", false},
      {"foo", "____", false},
      {"foo", "foo_", false},
      {"foo", "fo", false},
      {"foo", "", false},
      {"cool vanilla beans", "%vanilla%", true},
      {"cool vanilla beans", "_vanilla%", false},
      {"cool vanilla beans", "%vanilla_", false},
      {"cool vanilla beans", "%chocolate%", false},
      {"foo.dat", "%.d__", true},
      {"foo.dim", "%.d__", true},
      {"foo.bat", "%.d__", false},
      {"foo.db", "%.d__", false},
      {"abef abccdef abcdef abcef", "%ab__ef%", true},
      {"abef abccdef abxef abcef", "%ab__ef%", false},
      {"abef abccdef abcdeg abcef", "%ab__ef%", false},
      // Escaped wildcards and escape characters are literal bytes.
      {"f%oo", "f^%oo", true, '^'},
      {"fxoo", "f^%oo", false, '^'},
      {"_foo", "^_foo%", true, '^'},
      {"xfoo", "^_foo%", false, '^'},
      {"this^that", "%^^that", true, '^'},
      {"a%xb", "a^%_b", true, '^'},
      {"a%b", "a^%_b", false, '^'},
      // Without an escape character the same bytes are wildcards or literals as written.
      {"fxoo", "f^%oo", false},
      {"f^xoo", "f^%oo", true},
      // A trailing escape character disappears.
      {"ab", "ab^", true, '^'},
      {"ab^", "ab^", false, '^'},
      // An escape character that is itself a wildcard stays a wildcard.
      {"abc", "a%c", true, '%'},
      // Letter case is ignored, also for the accented letters the folding table knows.
      {"foo", "FOO", true},
      {"FoO", "f_o", true},
      {"\x8A", "\x80", true},
      {"\x80", "\x8A", true},
      {"\x8A", "\x81", false},
      // The empty text matches only "" and "%".
      {"", "", true},
      {"", "%", true},
      {"", "%%", false},
      {"", "_", false},
      {"", "a", false},
      // The same holds for a text used up part way through the pattern.
      {"a", "a%", true},
      {"a", "a%%", false},
      {"a", "a_", false},
      {"", "^", false, '^'},
  };
  for (const LikeCase& test : cases) {
    // EXPECT lets the remaining rows run after a mismatch. The escape is printed as a number
    // because 0 has no visible character.
    EXPECT_EQ(Match(test.text, test.pattern, test.escape), test.matches)
        << "'" << test.text << "' LIKE '" << test.pattern << "' escape " << int{test.escape};
  }
}

// Every text and pattern over small alphabets, then random longer ones: the matcher must agree
// with the recursive rules everywhere, quirks included.
TEST_F(WildcardMatchTest, AgreesWithTheRecursiveRules) {
  // Used by the random rounds: no escape, an ordinary one, one that is itself a wildcard, and a
  // letter that also occurs in the texts and patterns.
  const unsigned char escapes[] = {0, '^', '%', 'a'};
  int64_t compared = 0;
  const auto check = [&](const std::string& text, const std::string& pattern,
                         unsigned char escape) {
    ++compared;
    bool expected = ModelMatch(text, pattern, escape);
    // This ASSERT leaves only the lambda, not the test. The loops therefore ask HasFatalFailure
    // after each call; without that, one mismatch could be followed by thousands more.
    ASSERT_EQ(Match(text, pattern, escape), expected)
        << "'" << text << "' LIKE '" << pattern << "' escape " << int{escape};
  };
  // All strings of up to `length` characters of `alphabet`.
  const auto allStrings = [](std::string_view alphabet, size_t length) {
    std::vector<std::string> out{""};
    for (size_t begin = 0, size = 1; size <= length; ++size) {
      // The end is taken before the inner loop appends, so a round extends only the strings of the
      // previous length. With "aA^" the first round extends index 0 and adds 3 strings, and the
      // second extends indexes 1 to 3 and adds 9.
      size_t end = out.size();
      for (size_t i = begin; i < end; ++i) {
        for (char c : alphabet) out.push_back(out[i] + c);
      }
      begin = end;
    }
    return out;
  };
  // The counts are 1 + 4 + 16 + 64 + 256 + 1024 = 1365 patterns and 1 + 3 + 9 + 27 + 81 = 121
  // texts. Raising either length by one multiplies the work by three to four, and the model is the
  // slow part.
  const std::vector<std::string> patterns = allStrings("a%_^", 5);
  const std::vector<std::string> texts = allStrings("aA^", 4);
  for (unsigned char escape : {static_cast<unsigned char>(0), static_cast<unsigned char>('^')}) {
    for (const std::string& pattern : patterns) {
      for (const std::string& text : texts) {
        check(text, pattern, escape);
        if (HasFatalFailure()) return;
      }
    }
  }

  // The fixed seed repeats the same inputs on every run. Plain remainders are used instead of a
  // standard distribution, whose results may differ between libraries.
  std::mt19937 random(20240611);
  const std::string_view patternBytes = "ab%_^A";
  // Wildcards and the escape character also occur as text, so that patterns which escape them have
  // something to match.
  const std::string_view textBytes = "abAB^%_";
  for (int round = 0; round < 40000; ++round) {
    // Texts have 0 to 8 bytes and patterns 0 to 9, long enough to go beyond the exhaustive part
    // and short enough for the exponential model.
    std::string text(random() % 9, ' ');
    for (char& c : text) c = textBytes[random() % textBytes.size()];
    std::string pattern(random() % 10, ' ');
    for (char& c : pattern) c = patternBytes[random() % patternBytes.size()];
    check(text, pattern, escapes[random() % 4]);
    if (HasFatalFailure()) return;
  }
  // Guards against loops that quietly compare too little. The full count is 1365 * 121 * 2 =
  // 330330 exhaustive comparisons plus 40000 random ones.
  EXPECT_GT(compared, 100000);
}

// Many "%" runs against a long text that never completes a match would take exponential time
// with plain recursion; the matcher must simply finish.
TEST_F(WildcardMatchTest, ManyPercentRunsFinish) {
  std::string pattern;
  for (int run = 0; run < 200; ++run) pattern += "%a";
  const std::string text(5000, 'a');
  // The text has no "b", so the match must fail, yet 200 "a" literals can be spread over 5000
  // places in a vast number of ways. The two matches below use nearly the same pattern, so a
  // matcher that gave up early would fail them.
  EXPECT_FALSE(Match(text, pattern + "%b"));
  EXPECT_TRUE(Match(text, pattern + "%"));
  EXPECT_TRUE(Match(text + "b", pattern + "%b"));
}

TEST_F(WildcardMatchTest, HugeWildcardRunsKeepTheStackFlat) {
  const std::string percents(100000, '%');
  const std::string underscores(100000, '_');
  // Built by a lambda that is called on the spot, so the string can be const. Its 50000 "_" demand
  // at least 50000 bytes of text.
  const std::string alternating = [] {
    std::string out;
    for (int i = 0; i < 50000; ++i) out += "_%";
    return out;
  }();
  const std::string longText(100000, 'x');
  EXPECT_TRUE(Match("abc", percents));
  // Length does not change the rule for empty text: a single "%" matches it, but two or more do
  // not.
  EXPECT_FALSE(Match("", percents));
  EXPECT_TRUE(Match(longText, percents));
  EXPECT_FALSE(Match("abc", underscores));
  EXPECT_TRUE(Match(longText, underscores));
  // Without a "%", the count must be exact: 100000 underscores fit 100000 bytes, and one byte more
  // fails.
  EXPECT_FALSE(Match(longText + "x", underscores));
  EXPECT_TRUE(Match(longText, alternating));
  // Cutting 50001 bytes leaves 49999, one fewer than the "_" in the pattern require.
  EXPECT_FALSE(Match(longText.substr(50001), alternating));
  // A long chain of "%" runs, each its own step.
  std::string chain;
  for (int i = 0; i < 50000; ++i) chain += "%x";
  EXPECT_TRUE(Match(longText, chain));
  // The text has no "y", so the failure shows up only after all 50000 earlier steps have matched.
  EXPECT_FALSE(Match(longText, chain + "%y"));
  // Many one-byte literal runs, each its own step.
  std::string letters;
  for (int i = 0; i < 50000; ++i) letters += "x_";
  // 50000 pairs of "x_" cover exactly the 100000 bytes of the text. The extra "y" in the next
  // check would need one byte more, so it must fail.
  EXPECT_TRUE(Match(longText, letters));
  EXPECT_FALSE(Match(longText, letters + "y"));
}

}  // namespace
}  // namespace vantor
