// The small encodings records are built from: byte-chunk counts, one-byte type codes and value
// payloads, all numbers most significant byte first.
//
// Byte-chunk count n: while n > 254 one byte 0xFF (standing for 254) and n -= 254, then one byte
// holding the rest (0..254). 100 = 64, 254 = FE, 255 = FF 01, 300 = FF 2E, 600 = FF FF 5C.
//
// Payload by type: integer int32; string: reserved size R int32, length L int32, text-encoding
// code int32 (0 for the empty string), L text bytes, R-L further bytes; double binary64; date,
// time, timestamp, binary: R int32, L int32, L bytes, R-L bytes; boolean one byte 0/1; none:
// nothing. A NULL is written through its readings (0, 0.0, "NULL") and reads back non-NULL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/RecentTexts.h"
#include "foundation/Value.h"
#include "volume/BinaryStream.h"

namespace vantor {

inline constexpr int32_t kTagRecord = 0x52635374;   // "RcSt"
inline constexpr int32_t kTagTrash = 0x54727368;    // "Trsh"
inline constexpr int32_t kTagRowMap = 0x524D6170;   // "RMap"
inline constexpr int32_t kTagDirty = 0x44727479;    // "Drty"
inline constexpr int32_t kTagMapEnd = 0x4D456E64;   // "MEnd"

// Writes `n` as a byte-chunk count.
bool ByteChunkEncode(BinaryStream* stream, uint32_t n);
// Reads a byte-chunk count. Reading stops at the first byte below 0xFF, at a failed read (the
// last byte obtained then counts as the final one) or, on damaged data, once the count passes
// `limit`; the answer is then above `limit`, so callers bounding a count by the bytes that remain
// see it as damage.
[[nodiscard]] uint32_t ByteChunkDecode(BinaryStream* stream, uint32_t limit = 0x7FFFFFFF);
[[nodiscard]] int32_t ByteChunkSize(uint32_t n);

bool EncodeDataType(BinaryStream* stream, uint8_t type);
[[nodiscard]] bool DecodeDataType(BinaryStream* stream, uint8_t* type);

// Writes the payload of `value`; `reserve` extra bytes of room follow the text of text types.
bool EncodeValue(BinaryStream* stream, const VantorValue& value, int32_t reserve = 0);
// Appends to `*out` the record body of `values` (the count, the column identifiers and types,
// the payloads without reserve): the bytes the stream functions above write for them.
void AppendRecordBody(const std::vector<ColumnValue>& values, std::string* out);
// Appends to `*out` the payload of one value, as AppendRecordBody writes it.
void AppendRecordValue(const VantorValue& value, std::string* out);
// Reads a payload of `type` into `*value`. Nothing is read for a type without payload (the value
// is left as it was). False when a read fails, or when a length or reserved size is negative,
// inconsistent (R < L) or would run past `limit`, the position where the enclosing record ends;
// the value then holds whatever was decoded.
[[nodiscard]] bool DecodeValue(BinaryStream* stream, uint8_t type, VantorValue* value,
                               int32_t limit = 0x7FFFFFFF);
// Decodes a whole record body held in memory (`size` bytes: the count, the column identifiers
// and types, the payloads) into `*values`, reading the bytes in place. Answers false, with
// `*values` not to be relied on, whenever the body is not exactly sound (a count or length out of
// bounds, a read past the end): the caller then decodes it through a stream, which decides what
// such a body gives. On a sound body it gives what the stream's decoding gives.
[[nodiscard]] bool DecodeRecordBody(const unsigned char* bytes, int32_t size,
                                    std::vector<ColumnValue>* values);

// Where one value of a record body lies: its column, its type and the offset of its payload.
struct FieldPlace {
  int32_t columnID = 0;
  uint8_t type = kTypeNone;
  int32_t offset = 0;
};
// Finds every value of a record body held in memory without decoding any, checking each count,
// length and reserved size as DecodeRecordBody does: false exactly where DecodeRecordBody would
// find the body unsound (short of memory for a text, which only decoding meets). With `header`,
// the bytes of the count, identifiers and types found are kept there, and a later body that
// starts with the same bytes reuses the identifiers and types in `*fields` (the records of a
// table mostly share them): the caller keeps the two together.
[[nodiscard]] bool LocateFields(const unsigned char* bytes, int32_t size,
                                std::vector<FieldPlace>* fields, std::string* header = nullptr);
// Decodes the one value `field` places in a body LocateFields accepted; false only when the
// memory for a text could not be had. With `recent`, a short string shares the record of an
// equal one made lately.
[[nodiscard]] bool DecodeField(const unsigned char* bytes, int32_t size, const FieldPlace& field,
                               VantorValue* value, RecentTexts* recent = nullptr);

// The number DecodeField would give for a field of integer, double or boolean type (a boolean as
// 0 or 1), without making a value; false for another type.
[[nodiscard]] bool DecodeNumber(const unsigned char* bytes, int32_t size, const FieldPlace& field,
                                double* number);

// The payload size of a type whose payloads all have one size (integer 4, double 8, boolean 1);
// 0 for the text types, whose size is in their payload, and for none.
[[nodiscard]] constexpr int32_t FixedPayloadSize(uint8_t type) {
  return type == kTypeInteger ? 4 : type == kTypeDouble ? 8 : type == kTypeBoolean ? 1 : 0;
}

// The bytes EncodeValue writes for `value` with no reserve.
[[nodiscard]] int32_t EncodedValueSize(const VantorValue& value);

}  // namespace vantor
