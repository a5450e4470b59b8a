// Container files built byte by byte for the volume tests: blocks, entry headers and folder lists
// in the byte orders of each version, written independently of the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace vantor::testing_volume {

// Numbers as bytes, most or least significant first.
inline std::string Int32Bytes(uint32_t value, bool bigEndian = true) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) {
    int shift = bigEndian ? 24 - 8 * i : 8 * i;
    bytes[static_cast<size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
  }
  return bytes;
}

inline std::string DoubleBytes(double value, bool bigEndian = true) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) {
    int shift = bigEndian ? 56 - 8 * i : 8 * i;
    bytes[static_cast<size_t>(i)] = static_cast<char>((bits >> shift) & 0xFF);
  }
  return bytes;
}

inline uint32_t ReadInt32At(const std::string& bytes, size_t at, bool bigEndian = true) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int shift = bigEndian ? 24 - 8 * i : 8 * i;
    value |=
        static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i))))
        << shift;
  }
  return value;
}

inline double ReadDoubleAt(const std::string& bytes, size_t at, bool bigEndian = true) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    int shift = bigEndian ? 56 - 8 * i : 8 * i;
    bits |= static_cast<uint64_t>(static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i))))
            << shift;
  }
  double value = 0;
  std::memcpy(&value, &bits, 8);
  return value;
}

// Bytes written as hexadecimal digits, blanks ignored: "426C 6B53".
inline std::string Hex(const std::string& digits) {
  std::string bytes;
  int high = -1;
  for (char c : digits) {
    int nibble = c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                        : -1;
    if (nibble < 0) continue;
    if (high < 0) {
      high = nibble;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + nibble));
      high = -1;
    }
  }
  return bytes;
}

// A container under construction. Version 1 keeps the block headers' doubles least significant
// byte first; versions 1 and 2 keep entry headers and folder contents so.
class VolumeImage {
 public:
  explicit VolumeImage(int32_t version) : mVersion(version) {
    mBytes = "VFSv" + Int32Bytes(static_cast<uint32_t>(version));
  }

  [[nodiscard]] bool HeaderBigEndian() const { return mVersion != 1; }
  [[nodiscard]] bool EntryBigEndian() const { return mVersion >= 3; }

  // Appends a block of `size` bytes with `payload` at its start (zeros after it) and answers its
  // offset.
  int32_t AddBlock(int32_t owner, int32_t sequence, int32_t size, int32_t next,
                   const std::string& payload) {
    auto offset = static_cast<int32_t>(mBytes.size());
    std::string block = "BlkS" + Int32Bytes(static_cast<uint32_t>(owner)) +
                        Int32Bytes(static_cast<uint32_t>(sequence)) +
                        DoubleBytes(size, HeaderBigEndian()) + DoubleBytes(next, HeaderBigEndian());
    block += payload;
    block.resize(static_cast<size_t>(size) - 4, '\0');
    block += "BlkE";
    mBytes += block;
    return offset;
  }

  // File 1's first block: the next file id and a map length of 0 (most significant first in
  // every version).
  int32_t AddBookkeeping(int32_t nextId) {
    return AddBlock(1, 0, 40, 0, Int32Bytes(static_cast<uint32_t>(nextId)) + Int32Bytes(0));
  }

  void SetNext(int32_t block, int32_t next) {
    mBytes.replace(static_cast<size_t>(block) + 20, 8, DoubleBytes(next, HeaderBigEndian()));
  }
  void SetSize(int32_t block, double size) {
    mBytes.replace(static_cast<size_t>(block) + 12, 8, DoubleBytes(size, HeaderBigEndian()));
  }

  // An entry header (256 bytes) in this version's entry byte order.
  [[nodiscard]] std::string Entry(double contentLength, uint32_t type, int32_t parent,
                                  const std::string& name, double created = 100.0,
                                  double modified = 200.0) const {
    bool big = EntryBigEndian();
    std::string header = DoubleBytes(contentLength, big) + Int32Bytes(type, big) +
                         Int32Bytes(static_cast<uint32_t>(parent), big) +
                         DoubleBytes(created, big) + DoubleBytes(modified, big) + name;
    header.resize(256, '\0');
    return header;
  }

  // A folder's content: its count and ids in the entry byte order.
  [[nodiscard]] std::string ChildList(std::initializer_list<int32_t> ids) const {
    std::string list = Int32Bytes(static_cast<uint32_t>(ids.size()), EntryBigEndian());
    for (int32_t id : ids) list += Int32Bytes(static_cast<uint32_t>(id), EntryBigEndian());
    return list;
  }

  [[nodiscard]] const std::string& Bytes() const { return mBytes; }

 private:
  int32_t mVersion;
  std::string mBytes;
};

inline constexpr uint32_t kFold = 0x666F6C64;
inline constexpr uint32_t kText = 0x54455854;  // "TEXT"

}  // namespace vantor::testing_volume
