// Tests for the Shift_JIS / EUC-JP / ISO-2022-JP conversions: pinned bytes, real text checked
// against the C library's iconv, a sweep over every JIS X 0208 position, and broken input.
#include "foundation/JapaneseText.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantor {
namespace {

const std::string kEsc = "\x1B";
const std::string kToJis0208 = kEsc + "$B";
const std::string kToAscii = kEsc + "(B";
const std::string kToKana = kEsc + "(I";

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (!out.empty()) {
      out.push_back(' ');
    }
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
  return out;
}

// Converts with the C library; nullopt when it rejects any part of the input.
std::optional<std::string> Iconv(const char* from, const char* to, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    return std::nullopt;
  }
  std::string in = input;
  std::string out(input.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
  // Flush the shift state so an ISO-2022-JP result ends in ASCII.
  ok = ok && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) {
    return std::nullopt;
  }
  out.resize(out.size() - outLeft);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Pinned bytes: each row is one text in all three encodings, checked in every direction.

struct PinCase {
  const char* name;
  std::string sjis;
  std::string euc;
  std::string iso;
};

const std::vector<PinCase>& PinCases() {
  static const std::vector<PinCase> cases = {
      {"empty", "", "", ""},
      {"ascii", "SELECT 1;\r\n", "SELECT 1;\r\n", "SELECT 1;\r\n"},
      {"hiragana a", "\x82\xA0", "\xA4\xA2", kToJis0208 + "\x24\x22" + kToAscii},
      {"ideographic space, row 1 cell 1", "\x81\x40", "\xA1\xA1", kToJis0208 + "\x21\x21" + kToAscii},
      {"row 1 cell 63, last trail before 0x7F", "\x81\x7E", "\xA1\xDF",
       kToJis0208 + "\x21\x5F" + kToAscii},
      {"row 1 cell 64, first trail after 0x7F", "\x81\x80", "\xA1\xE0",
       kToJis0208 + "\x21\x60" + kToAscii},
      {"row 1 cell 94", "\x81\x9E", "\xA1\xFE", kToJis0208 + "\x21\x7E" + kToAscii},
      {"row 2 cell 1, even row", "\x81\x9F", "\xA2\xA1", kToJis0208 + "\x22\x21" + kToAscii},
      {"row 62 cell 94, last lead below 0xA0", "\x9F\xFC", "\xDE\xFE",
       kToJis0208 + "\x5E\x7E" + kToAscii},
      {"row 63 cell 1, first lead from 0xE0", "\xE0\x40", "\xDF\xA1",
       kToJis0208 + "\x5F\x21" + kToAscii},
      {"row 94 cell 94", "\xEF\xFC", "\xFE\xFE", kToJis0208 + "\x7E\x7E" + kToAscii},
      {"kanji a (row 16 cell 1)", "\x88\x9F", "\xB0\xA1", kToJis0208 + "\x30\x21" + kToAscii},
      {"half-width katakana a", "\xB1", "\x8E\xB1", kToKana + "\x31" + kToAscii},
      {"half-width katakana range ends", "\xA1\xDF", "\x8E\xA1\x8E\xDF",
       kToKana + "\x21\x5F" + kToAscii},
      {"mixed ascii, kanji, kana", "a\x82\xA0\x88\x9F" "b\xB1\x82\xA0",
       "a\xA4\xA2\xB0\xA1" "b\x8E\xB1\xA4\xA2",
       "a" + kToJis0208 + "\x24\x22\x30\x21" + kToAscii + "b" + kToKana + "\x31" + kToJis0208 +
           "\x24\x22" + kToAscii},
      // Line ends are written in ASCII: the writer leaves double-byte mode before each one.
      {"line ends inside double-byte text", "\x82\xA0\r\n\x82\xA2\n",
       "\xA4\xA2\r\n\xA4\xA4\n",
       kToJis0208 + "\x24\x22" + kToAscii + "\r\n" + kToJis0208 + "\x24\x24" + kToAscii + "\n"},
  };
  return cases;
}

TEST(JapaneseTextTest, PinnedBytesConvertInEveryDirection) {
  for (const PinCase& c : PinCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(ShiftJISToEucJP(c.sjis)), Hex(c.euc));
    EXPECT_EQ(Hex(EucJPToShiftJIS(c.euc)), Hex(c.sjis));
    EXPECT_EQ(Hex(ShiftJISToIso2022JP(c.sjis)), Hex(c.iso));
    EXPECT_EQ(Hex(Iso2022JPToShiftJIS(c.iso)), Hex(c.sjis));
  }
}

