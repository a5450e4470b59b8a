// Fixed-width integers as bytes in a named order, the same on every machine: how the streams, the
// container and the stored tables put their numbers into bytes and read them back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor {

// The order of a number's bytes. Files store most significant byte first, but for the two
// counters of a table's metadata block and some fields of old containers.
enum class ByteOrder : uint8_t { kBigEndian, kLittleEndian };

namespace coding_internal {

// The shift that brings byte `i` of a `width`-byte number in `order` to the lowest byte.
constexpr int Shift(size_t i, size_t width, ByteOrder order) noexcept {
  return static_cast<int>(8 * (order == ByteOrder::kBigEndian ? width - 1 - i : i));
}

template <typename Unsigned>
constexpr void Encode(unsigned char* bytes, Unsigned value, ByteOrder order) noexcept {
  for (size_t i = 0; i < sizeof(Unsigned); ++i) {
    bytes[i] = static_cast<unsigned char>(value >> Shift(i, sizeof(Unsigned), order));
  }
}

template <typename Unsigned>
[[nodiscard]] constexpr Unsigned Decode(const unsigned char* bytes, ByteOrder order) noexcept {
  Unsigned value = 0;
  for (size_t i = 0; i < sizeof(Unsigned); ++i) {
    value |= static_cast<Unsigned>(Unsigned{bytes[i]} << Shift(i, sizeof(Unsigned), order));
  }
  return value;
}

}  // namespace coding_internal

// Writes `value` into the 2, 4 or 8 bytes at `bytes` in `order`. REQUIRES: the bytes exist.
constexpr void EncodeFixed16(unsigned char* bytes, uint16_t value, ByteOrder order) noexcept {
  coding_internal::Encode(bytes, value, order);
}
constexpr void EncodeFixed32(unsigned char* bytes, uint32_t value, ByteOrder order) noexcept {
  coding_internal::Encode(bytes, value, order);
}
constexpr void EncodeFixed64(unsigned char* bytes, uint64_t value, ByteOrder order) noexcept {
  coding_internal::Encode(bytes, value, order);
}

// The number the 2, 4 or 8 bytes at `bytes` hold in `order`. REQUIRES: the bytes exist.
[[nodiscard]] constexpr uint16_t DecodeFixed16(const unsigned char* bytes,
                                               ByteOrder order) noexcept {
  return coding_internal::Decode<uint16_t>(bytes, order);
}
[[nodiscard]] constexpr uint32_t DecodeFixed32(const unsigned char* bytes,
                                               ByteOrder order) noexcept {
  return coding_internal::Decode<uint32_t>(bytes, order);
}
[[nodiscard]] constexpr uint64_t DecodeFixed64(const unsigned char* bytes,
                                               ByteOrder order) noexcept {
  return coding_internal::Decode<uint64_t>(bytes, order);
}

}  // namespace vantor
