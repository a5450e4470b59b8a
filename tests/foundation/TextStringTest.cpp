// Tests of text strings: record layout and sharing, pieces, joins, comparisons with the folding
// table, number texts and code texts.
#include "foundation/TextString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/TextEncoding.h"

#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// Drives TextString through its public calls and looks at the record behind it, so that sharing,
// copying and retagging are visible as well as the text. Text and Tagged build the inputs, Refs
// reads the holder count, and SameRecord tells a shared record from an equal copy. Most rules are
// held in tables: a loop builds the operands of one row, calls the function under test and names
// the row when it fails. Rules on encodings run through joins, appends and comparisons alike,
// since operands with different tags may have to be converted before their bytes can be used
// together.
class TextStringTest : public StringLeakCheck {
 protected:
  // Plain text made this way is tagged kEncodingASCII, while FromBytes leaves the tag at
  // kEncodingUnknown even for the same bytes. Tests that depend on the starting tag must choose
  // between the two.
  static TextString Text(const char* text) { return TextString::FromText(text); }
  // Changes the tag of a string with a single holder; the characters are not converted, so the
  // caller must pass bytes that already suit the encoding.
  static TextString Tagged(const char* text, uint32_t encoding) {
    TextString s = TextString::FromText(text);
    s.SetEncoding(encoding);
    return s;
  }
  // Reads through the record pointer without a check, so it must not be given an empty string,
  // whose record is null.
  static int32_t Refs(const TextString& s) { return s.Record()->refCount; }
};

TEST_F(TextStringTest, RecordLayoutHoldsLengthByteTextAndTrailingZeros) {
  TextString s = TextString::FromBytes("abc", 3);
  const TextStringRecord* record = s.Record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->refCount, 1);
  EXPECT_EQ(record->length, 3);
  // One length byte, three text bytes and one zero byte make 5.
  EXPECT_EQ(record->bufferSize, 5);
  EXPECT_EQ(record->encoding, kEncodingUnknown);
  // The length byte comes first, so the text itself starts at buffer + 1.
  EXPECT_EQ(record->buffer[0], 3);
  EXPECT_EQ(std::memcmp(record->buffer + 1, "abc", 4), 0);  // with its zero byte

  const char16_t units[] = {u'h', u'i'};
  TextString wide = TextString::FromUTF16(units, 2);
  // Length counts bytes, not units: two UTF-16 units take 4. The buffer then needs 1 + 4 + 2 = 7
  // bytes, because UTF-16 text ends in two zero bytes.
  EXPECT_EQ(wide.Length(), 4);
  EXPECT_EQ(wide.Record()->bufferSize, 2 * 2 + 3);
  EXPECT_EQ(wide.Encoding(), kEncodingUTF16);
  EXPECT_EQ(wide.UTF16UnitCount(), 2);
  // Bytes() points past the length byte, so offsets 4 and 5 are the two zeros right after the four
  // text bytes.
  EXPECT_EQ(wide.Bytes()[4], 0);
  EXPECT_EQ(wide.Bytes()[5], 0);

  // A single byte cannot hold 300. It is capped at 255 instead of being cut to 300 - 256 = 44, so
  // code that needs the true length must use the length field.
  std::string longText(300, 'x');
  TextString big = TextString::FromText(longText);
  EXPECT_EQ(big.Record()->buffer[0], 255) << "lengths of 255 and more store 255";
}

TEST_F(TextStringTest, EmptyStringIsANullRecord) {
  TextString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Length(), 0);
  // Although there is no record, CText still gives a readable empty text, whereas UTF16Units gives
  // null and has to be checked by its callers.
  EXPECT_STREQ(empty.CText(), "");
  EXPECT_EQ(empty.Encoding(), kEncodingASCII);
  EXPECT_EQ(empty.UTF16Units(), nullptr);
  // A count of zero or less yields the empty string whatever the pointer holds, so no record of
  // length 0 comes out of these factories.
  EXPECT_TRUE(TextString::FromBytes("abc", 0).IsEmpty());
  EXPECT_TRUE(TextString::FromBytes("abc", -4).IsEmpty());
  EXPECT_TRUE(TextString::FromText("").IsEmpty());
  EXPECT_TRUE(TextString::FromUTF16(u"", 0).IsEmpty());
}