// ---------------------------------------------------------------------------------------------
// Real text against the C library.

struct RealText {
  std::string utf8;
  bool necRow13;  // holds characters of the NEC row 13, which JIS X 0208 leaves empty
};

const std::vector<RealText>& RealTexts() {
  static const std::vector<RealText> texts = {
      {"日本語のテキスト", false},
      {"ひらがな、カタカナ、漢字。", false},
      {"東京都千代田区で会議：午前１０時から", false},
      {"SELECT 名前, 年齢 FROM 社員 WHERE 部署 = '営業部';", false},
      {"「こんにちは」と言った。\r\n二行目です。\n", false},
      {"ﾊﾝｶｸｶﾀｶﾅ", false},
      {"abc ｱｲｳ 全角 ｴｵ xyz", false},
      {"Ω αβγ АБВ ★○◎", false},
      {"①から⑳まで、㈱と№", true},
  };
  return texts;
}

bool HasHalfWidthKatakana(const std::string& sjis) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto byte = static_cast<uint8_t>(sjis[i]);
    if (byte >= 0xA1 && byte <= 0xDF) {
      return true;
    }
    if ((byte >= 0x81 && byte <= 0x9F) || byte >= 0xE0) {
      ++i;  // skip the trail byte
    }
  }
  return false;
}

TEST(JapaneseTextTest, RealTextMatchesTheCLibrary) {
  for (const RealText& real : RealTexts()) {
    const std::string& text = real.utf8;
    SCOPED_TRACE(text);
    const std::optional<std::string> sjis = Iconv("UTF-8", "CP932", text);
    ASSERT_TRUE(sjis.has_value());
    // EUC-JP in the C library follows the same vendor table as CP932 for NEC row 13.
    const std::optional<std::string> euc = Iconv("UTF-8", "EUC-JP-MS", text);
    ASSERT_TRUE(euc.has_value());

    EXPECT_EQ(Hex(ShiftJISToEucJP(*sjis)), Hex(*euc));
    EXPECT_EQ(Hex(EucJPToShiftJIS(*euc)), Hex(*sjis));

    const std::string iso = ShiftJISToIso2022JP(*sjis);
    EXPECT_EQ(Hex(Iso2022JPToShiftJIS(iso)), Hex(*sjis));
    if (real.necRow13) {
      continue;  // the C library reads no row 13 after ESC $ B
    }
    // The plain ISO-2022-JP of the C library lacks half-width katakana; its JIS X 0213 variant
    // reads ESC ( I and must give back the original text.
    EXPECT_EQ(Iconv("ISO-2022-JP-3", "UTF-8", iso).value_or("<rejected>"), text);
    if (!HasHalfWidthKatakana(*sjis)) {
      const std::optional<std::string> libraryIso = Iconv("UTF-8", "ISO-2022-JP", text);
      ASSERT_TRUE(libraryIso.has_value());
      EXPECT_EQ(Hex(iso), Hex(*libraryIso));
      EXPECT_EQ(Hex(Iso2022JPToShiftJIS(*libraryIso)), Hex(*sjis));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Every double-byte position.

// Every Shift_JIS pair with a lead up to 0xEF is some row/cell of JIS X 0208: the EUC-JP and
// ISO-2022-JP forms are well-shaped, distinct for distinct pairs, and convert back unchanged.
TEST(JapaneseTextTest, EveryDoubleBytePairRoundTrips) {
  std::set<std::string> eucSeen;
  for (int lead = 0x81; lead <= 0xEF; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) {
      continue;
    }
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) {
        continue;
      }
      const std::string sjis = {static_cast<char>(lead), static_cast<char>(trail)};
      SCOPED_TRACE(Hex(sjis));
      const std::string euc = ShiftJISToEucJP(sjis);
      ASSERT_EQ(euc.size(), 2U);
      EXPECT_GE(static_cast<uint8_t>(euc[0]), 0xA1);
      EXPECT_LE(static_cast<uint8_t>(euc[0]), 0xFE);
      EXPECT_GE(static_cast<uint8_t>(euc[1]), 0xA1);
      EXPECT_LE(static_cast<uint8_t>(euc[1]), 0xFE);
      EXPECT_TRUE(eucSeen.insert(euc).second);
      EXPECT_EQ(EucJPToShiftJIS(euc), sjis);

      const std::string iso = ShiftJISToIso2022JP(sjis);
      EXPECT_EQ(iso, kToJis0208 + static_cast<char>(euc[0] - 0x80) +
                         static_cast<char>(euc[1] - 0x80) + kToAscii);
      EXPECT_EQ(Iso2022JPToShiftJIS(iso), sjis);
    }
  }
  EXPECT_EQ(eucSeen.size(), 94U * 94U);
}

