// Typed SQL values: text, integer and double readings, in-place conversion, equality, and the
// normalisation of free-form date and time text into YYYY-MM-DD and HH:MM:SS.
#include "foundation/Value.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/TextEncoding.h"

namespace vantor {
namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Text in an encoding whose digits and separators are single bytes. UTF-16 text is brought to
// UTF-8 first, because reading its bytes one by one would find a zero byte after every digit.
TextString ByteText(const TextString& s) {
  return IsUTF16Code(s.Encoding()) ? ToUTF8(s) : s;
}

// The bytes of a text, positions counted from 0; a position outside the text reads as a
// non-digit, so a component whose position lies beyond the end comes out 0.
class Characters {
 public:
  explicit Characters(std::string_view text) : mText(text) {}

  [[nodiscard]] int32_t Size() const { return static_cast<int32_t>(mText.size()); }
  [[nodiscard]] bool IsDigitAt(int32_t position) const {
    return position >= 0 && position < Size() &&
           IsDigit(static_cast<unsigned char>(mText[static_cast<size_t>(position)]));
  }
  // The value of the digit at `position`; any other character (or none) counts as 0.
  [[nodiscard]] int32_t DigitAt(int32_t position) const {
    return IsDigitAt(position) ? mText[static_cast<size_t>(position)] - '0' : 0;
  }
  [[nodiscard]] int32_t Find(char c) const {
    size_t found = mText.find(c);
    return found == std::string_view::npos ? -1 : static_cast<int32_t>(found);
  }

