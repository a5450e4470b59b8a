// The engine's text: immutable, reference-counted bytes tagged with the encoding of those bytes,
// with the pieces, joins, comparisons and number texts every layer uses.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantor {

// Text-encoding codes. Any other code names a legacy encoding that matters only for conversion.
inline constexpr uint32_t kEncodingASCII = 0x0600;  // the tag of new strings made from program text
inline constexpr uint32_t kEncodingUTF16 = 0x0100;  // machine byte order, least significant first
inline constexpr uint32_t kEncodingUTF8 = 0x08000100;
inline constexpr uint32_t kEncodingUnknown = 0xFFFF;  // raw bytes; strings made from bytes start so

// Codes 0x0100 to 0x01FF count as UTF-16 where a rule says "a UTF-16 code".
[[nodiscard]] constexpr bool IsUTF16Code(uint32_t encoding) {
  return encoding >= 0x0100 && encoding <= 0x01FF;
}

// The longest text a string may hold. Operations whose result would be longer give the empty
// string, as do operations that cannot get memory.
inline constexpr int32_t kMaxTextLength = 1 << 30;

// The record behind a string, field for field as the host lays out its own strings.
// `buffer[0]` holds the length (255 when it is 255 or more), the text starts at `buffer[1]` and
// is followed by one zero byte, two for UTF-16 text. `bufferSize` is length + 2 (length + 3 for
// UTF-16 text). No record has length 0: the empty string is a null record.
struct TextStringRecord {
  int32_t refCount;
  unsigned char* buffer;
  int32_t bufferSize;
  int32_t length;
  uint32_t encoding;
};

// A holder of one reference to a string record; a null holder is the empty string, which reads
// as zero-length text and reports kEncodingASCII. Copying a holder adds a reference, destroying
// it releases one, and the record (with its buffer, both from the small-object pool) is freed
// when the last holder lets go. Only records made by this class may be released through it: the
// host layer copies strings that the host made before it keeps them.
// Not thread-safe: reference counts are plain integers.
class TextString {
 public:
  TextString() noexcept = default;
  TextString(const TextString& other) noexcept;
  TextString(TextString&& other) noexcept;
  TextString& operator=(const TextString& other) noexcept;
  TextString& operator=(TextString&& other) noexcept;
  ~TextString();

  // A copy of `length` bytes tagged kEncodingUnknown; a length of 0 or less gives the empty string.
  [[nodiscard]] static TextString FromBytes(const void* bytes, int32_t length);
  // A new string made from program text: the bytes of `text` tagged kEncodingASCII.
  [[nodiscard]] static TextString FromText(std::string_view text);
  // `count` UTF-16 units tagged kEncodingUTF16, followed by two zero bytes.
  [[nodiscard]] static TextString FromUTF16(const char16_t* units, int32_t count);
  // `length` zero bytes tagged `encoding`, to be filled in through WritableBytes before the
  // string is shared.
  [[nodiscard]] static TextString Uninitialised(int32_t length, uint32_t encoding = kEncodingUnknown);

  // The bytes, always followed by a zero byte; "" for the empty string.
  [[nodiscard]] const unsigned char* Bytes() const noexcept;
  [[nodiscard]] const char* CText() const noexcept { return reinterpret_cast<const char*>(Bytes()); }
  [[nodiscard]] std::string_view View() const noexcept;
  // The UTF-16 units: null unless the encoding is exactly kEncodingUTF16.
  [[nodiscard]] const char16_t* UTF16Units() const noexcept;
  [[nodiscard]] int32_t UTF16UnitCount() const noexcept;
  [[nodiscard]] int32_t Length() const noexcept { return mRecord ? mRecord->length : 0; }
  [[nodiscard]] bool IsEmpty() const noexcept { return mRecord == nullptr; }
  [[nodiscard]] uint32_t Encoding() const noexcept;
  [[nodiscard]] const TextStringRecord* Record() const noexcept { return mRecord; }
  [[nodiscard]] bool SameRecord(const TextString& other) const noexcept {
    return mRecord == other.mRecord;
  }

  // A writable pointer at byte `offset` of the text. A string with more than one holder is first
  // copied, and the copy is tagged kEncodingUnknown. Null when `offset` lies outside the text or
  // the copy fails.
  [[nodiscard]] unsigned char* WritableBytes(int32_t offset = 0);
  // Tags the bytes with `encoding`, first copying a string that other holders share.
  void SetEncoding(uint32_t encoding);

