// Byte-chunk counts, type bytes and value payloads, with every length read from a file bounded by
// the bytes that remain, so damaged data cannot make a reader allocate or seek without bound.
#include "storage/Encoding.h"

#include <bit>
#include <cstring>
#include <string>

#include "foundation/Coding.h"

namespace vantor {
namespace {

// The text a text-carrying value is written with: the text form for strings (so a NULL is
// "NULL"), the stored text for the others (a date without its "DATE " prefix).
TextString PayloadText(const VantorValue& value) {
  return value.GetType() == kTypeString ? value.GetString() : value.GetRawString();
}

// Gives `*value` the text payload of `type`; a string's text gets its encoding code (an empty
// string keeps the default).
void SetText(uint8_t type, TextString text, int32_t encoding, VantorValue* value) {
  if (type == kTypeString && !text.IsEmpty()) text.SetEncoding(static_cast<uint32_t>(encoding));
  switch (type) {
    case kTypeString: value->SetString(text); break;
    case kTypeDate: value->SetDate(text); break;
    case kTypeTime: value->SetTime(text); break;
    case kTypeTimestamp: value->SetTimestamp(text); break;
    default: value->SetBinary(text); break;
  }
}

void AppendChunks(uint32_t n, std::string* out) {
  while (n > 254) {
    out->push_back(static_cast<char>(0xFF));
    n -= 254;
  }
  out->push_back(static_cast<char>(n));
}

void AppendFixed32(uint32_t n, std::string* out) {
  char bytes[4];
  EncodeFixed32(reinterpret_cast<unsigned char*>(bytes), n, ByteOrder::kBigEndian);
  out->append(bytes, 4);
}

// The payload of `value` with `reserve` extra bytes of room after the text of a text type.
void AppendValue(const VantorValue& value, int32_t reserve, std::string* out) {
  switch (value.GetType()) {
    case kTypeInteger:
      AppendFixed32(static_cast<uint32_t>(value.GetInteger()), out);
      return;
    case kTypeDouble: {
      char bytes[8];
      EncodeFixed64(reinterpret_cast<unsigned char*>(bytes),
                    std::bit_cast<uint64_t>(value.GetDouble()), ByteOrder::kBigEndian);
      out->append(bytes, 8);
      return;
    }
    case kTypeBoolean:
      out->push_back(static_cast<char>(value.GetInteger() != 0 ? 1 : 0));
      return;
    case kTypeString:
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeBinary: {
      TextString text = PayloadText(value);
      if (reserve < 0) reserve = 0;
      AppendFixed32(static_cast<uint32_t>(text.Length() + reserve), out);
      AppendFixed32(static_cast<uint32_t>(text.Length()), out);
      if (value.GetType() == kTypeString) {
        AppendFixed32(text.IsEmpty() ? 0 : text.Encoding(), out);
      }
      if (text.Length() > 0) {
        out->append(reinterpret_cast<const char*>(text.Bytes()),
                    static_cast<size_t>(text.Length()));
      }
      out->append(static_cast<size_t>(reserve), '\0');
      return;
    }
    default:
      return;
  }
}

}  // namespace

bool ByteChunkEncode(BinaryStream* stream, uint32_t n) {
  std::string bytes;
  AppendChunks(n, &bytes);
  return stream->WriteData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

uint32_t ByteChunkDecode(BinaryStream* stream, uint32_t limit) {
  uint64_t n = 0;
  uint8_t last = 0;
  for (;;) {
    uint8_t byte = 0;
    if (!stream->ReadByte(&byte)) {
      // A failed read ends the number; the last byte obtained counts as the final one, so the
      // 254 it added as a chunk is replaced by its own value.
      if (last == 0xFF) n = n - 254 + 0xFF;
      break;
    }
    last = byte;
    if (byte != 0xFF) {
      n += byte;
      break;
    }
    n += 254;
    if (n > limit) break;
  }
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

int32_t ByteChunkSize(uint32_t n) { return n <= 254 ? 1 : 1 + static_cast<int32_t>((n - 1) / 254); }

bool EncodeDataType(BinaryStream* stream, uint8_t type) { return stream->WriteByte(type); }

bool DecodeDataType(BinaryStream* stream, uint8_t* type) { return stream->ReadByte(type); }

bool EncodeValue(BinaryStream* stream, const VantorValue& value, int32_t reserve) {
  std::string bytes;
  AppendValue(value, reserve, &bytes);
  return stream->WriteData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void AppendRecordValue(const VantorValue& value, std::string* out) { AppendValue(value, 0, out); }

void AppendRecordBody(const std::vector<ColumnValue>& values, std::string* out) {
  AppendChunks(static_cast<uint32_t>(values.size()), out);
  for (const ColumnValue& value : values) {
    AppendChunks(static_cast<uint32_t>(value.ColumnID()), out);
    out->push_back(static_cast<char>(value.GetType()));
  }
  for (const ColumnValue& value : values) AppendValue(value, 0, out);
}

bool DecodeValue(BinaryStream* stream, uint8_t type, VantorValue* value, int32_t limit) {
  switch (type) {
    case kTypeInteger: {
      int32_t n = 0;
      bool ok = stream->ReadLong(&n);
      value->SetInteger(n);
      return ok;
    }
    case kTypeDouble: {
      double x = 0.0;
      bool ok = stream->ReadDouble(&x);
      value->SetDouble(x);
      return ok;
    }
    case kTypeBoolean: {
      uint8_t byte = 0;
      bool ok = stream->ReadByte(&byte);
      value->SetBoolean(byte != 0);
      return ok;
    }
    case kTypeString:
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeBinary: {
      int32_t reserved = 0;
      int32_t length = 0;
      int32_t encoding = static_cast<int32_t>(kEncodingUnknown);
      if (!stream->ReadLong(&reserved) || !stream->ReadLong(&length)) return false;
      if (type == kTypeString && !stream->ReadLong(&encoding)) return false;
      int32_t start = stream->GetPosition();
      // Damage: a length that is negative, larger than its room, or running past the record.
      if (length < 0 || reserved < length || start < 0 ||
          static_cast<int64_t>(start) + reserved > limit) {
        return false;
      }
      TextString text = TextString::Uninitialised(length);
      bool ok = length == 0 || (!text.IsEmpty() && stream->ReadExactly(text.WritableBytes(0), length));
      SetText(type, std::move(text), encoding, value);
      return ok && stream->SeekFromStart(start + reserved);
    }
    default:
      return true;
  }
}

namespace {

// Reads the pieces of a record body from memory; every read checks its bounds.
class BodyReader {
 public:
  BodyReader(const unsigned char* bytes, int32_t size) : mBytes(bytes), mSize(size) {}

  [[nodiscard]] int32_t Position() const { return mAt; }
  [[nodiscard]] const unsigned char* Bytes() const { return mBytes; }
  [[nodiscard]] int32_t Size() const { return mSize; }
  [[nodiscard]] int32_t Remaining() const { return mSize - mAt; }

  // A byte-chunk count that ends within the body (a count the stream would stop on as damage
  // answers false).
  [[nodiscard]] bool Chunks(uint32_t limit, uint32_t* n) {
    uint64_t total = 0;
    for (;;) {
      if (mAt >= mSize) return false;
      const unsigned char byte = mBytes[mAt++];
      if (byte != 0xFF) {
        total += byte;
        break;
      }
      total += 254;
      if (total > limit) return false;
    }
    if (total > limit) return false;
    *n = static_cast<uint32_t>(total);
    return true;
  }
  [[nodiscard]] bool Byte(uint8_t* value) {
    if (mAt >= mSize) return false;
    *value = mBytes[mAt++];
    return true;
  }
  [[nodiscard]] bool Long(int32_t* value) {
    if (Remaining() < 4) return false;
    *value = static_cast<int32_t>(DecodeFixed32(mBytes + mAt, ByteOrder::kBigEndian));
    mAt += 4;
    return true;
  }
  [[nodiscard]] bool Double(double* value) {
    if (Remaining() < 8) return false;
    *value = std::bit_cast<double>(DecodeFixed64(mBytes + mAt, ByteOrder::kBigEndian));
    mAt += 8;
    return true;
  }
  void MoveTo(int32_t position) { mAt = position; }
  [[nodiscard]] const unsigned char* Take(int32_t count) {
    if (count < 0 || Remaining() < count) return nullptr;
    const unsigned char* at = mBytes + mAt;
    mAt += count;
    return at;
  }

 private:
  const unsigned char* mBytes;
  int32_t mSize;
  int32_t mAt = 0;
};

// Reads the sizes before a text payload's bytes at `at` of a `size`-byte body (the room, the
// length and, for a string, its encoding code): where the room starts, or -1 for sizes cut
// short, a length that is negative or larger than its room, or a room running past the body.
inline int32_t TextSizes(const unsigned char* bytes, int32_t size, int32_t at, uint8_t type,
                         int32_t* reserved, int32_t* length, int32_t* encoding) {
  const int32_t sizes = type == kTypeString ? 12 : 8;
  if (at < 0 || size - at < sizes) return -1;
  *reserved = static_cast<int32_t>(DecodeFixed32(bytes + at, ByteOrder::kBigEndian));
  *length = static_cast<int32_t>(DecodeFixed32(bytes + at + 4, ByteOrder::kBigEndian));
  if (type == kTypeString) {
    *encoding = static_cast<int32_t>(DecodeFixed32(bytes + at + 8, ByteOrder::kBigEndian));
  }
  const int32_t room = at + sizes;
  if (*length < 0 || *reserved < *length || size - room < *reserved) return -1;
  return room;
}

bool TextHeader(BodyReader* body, uint8_t type, int32_t* reserved, int32_t* length,
                int32_t* encoding) {
  const int32_t room =
      TextSizes(body->Bytes(), body->Size(), body->Position(), type, reserved, length, encoding);
  if (room < 0) return false;
  body->MoveTo(room);
  return true;
}

bool DecodePayload(BodyReader* body, uint8_t type, VantorValue* value,
                   RecentTexts* recent = nullptr) {
  switch (type) {
    case kTypeInteger: {
      int32_t n = 0;
      if (!body->Long(&n)) return false;
      value->SetInteger(n);
      return true;
    }
    case kTypeDouble: {
      double x = 0.0;
      if (!body->Double(&x)) return false;
      value->SetDouble(x);
      return true;
    }
    case kTypeBoolean: {
      uint8_t byte = 0;
      if (!body->Byte(&byte)) return false;
      value->SetBoolean(byte != 0);
      return true;
    }
    case kTypeString:
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeBinary: {
      int32_t reserved = 0;
      int32_t length = 0;
      int32_t encoding = static_cast<int32_t>(kEncodingUnknown);
      if (!TextHeader(body, type, &reserved, &length, &encoding)) return false;
      const unsigned char* bytes = body->Take(reserved);
      if (recent != nullptr && type == kTypeString) {
        TextString text = recent->Share(bytes, length, static_cast<uint32_t>(encoding));
        if (length > 0 && text.IsEmpty()) return false;
        value->SetString(std::move(text));
        return true;
      }
      TextString text = TextString::Uninitialised(length);
      if (length > 0) {
        if (text.IsEmpty()) return false;
        std::memcpy(text.WritableBytes(0), bytes, static_cast<size_t>(length));
      }
      SetText(type, std::move(text), encoding, value);
      return true;
    }
    default:
      return true;
  }
}

// Where the payload of `type` that starts at `at` ends, with the checks DecodePayload makes;
// -1 when it does not end within the body's `size` bytes.
inline int32_t PayloadEnd(const unsigned char* bytes, int32_t size, int32_t at, uint8_t type) {
  int32_t end = at + FixedPayloadSize(type);
  switch (type) {
    case kTypeString:
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeBinary: {
      int32_t reserved = 0;
      int32_t length = 0;
      int32_t encoding = 0;
      const int32_t room = TextSizes(bytes, size, at, type, &reserved, &length, &encoding);
      if (room < 0) return -1;
      end = room + reserved;
      break;
    }
    default: break;
  }
  return end <= size ? end : -1;
}

// Whether the `n` bytes at `a` and `b` are the same. The header of a record is a few bytes:
// two overlapping eight-byte loads compare up to sixteen without a call.
inline bool SameBytes(const unsigned char* a, const char* b, size_t n) {
  if (n < 8 || n > 16) return std::memcmp(a, b, n) == 0;
  uint64_t a1 = 0;
  uint64_t a2 = 0;
  uint64_t b1 = 0;
  uint64_t b2 = 0;
  std::memcpy(&a1, a, 8);
  std::memcpy(&b1, b, 8);
  std::memcpy(&a2, a + n - 8, 8);
  std::memcpy(&b2, b + n - 8, 8);
  return a1 == b1 && a2 == b2;
}

}  // namespace

bool LocateFields(const unsigned char* bytes, int32_t size, std::vector<FieldPlace>* fields,
                  std::string* header) {
  BodyReader body(bytes, size);
  // Every count checked below is bounded by the bytes of the header itself, so a body that
  // starts with a header already read gives the same identifiers and types.
  if (header != nullptr && !header->empty() && header->size() <= static_cast<size_t>(size) &&
      SameBytes(bytes, header->data(), header->size())) {
    body.MoveTo(static_cast<int32_t>(header->size()));
  } else {
    if (header != nullptr) header->clear();
    uint32_t count = 0;
    if (!body.Chunks(static_cast<uint32_t>(body.Remaining()), &count) ||
        count > static_cast<uint32_t>(body.Remaining()) / 2) {
      return false;
    }
    fields->resize(count);
    for (FieldPlace& field : *fields) {
      uint32_t columnID = 0;
      if (!body.Chunks(0x7FFFFFFF, &columnID) || !body.Byte(&field.type)) return false;
      field.columnID = static_cast<int32_t>(columnID);
    }
    if (header != nullptr) {
      header->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(body.Position()));
    }
  }
  int32_t at = body.Position();
  for (FieldPlace& field : *fields) {
    field.offset = at;
    at = PayloadEnd(bytes, size, at, field.type);
    if (at < 0) return false;
  }
  return true;
}

bool DecodeField(const unsigned char* bytes, int32_t size, const FieldPlace& field,
                 VantorValue* value, RecentTexts* recent) {
  BodyReader body(bytes, size);
  body.MoveTo(field.offset);
  value->SetType(field.type);
  value->SetNull();
  return DecodePayload(&body, field.type, value, recent);
}

bool DecodeNumber(const unsigned char* bytes, int32_t size, const FieldPlace& field,
                  double* number) {
  BodyReader body(bytes, size);
  body.MoveTo(field.offset);
  switch (field.type) {
    case kTypeInteger: {
      int32_t n = 0;
      if (!body.Long(&n)) return false;
      *number = n;
      return true;
    }
    case kTypeDouble:
      return body.Double(number);
    case kTypeBoolean: {
      uint8_t byte = 0;
      if (!body.Byte(&byte)) return false;
      *number = byte != 0 ? 1.0 : 0.0;
      return true;
    }
    default:
      return false;
  }
}

bool DecodeRecordBody(const unsigned char* bytes, int32_t size, std::vector<ColumnValue>* values) {
  std::vector<FieldPlace> fields;
  if (!LocateFields(bytes, size, &fields)) return false;
  values->resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    ColumnValue& value = (*values)[i];
    value.SetColumnID(fields[i].columnID);
    if (!DecodeField(bytes, size, fields[i], &value)) return false;
  }
  return true;
}

int32_t EncodedValueSize(const VantorValue& value) {
  switch (value.GetType()) {
    case kTypeInteger:
    case kTypeDouble:
    case kTypeBoolean:
      return FixedPayloadSize(value.GetType());
    case kTypeString: return 12 + PayloadText(value).Length();
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeBinary: return 8 + PayloadText(value).Length();
    default: return 0;
  }
}

}  // namespace vantor