 private:
  std::string_view mText;
};

// A year keeps at most its last nine digits, which keeps it inside 32 bits however long the run
// of digits before the separator is.
constexpr int kMaxYearDigits = 9;

void AppendPadded(std::string* out, int32_t number, int32_t width) {
  out->append(ZeroPad(number, width).View());
}

// The first digit at `start`, and a second one when the next byte is a digit.
int32_t ReadPair(const Characters& text, int32_t start) {
  int32_t value = text.DigitAt(start);
  return text.IsDigitAt(start + 1) ? value * 10 + text.DigitAt(start + 1) : value;
}

// Reads the month (or minute) right after the separator at `p` into `*value`: one digit, two when
// the second byte is a digit. Returns where the day (or second) starts, skipping the separator
// after it whatever byte that is, or -1 when the text ends before it.
int32_t ReadAfterSeparator(const Characters& text, int32_t p, int32_t* value) {
  *value = text.DigitAt(p + 1);
  if (p + 2 >= text.Size()) return -1;
  if (!text.IsDigitAt(p + 2)) return p + 3;
  *value = *value * 10 + text.DigitAt(p + 2);
  return p + 4;
}

void AppendDatePart(const Characters& text, std::string* out) {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t p = text.Find('-');
  if (p < 0) p = text.Find('/');
  if (p >= 0) {
    int32_t scale = 1;
    for (int32_t i = p - 1, digits = 0; i >= 0 && text.IsDigitAt(i); --i, ++digits) {
      if (digits < kMaxYearDigits) {
        year += text.DigitAt(i) * scale;
        scale *= 10;
      }
    }
    int32_t dayStart = ReadAfterSeparator(text, p, &month);
    if (dayStart >= 0 && dayStart < text.Size()) day = ReadPair(text, dayStart);
  }
  AppendPadded(out, year, 4);
  out->push_back('-');
  AppendPadded(out, month, 2);
  out->push_back('-');
  AppendPadded(out, day, 2);
}

void AppendTimePart(const Characters& text, std::string* out) {
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t p = text.Find(':');
  if (p >= 0) {
    // The two places before the colon count each on its own: a non-digit at either is 0.
    hour = text.DigitAt(p - 1) + 10 * text.DigitAt(p - 2);
    int32_t secondStart = ReadAfterSeparator(text, p, &minute);
    if (secondStart >= 0) second = ReadPair(text, secondStart);
  }
  AppendPadded(out, hour, 2);
  out->push_back(':');
  AppendPadded(out, minute, 2);
  out->push_back(':');
  AppendPadded(out, second, 2);
}

// "DATE ", "TIME " or "TIMESTAMP " before the stored text. Stored dates are ASCII in normal form,
// so the result is a new ASCII string; other text is joined in an encoding both sides share.
TextString Prefixed(std::string_view prefix, const TextString& stored) {
  if (!IsASCII(stored)) return Concat(TextString::FromText(prefix), stored);
  std::string joined(prefix);
  joined.append(stored.View());
  return TextString::FromText(joined);
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------------

void VantorValue::CopyNumber(const VantorValue& other) noexcept {
  mDouble = 0.0;
  if (mType == kTypeDouble) {
    mDouble = other.mDouble;
  } else if (mType == kTypeInteger || mType == kTypeBoolean) {
    mInteger = other.mInteger;
  }
}

void VantorValue::LeaveFresh() noexcept {
  mType = kTypeNone;
  mNull = true;
  mDouble = 0.0;
}

// The string is shared whatever the type, so a copy reads exactly as its original does.
VantorValue::VantorValue(const VantorValue& other) noexcept
    : mDouble(0.0), mString(other.mString), mType(other.mType), mNull(other.mNull) {
  CopyNumber(other);
}

VantorValue& VantorValue::operator=(const VantorValue& other) noexcept {
  if (this == &other) return *this;
  mString = other.mString;
  mType = other.mType;
  mNull = other.mNull;
  CopyNumber(other);
  return *this;
}

VantorValue::VantorValue(VantorValue&& other) noexcept
    : mDouble(0.0), mString(std::move(other.mString)), mType(other.mType), mNull(other.mNull) {
  CopyNumber(other);
  other.LeaveFresh();
}

VantorValue& VantorValue::operator=(VantorValue&& other) noexcept {
  if (this == &other) return *this;
  mString = std::move(other.mString);
  mType = other.mType;
  mNull = other.mNull;
  CopyNumber(other);
  other.LeaveFresh();
  return *this;
}

void VantorValue::Clear() noexcept {
  mString = TextString();
  // Zeroing the double clears all eight bytes; integer types then make their member the one in
  // use, still 0.
  mDouble = 0.0;
  if (mType != kTypeDouble) mInteger = 0;
}

// ---- Readings -----------------------------------------------------------------------------------

TextString VantorValue::GetString() const {
  if (mNull) return TextString::FromText("NULL");
  switch (mType) {
    case kTypeInteger:
      return IntegerText(mInteger);
    case kTypeString:
    case kTypeBinary:
      return mString;
    case kTypeDate:
      return Prefixed("DATE ", mString);
    case kTypeTime:
      return Prefixed("TIME ", mString);
    case kTypeTimestamp:
      return Prefixed("TIMESTAMP ", mString);
    case kTypeBoolean:
      return TextString::FromText(mInteger != 0 ? "TRUE" : "FALSE");
    case kTypeDouble:
      return FormatDouble(mDouble, 7);
    default:
      return TextString();
  }
}

TextString VantorValue::GetRawString() const {
  if (mNull) return TextString::FromText("NULL");
  if (IsTextType(mType)) return mString;
  return GetString();
}

int32_t VantorValue::GetInteger() const {
  // A NULL's payload is cleared, so it reads 0 whatever its type.
  if (mNull) return 0;
  switch (mType) {
    case kTypeInteger:
    case kTypeBoolean:
      return mInteger;
    case kTypeString:
      return ParseInteger(ByteText(mString).View());
    case kTypeDouble: {
      double x = mDouble;
      if (x != x) return 0;  // NaN
      if (x >= 2147483648.0) return std::numeric_limits<int32_t>::max();
      if (x <= -2147483649.0) return std::numeric_limits<int32_t>::min();
      return static_cast<int32_t>(x);
    }
    default:
      return 0;
  }
}

double VantorValue::GetDouble() const {
  if (mNull) return 0.0;
  switch (mType) {
    case kTypeDouble:
      return mDouble;
    case kTypeInteger:
    case kTypeBoolean:
      return mInteger;
    case kTypeString:
      return ParseDouble(ByteText(mString).View());
    default:
      return 0.0;
  }
}

// ---- Setters ------------------------------------------------------------------------------------

void VantorValue::SetInteger(int32_t value) {
  mType = kTypeInteger;
  Clear();
  mNull = false;
  mInteger = value;
}

void VantorValue::SetDouble(double value) {
  mType = kTypeDouble;
  Clear();
  mNull = false;
  mDouble = value;
}

void VantorValue::SetBoolean(bool value) {
  mType = kTypeBoolean;
  Clear();
  mNull = false;
  mInteger = value ? 1 : 0;
}

void VantorValue::SetString(const TextString& value) {
  // Taken before Clear(): `value` may be the string this value is about to release.
  TextString kept = value;
  mType = kTypeString;
  Clear();
  mNull = false;
  mString = std::move(kept);
}

void VantorValue::SetBinary(const TextString& value) {
  SetString(value);
  mType = kTypeBinary;
}

void VantorValue::SetDate(const TextString& value) {
  SetString(value);
  mType = kTypeDate;
}

void VantorValue::SetTime(const TextString& value) {
  SetString(value);
  mType = kTypeTime;
}

void VantorValue::SetTimestamp(const TextString& value) {
  SetString(value);
  mType = kTypeTimestamp;
}

void VantorValue::SetNull() {
  Clear();
  mNull = true;
}

// ---- Conversion and equality --------------------------------------------------------------------

void VantorValue::ConvertTo(uint8_t type) {
  if (type == mType) return;
  switch (type) {
    case kTypeInteger:
      SetInteger(GetInteger());
      return;
    case kTypeString:
      SetString(GetString());
      return;
    case kTypeBoolean: {
      bool result = true;
      if (mType == kTypeInteger) {
        result = GetInteger() != 0;
      } else if (mType == kTypeDouble) {
        result = GetDouble() != 0.0;
      } else {
        for (std::string_view no : {"false", "0", "f"}) {
          if (CompareNoCase(mString, TextString::FromText(no)) == 0) result = false;
        }
      }
      SetBoolean(result);
      return;
    }
    case kTypeDouble:
      SetDouble(GetDouble());
      return;
    case kTypeDate:
      SetDate(SplitDateTime(GetString(), true, false));
      return;
    case kTypeTime:
      SetTime(SplitDateTime(GetString(), false, true));
      return;
    case kTypeTimestamp:
      SetTimestamp(SplitDateTime(GetString(), true, true));
      return;
    default:
      SetString(GetString());
      mType = type;
      return;
  }
}

bool VantorValue::Equals(const VantorValue& other) const {
  if (mNull) return other.mNull;
  if (other.mNull) return false;
  if (mType == kTypeInteger || mType == kTypeBoolean) return mInteger == other.GetInteger();
  if (IsTextType(mType)) return CompareNoCase(mString, other.GetRawString()) == 0;
  if (mType == kTypeDouble) return mDouble == other.GetDouble();
  return false;
}

// ---- Supporting operations ----------------------------------------------------------------------

TextString SplitDateTime(const TextString& text, bool wantDate, bool wantTime) {
  TextString bytes = ByteText(text);
  Characters characters(bytes.View());
  std::string out;
  if (wantDate) AppendDatePart(characters, &out);
  if (wantDate && wantTime) out.push_back(' ');
  if (wantTime) AppendTimePart(characters, &out);
  return TextString::FromText(out);
}

TextString ZeroPad(int32_t number, int32_t width) {
  TextString digits = IntegerText(number);
  if (width <= digits.Length()) return digits;
  // Beyond the longest text a string may hold the result is the empty string, as for every
  // other text operation, rather than an allocation the caller's width alone decides.
  if (width > kMaxTextLength) return TextString();
  TextString padded = TextString::Uninitialised(width, kEncodingASCII);
  unsigned char* out = padded.WritableBytes(0);
  if (out == nullptr) return TextString();
  int32_t zeros = width - digits.Length();
  std::memset(out, '0', static_cast<size_t>(zeros));
  std::memcpy(out + zeros, digits.Bytes(), static_cast<size_t>(digits.Length()));
  return padded;
}

int32_t FindByte(const TextString& s, unsigned char byte) {
  const void* found = std::memchr(s.Bytes(), byte, static_cast<size_t>(s.Length()));
  if (found == nullptr) return -1;
  return static_cast<int32_t>(static_cast<const unsigned char*>(found) - s.Bytes());
}

}  // namespace vantor
