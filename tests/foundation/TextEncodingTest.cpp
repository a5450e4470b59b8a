// Tests of encoding conversions: the common encoding of two texts, code pages of encoding codes,
// conversion through UTF-16, the remembered last conversion and round trips of real text.
#include "foundation/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// Checks how text moves between encodings, from choosing a common encoding and a code page to
// converting real bytes. Inputs are built as tagged strings by the fixture, passed to
// ConvertEncoding, ToUTF8, ToUTF16 or BringToCommonEncoding, and compared by bytes and by tag.
// Where a string should be returned untouched or recalled, the tests compare records instead,
// since equal bytes alone would not show that. The last conversion is remembered between calls, so
// the order of calls matters in the tests about it.
constexpr uint32_t kEncodingWindowsLatin1 = 0x0500;
constexpr uint32_t kEncodingWindowsCyrillic = 0x0502;
constexpr uint32_t kEncodingShiftJIS = 0x0A01;
constexpr uint32_t kEncodingEUCJP = 0x0920;
constexpr uint32_t kEncodingISO2022JP = 0x0820;
constexpr uint32_t kEncodingMacRoman = 0;

class TextEncodingTest : public StringLeakCheck {
 protected:
  // FromBytes leaves the tag unknown, so the encoding is set afterwards. The bytes are not
  // converted or checked against it.
  static TextString Bytes(std::string_view bytes, uint32_t encoding) {
    TextString s = TextString::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetEncoding(encoding);
    return s;
  }
};

struct CommonCase {
  uint32_t e1;
  uint32_t e2;
  bool allowUnicode;
  uint32_t expected;
};

TEST_F(TextEncodingTest, CommonEncodingFollowsItsRules) {
  // ASCII gives way to the other side's encoding. Two different legacy encodings meet only in
  // UTF-8, and only when allowUnicode is true; otherwise the answer is kEncodingUnknown. The flag
  // does not bar UTF-8 that one side already has, as the second case shows.
  const CommonCase cases[] = {
      {kEncodingUTF8, kEncodingUTF8, false, kEncodingUTF8},
      {kEncodingASCII, kEncodingUTF8, false, kEncodingUTF8},
      {kEncodingUTF8, kEncodingASCII, false, kEncodingUTF8},
      {kEncodingASCII, kEncodingWindowsLatin1, false, kEncodingWindowsLatin1},
      {kEncodingWindowsLatin1, kEncodingASCII, false, kEncodingWindowsLatin1},
      {kEncodingASCII, kEncodingUTF16, false, kEncodingUnknown},
      {kEncodingASCII, kEncodingUTF16, true, kEncodingUTF16},
      {kEncodingUTF16, kEncodingUTF8, true, kEncodingUTF8},
      {kEncodingWindowsLatin1, kEncodingWindowsCyrillic, false, kEncodingUnknown},
      {kEncodingWindowsLatin1, kEncodingWindowsCyrillic, true, kEncodingUTF8},
      {kEncodingWindowsLatin1, kEncodingUTF16, true, kEncodingUTF16},
      {kEncodingASCII, 0x0101, true, kEncodingUTF8},
  };
  for (const CommonCase& c : cases) {
    EXPECT_EQ(CommonEncoding(c.e1, c.e2, c.allowUnicode), c.expected)
        << std::hex << c.e1 << ", " << c.e2 << ", " << c.allowUnicode;
  }
}

struct CodePageCase {
  uint32_t encoding;
  uint32_t codePage;
};

