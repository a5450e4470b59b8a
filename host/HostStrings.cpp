// Host strings: allocation, reference counts and the table of live records, so that anything
// the plug-in gives back is checked before it is freed.
#include "host/HostStrings.h"

#include <cstring>
#include <new>
#include <utility>

namespace vantor::host {

namespace {

// The buffer size the shared layout states: the length byte, the text and one zero byte, or two
// for UTF-16 text. Every host buffer has room for two, so a later tag never needs a new buffer.
int32_t StatedBufferSize(int32_t length, uint32_t encoding) {
  const bool utf16 = encoding >= 0x0100 && encoding <= 0x01FF;
  return length + (utf16 ? 3 : 2);
}

}  // namespace

std::string ReadText(const TextString* s) {
  if (s == nullptr || s->buffer == nullptr || s->length <= 0) return {};
  return std::string(reinterpret_cast<const char*>(s->buffer + 1), static_cast<size_t>(s->length));
}

HostStringTable::~HostStringTable() {
  for (const TextString* s : mLive) Free(const_cast<TextString*>(s));
}

TextString* HostStringTable::Make(const void* bytes, int length, uint32_t encoding) {
  if (length <= 0 || bytes == nullptr) return nullptr;
  // The length byte, the text and two zero bytes: one terminator for byte text, two for UTF-16.
  const size_t size = static_cast<size_t>(length) + 3;
  auto* buffer = new (std::nothrow) unsigned char[size]();
  auto* record = new (std::nothrow) TextString{};
  if (buffer == nullptr || record == nullptr) {
    delete[] buffer;
    delete record;
    return nullptr;
  }
  buffer[0] = static_cast<unsigned char>(length < 255 ? length : 255);
  std::memcpy(buffer + 1, bytes, static_cast<size_t>(length));
  record->refCount = 1;
  record->buffer = buffer;
  record->bufferSize = StatedBufferSize(length, encoding);
  record->length = length;
  record->encoding = encoding;
  mLive.insert(record);
  return record;
}

bool HostStringTable::Retain(TextString* s) {
  if (!Owns(s)) return false;
  ++s->refCount;
  return true;
}

bool HostStringTable::Release(TextString* s) {
  if (s == nullptr) return true;
  if (!Owns(s)) {
    ++mRejected;
    return false;
  }
  if (--s->refCount <= 0) {
    mLive.erase(s);
    Free(s);
  }
  return true;
}

bool HostStringTable::SetEncoding(TextString* s, uint32_t encoding) {
  if (!Owns(s)) {
    ++mRejected;
    return false;
  }
  s->encoding = encoding;
  s->bufferSize = StatedBufferSize(s->length, encoding);
  return true;
}

void HostStringTable::Free(TextString* s) {
  delete[] s->buffer;
  delete s;
}

StringRef::StringRef(StringRef&& other) noexcept
    : mTable(std::exchange(other.mTable, nullptr)),
      mString(std::exchange(other.mString, nullptr)) {}

StringRef& StringRef::operator=(StringRef&& other) noexcept {
  if (this != &other) {
    Reset();
    mTable = std::exchange(other.mTable, nullptr);
    mString = std::exchange(other.mString, nullptr);
  }
  return *this;
}

void StringRef::Reset() {
  if (mTable != nullptr && mString != nullptr) (void)mTable->Release(mString);
  mString = nullptr;
}

}  // namespace vantor::host