TEST_F(TextStringTest, HoldersShareOneRecordAndReleaseIt) {
  TextString a = Text("shared");
  {
    TextString b = a;
    TextString c;
    // c exists before it receives b, so this runs copy assignment, while b was made by copy
    // construction. Both must add a holder: a, b and c make 3.
    c = b;
    EXPECT_TRUE(c.SameRecord(a));
    EXPECT_EQ(Refs(a), 3);
  }
  EXPECT_EQ(Refs(a), 1);
  a = a;  // self-assignment changes nothing
  // With one holder, an assignment that released the old record before taking the new one would
  // free the very text it is meant to keep.
  EXPECT_EQ(Refs(a), 1);
  EXPECT_EQ(a.View(), "shared");
  TextString moved = std::move(a);
  // A move hands over the existing holding instead of adding one. The source is not read
  // afterwards.
  EXPECT_EQ(Refs(moved), 1);
}

TEST_F(TextStringTest, WritingASharedStringCopiesItFirst) {
  TextString original = Text("abc");
  TextString other = original;
  // Asking for a writable pointer is what separates the two strings; the write that follows then
  // lands in a record held by other alone.
  unsigned char* bytes = other.WritableBytes(1);
  ASSERT_NE(bytes, nullptr);
  *bytes = 'X';
  EXPECT_EQ(original.View(), "abc");
  EXPECT_EQ(other.View(), "aXc");
  EXPECT_EQ(other.Encoding(), kEncodingUnknown) << "the copy is of unknown encoding";
  EXPECT_EQ(original.Encoding(), kEncodingASCII);

  // A sole holder writes in place and keeps the tag.
  TextString sole = Text("xyz");
  const TextStringRecord* before = sole.Record();
  *sole.WritableBytes(0) = 'W';
  EXPECT_EQ(sole.Record(), before);
  EXPECT_EQ(sole.Encoding(), kEncodingASCII);
  // Offset 3 is the trailing zero of "xyz". Writable offsets run from 0 to length - 1.
  EXPECT_EQ(sole.WritableBytes(3), nullptr) << "offset past the end";
  EXPECT_EQ(sole.WritableBytes(-1), nullptr);
}

TEST_F(TextStringTest, RetaggingASharedStringLeavesOtherHoldersAlone) {
  TextString a = Text("abc");
  TextString b = a;
  // The tag lives in the shared record, so b must get a record of its own before it is changed, or
  // a would change its encoding too.
  b.SetEncoding(kEncodingUTF8);
  EXPECT_EQ(a.Encoding(), kEncodingASCII);
  EXPECT_EQ(b.Encoding(), kEncodingUTF8);
  // Retagging as UTF-16 gives the text its second trailing zero.
  TextString w = Text("ab");
  w.SetEncoding(kEncodingUTF16);
  // One length byte, two text bytes and two zeros. As single-byte text the buffer had room for one
  // zero, so the change of tag has to enlarge it, and Bytes()[3] is the added byte.
  EXPECT_EQ(w.Record()->bufferSize, 2 + 3);
  EXPECT_EQ(w.Bytes()[3], 0);
}

struct PieceCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  TextString (*piece)(const TextString&);
  const char* expected;
  bool sameRecord;
};

