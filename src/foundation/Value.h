// One SQL value: a type code, a NULL mark and a payload (integer, double or text string).
// Knows its text, integer and double readings, converts itself in place and compares for equality.
#pragma once

#include <cstdint>

#include "foundation/TextString.h"

namespace vantor {

// Type codes. These numbers appear in database files and in the schema table.
inline constexpr uint8_t kTypeNone = 0;
inline constexpr uint8_t kTypeInteger = 3;
inline constexpr uint8_t kTypeString = 5;
inline constexpr uint8_t kTypeDouble = 7;
inline constexpr uint8_t kTypeDate = 8;       // text YYYY-MM-DD
inline constexpr uint8_t kTypeTime = 9;       // text HH:MM:SS
inline constexpr uint8_t kTypeTimestamp = 10;  // text YYYY-MM-DD HH:MM:SS
inline constexpr uint8_t kTypeBoolean = 12;   // integer 1 or 0
inline constexpr uint8_t kTypeBinary = 14;    // text holding the bytes

// True for the five types whose payload is a text string.
[[nodiscard]] constexpr bool IsTextType(uint8_t type) {
  return type == kTypeString || type == kTypeDate || type == kTypeTime ||
         type == kTypeTimestamp || type == kTypeBinary;
}

// A value owns one reference to its string when its type carries text. A NULL keeps its type
// code with the payload cleared, so it reads as 0, 0.0 and "NULL". A fresh value is kTypeNone
// and NULL. No operation fails: every reading and conversion is defined for every type.
class VantorValue {
 public:
  VantorValue() noexcept : mDouble(0.0) {}
  VantorValue(const VantorValue& other) noexcept;
  VantorValue& operator=(const VantorValue& other) noexcept;
  // A move takes the string without touching its count; the value moved from is left a fresh
  // value (kTypeNone, NULL).
  VantorValue(VantorValue&& other) noexcept;
  VantorValue& operator=(VantorValue&& other) noexcept;
  ~VantorValue() = default;

  [[nodiscard]] uint8_t GetType() const noexcept { return mType; }
  [[nodiscard]] bool IsNull() const noexcept { return mNull; }

  // Text form: "NULL"; decimal integers; strings and binaries as stored; "DATE ", "TIME " or
  // "TIMESTAMP " before the stored date text; "TRUE"/"FALSE"; doubles with 7 significant digits;
  // the empty string for a non-NULL kTypeNone.
  [[nodiscard]] TextString GetString() const;
  // "NULL" for NULL, the stored string of text types, otherwise GetString().
  [[nodiscard]] TextString GetRawString() const;
  // The stored string itself, without a copy: what GetString gives for a non-NULL kTypeString.
  // Empty for the types that carry no text. Valid while the value is neither changed nor gone.
  [[nodiscard]] const TextString& StoredString() const noexcept { return mString; }
  // Integers and booleans as stored; strings read as decimal text; doubles truncated toward zero
  // (saturated at the 32-bit limits, NaN as 0); anything else 0.
  [[nodiscard]] int32_t GetInteger() const;
  // NULL 0.0; doubles as stored; integers and booleans widened; strings read as decimal text;
  // anything else 0.0.
  [[nodiscard]] double GetDouble() const;

  // Each setter releases the old string, sets the type code, clears the NULL mark and stores the
  // payload. Dates, times and timestamps take text already in normal form.
  void SetInteger(int32_t value);
  void SetDouble(double value);
  void SetBoolean(bool value);
  void SetString(const TextString& value);
  void SetBinary(const TextString& value);
  void SetDate(const TextString& value);
  void SetTime(const TextString& value);
  void SetTimestamp(const TextString& value);
  // Releases the string, clears the payload and sets the NULL mark; the type code stays.
  void SetNull();
  // Sets the type code alone, keeping the payload as it is: used with SetNull() to make a typed
  // NULL. REQUIRES: a text type is set only on a NULL or on a value that already carries text.
  void SetType(uint8_t type) noexcept { mType = type; }

  // Converts in place to `type`; nothing happens when the value already has it (a NULL stays
  // NULL). Every other conversion gives a non-NULL value.
  void ConvertTo(uint8_t type);

  // Equality as decided by this value's type (not symmetric across types): integers and
  // booleans compare integers, text types compare their stored text without regard to case,
  // doubles compare doubles, kTypeNone equals nothing. NULL equals exactly NULL.
  [[nodiscard]] bool Equals(const VantorValue& other) const;

 private:
  // Takes the number `other` holds for this value's type (already set); the rest is zero.
  void CopyNumber(const VantorValue& other) noexcept;
  // What a value moved from becomes: kTypeNone and NULL, its string already taken.
  void LeaveFresh() noexcept;
  void Clear() noexcept;

  union {
    int32_t mInteger;  // kTypeInteger, kTypeBoolean
    double mDouble;    // kTypeDouble
  };
  TextString mString;  // the text types

  uint8_t mType = kTypeNone;
  bool mNull = true;
};

// A value with the identifier of the column it belongs to.
class ColumnValue : public VantorValue {
 public:
  ColumnValue() noexcept = default;
  ColumnValue(const VantorValue& value, int32_t columnID) noexcept
      : VantorValue(value), mColumnID(columnID) {}

  [[nodiscard]] int32_t ColumnID() const noexcept { return mColumnID; }
  void SetColumnID(int32_t columnID) noexcept { mColumnID = columnID; }

 private:
  int32_t mColumnID = 0;
};

// The normal form of the date part (YYYY-MM-DD) and/or the time part (HH:MM:SS) of any text;
// with both wanted, the two joined by one blank.
[[nodiscard]] TextString SplitDateTime(const TextString& text, bool wantDate, bool wantTime);

// The decimal text of `number` with "0" characters before it up to `width` characters; a longer
// text is not shortened.
[[nodiscard]] TextString ZeroPad(int32_t number, int32_t width);

// The position (from 0) of the first `byte` in `s`, or -1.
[[nodiscard]] int32_t FindByte(const TextString& s, unsigned char byte);

}  // namespace vantor
