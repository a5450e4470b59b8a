// Tests of the Unicode case mapping: the shape of the generated table, code-point and UTF-8
// examples, bytes that are not UTF-8, and the bound on the output length.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "foundation/UnicodeCase.h"

namespace vantor {
namespace {

namespace table {
#include "foundation/UnicodeCaseTable.inc"
}  // namespace table

// Checks the case mapping at three levels: the table of folding pairs, the functions on single
// code points, and the functions on UTF-8 text. The table is included a second time inside its own
// namespace, so its rows can be read directly and compared with what the compiled functions
// return. Lower and Upper pass a string with its exact size, so zero bytes and broken sequences
// reach the mapping unchanged. Encode builds the expected bytes of the full sweep separately, and
// the last tests cover cut, growing, shrinking and absent input.
std::string Lower(std::string_view text) {
  return LowerCaseUTF8(reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int32_t>(text.size()));
}

std::string Upper(std::string_view text) {
  return UpperCaseUTF8(reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int32_t>(text.size()));
}

// Independent encoder for the sweeps; the engine's own is internal to the mapping.
std::string Encode(char32_t c) {
  std::string out;
  // The limits 0x80, 0x800 and 0x10000 pick the shortest form. Surrogates and values beyond the
  // code space are not refused here, so callers must leave them out.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // For U+00C9 the upper part is 3, giving C3, and the low six bits are 09, giving 89.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For U+212A the three parts are 2, 04 and 2A, giving E2 84 AA.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // For U+10400 the four parts are 0, 10, 10 and 0, giving F0 90 90 80.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(UnicodeCaseTest, TableHasExactly724Pairs) {
  // The count is taken from the compiled mapping, from the table's own constant and from the real
  // size of the array, so all three have to change together. The next test uses 723 as the last
  // index for the same reason.
  EXPECT_EQ(CaseFoldingPairCount(), 724);
  EXPECT_EQ(table::kCaseFoldingPairCountValue, 724);
  EXPECT_EQ(std::size(table::kCaseFoldingPairs), 724u);
}

TEST(UnicodeCaseTest, TableIsSortedUniqueAndRunsFromAToFullWidthZ) {
  const auto& pairs = table::kCaseFoldingPairs;
  EXPECT_EQ(pairs[0][0], 0x0041);
  EXPECT_EQ(pairs[0][1], 0x0061);
  EXPECT_EQ(pairs[723][0], 0xFF3A);
  EXPECT_EQ(pairs[723][1], 0xFF5A);
  std::set<char16_t> firsts;
  for (size_t i = 0; i < std::size(pairs); ++i) {
    if (i > 0) {
      // Strictly rising first members prove both the order and that no first member occurs twice.
      EXPECT_LT(pairs[i - 1][0], pairs[i][0]) << "at index " << i;
    }
    EXPECT_NE(pairs[i][0], pairs[i][1]) << "at index " << i;
    firsts.insert(pairs[i][0]);
  }
  // Folding is idempotent: no folded form is itself folded further.
  for (const auto& pair : pairs) {
    // The value is widened to int so that it prints as a number.
    EXPECT_EQ(firsts.count(pair[1]), 0u) << "U+" << std::hex << int{pair[1]};
  }
}

TEST(UnicodeCaseTest, EveryPairMapsBothWays) {
  for (const auto& pair : table::kCaseFoldingPairs) {
    const char32_t first = pair[0];
    const char32_t folded = pair[1];
    EXPECT_EQ(FoldCodePoint(first), folded) << "U+" << std::hex << uint32_t{first};
    // Several first members may share one folded form, so raising need not lead back to the same
    // one. S (0053) and long s (017F) both fold to 0073, which raises to 0053; for the long s pair
    // the test therefore asks for at most 017F, and that folding the raised form gives 0073 again.
    const char32_t raised = UnfoldCodePoint(folded);
    // The smallest first member with this folded form.
    EXPECT_LE(raised, first) << "U+" << std::hex << uint32_t{folded};
    EXPECT_EQ(FoldCodePoint(raised), folded) << "U+" << std::hex << uint32_t{folded};
  }
}

struct CodePointCase {
  const char* name;
  char32_t codePoint;
  char32_t folded;
  // The result of raising codePoint itself, not of raising its folded form: long s folds to 0073
  // but raises to itself.
  char32_t unfolded;
};

TEST(UnicodeCaseTest, CodePointExamples) {
  // Raising changes a character only when it is the folded form of some pair, so titlecase dz and
  // final sigma stay as they are. The last row has 0x0041 in its low 16 bits: code that cut the
  // value to 16 bits before the lookup would mistake it for A.
  const CodePointCase cases[] = {
      {"capital A", 0x0041, 0x0061, 0x0041},
      {"small a", 0x0061, 0x0061, 0x0041},
      {"small i has two capitals, the smallest wins", 0x0069, 0x0069, 0x0049},
      {"small s has S and long s, S wins", 0x0073, 0x0073, 0x0053},
      {"long s folds to s and has no capital", 0x017F, 0x0073, 0x017F},
      {"dotted capital I", 0x0130, 0x0069, 0x0130},
      {"dotless small i is in no pair", 0x0131, 0x0131, 0x0131},
      {"micro sign", 0x00B5, 0x03BC, 0x00B5},
      {"Greek small mu raises to the micro sign", 0x03BC, 0x03BC, 0x00B5},
      {"Greek capital mu", 0x039C, 0x03BC, 0x039C},
      {"ypogegrammeni", 0x0345, 0x03B9, 0x0345},
      {"Greek small iota raises to ypogegrammeni", 0x03B9, 0x03B9, 0x0345},
      {"final sigma folds to sigma", 0x03C2, 0x03C3, 0x03C2},
      {"small sigma", 0x03C3, 0x03C3, 0x03A3},
      {"Kelvin sign", 0x212A, 0x006B, 0x212A},
      {"Angstrom sign", 0x212B, 0x00E5, 0x212B},
      {"a ring raises to the letter, not the sign", 0x00E5, 0x00E5, 0x00C5},
      {"titlecase dz", 0x01C5, 0x01C6, 0x01C5},
      {"Cyrillic capital ya", 0x042F, 0x044F, 0x042F},
      {"Cyrillic small ya", 0x044F, 0x044F, 0x042F},
      {"full-width capital A", 0xFF21, 0xFF41, 0xFF21},
      {"full-width small z", 0xFF5A, 0xFF5A, 0xFF3A},
      {"digit", 0x0030, 0x0030, 0x0030},
      {"CJK ideograph", 0x4E2D, 0x4E2D, 0x4E2D},
      // Foldings added after Unicode 3.2 are not in the table.
      {"capital sharp s (later addition)", 0x1E9E, 0x1E9E, 0x1E9E},
      {"small sharp s (folded form of a later addition)", 0x00DF, 0x00DF, 0x00DF},
      {"Glagolitic capital az (later script)", 0x2C00, 0x2C00, 0x2C00},
      {"Cherokee small a (later folding)", 0xAB70, 0xAB70, 0xAB70},
      {"Deseret capital long i, outside the plane", 0x10400, 0x10400, 0x10400},
      {"largest code point", 0x10FFFF, 0x10FFFF, 0x10FFFF},
      {"beyond the code space", 0x110000, 0x110000, 0x110000},
      {"far beyond the code space", 0x1000041, 0x1000041, 0x1000041},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldCodePoint(c.codePoint), c.folded) << c.name;
    // Both directions start from the same code point, so a row also shows which direction leaves
    // it alone.
    EXPECT_EQ(UnfoldCodePoint(c.codePoint), c.unfolded) << c.name;
  }
}

struct TextCase {
  const char* name;
  // Views carry their length, which the row with an embedded NUL needs; there the length 3 is
  // given explicitly, as a view made from the bare literal would end at the zero.
  std::string_view input;
  std::string_view lower;
  std::string_view upper;
};

TEST(UnicodeCaseTest, TextExamples) {
  // Both expected texts come from the input, not from each other. Final sigma lowers to plain
  // sigma but is not raised, and small mu raises to the micro sign, because that is the smallest
  // first member. The signs @, [, ` and { are direct neighbours of the letter ranges and catch a
  // limit that is off by one.
  const TextCase cases[] = {
      {"ASCII", "Hello, World 42!", "hello, world 42!", "HELLO, WORLD 42!"},
      {"ASCII punctuation around letters", "@[`{Zz", "@[`{zz", "@[`{ZZ"},
      {"Latin-1 letters", "\u00C9t\u00E9 \u00D8", "\u00E9t\u00E9 \u00F8", "\u00C9T\u00C9 \u00D8"},
      {"sharp s stays", "Stra\u00DFe", "stra\u00DFe", "STRA\u00DFE"},
      {"y diaeresis raises out of Latin-1", "\u00FF", "\u00FF", "\u0178"},
      {"Greek with final sigma", "\u039F\u0394\u039F\u03A3 \u03BF\u03B4\u03BF\u03C2",
       "\u03BF\u03B4\u03BF\u03C3 \u03BF\u03B4\u03BF\u03C3",
       "\u039F\u0394\u039F\u03A3 \u039F\u0394\u039F\u03C2"},
      {"Cyrillic", "\u041C\u043E\u0441\u043A\u0432\u0430", "\u043C\u043E\u0441\u043A\u0432\u0430",
       "\u041C\u041E\u0421\u041A\u0412\u0410"},
      {"Cyrillic Io", "\u0401\u0451", "\u0451\u0451", "\u0401\u0401"},
      {"full-width letters", "\uFF21\uFF41\uFF3A\uFF5A", "\uFF41\uFF41\uFF5A\uFF5A",
       "\uFF21\uFF21\uFF3A\uFF3A"},
      {"micro sign and mu", "\u00B5\u03BC\u039C", "\u03BC\u03BC\u03BC", "\u00B5\u00B5\u039C"},
      {"ypogegrammeni and iota", "\u0345\u03B9\u0399", "\u03B9\u03B9\u03B9", "\u0345\u0345\u0399"},
      {"dotted capital I shrinks to one byte", "\u0130stanbul", "istanbul", "\u0130STANBUL"},
      {"Kelvin sign shrinks to one byte", "5\u212A", "5k", "5\u212A"},
      {"small k raises to K", "k", "k", "K"},
      {"long s", "\u017F", "s", "\u017F"},
      {"no case", "\u4E2D\u6587 123", "\u4E2D\u6587 123", "\u4E2D\u6587 123"},
      {"supplementary characters are copied", "\U00010400\U00010428\U0001F600A",
       "\U00010400\U00010428\U0001F600a", "\U00010400\U00010428\U0001F600A"},
      {"embedded NUL", std::string_view("A\0b", 3), std::string_view("a\0b", 3),
       std::string_view("A\0B", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lower(c.input), c.lower) << c.name;
    EXPECT_EQ(Upper(c.input), c.upper) << c.name;
  }
}

TEST(UnicodeCaseTest, BytesThatAreNotUTF8AreCopied) {
  // Bytes that form no valid character pass through unchanged while the ASCII letters around them
  // are still mapped. The overlong forms C1 81 and E0 81 81 would both give 0x41 if decoded
  // loosely, and would then wrongly be lowered. In C3 C3 89 the first C3 is copied alone, and C3
  // 89 is read as a character and becomes C3 A9. Some literals are split because the next letter
  // is a hex digit.
  const TextCase cases[] = {
      {"stray continuation byte",
       "\x80"
       "a\xBF",
       "\x80"
       "a\xBF",
       "\x80"
       "A\xBF"},
      {"Latin-1 text keeps its accented bytes", "\xC9t\xE9", "\xC9t\xE9", "\xC9T\xE9"},
      {"overlong two-byte lead C0", "\xC0\xC1\x81", "\xC0\xC1\x81", "\xC0\xC1\x81"},
      {"overlong three-byte form of A", "\xE0\x81\x81", "\xE0\x81\x81", "\xE0\x81\x81"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF0\x8F\xBF\xBF"},
      {"encoded surrogate", "\xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"lead bytes F5 to FF", "\xF5\xFE\xFF", "\xF5\xFE\xFF", "\xF5\xFE\xFF"},
      {"two-byte sequence truncated at the end", "A\xC3", "a\xC3", "A\xC3"},
      {"three-byte sequence truncated at the end", "A\xE2\x84", "a\xE2\x84", "A\xE2\x84"},
      {"four-byte sequence truncated at the end", "\xF0\x90\x90", "\xF0\x90\x90", "\xF0\x90\x90"},
      // After a bad lead, decoding resumes at the very next byte, which may start a character.
      {"bad lead before a valid character", "\xC3\xC3\x89", "\xC3\xC3\xA9", "\xC3\xC3\x89"},
      {"lead interrupted by ASCII",
       "\xE2"
       "A\xCE\xA3",
       "\xE2"
       "a\xCF\x83",
       "\xE2"
       "A\xCE\xA3"},
      {"continuation of a broken sequence starts nothing", "\xE2\x84Z", "\xE2\x84z", "\xE2\x84Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lower(c.input), c.lower) << c.name;
    EXPECT_EQ(Upper(c.input), c.upper) << c.name;
  }
}

TEST(UnicodeCaseTest, LengthCutsTheTextEvenInsideACharacter) {
  // The bytes past `length` would complete the character; they must not be read.
  const unsigned char bytes[] = {'A', 0xC3, 0x89, 0xE2, 0x84, 0xAA};
  EXPECT_EQ(LowerCaseUTF8(bytes, 2), "a\xC3");
  EXPECT_EQ(LowerCaseUTF8(bytes, 3), "a\u00E9");
  EXPECT_EQ(LowerCaseUTF8(bytes, 5), "a\u00E9\xE2\x84");
  EXPECT_EQ(LowerCaseUTF8(bytes, 6), "a\u00E9k");
  // Starts on the lead byte with length 1, so the byte 89 that follows lies outside the input.
  EXPECT_EQ(UpperCaseUTF8(bytes + 1, 1), "\xC3");
}

TEST(UnicodeCaseTest, EveryPlaneZeroCharacterMapsThroughItsCodePoint) {
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    // Surrogates have no valid UTF-8 form; the mapping copies such bytes as they are.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = Encode(c);
    // This proves that the text functions agree with the code-point functions, not that the pairs
    // are right; the examples above do that. A failure ends the sweep at once instead of repeating
    // for thousands of characters.
    ASSERT_EQ(Lower(text), Encode(FoldCodePoint(c))) << "U+" << std::hex << uint32_t{c};
    ASSERT_EQ(Upper(text), Encode(UnfoldCodePoint(c))) << "U+" << std::hex << uint32_t{c};
  }
}

TEST(UnicodeCaseTest, OutputIsAtMostFourBytesLongerThanInput) {
  // Every string of one or two bytes, then each of those followed by a multi-byte letter.
  const std::string suffixes[] = {"", "\u0130", "\u212A", "\U00010400"};
  for (const std::string& suffix : suffixes) {
    for (int first = 0; first < 256; ++first) {
      // A value of -1 stands for no second byte, so the same loop covers the strings of one byte.
      for (int second = -1; second < 256; ++second) {
        std::string text(1, static_cast<char>(first));
        if (second >= 0) text += static_cast<char>(second);
        text += suffix;
        // The limit is a fixed four bytes for the whole text, however long it is, and it holds in
        // both directions.
        ASSERT_LE(Lower(text).size(), text.size() + 4) << first << " " << second;
        ASSERT_LE(Upper(text).size(), text.size() + 4) << first << " " << second;
      }
    }
  }
}

TEST(UnicodeCaseTest, ShrinkingTextIsMappedToTheEnd) {
  // Characters whose lower case is shorter never trigger the early stop.
  std::string text;
  std::string expected;
  // Each round adds 3 + 2 + 2 = 7 bytes that become 3, so 700 bytes of input must give 300 without
  // being cut.
  for (int i = 0; i < 100; ++i) {
    text += "\u212A\u0130\u017F";
    expected += "kis";
  }
  EXPECT_EQ(Lower(text), expected);
}

TEST(UnicodeCaseTest, EmptyOrAbsentInputGivesEmptyOutput) {
  const unsigned char byte = 'A';
  EXPECT_EQ(LowerCaseUTF8(&byte, 0), "");
  EXPECT_EQ(UpperCaseUTF8(&byte, 0), "");
  // A negative length counts as no text, even though the pointer is good.
  EXPECT_EQ(LowerCaseUTF8(&byte, -1), "");
  EXPECT_EQ(UpperCaseUTF8(&byte, -5), "");
  EXPECT_EQ(LowerCaseUTF8(nullptr, 0), "");
  // A null pointer gives an empty result even when the length claims there are bytes.
  EXPECT_EQ(UpperCaseUTF8(nullptr, 10), "");
  EXPECT_EQ(Lower(""), "");
}

}  // namespace
}  // namespace vantor
