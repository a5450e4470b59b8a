// Byte streams: a positioned sequence of bytes with a length, two byte-order switches and typed
// reads and writes of integers and doubles. Every byte the engine stores goes through one.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Coding.h"
#include "foundation/TextString.h"

namespace vantor {

// The base of all streams. Subclasses supply the eight byte operations; the typed operations
// built on them honour the switches: with the integer switch on, 16- and 32-bit integers are
// stored most significant byte first, and with both switches on doubles are too; a number whose
// switch is off is stored least significant byte first.
// Failures are answered by false; LastError() then holds the system's error code where there is
// one. Used by one thread at a time.
class BinaryStream {
 public:
  BinaryStream() = default;
  BinaryStream(const BinaryStream&) = delete;
  BinaryStream& operator=(const BinaryStream&) = delete;
  virtual ~BinaryStream() = default;

  // Reads up to `count` bytes at the position into `buffer` and advances. True when the read
  // itself succeeded; `*bytesRead` is below `count` only at the end of the data. A count of 0
  // succeeds without touching the medium.
  [[nodiscard]] virtual bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) = 0;
  // Writes `count` bytes at the position and advances, extending the stream past its end.
  [[nodiscard]] virtual bool WriteData(const void* buffer, int32_t count) = 0;
  virtual bool CloseFile() = 0;
  [[nodiscard]] virtual bool IsAtEnd();
  virtual bool SeekFromStart(int32_t position) = 0;
  [[nodiscard]] virtual int32_t GetLength() = 0;
  // Sets the length; growth fills with zero bytes. The position stays where it was.
  virtual bool SetLength(int32_t length) = 0;
  [[nodiscard]] virtual int32_t GetPosition() = 0;
  virtual void Flush() {}
  // Makes the length as it stands the length that a later opening finds, without pushing
  // anything to the medium. Only a stream that keeps its length apart from its bytes has work to
  // do; for the others the length is the medium's own and this succeeds at once.
  virtual bool PublishLength() { return true; }
  void SetBigEndian() { mSwapIntegers = true; }
  void SetLittleEndian() { mSwapIntegers = false; }
  // Turns the double switch on or off; it matters only while the integer switch is on.
  void SetSwapDoubles(bool swap) { mSwapDoubles = swap; }
  // Both switches on: every number most significant byte first, as all database files are.
  void SetBigEndianNumbers() {
    mSwapIntegers = true;
    mSwapDoubles = true;
  }

  // Typed operations: each reads or writes exactly its width; a read succeeds only when all its
  // bytes arrived.
  bool WriteByte(uint8_t value);
  [[nodiscard]] bool ReadByte(uint8_t* value);
  bool WriteShort(int16_t value);
  [[nodiscard]] bool ReadShort(int16_t* value);
  bool WriteLong(int32_t value);
  [[nodiscard]] bool ReadLong(int32_t* value);
  bool WriteDouble(double value);
  [[nodiscard]] bool ReadDouble(double* value);
  // Reads exactly `count` bytes; false when fewer arrived.
  [[nodiscard]] bool ReadExactly(void* buffer, int32_t count);
  // Replaces `*bytes` by the whole stream, GetLength() bytes from position 0, read in pieces so
  // that a length the medium does not really hold costs no more memory than the bytes that are
  // there. False (with what arrived in `*bytes`) when the length is unknown or bytes are missing.
  [[nodiscard]] bool ReadAll(std::string* bytes);

  [[nodiscard]] int32_t LastError() const { return mLastError; }

 protected:
  int32_t mLastError = 0;

 private:
  [[nodiscard]] ByteOrder IntegerOrder() const {
    return mSwapIntegers ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian;
  }
  [[nodiscard]] ByteOrder DoubleOrder() const {
    return mSwapIntegers && mSwapDoubles ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian;
  }

  bool mSwapIntegers = false;
  bool mSwapDoubles = false;
};

// A stream over bytes held in memory: for tests, fuzzing and building file images.
class MemoryStream : public BinaryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : mBytes(std::move(bytes)) {}

  [[nodiscard]] bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) override;
  [[nodiscard]] bool WriteData(const void* buffer, int32_t count) override;
  bool CloseFile() override { return true; }
  bool SeekFromStart(int32_t position) override;
  [[nodiscard]] int32_t GetLength() override { return static_cast<int32_t>(mBytes.size()); }
  bool SetLength(int32_t length) override;
  [[nodiscard]] int32_t GetPosition() override { return mPosition; }

  [[nodiscard]] const std::string& Bytes() const { return mBytes; }
  std::string& MutableBytes() { return mBytes; }

 private:
  std::string mBytes;
  int32_t mPosition = 0;
};

}  // namespace vantor