TEST_F(TextEncodingTest, EncodingCodesNameTheirCodePages) {
  // Several codes may share a page: the three Japanese ones all give 932 although their bytes
  // differ. A code with 0xFFFF in its upper half carries the page number in the lower half, so
  // 0xFFFF04E4 gives 0x04E4, which is 1252.
  const CodePageCase cases[] = {
      {kEncodingMacRoman, 10000}, {kEncodingUTF16, 1200},     {0x0101, 1200},
      {kEncodingUTF8, 65001},     {0x0201, 28591},            {0x0206, 708},
      {0x0400, 437},              {0x0410, 850},              {kEncodingWindowsLatin1, 1252},
      {0x0501, 1250},             {kEncodingWindowsCyrillic, 1251}, {kEncodingShiftJIS, 932},
      {kEncodingEUCJP, 932},      {kEncodingISO2022JP, 932},  {0x0421, 936},
      {0x0631, 936},              {kEncodingASCII, 20127},    {0xFFFF04E4, 1252},
      {0x0C01, 37},               {0x0510, 1361},
  };
  for (const CodePageCase& c : cases) {
    EXPECT_EQ(CodePageForEncoding(c.encoding), c.codePage) << std::hex << c.encoding;
  }
  EXPECT_EQ(CodePageForEncoding(0x0777), 0u) << "a code of no code page";
  // The lower half 0x3039 is 12345, which must be rejected and not passed through.
  EXPECT_EQ(CodePageForEncoding(0xFFFF3039), 0u) << "a code page the system does not have";
}

TEST_F(TextEncodingTest, ASCIITextOnlyChangesItsTag) {
  TextString ascii = Bytes("plain text", kEncodingASCII);
  // Even 0x0777, which has no code page, is accepted here, because retagging needs no conversion
  // table.
  for (uint32_t target : {kEncodingUTF8, kEncodingWindowsLatin1, kEncodingShiftJIS, 0x0777u}) {
    TextString converted = ConvertEncoding(ascii, target);
    EXPECT_EQ(converted.View(), "plain text");
    EXPECT_EQ(converted.Encoding(), target);
  }
  // Length counts bytes, so ten characters become 20.
  TextString wide = ConvertEncoding(ascii, kEncodingUTF16);
  EXPECT_EQ(wide.Length(), 20) << "to UTF-16 the text really is converted";
}

TEST_F(TextEncodingTest, ConvertEncodingLeavesSomeStringsAlone) {
  // SameRecord shows that the very same string came back, not an equal copy.
  TextString raw = TextString::FromBytes("\xE9t\xE9", 3);
  EXPECT_TRUE(ConvertEncoding(raw, kEncodingUTF8).SameRecord(raw)) << "unknown encoding";
  TextString utf8 = Bytes("\xC3\xA9", kEncodingUTF8);
  EXPECT_TRUE(ConvertEncoding(utf8, kEncodingUTF8).SameRecord(utf8)) << "already there";
  EXPECT_TRUE(ConvertEncoding(utf8, kEncodingUnknown).SameRecord(utf8)) << "unknown target";
  EXPECT_TRUE(ConvertEncoding(TextString(), kEncodingUTF8).IsEmpty());
  // Unlike an unknown target, which returns the source, an impossible target gives an empty string
  // when the text is not tagged ASCII.
  EXPECT_TRUE(ConvertEncoding(utf8, 0x0777).IsEmpty()) << "a target of no code page";
}

TEST_F(TextEncodingTest, TheLastConversionIsRemembered) {
  TextString latin = Bytes("caf\xE9", kEncodingWindowsLatin1);
  TextString first = ConvertEncoding(latin, kEncodingUTF8);
  TextString again = ConvertEncoding(latin, kEncodingUTF8);
  EXPECT_EQ(first.View(), "caf\xC3\xA9");
  // A second real conversion would give equal bytes in a new record, so sharing the record proves
  // the result was recalled.
  EXPECT_TRUE(again.SameRecord(first));
  // The target is part of what must match: the same source with another target may not get the
  // UTF-8 result.
  TextString other = ConvertEncoding(latin, kEncodingUTF16);
  EXPECT_FALSE(other.SameRecord(first));
}

TEST_F(TextEncodingTest, RememberedConversionSurvivesItsSourceBeingFreed) {
  // A freed source must not let a new string at the same address pick up the old result.
  TextString result;
  {
    // The source dies at the end of this block while result, declared outside, keeps the converted
    // text alive.
    TextString source = Bytes("caf\xE9", kEncodingWindowsLatin1);
    result = ConvertEncoding(source, kEncodingUTF8);
  }
  TextString newcomer = Bytes("na\xEFve", kEncodingWindowsLatin1);
  EXPECT_EQ(ConvertEncoding(newcomer, kEncodingUTF8).View(), "na\xC3\xAFve");
}

