// Tests for the POSIX text services: code-page availability, decoding and encoding through iconv,
// replacement of bad input, and the user language read from the locale environment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace vantor::platform {
namespace {

// ---- helpers ----------------------------------------------------------------------------------

std::string Bytes(const char8_t* utf8) { return std::string(reinterpret_cast<const char*>(utf8)); }

std::u16string Decode(uint32_t codePage, const std::string& bytes) {
  std::u16string out;
  EXPECT_TRUE(DecodeToUTF16(codePage, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int32_t>(bytes.size()), &out))
      << "code page " << codePage;
  return out;
}

std::string Encode(uint32_t codePage, const std::u16string& text) {
  std::string out;
  EXPECT_TRUE(EncodeFromUTF16(codePage, text.data(), static_cast<int32_t>(text.size()), &out))
      << "code page " << codePage;
  return out;
}

// UTF-16 units as code points in hex, so a failure shows what differs.
std::string Show(const std::u16string& text) {
  std::string shown;
  char buffer[8];
  for (char16_t unit : text) {
    std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
    shown += buffer;
  }
  return shown;
}

std::string ShowBytes(const std::string& bytes) {
  std::string shown;
  char buffer[4];
  for (char byte : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ",
                  static_cast<unsigned>(static_cast<unsigned char>(byte)));
    shown += buffer;
  }
  return shown;
}

// Every case runs with the locale variables cleared and gets them back afterwards, so the
// language cases can set them freely.
class PosixTextTest : public testing::Test {
 protected:
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

  void SetUp() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      const char* value = std::getenv(kVariables[i]);
      saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(kVariables[i]);
    }
  }

  void TearDown() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }

  static void Set(const char* variable, const char* value) {
    if (value != nullptr) {
      setenv(variable, value, 1);
    } else {
      unsetenv(variable);
    }
  }

 private:
  std::optional<std::string> saved_[3];
};

// ---- availability -----------------------------------------------------------------------------

TEST_F(PosixTextTest, CodePagesThisSystemConverts) {
  const uint32_t available[] = {
      1200, 65001, 20127, 1252,  1250,  1251,  1253,  1254,  1255,  1256,  1257, 1258,
      874,  932,   936,   949,   950,   1361,  437,   737,   775,   850,   852,  866,
      869,  37,    708,   28591, 28595, 28599, 28605, 10000, 10007, 10029,
      1047,  // not in the table: found as "CP1047"
  };
  for (uint32_t codePage : available) {
    EXPECT_TRUE(IsCodePageAvailable(codePage)) << codePage;
    EXPECT_TRUE(IsCodePageAvailable(codePage)) << codePage << " (cached answer)";
  }
  EXPECT_TRUE(IsCodePageAvailable(AnsiCodePage()));
  EXPECT_TRUE(IsCodePageAvailable(kCodePageUTF16));
  EXPECT_TRUE(IsCodePageAvailable(kCodePageUTF8));
  EXPECT_TRUE(IsCodePageAvailable(kCodePageASCII));
  EXPECT_TRUE(IsCodePageAvailable(kCodePageShiftJIS));
}

TEST_F(PosixTextTest, UnavailableCodePagesReportFalseAndLeaveOutputEmpty) {
  // 10079 (Mac Icelandic) has no true equivalent here; the rest are no code page at all.
  const uint32_t unavailable[] = {0, 1, 12345, 10079, 99999, 0xFFFFFFFFu};
  const std::u16string text = u"abc";
  const std::string bytes = "abc";
  for (uint32_t codePage : unavailable) {
    EXPECT_FALSE(IsCodePageAvailable(codePage)) << codePage;
    std::u16string decoded = u"stale";
    EXPECT_FALSE(DecodeToUTF16(codePage, reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int32_t>(bytes.size()), &decoded))
        << codePage;
    EXPECT_TRUE(decoded.empty()) << codePage;
    std::string encoded = "stale";
    EXPECT_FALSE(
        EncodeFromUTF16(codePage, text.data(), static_cast<int32_t>(text.size()), &encoded))
        << codePage;
    EXPECT_TRUE(encoded.empty()) << codePage;
  }
}