TEST_F(TextStringTest, PiecesFollowTheirBoundaryRules) {
  // Mid cuts the range first and clips it to the text afterwards. Mid(-1, 3) covers offsets -1 to
  // 1, of which 0 and 1 exist, giving "he"; Mid(-5, 3) ends before the text and is empty. From
  // treats a negative offset as 0 instead. INT32_MIN plus INT32_MAX is -1, so that range also ends
  // before the text.
  const PieceCase cases[] = {
      {"left 2", [](const TextString& s) { return s.Left(2); }, "he", false},
      {"left 5 is itself", [](const TextString& s) { return s.Left(5); }, "hello", true},
      {"left 0", [](const TextString& s) { return s.Left(0); }, "", false},
      {"left -3", [](const TextString& s) { return s.Left(-3); }, "", false},
      {"from 2", [](const TextString& s) { return s.From(2); }, "llo", false},
      {"from 0 is itself", [](const TextString& s) { return s.From(0); }, "hello", true},
      {"from -4 counts as 0", [](const TextString& s) { return s.From(-4); }, "hello", true},
      {"from 5", [](const TextString& s) { return s.From(5); }, "", false},
      {"mid 1,3", [](const TextString& s) { return s.Mid(1, 3); }, "ell", false},
      {"mid -1,3 shortens", [](const TextString& s) { return s.Mid(-1, 3); }, "he", false},
      {"mid -5,3 is empty", [](const TextString& s) { return s.Mid(-5, 3); }, "", false},
      {"mid 3,100 clips", [](const TextString& s) { return s.Mid(3, 100); }, "lo", false},
      {"mid 0,5 is itself", [](const TextString& s) { return s.Mid(0, 5); }, "hello", true},
      {"mid 5,1", [](const TextString& s) { return s.Mid(5, 1); }, "", false},
      {"mid 1,0", [](const TextString& s) { return s.Mid(1, 0); }, "", false},
      {"mid INT_MIN", [](const TextString& s) { return s.Mid(INT32_MIN, INT32_MAX); }, "", false},
      {"right 3", [](const TextString& s) { return s.Right(3); }, "llo", false},
      {"right 10 is itself", [](const TextString& s) { return s.Right(10); }, "hello", true},
      {"right 0", [](const TextString& s) { return s.Right(0); }, "", false},
  };
  // The tag differs from the one FromText gives, so a piece that was rebuilt without copying the
  // tag would be noticed.
  TextString hello = Tagged("hello", kEncodingUTF8);
  for (const PieceCase& c : cases) {
    TextString piece = c.piece(hello);
    EXPECT_EQ(piece.View(), c.expected) << c.name;
    // A piece covering the whole text must share the record rather than copy it; a shorter one
    // must not.
    EXPECT_EQ(piece.SameRecord(hello), c.sameRecord) << c.name;
    if (!piece.IsEmpty()) {
      EXPECT_EQ(piece.Encoding(), kEncodingUTF8) << c.name << ": pieces keep the encoding";
    } else {
      EXPECT_EQ(piece.Record(), nullptr) << c.name << ": empty pieces are the empty string";
    }
  }
}

TEST_F(TextStringTest, TrimLeadingDropsBlanksAndTabsOnly) {
  // Trimming stops at the first other character, so the blank after x stays, and a newline at the
  // front is not removed.
  EXPECT_EQ(Text(" \t x ").TrimLeading().View(), "x ");
  EXPECT_TRUE(Text(" \t ").TrimLeading().IsEmpty());
  EXPECT_EQ(Text("\nx").TrimLeading().View(), "\nx");
  TextString plain = Text("x");
  EXPECT_TRUE(plain.TrimLeading().SameRecord(plain));
}

TEST_F(TextStringTest, ConcatReturnsAnOperandWhenTheOtherIsEmpty) {
  TextString abc = Text("abc");
  EXPECT_TRUE(Concat(abc, TextString()).SameRecord(abc));
  EXPECT_TRUE(Concat(TextString(), abc).SameRecord(abc));
  // The joined results were temporaries and are gone by now, so any count above 1 would mean that
  // a holding was not given back.
  EXPECT_EQ(Refs(abc), 1);
}

struct ConcatCase {
  uint32_t left;
  uint32_t right;
  uint32_t expected;
};

TEST_F(TextStringTest, ConcatMeetsInTheCommonEncoding) {
  // ASCII gives way to the other side's encoding, UTF-16 and UTF-8 meet in UTF-8, and an unknown
  // side makes the result unknown. The order of the operands does not matter for ASCII with UTF-8.
  const ConcatCase cases[] = {
      {kEncodingASCII, kEncodingASCII, kEncodingASCII},
      {kEncodingASCII, kEncodingUTF8, kEncodingUTF8},
      {kEncodingUTF8, kEncodingASCII, kEncodingUTF8},
      {kEncodingASCII, kEncodingUTF16, kEncodingUTF16},
      {kEncodingUTF16, kEncodingUTF8, kEncodingUTF8},
      {kEncodingUnknown, kEncodingUTF8, kEncodingUnknown},
      {0x0500, kEncodingASCII, 0x0500},
  };
  for (const ConcatCase& c : cases) {
    // UTF-16 operands need real units: tagging the two bytes "ab" as UTF-16 would make one unit of
    // them, not two characters.
    TextString left = c.left == kEncodingUTF16 ? TextString::FromUTF16(u"ab", 2) : Tagged("ab", c.left);
    TextString right =
        c.right == kEncodingUTF16 ? TextString::FromUTF16(u"cd", 2) : Tagged("cd", c.right);
    TextString joined = Concat(left, right);
    EXPECT_EQ(joined.Encoding(), c.expected) << std::hex << c.left << " + " << c.right;
    if (c.expected == kEncodingUTF16) {
      // Four units of two bytes each. The expected bytes hold zeros, so they are compared with
      // memcmp and an explicit length instead of as a C string.
      EXPECT_EQ(joined.Length(), 8);
      EXPECT_EQ(std::memcmp(joined.Bytes(), "a\0b\0c\0d\0", 8), 0);
    } else {
      EXPECT_EQ(joined.View(), "abcd");
    }
  }
}