struct RoundTripCase {
  const char* name;
  const char* utf8;
  uint32_t legacy;
  std::string_view legacyBytes;
};

TEST_F(TextEncodingTest, RealTextRoundTripsBetweenUTF8UTF16AndLegacyPages) {
  // Some literals are split, as in "\xDF" "e", because a hex escape would otherwise take the
  // following e as another digit.
  const RoundTripCase cases[] = {
      {"French in 1252", "d\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC", kEncodingWindowsLatin1,
       std::string_view("d\xE9j\xE0 vu \x80")},
      {"German in 1252", "Stra\xC3\x9F" "e \xC3\x96l", kEncodingWindowsLatin1,
       std::string_view("Stra\xDF" "e \xD6l")},
      {"Russian in 1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       kEncodingWindowsCyrillic, std::string_view("\xCF\xF0\xE8\xE2\xE5\xF2")},
      {"Japanese in 932", "\xE3\x81\x82\xE6\x97\xA5\xE6\x9C\xAC", kEncodingShiftJIS,
       std::string_view("\x82\xA0\x93\xFA\x96\x7B")},
      {"Japanese in EUC-JP", "\xE3\x81\x82\xE6\x97\xA5\xE6\x9C\xAC", kEncodingEUCJP,
       std::string_view("\xA4\xA2\xC6\xFC\xCB\xDC")},
      {"Japanese in ISO-2022-JP", "\xE3\x81\x82\xE6\x97\xA5", kEncodingISO2022JP,
       std::string_view("\x1B$B$\"F|\x1B(B")},
  };
  for (const RoundTripCase& c : cases) {
    TextString utf8 = Bytes(c.utf8, kEncodingUTF8);
    // The Japanese cases share page 932, yet the same first character must come out as 82 A0, A4
    // A2 or an escape sequence, so the encoding code has to decide the bytes.
    TextString legacy = ConvertEncoding(utf8, c.legacy);
    EXPECT_EQ(legacy.View(), c.legacyBytes) << c.name;
    EXPECT_EQ(legacy.Encoding(), c.legacy) << c.name;
    TextString back = ToUTF8(legacy);
    EXPECT_EQ(back.View(), c.utf8) << c.name;
    EXPECT_EQ(back.Encoding(), kEncodingUTF8) << c.name;

    // UTF-16 is also used as a start and an end point, so both directions are checked without
    // UTF-8 on the other side.
    TextString wide = ToUTF16(legacy);
    EXPECT_EQ(wide.Encoding(), kEncodingUTF16) << c.name;
    EXPECT_EQ(ToUTF8(wide).View(), c.utf8) << c.name;
    EXPECT_EQ(ConvertEncoding(wide, c.legacy).View(), c.legacyBytes) << c.name;
  }
}

TEST_F(TextEncodingTest, UTF16ConversionsKeepTheRecordInvariants) {
  // 300 letters and one two-byte character make 302 bytes of UTF-8 but 301 UTF-16 units, or 602
  // bytes.
  std::string longText(300, 'a');
  longText += "\xC3\xA9";
  TextString wide = ToUTF16(Bytes(longText, kEncodingUTF8));
  ASSERT_EQ(wide.Length(), 2 * 301);
  // A single byte cannot hold 602, so the first buffer byte stays at its maximum.
  EXPECT_EQ(wide.Record()->buffer[0], 255);
  EXPECT_EQ(wide.UTF16UnitCount(), 301);
  char16_t last = 0;
  // The last unit starts after 300 units of two bytes, at offset 600. Copying it out avoids
  // reading a char16_t through a byte pointer.
  std::memcpy(&last, wide.Bytes() + 600, 2);
  EXPECT_EQ(last, u'\u00E9');
  EXPECT_EQ(ToUTF8(wide).View(), longText);
  // A character outside the Basic Multilingual Plane survives as a surrogate pair.
  TextString emoji = ToUTF16(Bytes("\xF0\x9F\x98\x80", kEncodingUTF8));
  EXPECT_EQ(emoji.UTF16UnitCount(), 2);
  EXPECT_EQ(ToUTF8(emoji).View(), "\xF0\x9F\x98\x80");
}

TEST_F(TextEncodingTest, UnknownBytesReadAsTheSystemEncodingWhenWidened) {
  TextString raw = TextString::FromBytes("\xE9", 1);
  TextString wide = ToUTF16(raw);
  ASSERT_EQ(wide.UTF16UnitCount(), 1);
  char16_t unit = 0;
  std::memcpy(&unit, wide.Bytes(), 2);
  // 1280 is 0x0500, the Windows Latin code above. Under another system encoding the byte 0xE9 may
  // mean a different character, so its value is checked only here.
  if (SystemEncoding() == 1280) {
    EXPECT_EQ(unit, u'\u00E9');
  }
  EXPECT_EQ(raw.Encoding(), kEncodingUnknown) << "the source keeps its tag";
}

TEST_F(TextEncodingTest, CharactersTheTargetLacksBecomeQuestionMarks) {
  // The three UTF-8 bytes in the middle are one character and must give one question mark, not
  // three.
  TextString japanese = Bytes("a\xE3\x81\x82" "b", kEncodingUTF8);
  EXPECT_EQ(ConvertEncoding(japanese, kEncodingWindowsLatin1).View(), "a?b");
}

TEST_F(TextEncodingTest, BringToCommonEncodingConvertsOnlyTheOtherSide) {
  TextString a = Bytes("caf\xE9", kEncodingWindowsLatin1);
  TextString b = Bytes("\xC3\xA9", kEncodingUTF8);
  const TextStringRecord* bRecord = b.Record();
  // The common encoding is UTF-8, so a is rewritten in place through its pointer, while b must
  // keep the record noted beforehand.
  EXPECT_EQ(BringToCommonEncoding(&a, &b), kEncodingUTF8);
  EXPECT_EQ(a.View(), "caf\xC3\xA9");
  EXPECT_EQ(b.Record(), bRecord);

  TextString raw = TextString::FromBytes("x", 1);
  TextString c = Bytes("y", kEncodingUTF8);
  // Text of unknown encoding has no common encoding with tagged text, even when its bytes are
  // plain ASCII.
  EXPECT_EQ(BringToCommonEncoding(&raw, &c), kEncodingUnknown);
  TextString empty;
  // An empty string does not stand in the way, even untagged: the other side's encoding is the
  // answer.
  EXPECT_EQ(BringToCommonEncoding(&empty, &c), kEncodingUTF8);
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

TEST_F(TextEncodingTest, SevenBitTextOfNonASCIIEncodingsIsReallyConverted) {
  // ISO-2022-JP text is all bytes below 0x80; retagging it would keep the escape sequences.
  TextString jis = Bytes("\x1B$B$\"\x1B(B", kEncodingISO2022JP);
  // The eight bytes, escape sequences included, shrink to one character of three UTF-8 bytes.
  EXPECT_EQ(ConvertEncoding(jis, kEncodingUTF8).View(), "\xE3\x81\x82");
  // In EBCDIC (code page 37) the byte 0x40 is a blank, not "@", and "A" is 0xC1.
  TextString ebcdic = Bytes("\x40\x40", 0x0C01);
  EXPECT_EQ(ConvertEncoding(ebcdic, kEncodingUTF8).View(), "  ");
  // The target matters as well as the source: text tagged ASCII may be merely retagged only if the
  // target keeps ASCII bytes, and here 0x41 must become 0xC1.
  EXPECT_EQ(ConvertEncoding(Bytes("A", kEncodingASCII), 0x0C01).View(), "\xC1");
}

}  // namespace
}  // namespace vantor
