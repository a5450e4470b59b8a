// Tests of the fixed-width coding: each width in each order against the bytes it must give, and
// the way back.
#include "foundation/Coding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vantor {
namespace {

// One row serves both directions: the value must encode to the bytes, and the bytes must decode to
// the value.
struct CodingCase {
  int width;  // in bytes: 2, 4 or 8
  uint64_t value;
  ByteOrder order;
  const char* bytes;  // exactly `width` bytes
};

// Exactly one branch runs for a width of 2, 4 or 8. The casts lose nothing as long as a case's
// value fits its width.
std::string Encoded(const CodingCase& c) {
  unsigned char bytes[8] = {};
  if (c.width == 2) EncodeFixed16(bytes, static_cast<uint16_t>(c.value), c.order);
  if (c.width == 4) EncodeFixed32(bytes, static_cast<uint32_t>(c.value), c.order);
  if (c.width == 8) EncodeFixed64(bytes, c.value, c.order);
  // The explicit length keeps zero bytes, which a plain C string conversion would take for the
  // end.
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(c.width));
}

// The 16- and 32-bit results widen to 64 bits without sign extension, so 0xFFFFFFFE comes back as
// 0x00000000FFFFFFFE.
uint64_t Decoded(const CodingCase& c) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, c.bytes, static_cast<size_t>(c.width));
  if (c.width == 2) return DecodeFixed16(bytes, c.order);
  if (c.width == 4) return DecodeFixed32(bytes, c.order);
  return DecodeFixed64(bytes, c.order);
}

// Read at compile time, the numbers come out as at run time.
constexpr unsigned char kFourBytes[] = {0x01, 0x02, 0x03, 0x04};
static_assert(DecodeFixed32(kFourBytes, ByteOrder::kBigEndian) == 0x01020304);
static_assert(DecodeFixed32(kFourBytes, ByteOrder::kLittleEndian) == 0x04030201);
// Only the first two of the four bytes may count for the 16-bit width.
static_assert(DecodeFixed16(kFourBytes, ByteOrder::kBigEndian) == 0x0102);

TEST(CodingTest, EachWidthAndOrderGivesItsBytesAndReadsThemBack) {
  constexpr ByteOrder kBig = ByteOrder::kBigEndian;
  constexpr ByteOrder kLittle = ByteOrder::kLittleEndian;
  const CodingCase cases[] = {
      {2, 0x0102, kBig, "\x01\x02"},
      {2, 0x0102, kLittle, "\x02\x01"},
      {2, 0xFF80, kBig, "\xFF\x80"},
      {4, 0x01020304, kBig, "\x01\x02\x03\x04"},
      {4, 0x01020304, kLittle, "\x04\x03\x02\x01"},
      {4, 0x426C6B53, kBig, "BlkS"},
      {4, 0xFFFFFFFE, kLittle, "\xFE\xFF\xFF\xFF"},
      {8, 0x0102030405060708, kBig, "\x01\x02\x03\x04\x05\x06\x07\x08"},
      {8, 0x0102030405060708, kLittle, "\x08\x07\x06\x05\x04\x03\x02\x01"},
      {8, 0x8000000000000001, kBig, "\x80\x00\x00\x00\x00\x00\x00\x01"},
  };
  for (const CodingCase& c : cases) {
    // std::hex comes after the width, so the width prints in decimal and only the value in
    // hexadecimal.
    SCOPED_TRACE(testing::Message() << c.width << " bytes, value " << std::hex << c.value
                                    << (c.order == kBig ? ", big-endian" : ", little-endian"));
    EXPECT_EQ(Encoded(c), std::string(c.bytes, static_cast<size_t>(c.width)));
    EXPECT_EQ(Decoded(c), c.value);
  }
}

// The filler 0xAA marks untouched bytes. Eight bytes written from offset 1 fill 1 to 8, leaving 0
// and 9 as guards.
TEST(CodingTest, EncodingWritesOnlyItsOwnWidth) {
  unsigned char bytes[10];
  std::memset(bytes, 0xAA, sizeof bytes);
  EncodeFixed64(bytes + 1, 0, ByteOrder::kLittleEndian);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[9], 0xAA);
  EncodeFixed16(bytes + 1, 0x1234, ByteOrder::kBigEndian);
  // Offset 3 became zero in the 64-bit write, and the 16-bit write at 1 and 2 must leave it so.
  // The check therefore depends on the order of the two writes.
  EXPECT_EQ(bytes[3], 0x00);
}

}  // namespace
}  // namespace vantor
