// Tests of the recent-texts cache: a shared string reads exactly as a string made anew would.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/RecentTexts.h"

namespace vantor {
namespace {

const unsigned char* BytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(RecentTextsTest, EqualBytesAndTagShareOneRecordAndNothingElseDoes) {
  RecentTexts recent;
  const TextString first = recent.Share(BytesOf("name07"), 6, kEncodingUTF8);
  struct Case {
    std::string text;
    uint32_t encoding;
    bool shared;
  } cases[] = {
      {"name07", kEncodingUTF8, true},
      {"name07", kEncodingUnknown, false},  // same bytes, another tag
      {"name0", kEncodingUTF8, false},      // a prefix
      {"name08", kEncodingUTF8, false},
  };
  for (const Case& c : cases) {
    const TextString text =
        recent.Share(BytesOf(c.text), static_cast<int32_t>(c.text.size()), c.encoding);
    EXPECT_EQ(text.View(), c.text);
    EXPECT_EQ(text.Encoding(), c.encoding);
    EXPECT_EQ(text.SameRecord(first), c.shared) << c.text << " " << c.encoding;
  }
}

TEST(RecentTextsTest, ManyTextsLongTextsAndEmptyOnesReadBackAsMade) {
  RecentTexts recent;
  // More texts than slots: each evicts another, and every one still reads as its bytes.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2000; ++i) {
      const std::string text = "t" + std::to_string(i);
      EXPECT_EQ(
          recent.Share(BytesOf(text), static_cast<int32_t>(text.size()), kEncodingUTF8).View(),
          text);
    }
  }
  const std::string longText(RecentTexts::kMaxLength + 1, 'x');
  const TextString a = recent.Share(BytesOf(longText), RecentTexts::kMaxLength + 1, kEncodingUTF8);
  const TextString b = recent.Share(BytesOf(longText), RecentTexts::kMaxLength + 1, kEncodingUTF8);
  EXPECT_EQ(a.View(), longText);
  EXPECT_FALSE(a.SameRecord(b));
  EXPECT_TRUE(recent.Share(BytesOf(""), 0, kEncodingUTF8).IsEmpty());
  // UTF-16 text keeps its two trailing zeros.
  const char16_t units[] = {u'a', u'b'};
  const TextString wide =
      recent.Share(reinterpret_cast<const unsigned char*>(units), 4, kEncodingUTF16);
  EXPECT_EQ(wide.UTF16UnitCount(), 2);
  EXPECT_EQ(wide.Bytes()[4], 0);
  EXPECT_EQ(wide.Bytes()[5], 0);
}

TEST(RecentTextsTest, AfterALongRunOfTextsThatNeverRepeatEqualTextsAreSharedAgain) {
  RecentTexts recent;
  for (int i = 0; i < 100000; ++i) {
    const std::string text = "u" + std::to_string(i);
    ASSERT_EQ(recent.Share(BytesOf(text), static_cast<int32_t>(text.size()), kEncodingUTF8).View(),
              text);
  }
  // However long the cache rests, texts that repeat are soon shared again.
  int shared = 0;
  TextString last = recent.Share(BytesOf("again"), 5, kEncodingUTF8);
  for (int i = 0; i < 100000; ++i) {
    TextString next = recent.Share(BytesOf("again"), 5, kEncodingUTF8);
    shared += next.SameRecord(last) ? 1 : 0;
    last = next;
  }
  EXPECT_GT(shared, 50000);
}

TEST(RecentTextsTest, WritingToASharedTextLeavesTheOtherHolders) {
  RecentTexts recent;
  TextString mine = recent.Share(BytesOf("abc"), 3, kEncodingUTF8);
  const TextString theirs = recent.Share(BytesOf("abc"), 3, kEncodingUTF8);
  *mine.WritableBytes(0) = 'x';
  EXPECT_EQ(mine.View(), "xbc");
  EXPECT_EQ(theirs.View(), "abc");
  EXPECT_EQ(recent.Share(BytesOf("abc"), 3, kEncodingUTF8).View(), "abc");
  const int64_t live = TextString::LiveRecords();
  recent.Clear();
  EXPECT_EQ(TextString::LiveRecords(), live);  // `theirs` still holds the kept one
}

}  // namespace
}  // namespace vantor