TEST_F(PosixTextTest, EmptyAndDegenerateArguments) {
  const unsigned char byte = 'x';
  const char16_t unit = u'x';
  for (uint32_t codePage : {1252u, 65001u, 1200u, 932u}) {
    std::u16string decoded = u"stale";
    EXPECT_TRUE(DecodeToUTF16(codePage, &byte, 0, &decoded));
    EXPECT_TRUE(decoded.empty());
    decoded = u"stale";
    EXPECT_TRUE(DecodeToUTF16(codePage, nullptr, 0, &decoded));
    EXPECT_TRUE(decoded.empty());
    decoded = u"stale";
    EXPECT_TRUE(DecodeToUTF16(codePage, &byte, -5, &decoded));
    EXPECT_TRUE(decoded.empty());

    std::string encoded = "stale";
    EXPECT_TRUE(EncodeFromUTF16(codePage, &unit, 0, &encoded));
    EXPECT_TRUE(encoded.empty());
    encoded = "stale";
    EXPECT_TRUE(EncodeFromUTF16(codePage, nullptr, 0, &encoded));
    EXPECT_TRUE(encoded.empty());
    encoded = "stale";
    EXPECT_TRUE(EncodeFromUTF16(codePage, &unit, -1, &encoded));
    EXPECT_TRUE(encoded.empty());

    EXPECT_FALSE(DecodeToUTF16(codePage, &byte, 1, nullptr));
    EXPECT_FALSE(EncodeFromUTF16(codePage, &unit, 1, nullptr));
  }
}

// ---- exact bytes both ways --------------------------------------------------------------------

struct PinnedCase {
  uint32_t codePage;
  std::u16string text;
  std::string bytes;
};

