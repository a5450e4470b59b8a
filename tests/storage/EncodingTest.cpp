// Tests of the value encodings: byte-chunk counts, type bytes, payloads and their sizes, and
// damaged payloads that must not be believed.
#include "storage/Encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/StringLeakCheck.h"
#include "support/MemoryTable.h"

namespace vantor {
namespace {

// Encodes values into big-endian memory streams, compares the bytes with literal expectations, and
// decodes them again, including from damaged input. The later tests join encoded values into whole
// record bodies: Body builds one, StreamDecode reads it back step by step as the reference, and
// Describe turns either result into comparable text. The in-place decoder and the field locator
// are then run against such references over thousands of altered bodies. Types are not part of a
// value's payload, so a decoder has to know them beforehand, from the caller or from the body's
// header.
class EncodingTest : public StringLeakCheck {
 protected:
  // The byte order is set before the stream is handed out, so nothing is read or written in
  // another order. Bytes passed in are read from their start without a seek.
  static std::unique_ptr<MemoryStream> BigEndian(std::string bytes = std::string()) {
    auto stream = std::make_unique<MemoryStream>(std::move(bytes));
    stream->SetBigEndianNumbers();
    return stream;
  }
};

TEST_F(EncodingTest, ByteChunkCountsMatchTheirBytes) {
  // A byte 0xFF adds 254 and says that more follows; a smaller byte adds itself and ends the
  // count. So 600 is 254 + 254 + 92, written FF FF 5C, and 508 is 254 + 254, written FF FE, as the
  // last 254 fits in a closing byte.
  const std::pair<uint32_t, std::string> cases[] = {
      {0, std::string("\x00", 1)}, {100, "\x64"},     {254, "\xFE"},         {255, "\xFF\x01"},
      {300, "\xFF\x2E"},           {508, "\xFF\xFE"}, {600, "\xFF\xFF\x5C"},
  };
  for (const auto& [n, bytes] : cases) {
    auto stream = BigEndian();
    ASSERT_TRUE(ByteChunkEncode(stream.get(), n));
    EXPECT_EQ(stream->Bytes(), bytes) << n;
    // The size is worked out without writing, so it has to agree with what the encoder really
    // produced.
    EXPECT_EQ(ByteChunkSize(n), static_cast<int32_t>(bytes.size())) << n;
    stream->SeekFromStart(0);
    EXPECT_EQ(ByteChunkDecode(stream.get()), n);
  }
}

TEST_F(EncodingTest, NumbersAreWrittenMostSignificantByteFirst) {
  auto stream = BigEndian();
  // The three counts take 1, 2 and 3 bytes. The same six bytes are then read as a long and a
  // short, which shows the byte order directly, where a mere round trip would not.
  for (uint32_t n : {100u, 300u, 600u}) ByteChunkEncode(stream.get(), n);
  EXPECT_EQ(stream->Bytes(), "\x64\xFF\x2E\xFF\xFF\x5C");
  stream->SeekFromStart(0);
  int32_t first = 0;
  ASSERT_TRUE(stream->ReadLong(&first));
  EXPECT_EQ(static_cast<uint32_t>(first), 0x64FF2EFFu);
  int16_t last = 0;
  ASSERT_TRUE(stream->ReadShort(&last));
  // As a signed short FF5C is negative, so it is cast before it is compared with the unsigned
  // constant.
  EXPECT_EQ(static_cast<uint16_t>(last), 0xFF5Cu);
  auto doubles = BigEndian();
  doubles->WriteDouble(1.0);
  EXPECT_EQ(doubles->Bytes(), std::string("\x3F\xF0\0\0\0\0\0\0", 8));
}

TEST_F(EncodingTest, TypeBytesAndValuesRoundTrip) {
  auto stream = BigEndian();
  EncodeDataType(stream.get(), kTypeInteger);
  EncodeDataType(stream.get(), kTypeString);
  EXPECT_EQ(stream->GetLength(), 2);
  stream->SeekFromStart(0);
  uint8_t type = 0;
  ASSERT_TRUE(DecodeDataType(stream.get(), &type));
  EXPECT_EQ(type, kTypeInteger);
  ASSERT_TRUE(DecodeDataType(stream.get(), &type));
  EXPECT_EQ(type, kTypeString);

  VantorValue boolean;
  boolean.SetBoolean(true);
  VantorValue binary;
  binary.SetBinary(TextString::FromBytes("\0\1\2", 3));
  // The empty string comes last, so its header must be consumed in full for the stream to be at
  // its end after the loop.
  const VantorValue values[] = {Int(123456), Str("cool beans man!"), Dbl(-2.5), Date("1984-05-06"),
                                boolean, binary, Str("")};
  auto payloads = BigEndian();
  for (const VantorValue& value : values) {
    int32_t before = payloads->GetLength();
    ASSERT_TRUE(EncodeValue(payloads.get(), value));
    // The growth of the stream is measured for each value, so one wrong size cannot be hidden by
    // another.
    EXPECT_EQ(payloads->GetLength() - before, EncodedValueSize(value)) << value.GetString().View();
  }
  payloads->SeekFromStart(0);
  for (const VantorValue& value : values) {
    VantorValue decoded;
    // The payloads carry no types, so each one is decoded with the type of the value that was
    // written at that position.
    ASSERT_TRUE(DecodeValue(payloads.get(), value.GetType(), &decoded));
    EXPECT_EQ(decoded.GetType(), value.GetType());
    EXPECT_EQ(decoded.GetString().View(), value.GetString().View());
    EXPECT_FALSE(decoded.IsNull());
  }
  EXPECT_TRUE(payloads->IsAtEnd());
}

TEST_F(EncodingTest, PayloadsHaveTheirExactBytes) {
  struct Case {
    const char* name;
    VantorValue value;
    std::string bytes;
  };
  VantorValue utf8 = Str("\xC3\xA9");
  VantorValue raw = utf8;
  {
    TextString text = TextString::FromBytes("\xC3\xA9", 2);
    // The encoding goes into the string's header, where UTF-8 appears as the bytes 08 00 01 00.
    text.SetEncoding(kEncodingUTF8);
    utf8.SetString(text);
  }
  // A string is three four-byte numbers, namely room, length and encoding, followed by its text:
  // two UTF-8 bytes give 12 + 2 = 14. A date has only the room and the length, so ten characters
  // give 8 + 10 = 18 bytes. Literals with zero bytes need an explicit length, or they would end at
  // the first zero.
  const Case cases[] = {
      {"integer", Int(-2), "\xFF\xFF\xFF\xFE"},
      {"empty string", Str(""), std::string(12, '\0')},
      {"UTF-8 string", utf8, std::string("\0\0\0\2\0\0\0\2\x08\0\x01\0\xC3\xA9", 14)},
      {"date without its prefix", Date("1984-05-06"), std::string("\0\0\0\x0A\0\0\0\x0A", 8) + "1984-05-06"},
      {"NULL integer as 0", Null(kTypeInteger), std::string(4, '\0')},
      {"NULL string as NULL", Null(kTypeString), std::string("\0\0\0\4\0\0\0\4\0\0\x06\0NULL", 16)},
      {"NULL double as 0.0", Null(kTypeDouble), std::string(8, '\0')},
      {"untyped value writes nothing", VantorValue(), std::string()},
  };
  for (const Case& c : cases) {
    auto stream = BigEndian();
    ASSERT_TRUE(EncodeValue(stream.get(), c.value)) << c.name;
    EXPECT_EQ(stream->Bytes(), c.bytes) << c.name;
  }
  auto nullInteger = BigEndian(std::string(4, '\0'));
  VantorValue decoded;
  ASSERT_TRUE(DecodeValue(nullInteger.get(), kTypeInteger, &decoded));
  EXPECT_FALSE(decoded.IsNull()) << "a stored NULL reads back as its reading";
}

TEST_F(EncodingTest, ReservedRoomIsSkippedOnReading) {
  // R = 6, L = 3: the value owns three more bytes, and the next value starts after them.
  std::string bytes("\0\0\0\6\0\0\0\3\0\0\x06\0abcXYZ\0\0\0\x07", 22);
  // The 22 bytes are a header of 12, six bytes of room and an integer of four. A reader that moved
  // on by the length alone would start the integer at "XYZ" and not get 7.
  auto stream = BigEndian(bytes);
  VantorValue text;
  ASSERT_TRUE(DecodeValue(stream.get(), kTypeString, &text));
  EXPECT_EQ(text.GetString().View(), "abc");
  EXPECT_EQ(text.GetString().Encoding(), kEncodingASCII);
  VantorValue next;
  ASSERT_TRUE(DecodeValue(stream.get(), kTypeInteger, &next));
  EXPECT_EQ(next.GetInteger(), 7);

  auto reserving = BigEndian();
  // Two characters and a reserve of 3 give a room of 5 and a length of 2. The unused room is
  // filled with zeros, for 12 + 5 = 17 bytes.
  ASSERT_TRUE(EncodeValue(reserving.get(), Str("ab"), 3));
  EXPECT_EQ(reserving->Bytes(), std::string("\0\0\0\5\0\0\0\2\0\0\x06\0ab\0\0\0", 17));
}

TEST_F(EncodingTest, DamagedLengthsAreRefusedWithoutAllocating) {
  // Each case breaks a different rule. In the huge one, room and length agree with each other, so
  // only the comparison with the bytes at hand can refuse it; in "text past the end", 16 bytes are
  // announced and three follow.
  const std::pair<const char*, std::string> cases[] = {
      {"negative length", std::string("\0\0\0\4\xFF\xFF\xFF\xFF\0\0\0\0", 12)},
      {"length beyond its room", std::string("\0\0\0\2\0\0\0\4\0\0\0\0abcd", 16)},
      {"huge room", std::string("\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF\0\0\0\0", 12)},
      {"text past the end", std::string("\0\0\0\x10\0\0\0\x10\0\0\0\0abc", 15)},
      {"truncated header", std::string("\0\0\0", 3)},
  };
  for (const auto& [name, bytes] : cases) {
    auto stream = BigEndian(bytes);
    VantorValue value;
    EXPECT_FALSE(DecodeValue(stream.get(), kTypeString, &value, stream->GetLength())) << name;
  }
  // A count made of 0xFF bytes stops once it passes its limit instead of reading on.
  auto ones = BigEndian(std::string(1000, '\xFF'));
  // The first 0xFF already brings the count to 254, over the limit of 100. The caller recognises
  // the refusal by a result greater than the limit it passed.
  EXPECT_GT(ByteChunkDecode(ones.get(), 100), 100u);
  EXPECT_LT(ones->GetPosition(), 10);
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// A record body as the record file holds it: the count, each column's identifier and type, the
// payloads (a string with `reserve` bytes of room).
std::string Body(const std::vector<ColumnValue>& values, int32_t reserve = 0) {
  // The header is written in full before the payloads, hence the two loops. One integer 3 in
  // column 1 gives 01, 01, its type byte and 00 00 00 03, seven bytes in all.
  MemoryStream stream;
  stream.SetBigEndianNumbers();
  EXPECT_TRUE(ByteChunkEncode(&stream, static_cast<uint32_t>(values.size())));
  for (const ColumnValue& value : values) {
    EXPECT_TRUE(ByteChunkEncode(&stream, static_cast<uint32_t>(value.ColumnID())));
    EXPECT_TRUE(EncodeDataType(&stream, value.GetType()));
  }
  for (const ColumnValue& value : values) EXPECT_TRUE(EncodeValue(&stream, value, reserve));
  return stream.Bytes();
}

// The body decoded through a stream, as the record file's reader does without the shortcut.
bool StreamDecode(const std::string& body, std::vector<ColumnValue>* values) {
  MemoryStream stream;
  stream.SetBigEndianNumbers();
  (void)stream.WriteData(body.data(), static_cast<int32_t>(body.size()));
  (void)stream.SeekFromStart(0);
  const auto end = static_cast<int32_t>(body.size());
  uint32_t count = ByteChunkDecode(&stream, static_cast<uint32_t>(end));
  // A column takes at least two header bytes, one for its identifier and one for its type. With
  // nine bytes left, a count of 5 is therefore impossible, as 9 / 2 is 4, and it is refused before
  // the resize can allocate for it.
  if (count > static_cast<uint32_t>(end - stream.GetPosition()) / 2) return false;
  values->resize(count);
  for (ColumnValue& value : *values) {
    uint32_t id = ByteChunkDecode(&stream, 0x7FFFFFFF);
    uint8_t type = kTypeNone;
    // An identifier over the limit would not fit the signed column number, so it is refused before
    // the cast below.
    if (id > 0x7FFFFFFF || !DecodeDataType(&stream, &type)) return false;
    value.SetColumnID(static_cast<int32_t>(id));
    value.SetType(type);
    value.SetNull();
  }
  // The payloads follow the whole header, so they need a second pass, which relies on the types
  // set by the first.
  for (ColumnValue& value : *values) {
    if (!DecodeValue(&stream, value.GetType(), &value, end)) return false;
  }
  // Bytes left over after the last payload are accepted; only a position past the end is an error.
  return stream.GetPosition() <= end;
}

// Puts identifier, type, text and encoding into one string, so two decodings compare at once and a
// failure prints both.
std::string Describe(const std::vector<ColumnValue>& values) {
  std::string text;
  for (const ColumnValue& value : values) {
    text += std::to_string(value.ColumnID()) + ":" + std::to_string(value.GetType()) + ":" +
            std::string(value.GetString().View()) + ":" +
            std::to_string(value.GetRawString().Encoding()) + " ";
  }
  return text;
}

class RecordBodyTest : public StringLeakCheck {};

// Decoding a body in place gives what the stream gives on every sound body, and refuses every
// body cut short; on any bytes at all, what it accepts the stream accepts alike.
TEST_F(RecordBodyTest, DecodingInPlaceGivesWhatTheStreamGives) {
  VantorValue utf8 = Str("héllo");
  TextString text = utf8.GetString();
  text.SetEncoding(kEncodingUTF8);
  utf8.SetString(text);
  // Column 300 needs two bytes for its identifier, 254 + 46, so the header entries are not all of
  // one size.
  std::vector<ColumnValue> row{ColumnValue(Int(-7), 1),         ColumnValue(Dbl(2.5), 2),
                               ColumnValue(Str(""), 3),         ColumnValue(utf8, 300),
                               ColumnValue(Date("2004-03-07"), 5), ColumnValue(Null(kTypeString), 6),
                               ColumnValue(Null(kTypeInteger), 7)};
  VantorValue flag;
  flag.SetBoolean(true);
  row.emplace_back(flag, 8);
  for (int32_t reserve : {0, 5}) {
    const std::string body = Body(row, reserve);
    std::vector<ColumnValue> inPlace;
    std::vector<ColumnValue> streamed;
    ASSERT_TRUE(DecodeRecordBody(reinterpret_cast<const unsigned char*>(body.data()),
                                 static_cast<int32_t>(body.size()), &inPlace));
    ASSERT_TRUE(StreamDecode(body, &streamed));
    EXPECT_EQ(Describe(inPlace), Describe(streamed));
    // The cuts run from an empty body to one that lacks only its last byte.
    for (size_t cut = 0; cut < body.size(); ++cut) {
      EXPECT_FALSE(DecodeRecordBody(reinterpret_cast<const unsigned char*>(body.data()),
                                    static_cast<int32_t>(cut), &inPlace))
          << "cut at " << cut;
    }
  }
  // The fixed seed gives the same bodies in each run, so the round number in a failure is enough
  // to reproduce it.
  std::mt19937 random(3);
  const std::string sound = Body(row);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = sound;
    // One to three bytes are replaced, in a new copy of the sound body each round, so damage does
    // not build up.
    for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips) {
      bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    std::vector<ColumnValue> inPlace;
    std::vector<ColumnValue> streamed;
    // The check goes one way: a body refused in place asks nothing of the stream.
    if (DecodeRecordBody(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<int32_t>(bytes.size()), &inPlace)) {
      ASSERT_TRUE(StreamDecode(bytes, &streamed)) << round;
      EXPECT_EQ(Describe(inPlace), Describe(streamed)) << round;
    }
  }
}

// A locator that keeps the last header reuses it only for a body that starts with it: over a run
// of bodies, sound, damaged and cut short, it finds what locating each afresh finds.
TEST_F(RecordBodyTest, LocatingWithTheLastHeaderKeptFindsWhatLocatingAfreshFinds) {
  const std::string sound = Body({ColumnValue(Int(3), 1), ColumnValue(Str("some text"), 2),
                                  ColumnValue(Dbl(1.5), 3), ColumnValue(Str(""), 4)});
  const std::string other = Body({ColumnValue(Str("x"), 1), ColumnValue(Int(9), 2)});
  std::mt19937 random(11);
  // These two outlive the rounds, so each body meets the places and the header left by the one
  // before, even if that one was damaged.
  std::vector<FieldPlace> kept;
  std::string header;
  auto same = [](const std::vector<FieldPlace>& a, const std::vector<FieldPlace>& b) {
    // The sizes are compared first, which also keeps the loop from indexing past the end of the
    // second list.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].columnID != b[i].columnID || a[i].type != b[i].type || a[i].offset != b[i].offset) {
        return false;
      }
    }
    return true;
  };
  for (int round = 0; round < 3000; ++round) {
    // The other body has two columns in place of four, so a kept header has to be given up and
    // found anew whenever the bodies change.
    std::string bytes = round % 7 == 0 ? other : sound;
    // Damage comes before the cut, as a cut may leave nothing and the remainder by a size of 0 is
    // undefined. Round 7 meets all three conditions: the other body, one byte replaced, then cut.
    if (round % 3 == 1) bytes[random() % bytes.size()] = static_cast<char>(random());
    if (round % 5 == 2) bytes.resize(random() % bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<int32_t>(bytes.size());
    std::vector<FieldPlace> fresh;
    const bool foundFresh = LocateFields(data, size, &fresh);
    const bool foundKept = LocateFields(data, size, &kept, &header);
    ASSERT_EQ(foundKept, foundFresh) << round;
    // The places are compared only after a success; after a refusal just the two results have to
    // agree.
    if (foundFresh) {
      ASSERT_TRUE(same(kept, fresh)) << round;
    }
  }
}

}  // namespace
}  // namespace vantor
