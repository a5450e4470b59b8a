// A stream over bytes that the test keeps: storage objects own their streams, and a test that
// reopens a file, inspects it or damages it needs the bytes to outlive each stream.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "volume/BinaryStream.h"

namespace vantor {

class FileImageStream : public BinaryStream {
 public:
  explicit FileImageStream(std::string* bytes) : mBytes(bytes) {}

  [[nodiscard]] bool ReadData(void* buffer, int32_t count, int32_t* bytesRead) override {
    *bytesRead = 0;
    if (count < 0) return false;
    auto size = static_cast<int32_t>(mBytes->size());
    int32_t n = mPosition < size ? std::min(count, size - mPosition) : 0;
    if (n > 0) std::memcpy(buffer, mBytes->data() + mPosition, static_cast<size_t>(n));
    mPosition += n;
    *bytesRead = n;
    return true;
  }
  [[nodiscard]] bool WriteData(const void* buffer, int32_t count) override {
    if (count < 0) return false;
    size_t end = static_cast<size_t>(mPosition) + static_cast<size_t>(count);
    if (end > mBytes->size()) mBytes->resize(end, '\0');
    if (count > 0) std::memcpy(mBytes->data() + mPosition, buffer, static_cast<size_t>(count));
    mPosition += count;
    return true;
  }
  bool CloseFile() override { return true; }
  bool SeekFromStart(int32_t position) override {
    if (position < 0) return false;
    mPosition = position;
    return true;
  }
  [[nodiscard]] int32_t GetLength() override { return static_cast<int32_t>(mBytes->size()); }
  bool SetLength(int32_t length) override {
    if (length < 0) return false;
    mBytes->resize(static_cast<size_t>(length), '\0');
    return true;
  }
  [[nodiscard]] int32_t GetPosition() override { return mPosition; }

 private:
  std::string* mBytes;
  int32_t mPosition = 0;
};

inline std::unique_ptr<BinaryStream> Image(std::string* bytes) {
  return std::make_unique<FileImageStream>(bytes);
}

}  // namespace vantor