  // Pieces by byte position (from 0). Non-empty pieces keep the encoding; a piece that is the
  // whole string is this string itself with one more reference.
  [[nodiscard]] TextString Left(int32_t count) const;
  [[nodiscard]] TextString From(int32_t position) const;
  [[nodiscard]] TextString Mid(int32_t position, int32_t count) const;
  [[nodiscard]] TextString Right(int32_t count) const;
  // Drops leading blanks and tabs.
  [[nodiscard]] TextString TrimLeading() const;

  // Adds `other` at the end: an empty `other` changes nothing; a non-empty string of another
  // encoding becomes Concat(*this, other); otherwise the bytes are added and the encoding stays
  // (that of `other` when this string was empty).
  void Append(const TextString& other);
  // Adds the bytes of `text`; an empty string becomes the text tagged kEncodingUnknown.
  void AppendText(std::string_view text);
  // Adds one byte: below 0x80 the encoding becomes the common one of this string's and ASCII,
  // any other byte tags the result kEncodingUnknown.
  void AppendByte(unsigned char byte);

  // Live records made by this class: a debug counter that tests bring back to zero.
  [[nodiscard]] static int64_t LiveRecords() noexcept;

 private:
  explicit TextString(TextStringRecord* record) noexcept : mRecord(record) {}
  static TextString Make(const void* bytes, int32_t length, uint32_t encoding);
  // Makes `record` the record of `length` bytes (copied from `bytes`, or zeros) in `buffer`.
  static TextString Fill(TextStringRecord* record, unsigned char* buffer, int32_t bufferSize,
                         const void* bytes, int32_t length, uint32_t encoding);
  void Release() noexcept;

  TextStringRecord* mRecord = nullptr;
};

// Joins two strings: an empty side gives the other string itself; equal encodings join the
// bytes; different encodings are first brought to a common encoding (kEncodingUnknown when a
// conversion fails, in which case the bytes are joined as they are).
[[nodiscard]] TextString Concat(const TextString& a, const TextString& b);

// Three-way comparisons giving -1, 0 or 1. Bytes compare unsigned, a prefix comes first.
// Strings of different encodings, neither kEncodingUnknown, are first brought to a common one.
// The NoCase forms pass every byte through the folding table first, whatever the encoding.
[[nodiscard]] int CompareBinary(const TextString& a, const TextString& b);
[[nodiscard]] int CompareNoCase(const TextString& a, const TextString& b);
[[nodiscard]] int CompareBinary(std::string_view a, std::string_view b);
[[nodiscard]] int CompareNoCase(std::string_view a, std::string_view b);
[[nodiscard]] int CompareBinary(const void* a, int32_t aLength, const void* b, int32_t bLength);
[[nodiscard]] int CompareNoCase(const void* a, int32_t aLength, const void* b, int32_t bLength);

// The folding table behind every case-insensitive comparison of names and texts: a-z to A-Z and
// the accented lower-case letters of the Mac OS Roman set to their capitals.
[[nodiscard]] unsigned char FoldByte(unsigned char byte) noexcept;

// True for the empty string, false for any UTF-16 code, otherwise true when every byte is below
// 0x80.
[[nodiscard]] bool IsASCII(const TextString& s);

// ---- Numbers as text (new strings, tagged kEncodingASCII unless said otherwise) -----------------

// Decimal text of `value`, with "-" for negatives.
[[nodiscard]] TextString IntegerText(int32_t value);
// Eight upper-case hexadecimal digits, zero-padded.
[[nodiscard]] TextString HexText(uint32_t value);
// Automatic notation with `digits` significant digits: fixed notation for 0 and for magnitudes
// from 1e-5 to 1e6 (trailing zeros and a trailing point removed), exponent notation otherwise
// ("1.500000e+7": an exponent written "e+0d" loses its "0"). Independent of the C locale.
[[nodiscard]] TextString FormatDouble(double value, int digits = 7);
// Skips blanks (only the character 32), reads an optional sign and the digits up to the first
// non-digit in 32-bit arithmetic that wraps; no digits gives 0.
[[nodiscard]] int32_t ParseInteger(std::string_view text) noexcept;
// Skips white space and reads the longest prefix that is a decimal number; 0.0 if none. Values
// too large for a double read as infinity, too small as zero. Independent of the C locale.
[[nodiscard]] double ParseDouble(std::string_view text) noexcept;
// The four bytes of `value`, most significant first (a four-character code), kEncodingUnknown.
[[nodiscard]] TextString FourCharCodeText(uint32_t value);
// The two bytes of `value`, least significant first, kEncodingUnknown.
[[nodiscard]] TextString TwoByteText(uint16_t value);

// ---- Case mapping of UTF-8 text (the result keeps the source's encoding tag) ---------------------
[[nodiscard]] TextString UpperCase(const TextString& s);
[[nodiscard]] TextString LowerCase(const TextString& s);

}  // namespace vantor
