// Text strings: record management, pieces, joins, comparisons and number texts.
// Encoding conversions live in TextEncoding.cpp; Unicode case tables in UnicodeCase.cpp.
#include "foundation/TextString.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/Coding.h"
#include "foundation/SmallObjectPool.h"
#include "foundation/TextEncoding.h"
#include "foundation/UnicodeCase.h"

namespace vantor {
namespace {

// Makes, shares, cuts, joins and compares the reference-counted text records, and turns numbers
// into text and back. New records come from Make, which picks the memory layout and hands over to
// Fill; Release undoes that layout when the last holder lets go. Pieces and joins build a fresh
// record before the old one is dropped, so a source may be the string being assigned to. Texts
// whose encodings differ go through BringToCommonEncoding before their bytes are joined or, when
// both encodings are known, compared. The live-record count below is shared by all strings: Fill
// raises it and Release lowers it, with no locking, just like the reference counts.
int64_t gLiveRecords = 0;

// Bytes after the text: one zero, two for UTF-16 text so the units end in a zero unit.
int32_t TrailingZeros(uint32_t encoding) { return IsUTF16Code(encoding) ? 2 : 1; }

// The folding table: identity except a-z and thirty accented lower-case letters of the
// Mac OS Roman set, which map to their capitals.
constexpr unsigned char kFoldPairs[][2] = {
    {0x87, 0xE7}, {0x88, 0xCB}, {0x89, 0xE5}, {0x8A, 0x80}, {0x8B, 0xCC}, {0x8C, 0x81},
    {0x8D, 0x82}, {0x8E, 0x83}, {0x8F, 0xE9}, {0x90, 0xE6}, {0x91, 0xE8}, {0x92, 0xEA},
    {0x93, 0xED}, {0x94, 0xEB}, {0x95, 0xEC}, {0x96, 0x84}, {0x97, 0xEE}, {0x98, 0xF1},
    {0x99, 0xEF}, {0x9A, 0x85}, {0x9B, 0xCD}, {0x9C, 0xF2}, {0x9D, 0xF4}, {0x9E, 0xF3},
    {0x9F, 0x86}, {0xBE, 0xAE}, {0xBF, 0xAF}, {0xCF, 0xCE}, {0xD8, 0xD9}, {0xF5, 0x49},
};

// Built by a constexpr constructor, so the table is a compile-time constant and can be used during
// start-up of other objects. The identity fill has to come first, since the two later loops
// overwrite only the entries that change. For example 'a' (0x61) becomes 0x41 and 0x8A becomes
// 0x80, while 0x80 keeps its own value.
struct FoldTable {
  unsigned char map[256];
  constexpr FoldTable() : map() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<unsigned char>(c - 'a' + 'A');
    // The last pair sends 0xF5 to 0x49, the ASCII letter I, so that byte compares equal to both
    // 'i' and 'I' once folded.
    for (const auto& pair : kFoldPairs) map[pair[0]] = pair[1];
  }
};
constexpr FoldTable kFoldTable;

int Sign(int value) { return (value > 0) - (value < 0); }

// The folding choice is a template parameter, so the loop carries no run-time test for it. Because
// letters fold to capitals, the order can differ between the two forms: '_' (0x5F) sorts before
// 'a' (0x61) in the binary form, but after it in the folded form, where 'a' counts as 0x41.
template <bool kFold>
int CompareRanges(const unsigned char* a, int32_t aLength, const unsigned char* b,
                  int32_t bLength) {
  int32_t common = aLength < bLength ? aLength : bLength;
  for (int32_t i = 0; i < common; ++i) {
    unsigned char x = kFold ? kFoldTable.map[a[i]] : a[i];
    unsigned char y = kFold ? kFoldTable.map[b[i]] : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  // Reached when the shorter text is a prefix of the longer: "ab" against "abc" gives Sign(2 - 3),
  // which is -1. The subtraction cannot overflow as long as both lengths are zero or more.
  return Sign(aLength - bLength);
}

template <bool kFold>
int CompareStrings(const TextString& a, const TextString& b) {
  // Two empty strings both have a null record and so end here too.
  if (a.SameRecord(b)) return 0;
  // Extra holders are taken because BringToCommonEncoding replaces the strings it is given, and
  // the caller's strings must stay as they are.
  TextString left = a;
  TextString right = b;
  if (left.Encoding() != right.Encoding() && left.Encoding() != kEncodingUnknown &&
      right.Encoding() != kEncodingUnknown) {
    (void)BringToCommonEncoding(&left, &right);  // on failure the bytes compare as they are
  }
  return CompareRanges<kFold>(left.Bytes(), left.Length(), right.Bytes(), right.Length());
}

// Checked length of joining two texts; -1 when it would pass kMaxTextLength.
int32_t JoinedLength(int32_t a, int32_t b) {
  // Added in 64 bits, because two lengths of 1 << 30 sum to 1 << 31, which does not fit in an
  // int32_t.
  int64_t total = static_cast<int64_t>(a) + b;
  return total > kMaxTextLength ? -1 : static_cast<int32_t>(total);
}

// Takes a begin and end pointer because std::to_chars writes no terminating zero; the text ends
// where its result pointer says.
TextString NumberText(const char* begin, const char* end) {
  return TextString::FromText(std::string_view(begin, static_cast<size_t>(end - begin)));
}

}  // namespace

// ---- Records ------------------------------------------------------------------------------------

TextString TextString::Make(const void* bytes, int32_t length, uint32_t encoding) {
  // A length of zero must give the null record here, since IsEmpty tests nothing but the pointer.
  if (length <= 0 || length > kMaxTextLength) return TextString();
  // One length byte, the text and its zeros: 5 bytes of ASCII need 7, and 6 bytes of UTF-16 need
  // 9. At kMaxTextLength the sum still fits in an int32_t.
  int32_t bufferSize = length + 1 + TrailingZeros(encoding);
  // A short text's bytes follow its record in one block: one allocation, and one place in
  // memory for a reader to reach.
  const size_t together = sizeof(TextStringRecord) + static_cast<size_t>(bufferSize);
  if (together <= SmallObjectPool::kPoolMaxRequest) {
    auto* record = static_cast<TextStringRecord*>(SmallObjectPool::Allocate(together));
    if (record == nullptr) return TextString();
    return Fill(record, reinterpret_cast<unsigned char*>(record + 1), bufferSize, bytes, length,
                encoding);
  }
  auto* record =
      static_cast<TextStringRecord*>(SmallObjectPool::Allocate(sizeof(TextStringRecord)));
  if (record == nullptr) return TextString();
  auto* buffer = static_cast<unsigned char*>(SmallObjectPool::Allocate(bufferSize));
  // The record was already allocated, so it goes back to the pool before giving up; otherwise it
  // would leak. The size passed must be the one it was allocated with.
  if (buffer == nullptr) {
    SmallObjectPool::Free(record, sizeof(TextStringRecord));
    return TextString();
  }
  return Fill(record, buffer, bufferSize, bytes, length, encoding);
}

// Writes the whole buffer and then the record, whose memory is still raw when it arrives. The new
// record starts with a count of 1, which belongs to the returned holder, so the private
// constructor must not add another.
TextString TextString::Fill(TextStringRecord* record, unsigned char* buffer, int32_t bufferSize,
                            const void* bytes, int32_t length, uint32_t encoding) {
  // Saturates at 255, so the byte alone cannot tell 255 from 300; the record's `length` is the
  // exact value.
  buffer[0] = static_cast<unsigned char>(length < 255 ? length : 255);
  if (bytes != nullptr) {
    std::memcpy(buffer + 1, bytes, static_cast<size_t>(length));
  } else {
    // Uninitialised passes null bytes, and its text must read as zeros until it is written.
    std::memset(buffer + 1, 0, static_cast<size_t>(length));
  }
  std::memset(buffer + 1 + length, 0, static_cast<size_t>(bufferSize - 1 - length));
  *record = TextStringRecord{1, buffer, bufferSize, length, encoding};
  ++gLiveRecords;
  return TextString(record);
}

// Gives up this holder's reference and leaves it empty, so a second call does nothing. The
// buffer's position tells which of Make's two layouts is being freed: right behind the record
// means one block, anything else two blocks. A change to the layout in Make has to be matched
// here, sizes included.
void TextString::Release() noexcept {
  if (mRecord == nullptr) return;
  if (--mRecord->refCount == 0) {
    const auto bufferSize = static_cast<size_t>(mRecord->bufferSize);
    if (mRecord->buffer == reinterpret_cast<unsigned char*>(mRecord + 1)) {
      SmallObjectPool::Free(mRecord, sizeof(TextStringRecord) + bufferSize);
    } else {
      // The buffer goes first because its address is stored in the record.
      SmallObjectPool::Free(mRecord->buffer, bufferSize);
      SmallObjectPool::Free(mRecord, sizeof(TextStringRecord));
    }
    --gLiveRecords;
  }
  mRecord = nullptr;
}

TextString::TextString(const TextString& other) noexcept : mRecord(other.mRecord) {
  if (mRecord != nullptr) ++mRecord->refCount;
}

// The reference changes hands without touching the count, so the source must be cleared or its
// destructor would release the same reference again.
TextString::TextString(TextString&& other) noexcept : mRecord(other.mRecord) {
  other.mRecord = nullptr;
}

TextString& TextString::operator=(const TextString& other) noexcept {
  // Comparing records rather than holder addresses covers self-assignment and also two holders of
  // one record, where the count is already right.
  if (mRecord != other.mRecord) {
    if (other.mRecord != nullptr) ++other.mRecord->refCount;
    Release();
    mRecord = other.mRecord;
  }
  return *this;
}

TextString& TextString::operator=(TextString&& other) noexcept {
  // Here the holders' addresses are compared, because two different holders may share a record.
  // With a count of 2, Release lowers it to 1, and the pointer taken from `other` stands for that
  // remaining reference.
  if (this != &other) {
    Release();
    mRecord = other.mRecord;
    other.mRecord = nullptr;
  }
  return *this;
}

TextString::~TextString() { Release(); }

int64_t TextString::LiveRecords() noexcept { return gLiveRecords; }

TextString TextString::FromBytes(const void* bytes, int32_t length) {
  return Make(bytes, length, kEncodingUnknown);
}

TextString TextString::FromText(std::string_view text) {
  // Checked before the cast, because a size above the int32_t range could otherwise turn into a
  // small or negative length that Make would accept or misread.
  if (text.size() > static_cast<size_t>(kMaxTextLength)) return TextString();
  return Make(text.data(), static_cast<int32_t>(text.size()), kEncodingASCII);
}

TextString TextString::FromUTF16(const char16_t* units, int32_t count) {
  // The limit is halved because the record counts bytes; the doubling below then cannot exceed
  // kMaxTextLength.
  if (count <= 0 || count > kMaxTextLength / 2) return TextString();
  return Make(units, count * 2, kEncodingUTF16);
}

TextString TextString::Uninitialised(int32_t length, uint32_t encoding) {
  return Make(nullptr, length, encoding);
}

// ---- Access -------------------------------------------------------------------------------------

const unsigned char* TextString::Bytes() const noexcept {
  static const unsigned char kEmpty[2] = {0, 0};
  return mRecord ? mRecord->buffer + 1 : kEmpty;
}

std::string_view TextString::View() const noexcept {
  return std::string_view(CText(), static_cast<size_t>(Length()));
}

const char16_t* TextString::UTF16Units() const noexcept {
  if (mRecord == nullptr || mRecord->encoding != kEncodingUTF16) return nullptr;
  // The buffer comes from the pool or the heap, so the units at offset 1 may sit on an odd
  // address: readers copy them with memcpy rather than dereferencing this pointer directly.
  return reinterpret_cast<const char16_t*>(mRecord->buffer + 1);
}

int32_t TextString::UTF16UnitCount() const noexcept {
  // UTF16Units is null for an empty string, so the record is read only when there is one. An odd
  // byte at the end is not counted.
  return UTF16Units() == nullptr ? 0 : mRecord->length / 2;
}

uint32_t TextString::Encoding() const noexcept {
  return mRecord ? mRecord->encoding : kEncodingASCII;
}

// Gives the caller a buffer no other holder sees. An unshared string is written in place and keeps
// its tag, which JoinBytes relies on; a shared one is replaced by a private copy. If that copy
// fails, this string keeps its old record. The pointer is good only while the record lives, and
// copying the holder before the writing is finished would let the writes show through the copy.
unsigned char* TextString::WritableBytes(int32_t offset) {
  if (mRecord == nullptr || offset < 0 || offset >= mRecord->length) return nullptr;
  if (mRecord->refCount > 1) {
    TextString copy = Make(mRecord->buffer + 1, mRecord->length, kEncodingUnknown);
    if (copy.IsEmpty()) return nullptr;
    *this = std::move(copy);
  }
  return mRecord->buffer + 1 + offset;
}

void TextString::SetEncoding(uint32_t encoding) {
  if (mRecord == nullptr || mRecord->encoding == encoding) return;
  // Moving between a UTF-16 code and any other code changes the buffer size, so even an unshared
  // string is rebuilt then. Make copies the bytes before the assignment releases the old record;
  // if Make fails, this string becomes empty.
  if (mRecord->refCount > 1 || TrailingZeros(encoding) != TrailingZeros(mRecord->encoding)) {
    // A tag change on a shared record would retag the other holders' text too, and UTF-16 text
    // needs room for its second trailing zero.
    *this = Make(mRecord->buffer + 1, mRecord->length, encoding);
    return;
  }
  mRecord->encoding = encoding;
}

// ---- Pieces -------------------------------------------------------------------------------------

TextString TextString::Left(int32_t count) const {
  // Tested first so that a request for the whole text shares the record instead of copying it. The
  // count is in bytes, so a cut can fall inside a multi-byte character.
  if (count >= Length()) return *this;
  if (count <= 0) return TextString();
  return Make(Bytes(), count, Encoding());
}

TextString TextString::From(int32_t position) const {
  if (position < 0) position = 0;
  if (position == 0) return *this;
  if (position >= Length()) return TextString();
  return Make(Bytes() + position, Length() - position, Encoding());
}

TextString TextString::Mid(int32_t position, int32_t count) const {
  if (position < 0) {
    // Shorten by the part that lies before the text, without overflowing on extreme inputs.
    int64_t shortened = static_cast<int64_t>(count) + position;
    // With position -2 and count 5, two bytes lie before the text and 3 remain, read from position
    // 0. With position -5 and count 3 nothing remains, and the clamp to 0 leads to the empty
    // string.
    count = shortened < 0 ? 0 : static_cast<int32_t>(shortened);
    position = 0;
  }
  if (position >= Length() || count <= 0) return TextString();
  if (position == 0 && count == Length()) return *this;
  // Comparing `count` with what is left avoids computing position + count, which could overflow
  // for a very large count.
  int32_t available = Length() - position;
  return Make(Bytes() + position, count < available ? count : available, Encoding());
}

TextString TextString::Right(int32_t count) const {
  if (count >= Length()) return *this;
  if (count <= 0) return TextString();
  return Make(Bytes() + (Length() - count), count, Encoding());
}

TextString TextString::TrimLeading() const {
  int32_t skip = 0;
  const unsigned char* bytes = Bytes();
  while (skip < Length() && (bytes[skip] == ' ' || bytes[skip] == '\t')) ++skip;
  // With nothing to skip, From(0) returns this same record; with only blanks and tabs, the
  // position equals the length and the result is empty.
  return From(skip);
}

// ---- Joining ------------------------------------------------------------------------------------

namespace {

// The bytes of `a` then `b` tagged `encoding`; empty when too long or out of memory.
TextString JoinBytes(const unsigned char* a, int32_t aLength, const unsigned char* b,
                     int32_t bLength, uint32_t encoding) {
  // The length is checked before anything is allocated or copied, so a join that is too long costs
  // no memory.
  int32_t total = JoinedLength(aLength, bLength);
  if (total < 0) return TextString();
  TextString joined = TextString::Uninitialised(total, encoding);
  // The new string has a single holder, so this returns its own buffer without a copy and the
  // encoding tag stays. Null means that the allocation failed or that the total was 0.
  unsigned char* out = joined.WritableBytes(0);
  if (out == nullptr) return TextString();
  std::memcpy(out, a, static_cast<size_t>(aLength));
  std::memcpy(out + aLength, b, static_cast<size_t>(bLength));
  return joined;
}

}  // namespace

TextString Concat(const TextString& a, const TextString& b) {
  if (b.IsEmpty()) return a;
  if (a.IsEmpty()) return b;
  // Also taken when both are kEncodingUnknown: the bytes are joined and the result stays unknown.
  if (a.Encoding() == b.Encoding()) {
    return JoinBytes(a.Bytes(), a.Length(), b.Bytes(), b.Length(), a.Encoding());
  }
  // Local holders again, since the conversion may replace both sides while `a` and `b` must not
  // change.
  TextString left = a;
  TextString right = b;
  uint32_t common = BringToCommonEncoding(&left, &right);
  return JoinBytes(left.Bytes(), left.Length(), right.Bytes(), right.Length(), common);
}

// A join builds a complete new record before the old one is released, so appending a string to
// itself works. It also means that a failed join leaves this string empty, not as it was, and that
// a long run of appends copies the growing text at every step.
void TextString::Append(const TextString& other) {
  if (other.IsEmpty()) return;
  if (IsEmpty()) {
    *this = other;
    return;
  }
  if (Encoding() != other.Encoding()) {
    *this = Concat(*this, other);
    return;
  }
  *this = JoinBytes(Bytes(), Length(), other.Bytes(), other.Length(), Encoding());
}

// The bytes take on the tag this string already has and are not converted, so the caller must pass
// text that is in that encoding.
void TextString::AppendText(std::string_view text) {
  if (text.size() > static_cast<size_t>(kMaxTextLength)) {
    *this = TextString();
    return;
  }
  auto length = static_cast<int32_t>(text.size());
  if (IsEmpty()) {
    *this = FromBytes(text.data(), length);
    return;
  }
  if (length == 0) return;
  *this = JoinBytes(Bytes(), Length(), reinterpret_cast<const unsigned char*>(text.data()), length,
                    Encoding());
}

// The third argument rules out meeting in Unicode, so a byte below 0x80 added to UTF-16 text gives
// kEncodingUnknown, whereas UTF-8 text stays UTF-8. On an empty string, which reports
// kEncodingASCII, such a byte gives ASCII text.
void TextString::AppendByte(unsigned char byte) {
  uint32_t encoding =
      byte < 0x80 ? CommonEncoding(Encoding(), kEncodingASCII, false) : kEncodingUnknown;
  *this = JoinBytes(Bytes(), Length(), &byte, 1, encoding);
}

// ---- Comparisons --------------------------------------------------------------------------------

unsigned char FoldByte(unsigned char byte) noexcept { return kFoldTable.map[byte]; }

int CompareBinary(const TextString& a, const TextString& b) { return CompareStrings<false>(a, b); }
int CompareNoCase(const TextString& a, const TextString& b) { return CompareStrings<true>(a, b); }

int CompareBinary(std::string_view a, std::string_view b) {
  return CompareRanges<false>(reinterpret_cast<const unsigned char*>(a.data()),
                              static_cast<int32_t>(a.size()),
                              reinterpret_cast<const unsigned char*>(b.data()),
                              static_cast<int32_t>(b.size()));
}

int CompareNoCase(std::string_view a, std::string_view b) {
  return CompareRanges<true>(reinterpret_cast<const unsigned char*>(a.data()),
                             static_cast<int32_t>(a.size()),
                             reinterpret_cast<const unsigned char*>(b.data()),
                             static_cast<int32_t>(b.size()));
}

// A negative length counts as 0, and a side of length 0 is not read, so its pointer may be null.
int CompareBinary(const void* a, int32_t aLength, const void* b, int32_t bLength) {
  return CompareRanges<false>(static_cast<const unsigned char*>(a), aLength < 0 ? 0 : aLength,
                              static_cast<const unsigned char*>(b), bLength < 0 ? 0 : bLength);
}

int CompareNoCase(const void* a, int32_t aLength, const void* b, int32_t bLength) {
  return CompareRanges<true>(static_cast<const unsigned char*>(a), aLength < 0 ? 0 : aLength,
                             static_cast<const unsigned char*>(b), bLength < 0 ? 0 : bLength);
}

bool IsASCII(const TextString& s) {
  if (s.IsEmpty()) return true;
  // The byte test alone would be fooled by UTF-16 text: 'A' is stored as 41 00, and both bytes are
  // below 0x80.
  if (IsUTF16Code(s.Encoding())) return false;
  const unsigned char* bytes = s.Bytes();
  for (int32_t i = 0; i < s.Length(); ++i) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}

// ---- Numbers ------------------------------------------------------------------------------------

TextString IntegerText(int32_t value) {
  // The longest result, "-2147483648", takes 11 characters, so to_chars cannot run out of room and
  // its error code needs no check.
  char text[16];
  auto result = std::to_chars(text, text + sizeof text, value);
  return NumberText(text, result.ptr);
}

TextString HexText(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[8];
  // Fills from the right with the lowest four bits first, and always runs eight times, which gives
  // the zero padding: 0x1AF becomes "000001AF".
  for (int i = 7; i >= 0; --i) {
    text[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  return NumberText(text, text + 8);
}

// Both notations use std::to_chars, which ignores the C locale. The fixed branch turns the wanted
// digits into a count of decimals; the other branch lets to_chars place the exponent and then
// shortens it.
TextString FormatDouble(double value, int digits) {
  if (value == 0) value = 0.0;  // a negative zero prints as 0
  double magnitude = std::fabs(value);
  // Room for the longest fixed text (at most 1e6 with up to ~330 decimals) or exponent text.
  char text[400];
  if (digits < 1) digits = 1;
  if (digits > 60) digits = 60;
  if (value == 0 || (magnitude >= 1e-5 && magnitude <= 1e6)) {
    int integerDigits = 0;
    // Counts the digits before the point: 1234.5 gives 4, which with 7 digits leaves 3 decimals,
    // so "1234.500" is trimmed to "1234.5". A magnitude below 1 gives 0, and all the digits become
    // decimals.
    for (double y = magnitude; y >= 1; y /= 10) ++integerDigits;
    int decimals = digits - integerDigits;
    if (decimals < 0) decimals = 0;
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    char* end = result.ptr;
    // Without decimals the zeros at the end belong to the integer part: trimming 100 at 3 digits
    // would turn it into "1".
    if (decimals > 0) {
      while (end > text && end[-1] == '0') --end;
      if (end > text && end[-1] == '.') --end;
    }
    return NumberText(text, end);
  }
  // One digit stands before the point, hence digits - 1 decimals. NaN and the infinities fail the
  // range tests above and also come here.
  auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits - 1);
  std::string formatted(text, result.ptr);
  size_t exponent = formatted.find("e+0");
  if (exponent != std::string::npos && exponent + 3 < formatted.size()) {
    // "1.500000e+07" loses the zero after the sign and becomes "1.500000e+7". Only "e+0" is
    // searched for, so 0.000001 stays "1.000000e-06", and "e+10" is untouched as well.
    formatted.erase(exponent + 2, 1);
  }
  return TextString::FromText(formatted);
}

int32_t ParseInteger(std::string_view text) noexcept {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;  // unsigned so that overflow wraps as 32-bit arithmetic does
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // "4294967295" fills all 32 bits and so comes back as -1.
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  // Negated while still unsigned: for "-2147483648" the value 0x80000000 maps to itself and
  // converts to the smallest int32_t without signed overflow.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

double ParseDouble(std::string_view text) noexcept {
  size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // The sign is taken off here because from_chars rejects a leading "+"; a minus is put back on
    // the final value, so "-1e-400" gives a negative zero.
    negative = text[i] == '-';
    ++i;
  }
  // A second sign is no number: from_chars would accept "-" after our "+".
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  double value = 0.0;
  auto result = std::from_chars(begin, end, value, std::chars_format::general);
  // from_chars leaves `value` unchanged in this case and reports overflow and underflow with the
  // same code, so the matched text itself has to be examined.
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the decimal exponent of the first significant digit
    // tells which.
    std::string_view number(begin, static_cast<size_t>(result.ptr - begin));
    size_t mark = number.find_first_of("eE");
    std::string_view mantissa = number.substr(0, mark);
    // ParseInteger also reads the exponent's sign, as in "e+400" or "e-400".
    int64_t exponent = mark == std::string_view::npos ? 0 : ParseInteger(number.substr(mark + 1));
    size_t point = mantissa.find('.');
    if (point == std::string_view::npos) point = mantissa.size();
    size_t first = mantissa.find_first_of("123456789");
    // The power of ten of the first non-zero digit: in "123.4" it is 3 - 0 - 1 = 2, in "0.001" it
    // is 1 - 4 = -3. Adding the written exponent gives 400 for "1e400", which becomes infinity,
    // and -403 for "0.001e-400", which becomes zero.
    int64_t magnitude = first < point ? static_cast<int64_t>(point - first) - 1
                                      : static_cast<int64_t>(point) - static_cast<int64_t>(first);
    value = first != std::string_view::npos && magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

TextString FourCharCodeText(uint32_t value) {
  unsigned char bytes[4];
  // The byte order is fixed by the call and not taken from the machine: 0x41424344 gives "ABCD".
  EncodeFixed32(bytes, value, ByteOrder::kBigEndian);
  return TextString::FromBytes(bytes, 4);
}

TextString TwoByteText(uint16_t value) {
  unsigned char bytes[2];
  // The low byte comes first here, so 0x4142 gives "BA".
  EncodeFixed16(bytes, value, ByteOrder::kLittleEndian);
  return TextString::FromBytes(bytes, 2);
}

// ---- Case ---------------------------------------------------------------------------------------

namespace {

// Maps the bytes as UTF-8 whatever the tag says; bytes that form no valid sequence pass through
// unchanged. When the mapping changes nothing, the caller gets the same record back, so SameRecord
// can tell that the text already had the wanted case.
TextString WithMappedCase(const TextString& s, bool upper) {
  if (s.IsEmpty()) return s;
  std::string mapped =
      upper ? UpperCaseUTF8(s.Bytes(), s.Length()) : LowerCaseUTF8(s.Bytes(), s.Length());
  if (mapped.size() == static_cast<size_t>(s.Length()) &&
      std::memcmp(mapped.data(), s.Bytes(), mapped.size()) == 0) {
    return s;
  }
  // A letter and its counterpart may take different numbers of UTF-8 bytes, so the mapped text can
  // be longer than the source and needs its own check before the cast.
  if (mapped.size() > static_cast<size_t>(kMaxTextLength)) return TextString();
  TextString result = TextString::FromBytes(mapped.data(), static_cast<int32_t>(mapped.size()));
  // FromBytes tags its result kEncodingUnknown, so the source's tag is put back here. On an empty
  // result from a failed allocation this does nothing.
  result.SetEncoding(s.Encoding());
  return result;
}

}  // namespace

TextString UpperCase(const TextString& s) { return WithMappedCase(s, true); }
TextString LowerCase(const TextString& s) { return WithMappedCase(s, false); }

}  // namespace vantor
