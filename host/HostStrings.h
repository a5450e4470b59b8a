// Host strings: records in the shared TextString layout that the host allocates, hands to the
// plug-in with reference counts, and frees when the last reference is given back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "vantor/plugin_abi.h"

namespace vantor::host {

// The text of any record in the shared layout, whoever made it: "" for null, for a record whose
// buffer is missing or whose length is not positive. Reads `length` bytes from buffer[1].
[[nodiscard]] std::string ReadText(const TextString* s);

// Every string record the host has made and not yet freed. Records are made with one reference;
// Release drops one and frees the record at zero. A pointer the table did not make is never
// freed: Release refuses it and counts the refusal, so a plug-in that gives back a foreign or
// already freed string shows up in RejectedReleases instead of corrupting the heap.
// Not thread-safe.
class HostStringTable {
 public:
  HostStringTable() = default;
  HostStringTable(const HostStringTable&) = delete;
  HostStringTable& operator=(const HostStringTable&) = delete;
  // Frees whatever is still live.
  ~HostStringTable();

  // A new record holding a copy of `length` bytes, tagged `encoding`, with one reference; null
  // when length <= 0 (the empty string), when bytes is null, or when memory runs out. The text is
  // followed by two zero bytes, so the record is well formed under any encoding tag; bufferSize
  // states length + 2, or length + 3 under a UTF-16 tag, as the shared layout has it.
  [[nodiscard]] TextString* Make(const void* bytes, int length,
                                 uint32_t encoding = VANTOR_ENCODING_UNKNOWN);
  [[nodiscard]] TextString* Make(std::string_view text, uint32_t encoding) {
    return Make(text.data(), static_cast<int>(text.size()), encoding);
  }

  [[nodiscard]] bool Owns(const TextString* s) const { return mLive.count(s) != 0; }
  // Adds a reference to a record this table made; false (and nothing changes) otherwise.
  bool Retain(TextString* s);
  // Drops a reference; frees the record when none remain. Null is accepted and ignored. False
  // for a pointer the table does not own, which is counted in RejectedReleases.
  bool Release(TextString* s);
  // Tags a record this table made; false for any other pointer (counted as rejected).
  bool SetEncoding(TextString* s, uint32_t encoding);

  [[nodiscard]] int64_t Live() const { return static_cast<int64_t>(mLive.size()); }
  [[nodiscard]] int64_t RejectedReleases() const { return mRejected; }
  void CountRejected() { ++mRejected; }

 private:
  static void Free(TextString* s);

  std::unordered_set<const TextString*> mLive;
  int64_t mRejected = 0;
};

// One reference to a host string, given back when the holder goes. Move-only.
class StringRef {
 public:
  StringRef() = default;
  // Takes over a reference the caller owns on a record of `table`.
  StringRef(HostStringTable* table, TextString* s) : mTable(table), mString(s) {}
  StringRef(StringRef&& other) noexcept;
  StringRef& operator=(StringRef&& other) noexcept;
  StringRef(const StringRef&) = delete;
  StringRef& operator=(const StringRef&) = delete;
  ~StringRef() { Reset(); }

  // The record for passing to the plug-in (borrowed); null for the empty string.
  [[nodiscard]] TextString* Get() const { return mString; }
  [[nodiscard]] std::string Text() const { return ReadText(mString); }
  void Reset();

 private:
  HostStringTable* mTable = nullptr;
  TextString* mString = nullptr;
};

}  // namespace vantor::host