TEST_F(TextStringTest, ConcatConvertsLegacyTextToUTF8) {
  // "é" in code page 1252 joined with UTF-8 text meets in UTF-8.
  TextString latin = TextString::FromBytes("caf\xE9", 4);
  // FromBytes leaves the bytes unknown, and unknown text is joined unconverted. Only with this tag
  // can 0xE9 turn into the two bytes C3 A9.
  latin.SetEncoding(0x0500);  // Windows Latin 1
  TextString joined = Concat(latin, Tagged(" \xC3\xA0", kEncodingUTF8));
  EXPECT_EQ(joined.Encoding(), kEncodingUTF8);
  EXPECT_EQ(joined.View(), "caf\xC3\xA9 \xC3\xA0");
}

TEST_F(TextStringTest, AppendKeepsOrChangesTheEncodingAsRuled) {
  TextString s;
  // The first append decides the tag of an empty string; later appends meet a tag that is already
  // set.
  s.Append(Tagged("ab", kEncodingUTF8));
  EXPECT_EQ(s.Encoding(), kEncodingUTF8) << "an empty string takes the appended one's encoding";
  s.Append(TextString());
  EXPECT_EQ(s.View(), "ab");
  s.Append(Tagged("cd", kEncodingUTF8));
  EXPECT_EQ(s.View(), "abcd");
  s.Append(Text("ef"));  // another encoding: joined as Concat does
  EXPECT_EQ(s.View(), "abcdef");
  EXPECT_EQ(s.Encoding(), kEncodingUTF8);

  TextString t;
  // Raw text brings no encoding of its own: an empty string becomes unknown, while a string with
  // text keeps its tag, as u does below.
  t.AppendText("raw");
  EXPECT_EQ(t.Encoding(), kEncodingUnknown);
  TextString u = Tagged("x", kEncodingUTF8);
  u.AppendText("yz");
  EXPECT_EQ(u.View(), "xyz");
  EXPECT_EQ(u.Encoding(), kEncodingUTF8);
  u.AppendText("");
  EXPECT_EQ(u.View(), "xyz");
  TextString none;
  none.AppendText("");
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(TextStringTest, AppendByteTagsByTheByte) {
  TextString s;
  s.AppendByte('a');
  EXPECT_EQ(s.Encoding(), kEncodingASCII);
  TextString u = Tagged("a", kEncodingUTF8);
  u.AppendByte('b');
  EXPECT_EQ(u.Encoding(), kEncodingUTF8);
  // A lone high byte does not fit the UTF-8 tag, so the tag falls back to unknown, while the ASCII
  // byte before it left the tag alone.
  u.AppendByte(0xE9);
  EXPECT_EQ(u.Encoding(), kEncodingUnknown);
  EXPECT_EQ(u.View(), "ab\xE9");
  TextString w = TextString::FromUTF16(u"a", 1);
  w.AppendByte('b');
  EXPECT_EQ(w.Encoding(), kEncodingUnknown) << "ASCII and UTF-16 have no common byte encoding";
}

struct CompareCase {
  const char* a;
  const char* b;
  // Both results are compared exactly, so the functions must return -1, 0 or 1 and not just a
  // negative or positive number.
  int binary;
  int noCase;
};

TEST_F(TextStringTest, ComparisonsOrderBytesAndFoldCase) {
  // "B" against "a" shows the two orders: 0x42 is below 0x61, but folded 'B' is above 'A'. The row
  // with "z" and 0x80 needs unsigned bytes, since a signed 0x80 would sort first. The bytes E9 and
  // C9 are not a folding pair, so they stay different without case.
  const CompareCase cases[] = {
      {"abc", "ABC", 1, 0},   {"abc", "abd", -1, -1}, {"ab", "abc", -1, -1},
      {"abc", "ab", 1, 1},    {"B", "a", -1, 1},      {"", "", 0, 0},
      {"", "a", -1, -1},      {"\x8A", "\x80", 1, 0}, {"\xF5", "I", 1, 0},
      {"\xE9", "\xC9", 1, 1}, {"z", "\x80", -1, -1},  {"Straße", "STRASSE", 1, 1},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(CompareBinary(Text(c.a), Text(c.b)), c.binary) << c.a << " vs " << c.b;
    EXPECT_EQ(CompareNoCase(Text(c.a), Text(c.b)), c.noCase) << c.a << " vs " << c.b;
    // The view and pointer forms must agree with the TextString form for the same bytes.
    EXPECT_EQ(CompareBinary(std::string_view(c.a), std::string_view(c.b)), c.binary);
    EXPECT_EQ(CompareNoCase(std::string_view(c.a), std::string_view(c.b)), c.noCase);
    EXPECT_EQ(CompareNoCase(c.a, static_cast<int32_t>(std::strlen(c.a)), c.b,
                            static_cast<int32_t>(std::strlen(c.b))),
              c.noCase);
  }
}

TEST_F(TextStringTest, FoldingTableMapsLettersAndMacRomanAccents) {
  int changed = 0;
  // The counter is an int because an unsigned char could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    if (FoldByte(static_cast<unsigned char>(b)) != b) ++changed;
  }
  // 26 ASCII letters and 30 high bytes change; the other 200 bytes map to themselves.
  EXPECT_EQ(changed, 26 + 30);
  EXPECT_EQ(FoldByte('q'), 'Q');
  EXPECT_EQ(FoldByte('Q'), 'Q');
  EXPECT_EQ(FoldByte(0x87), 0xE7);
  EXPECT_EQ(FoldByte(0xD8), 0xD9);
  EXPECT_EQ(FoldByte(0xE7), 0xE7);
}

