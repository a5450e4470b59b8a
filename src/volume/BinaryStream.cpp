// The typed operations shared by every stream, and the in-memory stream.
#include "volume/BinaryStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/Coding.h"

namespace vantor {
namespace {

// A typed read fills the value's own bytes and then puts them in order there, so a short read
// leaves in the value the bytes that arrived.
template <typename T>
const unsigned char* BytesOf(const T* value) {
  return reinterpret_cast<const unsigned char*>(value);
}

}  // namespace

// The position may lie past the length, after a seek beyond the end or a shortening, so the test
// is not for equality.
bool BinaryStream::IsAtEnd() { return GetPosition() >= GetLength(); }

bool BinaryStream::ReadExactly(void* buffer, int32_t count) {
  int32_t bytesRead = 0;
  // ReadData also answers true when the data ends early, so the count that arrived has to be
  // compared as well.
  return ReadData(buffer, count, &bytesRead) && bytesRead == count;
}

bool BinaryStream::ReadAll(std::string* bytes) {
  constexpr int32_t kPiece = 1 << 16;
  bytes->clear();
  int32_t length = GetLength();
  // A negative length counts as unknown. The caller's position is not restored: after success it
  // stands behind the last byte read.
  if (length < 0 || !SeekFromStart(0)) return false;
  while (static_cast<int32_t>(bytes->size()) < length) {
    // A length of 70000 is read as 65536 bytes and then 4464.
    int32_t want = std::min(kPiece, length - static_cast<int32_t>(bytes->size()));
    size_t at = bytes->size();
    bytes->resize(at + static_cast<size_t>(want));
    int32_t got = 0;
    bool read = ReadData(bytes->data() + at, want, &got);
    // Cuts off the part of the piece that was not filled, so that after a failure the string ends
    // with the last byte that arrived.
    bytes->resize(at + static_cast<size_t>(got > 0 ? got : 0));
    if (!read || got != want) return false;
  }
  return true;
}

bool BinaryStream::WriteByte(uint8_t value) { return WriteData(&value, 1); }

bool BinaryStream::ReadByte(uint8_t* value) { return ReadExactly(value, 1); }

bool BinaryStream::WriteShort(int16_t value) {
  unsigned char bytes[2];
  // The cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FF FE with the integer switch on
  // and FE FF with it off.
  EncodeFixed16(bytes, static_cast<uint16_t>(value), IntegerOrder());
  return WriteData(bytes, 2);
}

bool BinaryStream::ReadShort(int16_t* value) {
  if (!ReadExactly(value, 2)) return false;
  *value = static_cast<int16_t>(DecodeFixed16(BytesOf(value), IntegerOrder()));
  return true;
}

bool BinaryStream::WriteLong(int32_t value) {
  unsigned char bytes[4];
  EncodeFixed32(bytes, static_cast<uint32_t>(value), IntegerOrder());
  return WriteData(bytes, 4);
}

bool BinaryStream::ReadLong(int32_t* value) {
  if (!ReadExactly(value, 4)) return false;
  *value = static_cast<int32_t>(DecodeFixed32(BytesOf(value), IntegerOrder()));
  return true;
}

bool BinaryStream::WriteDouble(double value) {
  unsigned char bytes[8];
  // The bits are encoded as a 64-bit integer: 1.0 is 0x3FF0000000000000, so 3F comes first only
  // when both switches are on.
  EncodeFixed64(bytes, std::bit_cast<uint64_t>(value), DoubleOrder());
  return WriteData(bytes, 8);
}

bool BinaryStream::ReadDouble(double* value) {
  if (!ReadExactly(value, 8)) return false;
  *value = std::bit_cast<double>(DecodeFixed64(BytesOf(value), DoubleOrder()));
  return true;
}

// ---- Memory stream ------------------------------------------------------------------------------

bool MemoryStream::ReadData(void* buffer, int32_t count, int32_t* bytesRead) {
  *bytesRead = 0;
  if (count < 0) return false;
  auto size = static_cast<int32_t>(mBytes.size());
  // A position past the end gives 0 rather than a negative count, and the read then succeeds with
  // no bytes.
  int32_t available = mPosition < size ? size - mPosition : 0;
  int32_t n = count < available ? count : available;
  if (n > 0) std::memcpy(buffer, mBytes.data() + mPosition, static_cast<size_t>(n));
  mPosition += n;
  *bytesRead = n;
  return true;
}

bool MemoryStream::WriteData(const void* buffer, int32_t count) {
  // The sum is formed in 64 bits because two large 32-bit values could overflow. A refused write
  // changes neither bytes nor position.
  if (count < 0 || static_cast<int64_t>(mPosition) + count > kMaxTextLength) return false;
  size_t end = static_cast<size_t>(mPosition) + static_cast<size_t>(count);
  // Writing 2 bytes at position 6 of a 4-byte stream makes it 8 long, with zeros at 4 and 5. Even
  // a count of 0 extends the stream up to the position.
  if (end > mBytes.size()) mBytes.resize(end, '\0');
  if (count > 0) std::memcpy(mBytes.data() + mPosition, buffer, static_cast<size_t>(count));
  mPosition += count;
  return true;
}

bool MemoryStream::SeekFromStart(int32_t position) {
  if (position < 0) return false;
  // There is no upper check: a seek past the end leaves the length alone until something is
  // written there.
  mPosition = position;
  return true;
}

bool MemoryStream::SetLength(int32_t length) {
  if (length < 0 || length > kMaxTextLength) return false;
  mBytes.resize(static_cast<size_t>(length), '\0');
  return true;
}

}  // namespace vantor