// The C library's EUC-JP, Shift_JIS and ISO-2022-JP share one JIS X 0208 table, so going through
// Unicode there must land on the same bytes as the arithmetic here, for every assigned position.
TEST(JapaneseTextTest, EveryAssignedJis0208PositionMatchesTheCLibrary) {
  int assigned = 0;
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      const std::string euc = {static_cast<char>(row + 0xA0), static_cast<char>(cell + 0xA0)};
      const std::optional<std::string> text = Iconv("EUC-JP", "UTF-8", euc);
      if (!text.has_value()) {
        continue;  // unassigned in JIS X 0208
      }
      ++assigned;
      SCOPED_TRACE(Hex(euc));
      const std::optional<std::string> sjis = Iconv("UTF-8", "SHIFT_JIS", *text);
      const std::optional<std::string> iso = Iconv("UTF-8", "ISO-2022-JP", *text);
      ASSERT_TRUE(sjis.has_value());
      ASSERT_TRUE(iso.has_value());
      EXPECT_EQ(Hex(EucJPToShiftJIS(euc)), Hex(*sjis));
      EXPECT_EQ(Hex(ShiftJISToEucJP(*sjis)), Hex(euc));
      EXPECT_EQ(Hex(ShiftJISToIso2022JP(*sjis)), Hex(*iso));
      EXPECT_EQ(Hex(Iso2022JPToShiftJIS(*iso)), Hex(*sjis));
    }
  }
  EXPECT_EQ(assigned, 6879);  // the characters of JIS X 0208
}

// ---------------------------------------------------------------------------------------------
// Characters without a place in the target, and broken input.

struct BrokenCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(JapaneseTextTest, ShiftJISOutsideJis0208OrBrokenBecomesQuestionMark) {
  // The expectation is the EUC-JP output; the ISO-2022-JP output is checked from it below.
  const std::vector<BrokenCase> cases = {
      {"user-defined area first", "\xF0\x40", "?"},
      {"user-defined area last", "\xF9\xFC", "?"},
      {"IBM extension", "\xFA\x40" "a", "?a"},
      {"last lead and trail", "\xFC\xFC", "?"},
      {"lead at the end", "a\x82", "a?"},
      {"lead with a line end for trail", "\x82\n" "b", "?\nb"},
      {"lead with 0x7F for trail", "\x82\x7F", "?\x7F"},
      {"lead with a trail below 0x40", "\x88\x39", "?9"},
      {"lead with an invalid byte after it", "\x82\xFD", "??"},
      {"user-defined lead at the end", "\xF0", "?"},
      {"bytes that are never characters", "\x80\xA0\xFD\xFE\xFF", "?????"},
      {"kana stays after a bad pair", "\x82\x0A\xB1", "?\n\x8E\xB1"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(ShiftJISToEucJP(c.input)), Hex(c.expected));
    // The same characters through ISO-2022-JP: decoding gives the Shift_JIS form of the
    // EUC-JP expectation.
    EXPECT_EQ(Hex(Iso2022JPToShiftJIS(ShiftJISToIso2022JP(c.input))),
              Hex(EucJPToShiftJIS(c.expected)));
  }
}

TEST(JapaneseTextTest, ShiftJISToIso2022JPWritesQuestionMarksAndShiftBytesInAscii) {
  const std::vector<BrokenCase> cases = {
      {"broken pair after kanji", "\x82\xA0\x82", kToJis0208 + "\x24\x22" + kToAscii + "?"},
      {"user-defined after kana", "\xB1\xF0\x40", kToKana + "\x31" + kToAscii + "?"},
      // ESC, SO and SI would be read back as shifts.
      {"raw escape sequence", kEsc + "$B\x24\x22", "?$B$\""},
      {"shift out and in", "\x0E" "a\x0F", "?a?"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(ShiftJISToIso2022JP(c.input)), Hex(c.expected));
  }
}