TEST_F(TextStringTest, ComparisonsMeetInOneEncodingFirst) {
  // The same word in UTF-8 and in UTF-16 compares equal once both are in one encoding.
  TextString utf8 = Tagged("Caf\xC3\xA9", kEncodingUTF8);
  TextString utf16 = TextString::FromUTF16(u"caf\u00E9", 4);
  EXPECT_EQ(CompareNoCase(utf8, utf16), 0);
  // The remaining difference is the first letter, 'C' against 'c'.
  EXPECT_NE(CompareBinary(utf8, utf16), 0);
  // Unknown bytes are compared as they are.
  TextString raw = TextString::FromBytes("Caf\xC3\xA9", 5);
  EXPECT_EQ(CompareBinary(utf8, raw), 0);
  TextString same = utf8;
  EXPECT_EQ(CompareBinary(same, utf8), 0);
}

TEST_F(TextStringTest, IsASCIIRejectsHighBytesAndUTF16) {
  EXPECT_TRUE(IsASCII(TextString()));
  EXPECT_TRUE(IsASCII(Text("plain")));
  EXPECT_FALSE(IsASCII(TextString::FromBytes("\x80", 1)));
  // The bytes of this text are 61 and 00, both below 0x80, so the answer must come from the tag
  // and not from a scan of the bytes.
  EXPECT_FALSE(IsASCII(TextString::FromUTF16(u"a", 1)));
}

TEST_F(TextStringTest, IntegerAndHexTexts) {
  EXPECT_EQ(IntegerText(0).View(), "0");
  EXPECT_EQ(IntegerText(-42).View(), "-42");
  // The magnitude of INT32_MIN does not fit an int32_t, so writing the digits after a plain
  // negation would fail here.
  EXPECT_EQ(IntegerText(INT32_MIN).View(), "-2147483648");
  EXPECT_EQ(IntegerText(7).Encoding(), kEncodingASCII);
  // Hex texts are padded to eight digits and use capital letters.
  EXPECT_EQ(HexText(0x600).View(), "00000600");
  EXPECT_EQ(HexText(0xDEADBEEF).View(), "DEADBEEF");
}

struct DoubleCase {
  double value;
  const char* expected;
};

