// The container file's tags, sizes and offsets in one place, and the codec that puts its numbers
// into bytes in either byte order. BlockStore.cpp and VirtualVolume.cpp describe the layouts.
#pragma once

#include <bit>
#include <cstdint>

#include "foundation/Coding.h"

namespace vantor {

// ---- Four-character tags, as 32-bit values whose bytes are written most significant first ------
inline constexpr uint32_t kVolumeMagic = 0x56465376;     // "VFSv": the container's first bytes
inline constexpr uint32_t kBlockStartMark = 0x426C6B53;  // "BlkS": opens every block
inline constexpr uint32_t kBlockEndMark = 0x426C6B45;    // "BlkE": closes every block
inline constexpr uint32_t kBlockMapTag = 0x424D6170;     // "BMap": opens the saved block map
inline constexpr uint32_t kFolderType = 0x666F6C64;      // "fold": the type of every folder
inline constexpr uint32_t kNewFolderType = 0x74656D70;   // "temp": a folder while it is being made

// ---- Container and blocks
// -------------------------------------------------------------------------
inline constexpr int32_t kVolumeVersion = 3;  // written by this system; 1 to 3 are read
inline constexpr int32_t kFirstBlockOffset = 8;
inline constexpr int32_t kBlockHeaderSize = 28;  // a block's payload starts at this offset
inline constexpr int32_t kBlockOverhead = 32;    // header and end mark
inline constexpr int32_t kBlockOwnerOffset = 4;
inline constexpr int32_t kBlockNextOffset = 20;
inline constexpr int32_t kBookkeepingBlockSize = 40;  // file 1's first block: an 8-byte payload
inline constexpr int32_t kNewBlockSize = 1024;
inline constexpr int32_t kSmallestReusableBlock = 256;
inline constexpr int32_t kLargestReusableBlock = 16384;
inline constexpr int32_t kLargestContainer = INT32_MAX;  // offsets travel as 32-bit integers

// ---- Files
// ----------------------------------------------------------------------------------------
inline constexpr int32_t kBookkeepingFileId = 1;
inline constexpr int32_t kRootFileId = 2;
inline constexpr int32_t kCounterOffset = 0;    // in file 1: the next file id to hand out
inline constexpr int32_t kMapLengthOffset = 4;  // in file 1: the saved map's length, then the map
inline constexpr int32_t kMapRecordHeaderSize = 8;
inline constexpr int32_t kMapEntrySize = 12;
inline constexpr int32_t kMaxOpenFiles = 32767;  // descriptors are 16-bit

// ---- Entry header: the first 256 bytes of every file from id 2 on
// ----------------------------------
inline constexpr int32_t kEntryLengthOffset = 0;
inline constexpr int32_t kEntryTypeOffset = 8;
inline constexpr int32_t kEntryParentOffset = 12;
inline constexpr int32_t kEntryCreatedOffset = 16;
inline constexpr int32_t kEntryModifiedOffset = 24;
inline constexpr int32_t kEntryNameOffset = 32;
inline constexpr int32_t kEntryNameField = 224;
inline constexpr int32_t kMaxNameBytes = 223;  // the field always ends in a zero byte
inline constexpr int32_t kEntryHeaderSize = 256;
inline constexpr int32_t kChildCountOffset = 256;  // in a folder: the count, then the child ids
inline constexpr int32_t kFirstChildOffset = 260;

// ---- Codec
// ----------------------------------------------------------------------------------------

// Version 3 stores every number most significant byte first; older versions keep some fields
// least significant byte first (see BlockStore.cpp), so each call names the order.
inline void PutUInt32(unsigned char* bytes, uint32_t value, ByteOrder order) {
  EncodeFixed32(bytes, value, order);
}

[[nodiscard]] inline uint32_t GetUInt32(const unsigned char* bytes, ByteOrder order) {
  return DecodeFixed32(bytes, order);
}

inline void PutInt32(unsigned char* bytes, int32_t value, ByteOrder order) {
  EncodeFixed32(bytes, static_cast<uint32_t>(value), order);
}

[[nodiscard]] inline int32_t GetInt32(const unsigned char* bytes, ByteOrder order) {
  return static_cast<int32_t>(DecodeFixed32(bytes, order));
}

inline void PutDouble(unsigned char* bytes, double value, ByteOrder order) {
  EncodeFixed64(bytes, std::bit_cast<uint64_t>(value), order);
}

[[nodiscard]] inline double GetDouble(const unsigned char* bytes, ByteOrder order) {
  return std::bit_cast<double>(DecodeFixed64(bytes, order));
}

// The whole number `value` holds when it is one from `low` to `high`; -1 for anything else
// (fractions, NaN, infinities). Sizes and offsets in the container are doubles on disk.
[[nodiscard]] inline int64_t WholeNumberIn(double value, int64_t low, int64_t high) {
  if (!(value >= static_cast<double>(low) && value <= static_cast<double>(high))) return -1;
  auto whole = static_cast<int64_t>(value);
  return static_cast<double>(whole) == value ? whole : -1;
}

}  // namespace vantor