TEST_F(PosixTextTest, TextAndBytesMatchBothWays) {
  const PinnedCase cases[] = {
      // Western text in 1252, including the bytes Latin-1 does not have (euro, curly quote).
      {1252, u"caf\u00E9", "caf\xE9"},
      {1252, u"5 \u20AC", "5 \x80"},
      {1252, u"l\u2019\u00E9t\u00E9, Gr\u00FC\u00DFe", "l\x92\xE9t\xE9, Gr\xFC\xDF\x65"},
      // Cyrillic and Greek in their Windows pages.
      {1251, u"\u041F\u0440\u0438\u0432\u0435\u0442", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {1253, u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",
       "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1"},
      // Shift_JIS: hiragana, kanji, half-width katakana (one byte), and ASCII kept as ASCII.
      {932, u"\u3042", "\x82\xA0"},
      {932, u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
      {932, u"\uFF76", "\xB6"},
      {932, u"a\\b~", "a\\b~"},
      // Chinese and Korean double-byte pages.
      {936, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
      {936, u"\u20AC", "\x80"},
      {950, u"\u4E2D", "\xA4\xA4"},
      {949, u"\uD55C\uAD6D", "\xC7\xD1\xB1\xB9"},
      // Johab keeps ASCII: 0x5C is a backslash, not a won sign.
      {1361, u"C:\\dir\\", "C:\\dir\\"},
      {1361, u"\uAC00", "\x88\x61"},
      // EBCDIC.
      {37, u"HELLO!", "\xC8\xC5\xD3\xD3\xD6\x5A"},
      // UTF-16 little endian, whatever the host's byte order; no byte-order mark is added.
      {1200, u"A\u20AC", std::string("A\0\xAC\x20", 4)},
      {1200, u"\U0001F600", std::string("\x3D\xD8\x00\xDE", 4)},
      // A byte-order mark in the text is an ordinary character: neither added nor removed.
      {65001, u"\uFEFFA", "\xEF\xBB\xBF\x41"},
      {1200, u"\uFEFFA", std::string("\xFF\xFE\x41\0", 4)},
      {65001, u"\U0001F600", "\xF0\x9F\x98\x80"},
  };
  for (const PinnedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << Show(c.text));
    EXPECT_EQ(ShowBytes(Encode(c.codePage, c.text)), ShowBytes(c.bytes));
    EXPECT_EQ(Show(Decode(c.codePage, c.bytes)), Show(c.text));
  }
}

// ---- round trips of real text -----------------------------------------------------------------

const std::u16string kGerman =
    u"Gr\u00FC\u00DFe aus K\u00F6ln: \u00C4pfel, \u00D6l und \u00FCbergro\u00DFe Stra\u00DFen.";
const std::u16string kFrench =
    u"O\u00F9 est l\u2019\u00E9t\u00E9 ? \u00C7a co\u00FBte 5 \u20AC \u00E0 No\u00EBl, \u0153uvre "
    u"na\u00EFve.";
const std::u16string kGreek =
    u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5";
const std::u16string kCyrillic =
    u"\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 "
    u"\u043C\u044F\u0433\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A";
const std::u16string kJapanese =
    u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3002\uFF76\uFF80\uFF76\uFF85\u3001\u6F22"
    u"\u5B57\u3068\u304B\u306A\u3002";
const std::u16string kChinese =
    u"\u6211\u4EEC\u7684\u6570\u636E\u5E93\u652F\u6301\u4E2D\u6587\u3002";
const std::u16string kEmoji = u"\U0001F600 \U0001F680 \U00020BB7";

TEST_F(PosixTextTest, RealTextRoundTripsThroughEveryPageThatHoldsIt) {
  struct Case {
    uint32_t codePage;
    const std::u16string* text;
  };
  const Case cases[] = {
      {65001, &kGerman},   {65001, &kFrench},  {65001, &kGreek},   {65001, &kCyrillic},
      {65001, &kJapanese}, {65001, &kChinese}, {65001, &kEmoji},   {1200, &kGerman},
      {1200, &kFrench},    {1200, &kGreek},    {1200, &kCyrillic}, {1200, &kJapanese},
      {1200, &kChinese},   {1200, &kEmoji},    {1252, &kGerman},   {1252, &kFrench},
      {1253, &kGreek},     {1251, &kCyrillic}, {932, &kJapanese},  {936, &kChinese},
      {12000, &kEmoji},    {28605, &kGerman},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << Show(*c.text));
    // A character replaced by "?" would come back as "?", so equality shows nothing was lost.
    EXPECT_EQ(Show(Decode(c.codePage, Encode(c.codePage, *c.text))), Show(*c.text));
  }
}

TEST_F(PosixTextTest, Utf8AgreesWithTheCompilersEncoding) {
  struct Case {
    const std::u16string* text;
    std::string utf8;
  };
  const Case cases[] = {
      {&kGerman, Bytes(u8"Grüße aus Köln: Äpfel, Öl und übergroße Straßen.")},
      {&kFrench, Bytes(u8"Où est l’été ? Ça coûte 5 € à Noël, œuvre naïve.")},
      {&kGreek, Bytes(u8"Καλημέρα κόσμε")},
      {&kCyrillic, Bytes(u8"Съешь же ещё этих мягких булок")},
      {&kJapanese, Bytes(u8"日本語のテキスト。ｶﾀｶﾅ、漢字とかな。")},
      {&kChinese, Bytes(u8"我们的数据库支持中文。")},
      {&kEmoji, Bytes(u8"😀 🚀 𠮷")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Show(*c.text));
    EXPECT_EQ(ShowBytes(Encode(kCodePageUTF8, *c.text)), ShowBytes(c.utf8));
    EXPECT_EQ(Show(Decode(kCodePageUTF8, c.utf8)), Show(*c.text));
  }
}

TEST_F(PosixTextTest, TextCrossesBetweenUtf8AndLegacyPages) {
  // UTF-8 -> UTF-16 -> legacy bytes -> UTF-16 -> UTF-8 arrives unchanged.
  struct Case {
    uint32_t codePage;
    std::string utf8;
  };
  const Case cases[] = {
      {1252, Bytes(u8"Grüße, où est l’été ? 5 €")},
      {1251, Bytes(u8"Съешь же ещё этих мягких булок")},
      {932, Bytes(u8"日本語のテキスト。ｶﾀｶﾅ")},
      {936, Bytes(u8"我们的数据库支持中文。")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage);
    const std::string legacy = Encode(c.codePage, Decode(kCodePageUTF8, c.utf8));
    EXPECT_LT(legacy.size(), c.utf8.size());
    EXPECT_EQ(Encode(kCodePageUTF8, Decode(c.codePage, legacy)), c.utf8);
  }
}

// ---- bad input --------------------------------------------------------------------------------

TEST_F(PosixTextTest, UndecodableBytesBecomeReplacementCharacters) {
  struct Case {
    uint32_t codePage;
    std::string bytes;
    std::u16string expected;
  };
  const Case cases[] = {
      {65001, "A\xFF\x42", u"A\uFFFDB"},
      {65001, "\xC3", u"\uFFFD"},                                // truncated at the end
      {65001, "A\xE3\x81", u"A\uFFFD\uFFFD"},                    // truncated three-byte sequence
      {65001, "\xE3\x81\x41", u"\uFFFD\uFFFDA"},                 // cut short by a new character
      {65001, "\x80\x80", u"\uFFFD\uFFFD"},                      // stray continuation bytes
      {65001, "\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong NUL
      {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {65001, "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {65001, "\xC3\xA9\xFF\xC3\xA9", u"\u00E9\uFFFD\u00E9"},
      {932, "A\x82", u"A\uFFFD"},  // lead byte without a trail
      {932, "\x82 ", u"\uFFFD "},  // lead byte with a bad trail
      {20127, "A\x80\x42", u"A\uFFFDB"},
      // UTF-16 skips a whole unit, so what follows stays aligned.
      {1200, std::string("\x00\xDC\x41\0", 4), u"\uFFFDA"},  // unpaired low surrogate
      {1200, std::string("\x3D\xD8\x41\0", 4), u"\uFFFDA"},  // high surrogate without its pair
      {1200, "\x3D\xD8", u"\uFFFD"},                         // high surrogate at the end
      {1200, std::string("A\0\x42", 3), u"A\uFFFD"},         // odd byte at the end
      // 1258 holds a letter back to combine it with a following tone mark: the replacement must
      // still land after the letter, and the last letter must not be lost.
      {1258, "a\x81\x62", u"a\uFFFDb"},
      {1258, "Viet", u"Viet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << ShowBytes(c.bytes));
    EXPECT_EQ(Show(Decode(c.codePage, c.bytes)), Show(c.expected));
  }
}

TEST_F(PosixTextTest, UnencodableCharactersBecomeQuestionMarks) {
  struct Case {
    uint32_t codePage;
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {1252, u"a\u4E2D\x62", "a?b"},
      {1252, u"a\U0001F600\x62", "a?b"},    // a surrogate pair is one character
      {1252, u"a\xD83D\x62", "a?b"},        // unpaired high surrogate
      {1252, u"a\xDE00\x62", "a?b"},        // unpaired low surrogate
      {1252, u"ab\xD83D", "ab?"},           // high surrogate ending the text
      {1252, u"\xDE00\xD83D", "??"},        // pair in the wrong order
      {1252, u"\xD83D\xD83D\xDE00", "??"},  // lone high, then a pair
      {1252, u"caf\u00E9 \u0416", "caf\xE9 ?"},
      {932, u"caf\u00E9", "caf?"},
      {1251, u"\u03A9mega", "?mega"},
      {20127, u"na\u00EFve", "na?ve"},
      {65001, u"a\xD800\x62", "a?b"},
      {65001, u"\xDFFF", "?"},
      {1200, u"a\xDC00", std::string("a\0?\0", 4)},  // "?" written as UTF-16 too
      {37, u"A\u20AC\x42", "\xC1\x6F\xC2"},          // and as EBCDIC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << Show(c.text));
    EXPECT_EQ(ShowBytes(Encode(c.codePage, c.text)), ShowBytes(c.expected));
  }
}

// ---- sizes that force the output buffer to grow -----------------------------------------------

TEST_F(PosixTextTest, LongTextConvertsCompletely) {
  constexpr size_t kRepeat = 50000;
  struct Case {
    uint32_t codePage;
    char16_t unit;        // repeated kRepeat times
    size_t bytesPerUnit;  // in the encoded form
  };
  const Case cases[] = {
      {65001, u'\u4E2D', 3},  // more bytes out than UTF-16 bytes in
      {65001, u'a', 1},      {1252, u'\u00E9', 1},
      {932, u'\u3042', 2},   {12000, u'\u00E9', 4},  // UTF-32: twice the input size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage);
    const std::u16string text(kRepeat, c.unit);
    const std::string bytes = Encode(c.codePage, text);
    EXPECT_EQ(bytes.size(), kRepeat * c.bytesPerUnit);
    EXPECT_TRUE(Decode(c.codePage, bytes) == text);
  }

  // Every byte bad: each one becomes a unit of its own.
  const std::string bad(kRepeat, '\xFF');
  EXPECT_TRUE(Decode(kCodePageUTF8, bad) == std::u16string(kRepeat, u'\uFFFD'));
  // Every character unencodable, each a surrogate pair.
  std::u16string pairs;
  for (size_t i = 0; i < kRepeat; ++i) pairs += u"\U0001F600";
  EXPECT_EQ(Encode(1252, pairs), std::string(kRepeat, '?'));
}

// ---- user language ----------------------------------------------------------------------------

TEST_F(PosixTextTest, LocaleEnvironmentDecidesTheLanguage) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    uint16_t expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 1033},
      {nullptr, nullptr, "", 1033},
      {nullptr, nullptr, "C", 1033},
      {nullptr, nullptr, "POSIX", 1033},
      {nullptr, nullptr, "en_US.UTF-8", 1033},
      {nullptr, nullptr, "de_DE@euro", 1033},
      {nullptr, nullptr, "zh_TW.UTF-8", 1028},
      {nullptr, nullptr, "zh_TW", 1028},
      {nullptr, nullptr, "zh_HK.Big5-HKSCS", 3076},
      {nullptr, nullptr, "zh_SG.GBK", 4100},
      {nullptr, nullptr, "zh_CN.UTF-8", 2052},
      {nullptr, nullptr, "zh_CN", 2052},
      {nullptr, nullptr, "zh", 2052},
      {nullptr, nullptr, "zh.UTF-8", 2052},
      {nullptr, nullptr, "zh_MO.UTF-8", 2052},
      {nullptr, nullptr, "ja", 1041},
      {nullptr, nullptr, "ja_JP.UTF-8", 1041},
      {nullptr, nullptr, "ja_JP.eucJP", 1041},
      {nullptr, nullptr, "jv_ID", 1033},
      {nullptr, nullptr, "zu_ZA", 1033},
      // The first variable that is set and not empty decides, even when it says English.
      {"ja_JP.UTF-8", "zh_TW.UTF-8", "zh_CN.UTF-8", 1041},
      {"", "zh_TW.UTF-8", "ja_JP.UTF-8", 1028},
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", 1033},
      {"", "", "zh_SG", 4100},
      {"C", nullptr, "ja_JP.UTF-8", 1033},
  };
  // Run in sequence: each answer must follow the environment of the moment.
  for (const Case& c : cases) {
    Set("LC_ALL", c.lcAll);
    Set("LC_CTYPE", c.lcCtype);
    Set("LANG", c.lang);
    EXPECT_EQ(UserDefaultLanguage(), c.expected)
        << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
        << " LC_CTYPE=" << (c.lcCtype ? c.lcCtype : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
}

TEST_F(PosixTextTest, EveryByteOfWindowsLatinSurvivesARoundTrip) {
  // The five bytes 1252 gives no character read as the matching control characters, so byte
  // strings of unknown content come back unchanged.
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string units;
  ASSERT_TRUE(DecodeToUTF16(1252, reinterpret_cast<const unsigned char*>(all.data()),
                            static_cast<int32_t>(all.size()), &units));
  ASSERT_EQ(units.size(), all.size());
  EXPECT_EQ(units[0x81 - 1], u'\u0081');
  EXPECT_EQ(units[0x9D - 1], u'\u009D');
  EXPECT_EQ(units.find(u'\uFFFD'), std::u16string::npos);
  std::string back;
  ASSERT_TRUE(EncodeFromUTF16(1252, units.data(), static_cast<int32_t>(units.size()), &back));
  EXPECT_EQ(back, all);
}

}  // namespace
}  // namespace vantor::platform
