// The seam between Vantor and the operating system: the only place that includes system headers.
// Another platform replaces the implementation files behind this header and nothing else.
#pragma once

#include <cstdint>
#include <string>

namespace vantor::platform {

// ---- Text services ----------------------------------------------------------------------------
// Code pages are the Windows numbers the engine's encoding table speaks of (1252, 932, 65001...).

inline constexpr uint32_t kCodePageUTF16 = 1200;   // UTF-16, least significant byte first
inline constexpr uint32_t kCodePageUTF8 = 65001;
inline constexpr uint32_t kCodePageASCII = 20127;
inline constexpr uint32_t kCodePageShiftJIS = 932;

// True when this system can convert text to and from `codePage`.
[[nodiscard]] bool IsCodePageAvailable(uint32_t codePage);

// Decodes `length` bytes in `codePage` into UTF-16 units, replacing each byte that starts no valid
// character by U+FFFD (for UTF-16 and UTF-32 pages, each such unit). A byte-order mark is neither
// added nor removed. Returns false (and leaves `out` empty) only when the code page is not
// available or `out` is null. `out` is cleared first; a length of zero or less decodes nothing.
[[nodiscard]] bool DecodeToUTF16(uint32_t codePage, const unsigned char* bytes, int32_t length,
                                 std::u16string* out);

// Encodes `count` UTF-16 units into `codePage`, writing "?" for each character the code page
// cannot hold (a surrogate pair is one character) and for each unpaired surrogate. Returns false
// (and leaves `out` empty) only when the code page is not available or `out` is null. `out` is
// cleared first; a count of zero or less encodes nothing.
[[nodiscard]] bool EncodeFromUTF16(uint32_t codePage, const char16_t* units, int32_t count,
                                   std::string* out);

// The code page of byte strings of no declared encoding: 1252 on every system we run on.
[[nodiscard]] uint32_t AnsiCodePage();

// The user's default language as a Windows language identifier, read from the locale
// environment (LC_ALL, then LC_CTYPE, then LANG): zh_TW 1028, zh_HK 3076, zh_SG 4100, other
// Chinese 2052, Japanese 1041, anything else 1033.
[[nodiscard]] uint16_t UserDefaultLanguage();

// ---- Clock -------------------------------------------------------------------------------------

// A moment of the local clock, fields as people write them (month 1-12, day 1-31).
struct LocalDateTime {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
};

// The current local date and time.
[[nodiscard]] LocalDateTime CurrentLocalTime();

}  // namespace vantor::platform