TEST(JapaneseTextTest, EucJPBrokenOrJis0212BecomesQuestionMark) {
  const std::vector<BrokenCase> cases = {
      {"JIS X 0212 character", "\x8F\xB0\xA1", "?"},
      {"JIS X 0212 between ascii", "a\x8F\xB0\xA1" "b", "a?b"},
      {"JIS X 0212 then JIS X 0208", "\x8F\xB0\xA1\xA4\xA2", "?\x82\xA0"},
      {"JIS X 0212 missing its last byte", "\x8F\xB0", "?"},
      {"JIS X 0212 with ascii for last byte", "\x8F\xB0" "A", "?A"},
      {"JIS X 0212 with ascii for first byte", "\x8F" "AB", "?AB"},
      {"lone 0x8F", "\x8F", "?"},
      {"kana prefix at the end", "\x8E", "?"},
      {"kana prefix with ascii", "\x8E" "A", "?A"},
      {"kana prefix beyond katakana", "\x8E\xE0" "A", "?A"},
      {"kana prefix before a lead", "\x8E\x8E\xB1", "?\xB1"},
      {"lead at the end", "a\xA4", "a?"},
      {"lead with ascii trail", "\xA4" "A", "?A"},
      {"lead with control trail", "\xA4\n", "?\n"},
      {"lead with trail 0xFF", "\xA4\xFF", "??"},
      {"bytes that are never leads", "\x80\x8D\x90\xA0\xFF", "?????"},
      {"0xFF before a valid pair", "\xFF\xA4\xA2", "?\x82\xA0"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(EucJPToShiftJIS(c.input)), Hex(c.expected));
  }
}

TEST(JapaneseTextTest, Iso2022JPEscapesAndModes) {
  const std::vector<BrokenCase> cases = {
      {"JIS C 6226 designation reads as JIS X 0208", kEsc + "$@\x24\x22" + kToAscii, "\x82\xA0"},
      {"long-form designations", kEsc + "$(B\x24\x22" + kEsc + "$(@\x24\x24", "\x82\xA0\x82\xA2"},
      {"JIS-Roman reads as ascii", kEsc + "(J\\~a", "\\~a"},
      {"repeated designations write nothing", kToAscii + kToAscii + "a" + kToJis0208 + kToJis0208,
       "a"},
      {"unterminated double-byte mode at the end", kToJis0208 + "\x24\x22", "\x82\xA0"},
      // A writer that leaves double-byte mode open across a line end is read as it meant.
      {"line end inside double-byte mode", kToJis0208 + "\x24\x22\r\n\x24\x24", "\x82\xA0\r\n\x82\xA2"},
      {"space inside double-byte mode", kToJis0208 + "\x24\x22 \x24\x24", "\x82\xA0 \x82\xA2"},
      {"kana mode", kToKana + "\x21\x31\x5F" + kToAscii + "a", "\xA1\xB1\xDF" "a"},
      {"kana mode byte beyond katakana", kToKana + "\x60\x31", "?\xB1"},
      {"JIS X 0212 pairs", kEsc + "$(D\x30\x21\x30\x22" + kToAscii + "a", "??a"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Iso2022JPToShiftJIS(c.input)), Hex(c.expected));
  }
}

TEST(JapaneseTextTest, Iso2022JPBrokenBecomesQuestionMark) {
  const std::vector<BrokenCase> cases = {
      {"lone ESC", kEsc, "?"},
      {"ESC at the end", "ab" + kEsc, "ab?"},
      {"ESC ( at the end", kEsc + "(", "?"},
      {"ESC $ at the end", kEsc + "$", "?"},
      {"ESC $ ( at the end", kEsc + "$(", "?"},
      {"ESC cut by a line end", kEsc + "(\nb", "?\nb"},
      {"ESC cut by an 8-bit byte", kEsc + "\xA4" "b", "??b"},
      {"ESC followed by ESC", kEsc + kToJis0208 + "\x24\x22", "?\x82\xA0"},
      {"unknown single-byte set", kEsc + "(Zab", "?ab"},
      {"unknown double-byte set keeps the mode", kEsc + "$Aab", "?ab"},
      {"unknown escape without intermediates", kEsc + "Nab", "?ab"},
      {"too many intermediates", kEsc + "$$$$B", "?$B"},
      {"odd byte at the end of double-byte text", kToJis0208 + "\x24\x22\x24", "\x82\xA0?"},
      {"odd byte before an escape", kToJis0208 + "\x24" + kToAscii + "a", "?a"},
      {"odd byte before a line end", kToJis0208 + "\x24\n\x24\x22", "?\n\x82\xA0"},
      {"8-bit bytes in ascii mode", "a\x82\xA0\xFF", "a???"},
      {"8-bit byte inside a pair", kToJis0208 + "\x24\xA2\x24\x22", "??\x82\xA0"},
      {"shift out and in", "\x0E" "a\x0F", "?a?"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Iso2022JPToShiftJIS(c.input)), Hex(c.expected));
  }
}

