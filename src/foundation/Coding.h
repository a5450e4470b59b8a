// Fixed-width integers as bytes in a named order, the same on every machine: how the streams, the
// container and the stored tables put their numbers into bytes and read them back.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vantor {

// The order of a number's bytes. Files store most significant byte first, but for the two
// counters of a table's metadata block and some fields of old containers.
enum class ByteOrder : uint8_t { kBigEndian, kLittleEndian };

namespace coding_internal {

// The shift that brings byte `i` of a `width`-byte number in `order` to the lowest byte.
constexpr int Shift(size_t i, size_t width, ByteOrder order) noexcept {
  return static_cast<int>(8 * (order == ByteOrder::kBigEndian ? width - 1 - i : i));
}

// Whether `order` is the order this machine keeps numbers in.
constexpr bool IsMachineOrder(ByteOrder order) noexcept {
  return (order == ByteOrder::kBigEndian) == (std::endian::native == std::endian::big);
}

template <typename Unsigned>
constexpr Unsigned ReverseBytes(Unsigned value) noexcept {
  if constexpr (sizeof(Unsigned) == 2) return __builtin_bswap16(value);
  if constexpr (sizeof(Unsigned) == 4) return __builtin_bswap32(value);
  if constexpr (sizeof(Unsigned) == 8) return __builtin_bswap64(value);
}

// Outside constant evaluation a number moves as one copy, its bytes turned around where the
// order is not the machine's: records are walked a number at a time.
template <typename Unsigned>
constexpr void Encode(unsigned char* bytes, Unsigned value, ByteOrder order) noexcept {
  if (!std::is_constant_evaluated()) {
    const Unsigned ordered = IsMachineOrder(order) ? value : ReverseBytes(value);
    std::memcpy(bytes, &ordered, sizeof ordered);
    return;
  }
  for (size_t i = 0; i < sizeof(Unsigned); ++i) {
    bytes[i] = static_cast<unsigned char>(value >> Shift(i, sizeof(Unsigned), order));
  }
}

template <typename Unsigned>
[[nodiscard]] constexpr Unsigned Decode(const unsigned char* bytes, ByteOrder order) noexcept {
  if (!std::is_constant_evaluated()) {
    Unsigned value;
    std::memcpy(&value, bytes, sizeof value);
    return IsMachineOrder(order) ? value : ReverseBytes(value);
  }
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