TEST_F(TextStringTest, FormatDoubleChoosesNotationBySize) {
  // The limit is seven significant digits. 999999.96 rounds to 1000000 and stays plain, while
  // 1234567 already takes an exponent; at the small end 1e-5 is plain and 1e-6 is not. Plain texts
  // lose their trailing zeros, exponent texts keep six decimals. Positive exponents are written
  // without padding, e+7, and negative ones with two digits, e-06. The sign of minus zero is
  // dropped.
  const DoubleCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {-123.456, "-123.456"},
      {1e6, "1000000"},
      {999999.96, "1000000"},
      {1.5e7, "1.500000e+7"},
      {1.5e10, "1.500000e+10"},
      {1e-6, "1.000000e-06"},
      {1e-5, "0.00001"},
      {2.0 / 3.0, "0.6666667"},
      {1234567.0, "1.234567e+6"},
      {-2.5e100, "-2.500000e+100"},
      {42.0, "42"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(FormatDouble(c.value, 7).View(), c.expected) << c.value;
  }
  EXPECT_EQ(FormatDouble(3.14159, 3).View(), "3.14");
}

struct IntegerReadCase {
  const char* text;
  int32_t expected;
};

TEST_F(TextStringTest, ParseIntegerReadsLeadingDigits) {
  // Blanks may come first, but not a tab, and a sign must be followed directly by a digit, so "-
  // 5" reads as 0. Reading stops at the first other character. 2147483648 is one above the largest
  // value and wraps to INT32_MIN.
  const IntegerReadCase cases[] = {
      {"  -12ab", -12}, {"+7", 7},   {"x1", 0},           {"", 0},
      {"\t5", 0},       {"- 5", 0},  {"2147483648", INT32_MIN}, {"007", 7},
      {"-0", 0},        {"12 34", 12},
  };
  for (const IntegerReadCase& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.expected) << '"' << c.text << '"';
  }
}

struct DoubleReadCase {
  const char* text;
  double expected;
};

TEST_F(TextStringTest, ParseDoubleReadsTheLongestDecimalPrefix) {
  // Here any white space may come first. An exponent without digits is left out, so "1e" reads as
  // 1, and a comma ends the number. Values too large become infinity with their sign; values too
  // small become 0.
  const DoubleReadCase cases[] = {
      {"3.25", 3.25},    {"  -1.5e3x", -1500.0}, {"+.5", 0.5},  {"abc", 0.0},
      {"", 0.0},         {"\n\t7", 7.0},          {"1e", 1.0},   {"+-3", 0.0},
      {"1,5", 1.0},      {"1e999", std::numeric_limits<double>::infinity()},
      {"-1e999", -std::numeric_limits<double>::infinity()},       {"1e-999", 0.0},
      {"0.000000000000000000000000000000000001e-400", 0.0},
  };
  for (const DoubleReadCase& c : cases) {
    EXPECT_EQ(ParseDouble(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(TextStringTest, CodeTextsHoldTheirBytesInTheirOrder) {
  // The highest byte comes first: 52, 63, 53, 74 spell "RcSt". TwoByteText goes the other way, so
  // 0x4142 puts 42, 'B', before 41, 'A'.
  EXPECT_EQ(FourCharCodeText(0x52635374).View(), "RcSt");
  TextString two = TwoByteText(0x4142);
  EXPECT_EQ(two.View(), "BA");
}

TEST_F(TextStringTest, CaseMappingKeepsTheTagAndSharesUnchangedText) {
  // The literal is split before "e" because e is a hex digit and would otherwise be read as part
  // of the escape.
  TextString mixed = Tagged("Gr\xC3\xBC\xC3\x9F" "e", kEncodingUTF8);
  TextString upper = UpperCase(mixed);
  EXPECT_EQ(upper.View(), "GR\xC3\x9C\xC3\x9F" "E");
  EXPECT_EQ(upper.Encoding(), kEncodingUTF8);
  EXPECT_EQ(LowerCase(upper).View(), "gr\xC3\xBC\xC3\x9F" "e");
  TextString digits = Text("123");
  // Digits have no case, so the input's record is returned instead of an equal copy.
  EXPECT_TRUE(UpperCase(digits).SameRecord(digits));
  EXPECT_TRUE(LowerCase(TextString()).IsEmpty());
}

TEST_F(TextStringTest, OverlongResultsGiveTheEmptyString) {
  // Joining past the longest text must not wrap the length; it yields the empty string.
  TextString a = TextString::Uninitialised(kMaxTextLength / 2 + 1);
  // Without this check a failed allocation would leave a empty, and the join below would be empty
  // for the wrong reason.
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_TRUE(Concat(a, a).IsEmpty());
  EXPECT_TRUE(TextString::Uninitialised(kMaxTextLength + 1).IsEmpty());
}

}  // namespace
}  // namespace vantor