// ---------------------------------------------------------------------------------------------
// Arbitrary bytes.

// Katakana alternating with ascii costs an escape per byte: the largest output there is.
TEST(JapaneseTextTest, OutputGrowthIsBounded) {
  std::string sjis;
  for (int i = 0; i < 1000; ++i) {
    sjis += "\xB1" "a";
  }
  EXPECT_EQ(ShiftJISToIso2022JP(sjis).size(), sjis.size() * 4);
  EXPECT_EQ(ShiftJISToEucJP(std::string(1000, '\xB1')).size(), 2000U);
}

// Pseudo-random bytes, biased towards the bytes that carry structure, through every conversion:
// sizes stay bounded, ISO-2022-JP output is 7-bit and ends in ascii, and whatever one conversion
// produces is clean text that the others carry back and forth unchanged.
TEST(JapaneseTextTest, ArbitraryBytesGiveBoundedCleanOutput) {
  static const uint8_t kInteresting[] = {0x1B, '$', '(', 'B', 'J', 'I', '@', 'D', 0x8E, 0x8F,
                                         0x82, 0xA0, 0xA4, 0xB1, 0xF0, 0xFC, 0x0A, 0x22, 0x7F};
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245U + 12345U;
    return state >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string input(next() % 24, '\0');
    for (char& c : input) {
      const uint32_t pick = next();
      c = static_cast<char>(pick % 2 == 0 ? kInteresting[(pick >> 1) % sizeof(kInteresting)]
                                          : (pick >> 1) & 0xFF);
    }
    SCOPED_TRACE(Hex(input));
    const size_t n = input.size();

    const std::string euc = ShiftJISToEucJP(input);
    const std::string iso = ShiftJISToIso2022JP(input);
    const std::string fromEuc = EucJPToShiftJIS(input);
    const std::string fromIso = Iso2022JPToShiftJIS(input);
    EXPECT_LE(euc.size(), 2 * n);
    EXPECT_LE(iso.size(), 4 * n + 3);
    EXPECT_LE(fromEuc.size(), n);
    EXPECT_LE(fromIso.size(), n);

    for (const char c : iso) {
      EXPECT_LT(static_cast<uint8_t>(c), 0x80);
    }
    const size_t lastEscape = iso.rfind('\x1B');
    if (lastEscape != std::string::npos) {
      EXPECT_EQ(iso.substr(lastEscape, 3), kToAscii);
    }

    // Shift_JIS made by either decoder is clean: both encoders carry it through unchanged (the
    // ISO-2022-JP path apart from shift bytes, which it writes as "?").
    for (const std::string* clean : {&fromEuc, &fromIso}) {
      EXPECT_EQ(Hex(EucJPToShiftJIS(ShiftJISToEucJP(*clean))), Hex(*clean));
      std::string noShifts = *clean;
      for (char& c : noShifts) {
        if (c == '\x1B' || c == '\x0E' || c == '\x0F') {
          c = '?';
        }
      }
      EXPECT_EQ(Hex(Iso2022JPToShiftJIS(ShiftJISToIso2022JP(*clean))), Hex(noShifts));
    }
    EXPECT_EQ(Hex(ShiftJISToEucJP(EucJPToShiftJIS(euc))), Hex(euc));
    EXPECT_EQ(Hex(ShiftJISToIso2022JP(Iso2022JPToShiftJIS(iso))), Hex(iso));
  }
}

}  // namespace
}  // namespace vantor
