// Tests for typed values: readings of every type and of NULLs, setters, copying, conversion in
// every direction, equality with its asymmetry, date/time normalisation, ZeroPad and FindByte.
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/TextEncoding.h"
#include "foundation/TextString.h"

#include "support/StringLeakCheck.h"

namespace vantor {
namespace {

// Checks a value that holds a type, a NULL mark and a payload, and what each reading, setter,
// copy, conversion and comparison does with these three. Short maker functions build one value
// each; the tables store them as callables, so that every row starts from a new value. Text and T
// translate between plain strings and TextString at the edges. Conversions to dates and times rely
// on SplitDateTime, ZeroPad and FindByte, which have tables of their own at the end. Reference
// counts show where a payload is shared and when it is given up.
std::string Text(const TextString& s) { return std::string(s.View()); }

TextString T(const char* text) { return TextString::FromText(text); }

// Adds nothing to the string fixture but a name; the fixture's code still runs around each of
// these tests.
class ValueTest : public StringLeakCheck {};

// A separate suite name for the date and time splitting, on the same fixture.
class SplitDateTimeTest : public ValueTest {};

// ---- Value makers ---------------------------------------------------------------------------------

using Maker = std::function<VantorValue()>;

// A new value starts as a NULL of type kTypeNone; the setter gives it type and payload and clears
// the NULL mark. The makers that follow work alike.
VantorValue Int(int32_t n) {
  VantorValue v;
  v.SetInteger(n);
  return v;
}
VantorValue Dbl(double x) {
  VantorValue v;
  v.SetDouble(x);
  return v;
}
VantorValue Bool(bool b) {
  VantorValue v;
  v.SetBoolean(b);
  return v;
}
VantorValue Str(const char* s) {
  VantorValue v;
  v.SetString(T(s));
  return v;
}
// Takes text for convenience. A binary shows its bytes as text but reads as 0 when asked for a
// number.
VantorValue Bin(const char* s) {
  VantorValue v;
  v.SetBinary(T(s));
  return v;
}
// The text is stored as given. Setters do not check or normalise, so a test can build a date such
// as "x"; normalising happens in conversions.
VantorValue Date(const char* s) {
  VantorValue v;
  v.SetDate(T(s));
  return v;
}
VantorValue Time(const char* s) {
  VantorValue v;
  v.SetTime(T(s));
  return v;
}
VantorValue Stamp(const char* s) {
  VantorValue v;
  v.SetTimestamp(T(s));
  return v;
}
// SetNull leaves the type standing, so the result is a NULL that still knows its type. Conversion
// to boolean depends on that.
VantorValue Null(uint8_t type) {
  VantorValue v;
  v.SetType(type);
  v.SetNull();
  return v;
}
// A NULL reached from a set value, so the payload had something to clear.
VantorValue MadeNull(VantorValue v) {
  // v is a copy, so the value passed in keeps its payload.
  v.SetNull();
  return v;
}
// A non-NULL kTypeNone, which only a conversion produces.
VantorValue NonNullNone() {
  // The start must be of another type: a new value already has kTypeNone, and converting it to its
  // own type would leave it NULL.
  VantorValue v = Int(5);
  v.ConvertTo(kTypeNone);
  return v;
}
TextString Utf16(const std::u16string& units) {
  // The length passed on is in UTF-16 units, not in bytes.
  return TextString::FromUTF16(units.data(), static_cast<int32_t>(units.size()));
}
VantorValue Utf16Str(const std::u16string& units) {
  VantorValue v;
  v.SetString(Utf16(units));
  return v;
}

// ---- Readings -------------------------------------------------------------------------------------

struct ReadingCase {
  const char* name;
  // Called once for each row, so no reading of one row can disturb another.
  Maker make;
  uint8_t type;
  bool isNull;
  int32_t integer;
  double real;
  const char* text;
  // Differs from text for dates, times and timestamps, whose text form carries the type word in
  // front. For the other types in the table both are equal.
  const char* raw;
};

// A string is read as a number by its leading part, and the two number readings differ. " 3.5e2x"
// gives the integer 3, as integer reading stops at the point, but the double 350. 4294967297 is
// 2^32 + 1, so the integer wraps to 1 while the double keeps the full value.
TEST_F(ValueTest, ReadingsOfEveryType) {
  // The lambdas below use these constants without capturing them, which works because they are
  // constexpr and are passed by value.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // A double becomes an integer by dropping the fraction towards zero, so -2.9 gives -2. Outside
  // the range it stops at the nearest limit, unlike integer text, which wraps: 3e9 and infinity
  // give kMax, -3e9 gives kMin. Double texts have seven significant digits. A NULL reads as 0 and
  // as the word NULL whatever its type, even when it was made from a set value.
  const ReadingCase cases[] = {
      {"fresh", [] { return VantorValue(); }, kTypeNone, true, 0, 0.0, "NULL", "NULL"},
      {"int 42", [] { return Int(42); }, kTypeInteger, false, 42, 42.0, "42", "42"},
      {"int -7", [] { return Int(-7); }, kTypeInteger, false, -7, -7.0, "-7", "-7"},
      {"int min", [] { return Int(kMin); }, kTypeInteger, false, kMin, -2147483648.0,
       "-2147483648", "-2147483648"},
      {"string 42", [] { return Str("42"); }, kTypeString, false, 42, 42.0, "42", "42"},
      {"blank -17abc", [] { return Str(" -17abc"); }, kTypeString, false, -17, -17.0, " -17abc",
       " -17abc"},
      {"plus 5", [] { return Str("+5"); }, kTypeString, false, 5, 5.0, "+5", "+5"},
      {"letters", [] { return Str("abc"); }, kTypeString, false, 0, 0.0, "abc", "abc"},
      {"empty string", [] { return Str(""); }, kTypeString, false, 0, 0.0, "", ""},
      // Only the blank is skipped by the integer reading; the double reading skips any white space.
      {"tab 7", [] { return Str("\t7"); }, kTypeString, false, 0, 7.0, "\t7", "\t7"},
      {"exponent text", [] { return Str(" 3.5e2x"); }, kTypeString, false, 3, 350.0, " 3.5e2x",
       " 3.5e2x"},
      {"integer text wraps", [] { return Str("4294967297"); }, kTypeString, false, 1,
       4294967297.0, "4294967297", "4294967297"},
      {"double -2.9", [] { return Dbl(-2.9); }, kTypeDouble, false, -2, -2.9, "-2.9", "-2.9"},
      {"double 2.5", [] { return Dbl(2.5); }, kTypeDouble, false, 2, 2.5, "2.5", "2.5"},
      {"double pi", [] { return Dbl(3.14159265); }, kTypeDouble, false, 3, 3.14159265,
       "3.141593", "3.141593"},
      {"double 0", [] { return Dbl(0.0); }, kTypeDouble, false, 0, 0.0, "0", "0"},
      {"double 1e6", [] { return Dbl(1e6); }, kTypeDouble, false, 1000000, 1e6, "1000000",
       "1000000"},
      {"double 1.5e7", [] { return Dbl(1.5e7); }, kTypeDouble, false, 15000000, 1.5e7,
       "1.500000e+7", "1.500000e+7"},
      {"double above int range", [] { return Dbl(3e9); }, kTypeDouble, false, kMax, 3e9,
       "3.000000e+9", "3.000000e+9"},
      {"double below int range", [] { return Dbl(-3e9); }, kTypeDouble, false, kMin, -3e9,
       "-3.000000e+9", "-3.000000e+9"},
      {"double just below min", [] { return Dbl(-2147483648.5); }, kTypeDouble, false, kMin,
       -2147483648.5, "-2.147484e+9", "-2.147484e+9"},
      {"double infinity", [] { return Dbl(std::numeric_limits<double>::infinity()); },
       kTypeDouble, false, kMax, std::numeric_limits<double>::infinity(), "inf", "inf"},
      {"true", [] { return Bool(true); }, kTypeBoolean, false, 1, 1.0, "TRUE", "TRUE"},
      {"false", [] { return Bool(false); }, kTypeBoolean, false, 0, 0.0, "FALSE", "FALSE"},
      {"date", [] { return Date("1984-05-06"); }, kTypeDate, false, 0, 0.0, "DATE 1984-05-06",
       "1984-05-06"},
      {"time", [] { return Time("12:34:06"); }, kTypeTime, false, 0, 0.0, "TIME 12:34:06",
       "12:34:06"},
      {"timestamp", [] { return Stamp("1984-05-06 12:34:06"); }, kTypeTimestamp, false, 0, 0.0,
       "TIMESTAMP 1984-05-06 12:34:06", "1984-05-06 12:34:06"},
      // Binary bytes that look like a number still read as 0.
      {"binary", [] { return Bin("42"); }, kTypeBinary, false, 0, 0.0, "42", "42"},
      {"non-NULL none", NonNullNone, kTypeNone, false, 0, 0.0, "", ""},
      {"NULL integer", [] { return Null(kTypeInteger); }, kTypeInteger, true, 0, 0.0, "NULL",
       "NULL"},
      {"NULL string", [] { return Null(kTypeString); }, kTypeString, true, 0, 0.0, "NULL",
       "NULL"},
      {"NULL date", [] { return Null(kTypeDate); }, kTypeDate, true, 0, 0.0, "NULL", "NULL"},
      {"true made NULL", [] { return MadeNull(Bool(true)); }, kTypeBoolean, true, 0, 0.0, "NULL",
       "NULL"},
      {"double made NULL", [] { return MadeNull(Dbl(2.5)); }, kTypeDouble, true, 0, 0.0, "NULL",
       "NULL"},
      {"string made NULL", [] { return MadeNull(Str("42")); }, kTypeString, true, 0, 0.0, "NULL",
       "NULL"},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    VantorValue v = c.make();
    EXPECT_EQ(v.GetType(), c.type);
    EXPECT_EQ(v.IsNull(), c.isNull);
    EXPECT_EQ(v.GetInteger(), c.integer);
    EXPECT_EQ(v.GetDouble(), c.real);
    EXPECT_EQ(Text(v.GetString()), c.text);
    EXPECT_EQ(Text(v.GetRawString()), c.raw);
  }
}

TEST_F(ValueTest, NaNReadsAsZeroInteger) {
  // NaN needs its own test, as it is not equal to itself and the table compares with EXPECT_EQ.
  VantorValue v = Dbl(std::nan(""));
  // NaN is neither above nor below the integer range, so stopping at a limit does not cover it; it
  // needs a case of its own.
  EXPECT_EQ(v.GetInteger(), 0);
  EXPECT_TRUE(std::isnan(v.GetDouble()));
}

TEST_F(ValueTest, MadeTextCarriesTheDefaultEncoding) {
  // Each of these values holds no text that could be returned as it is, or, for the date, needs a
  // prefix, so GetString has to build a new text and choose its tag.
  const Maker makers[] = {
      [] { return VantorValue(); },  [] { return Int(-3); },
      [] { return Dbl(2.5); },       [] { return Bool(true); },
      [] { return Date("1984-05-06"); },
  };
  for (const Maker& make : makers) {
    TextString text = make().GetString();
    EXPECT_EQ(text.Encoding(), kEncodingASCII) << Text(text);
  }
  // A date read back from a file is tagged as raw bytes; its text form is still new ASCII text.
  VantorValue fromFile;
  // FromBytes leaves the tag at kEncodingUnknown, so the ASCII tag asserted below cannot simply
  // have been carried over from the stored text.
  fromFile.SetDate(TextString::FromBytes("1984-05-06", 10));
  TextString text = fromFile.GetString();
  EXPECT_EQ(Text(text), "DATE 1984-05-06");
  EXPECT_EQ(text.Encoding(), kEncodingASCII);
}

TEST_F(ValueTest, StringsAreReturnedAsStored) {
  TextString stored = Utf16(u"caf\u00E9");
  VantorValue v;
  v.SetString(stored);
  // The same record comes back: reading a string neither copies nor converts it, so UTF-16 text
  // leaves as UTF-16.
  EXPECT_TRUE(v.GetString().SameRecord(stored));
  EXPECT_TRUE(v.GetRawString().SameRecord(stored));
  EXPECT_EQ(v.GetRawString().Encoding(), kEncodingUTF16);

  TextString day = T("1984-05-06");
  VantorValue date;
  date.SetDate(day);
  // The raw reading of a date hands out the stored record, while GetString has to make a new one
  // for the prefix.
  EXPECT_TRUE(date.GetRawString().SameRecord(day));
}

// UTF-16 text is read by its characters, not by its bytes with a zero after every digit.
TEST_F(ValueTest, Utf16TextReadsByCharacters) {
  VantorValue v = Utf16Str(u" -42.5");
  // Read as bytes, the blank would be followed by a zero byte and the number would end before it
  // began.
  EXPECT_EQ(v.GetInteger(), -42);
  EXPECT_EQ(v.GetDouble(), -42.5);

  VantorValue date = Utf16Str(u"1984-5-6 8:4");
  date.ConvertTo(kTypeTimestamp);
  // The conversion pads each part to two digits and fills in the missing second. The other two
  // conversions of UTF-16 text here take the same care to look at characters.
  EXPECT_EQ(Text(date.GetRawString()), "1984-05-06 08:04:00");

  VantorValue no = Utf16Str(u"FALSE");
  no.ConvertTo(kTypeBoolean);
  EXPECT_EQ(no.GetInteger(), 0);
}

// ---- Setters and copying --------------------------------------------------------------------------

TEST_F(ValueTest, SettersReplaceTypePayloadAndNullMark) {
  struct SetterCase {
    const char* name;
    // Takes the value by reference, since the setter has to work on a value that already has a
    // state.
    std::function<void(VantorValue&)> set;
    uint8_t type;
    const char* raw;
  };
  const SetterCase cases[] = {
      {"integer", [](VantorValue& v) { v.SetInteger(9); }, kTypeInteger, "9"},
      {"double", [](VantorValue& v) { v.SetDouble(0.25); }, kTypeDouble, "0.25"},
      {"boolean", [](VantorValue& v) { v.SetBoolean(false); }, kTypeBoolean, "FALSE"},
      {"string", [](VantorValue& v) { v.SetString(T("s")); }, kTypeString, "s"},
      {"binary", [](VantorValue& v) { v.SetBinary(T("b")); }, kTypeBinary, "b"},
      {"date", [](VantorValue& v) { v.SetDate(T("any text")); }, kTypeDate, "any text"},
      {"time", [](VantorValue& v) { v.SetTime(T("t")); }, kTypeTime, "t"},
      {"timestamp", [](VantorValue& v) { v.SetTimestamp(T("ts")); }, kTypeTimestamp, "ts"},
  };
  // The four starts cover a NULL without a type, a NULL with a type, a payload that holds a
  // record, and a payload of plain bytes. With eight setters this makes 32 transitions.
  const Maker starts[] = {[] { return VantorValue(); }, [] { return Null(kTypeDate); },
                          [] { return Str("old"); }, [] { return Dbl(7.5); }};
  for (const SetterCase& c : cases) {
    for (const Maker& start : starts) {
      SCOPED_TRACE(c.name);
      VantorValue v = start();
      c.set(v);
      EXPECT_EQ(v.GetType(), c.type);
      EXPECT_FALSE(v.IsNull());
      // The raw text shows the new payload. The date row accepts "any text", as setters store what
      // they are given.
      EXPECT_EQ(Text(v.GetRawString()), c.raw);
    }
  }
}

TEST_F(ValueTest, SettersShareAndReleaseStrings) {
  TextString first = T("first");
  TextString second = Utf16(u"second");
  VantorValue v;
  v.SetString(first);
  EXPECT_TRUE(v.GetRawString().SameRecord(first));
  // The holders are first and v, so the value shares the record instead of copying the text.
  EXPECT_EQ(first.Record()->refCount, 2);

  v.SetBinary(second);
  // Storing a new string must release the one before, even though the type changes at the same
  // time.
  EXPECT_EQ(first.Record()->refCount, 1);
  EXPECT_EQ(second.Record()->refCount, 2);
  EXPECT_EQ(v.GetRawString().Encoding(), kEncodingUTF16);  // the encoding stays as given

  v.SetInteger(1);
  // A switch to a number also has to release the record; otherwise the integer would overwrite the
  // pointer and the holding would be lost.
  EXPECT_EQ(second.Record()->refCount, 1);

  v.SetDate(first);
  // Making a value NULL releases its string at once but keeps the type, so v is afterwards a NULL
  // date.
  v.SetNull();
  EXPECT_EQ(first.Record()->refCount, 1);
  EXPECT_EQ(v.GetType(), kTypeDate);
  EXPECT_TRUE(v.IsNull());
}

TEST_F(ValueTest, SettingItsOwnStringKeepsIt) {
  VantorValue v = Str("mine");
  // A bare pointer does not count as a holder, so it is valid only as long as v keeps the record.
  const TextStringRecord* record = v.GetRawString().Record();
  // The argument is the record that v is about to give up. It must be taken before the old payload
  // is released, as v is its one lasting holder.
  v.SetString(v.GetRawString());
  EXPECT_EQ(v.GetRawString().Record(), record);
  EXPECT_EQ(record->refCount, 1);
  // The same holds when the type changes: the text survives and is then read as a date.
  v.SetDate(v.GetRawString());
  EXPECT_EQ(Text(v.GetString()), "DATE mine");
}

TEST_F(ValueTest, CopiesShareTheString) {
  VantorValue original = Str("shared");
  const TextStringRecord* record = original.GetRawString().Record();
  {
    VantorValue copy(original);
    EXPECT_EQ(copy.GetRawString().Record(), record);
    // The holders are original and copy; the bare pointer adds nothing to the count.
    EXPECT_EQ(record->refCount, 2);
    // A ColumnValue is a value with a column number beside it. It takes its own share of the
    // string and can be read through the same calls.
    ColumnValue column(original, 17);
    EXPECT_EQ(record->refCount, 3);
    ColumnValue columnCopy = column;
    // Copying a ColumnValue must bring the number along as well as the value.
    EXPECT_EQ(columnCopy.ColumnID(), 17);
    EXPECT_EQ(Text(columnCopy.GetString()), "shared");
    EXPECT_EQ(record->refCount, 4);
  }
  // All three copies are gone, so each has to have given back exactly one holding.
  EXPECT_EQ(record->refCount, 1);
}

TEST_F(ValueTest, AssignmentReleasesTheOldStringAndCopiesThePayload) {
  VantorValue target = Str("old");
  // This second holder keeps the record alive after target lets go of it, so its count can still
  // be read.
  TextString old = target.GetRawString();
  EXPECT_EQ(old.Record()->refCount, 2);

  const Maker sources[] = {[] { return Int(-4); }, [] { return Dbl(2.5); },
                           [] { return Bool(true); }, [] { return Null(kTypeTime); },
                           [] { return Date("1984-05-06"); }, [] { return VantorValue(); }};
  for (const Maker& make : sources) {
    VantorValue source = make();
    // The same target takes on each source in turn, so each assignment also has to clear what the
    // one before left behind.
    target = source;
    EXPECT_EQ(target.GetType(), source.GetType());
    EXPECT_EQ(target.IsNull(), source.IsNull());
    EXPECT_EQ(target.GetDouble(), source.GetDouble());
    EXPECT_EQ(Text(target.GetString()), Text(source.GetString()));
    // Only here is there a stored record to compare. Numbers and booleans make their text when
    // read, and a NULL reads as the word NULL. Among these sources the date alone passes both
    // conditions; the NULL time is of a text type but holds no text.
    if (IsTextType(source.GetType()) && !source.IsNull()) {
      EXPECT_TRUE(target.GetRawString().SameRecord(source.GetRawString()));
    }
  }
  // The first assignment released the string; the later ones must not release it again.
  EXPECT_EQ(old.Record()->refCount, 1);

  // A double over an integer and back: every byte of the payload follows.
  target = Dbl(-0.5);
  EXPECT_EQ(target.GetDouble(), -0.5);
  target = Int(3);
  EXPECT_EQ(target.GetDouble(), 3.0);
}

TEST_F(ValueTest, SelfAssignmentKeepsTheValue) {
  VantorValue v = Str("self");
  const TextStringRecord* record = v.GetRawString().Record();
  // The reference makes the assignment one between two names, yet both are the same object.
  VantorValue& alias = v;
  v = alias;
  EXPECT_EQ(v.GetRawString().Record(), record);
  // Releasing before sharing would free the record here, because v is its single holder; sharing
  // without releasing would leave the count at 2.
  EXPECT_EQ(record->refCount, 1);
  EXPECT_EQ(Text(v.GetString()), "self");

  // A payload without a record has to survive as well, so self-assignment must not reset the value
  // first.
  VantorValue d = Dbl(1.25);
  VantorValue& dAlias = d;
  d = dAlias;
  EXPECT_EQ(d.GetDouble(), 1.25);
}

// ---- Conversion -----------------------------------------------------------------------------------

struct ConversionCase {
  const char* name;
  Maker make;
  // The type asked for and also the type expected afterwards, since each of these conversions
  // succeeds.
  uint8_t target;
  const char* text;  // GetString() of the result
};

// Each target type is filled from a reading of the source, and the result is not NULL even when
// the source was. A NULL therefore becomes 0 as an integer and the word NULL as a string, and an
// unreadable date becomes zeros instead of an error.
TEST_F(ValueTest, ConvertToEveryType) {
  // For booleans the whole text counts: false in any case, f, F and 0 give FALSE; everything else,
  // such as "00", " false" or "", gives TRUE. That makes a NULL string TRUE, through its text
  // NULL, but a NULL integer or double FALSE, through its 0. Doubles are tested themselves, so 0.1
  // is TRUE although its integer reading is 0. The integer -5 becomes a date through its text: no
  // year before the sign, then month 05.
  const ConversionCase cases[] = {
      // From a fresh NULL: every result is non-NULL, through the readings of a NULL.
      {"NULL to integer", [] { return VantorValue(); }, kTypeInteger, "0"},
      {"NULL to string", [] { return VantorValue(); }, kTypeString, "NULL"},
      {"NULL to boolean", [] { return VantorValue(); }, kTypeBoolean, "TRUE"},
      {"NULL to double", [] { return VantorValue(); }, kTypeDouble, "0"},
      {"NULL to date", [] { return VantorValue(); }, kTypeDate, "DATE 0000-00-00"},
      {"NULL to time", [] { return VantorValue(); }, kTypeTime, "TIME 00:00:00"},
      {"NULL to timestamp", [] { return VantorValue(); }, kTypeTimestamp,
       "TIMESTAMP 0000-00-00 00:00:00"},
      {"NULL to binary", [] { return VantorValue(); }, kTypeBinary, "NULL"},
      // Typed NULLs: the boolean reading depends on the source type.
      {"NULL integer to boolean", [] { return Null(kTypeInteger); }, kTypeBoolean, "FALSE"},
      {"NULL double to boolean", [] { return Null(kTypeDouble); }, kTypeBoolean, "FALSE"},
      {"NULL string to boolean", [] { return Null(kTypeString); }, kTypeBoolean, "TRUE"},
      {"NULL boolean to integer", [] { return MadeNull(Bool(true)); }, kTypeInteger, "0"},
      {"NULL date to string", [] { return Null(kTypeDate); }, kTypeString, "NULL"},
      // To integer.
      {"string to integer", [] { return Str(" -17abc"); }, kTypeInteger, "-17"},
      {"double to integer", [] { return Dbl(-2.9); }, kTypeInteger, "-2"},
      {"boolean to integer", [] { return Bool(true); }, kTypeInteger, "1"},
      {"date to integer", [] { return Date("1984-05-06"); }, kTypeInteger, "0"},
      // To string: the text form, prefixes included.
      {"integer to string", [] { return Int(-5); }, kTypeString, "-5"},
      {"double to string", [] { return Dbl(2.5); }, kTypeString, "2.5"},
      {"boolean to string", [] { return Bool(false); }, kTypeString, "FALSE"},
      {"date to string", [] { return Date("1984-05-06"); }, kTypeString, "DATE 1984-05-06"},
      {"binary to string", [] { return Bin("bytes"); }, kTypeString, "bytes"},
      // To boolean.
      {"false", [] { return Str("false"); }, kTypeBoolean, "FALSE"},
      {"FaLsE", [] { return Str("FaLsE"); }, kTypeBoolean, "FALSE"},
      {"FALSE", [] { return Str("FALSE"); }, kTypeBoolean, "FALSE"},
      {"0", [] { return Str("0"); }, kTypeBoolean, "FALSE"},
      {"f", [] { return Str("f"); }, kTypeBoolean, "FALSE"},
      {"F", [] { return Str("F"); }, kTypeBoolean, "FALSE"},
      {"no", [] { return Str("no"); }, kTypeBoolean, "TRUE"},
      {"empty", [] { return Str(""); }, kTypeBoolean, "TRUE"},
      {"NULL text", [] { return Str("NULL"); }, kTypeBoolean, "TRUE"},
      {"blank false", [] { return Str(" false"); }, kTypeBoolean, "TRUE"},
      {"00", [] { return Str("00"); }, kTypeBoolean, "TRUE"},
      {"binary 0", [] { return Bin("0"); }, kTypeBoolean, "FALSE"},
      {"date", [] { return Date("1984-05-06"); }, kTypeBoolean, "TRUE"},
      {"integer 0", [] { return Int(0); }, kTypeBoolean, "FALSE"},
      {"integer -3", [] { return Int(-3); }, kTypeBoolean, "TRUE"},
      {"double 0.0", [] { return Dbl(0.0); }, kTypeBoolean, "FALSE"},
      {"double 0.1", [] { return Dbl(0.1); }, kTypeBoolean, "TRUE"},
      {"non-NULL none", NonNullNone, kTypeBoolean, "TRUE"},
      // To double.
      {"string to double", [] { return Str("2.5x"); }, kTypeDouble, "2.5"},
      {"integer to double", [] { return Int(3); }, kTypeDouble, "3"},
      {"boolean to double", [] { return Bool(true); }, kTypeDouble, "1"},
      {"time to double", [] { return Time("12:00:00"); }, kTypeDouble, "0"},
      // To date, time and timestamp.
      {"1984-5-06", [] { return Str("1984-5-06"); }, kTypeDate, "DATE 1984-05-06"},
      {"slashes to date", [] { return Str("1984/05/06 12:34:56"); }, kTypeDate,
       "DATE 1984-05-06"},
      {"one-digit second", [] { return Str("1984/05/06 12:34:6"); }, kTypeTime, "TIME 12:34:06"},
      {"short timestamp", [] { return Str("1984-5-6 8:4"); }, kTypeTimestamp,
       "TIMESTAMP 1984-05-06 08:04:00"},
      {"full timestamp", [] { return Str("1984-12-23 12:34:56"); }, kTypeTimestamp,
       "TIMESTAMP 1984-12-23 12:34:56"},
      {"time to timestamp", [] { return Time("12:34:06"); }, kTypeTimestamp,
       "TIMESTAMP 0000-00-00 12:34:06"},
      {"date to timestamp", [] { return Date("1984-05-06"); }, kTypeTimestamp,
       "TIMESTAMP 1984-05-06 00:00:00"},
      {"timestamp to date", [] { return Stamp("1984-05-06 12:34:06"); }, kTypeDate,
       "DATE 1984-05-06"},
      {"timestamp to time", [] { return Stamp("1984-05-06 12:34:06"); }, kTypeTime,
       "TIME 12:34:06"},
      {"date to time", [] { return Date("1984-05-06"); }, kTypeTime, "TIME 00:00:00"},
      {"1984-5", [] { return Str("1984-5"); }, kTypeDate, "DATE 1984-05-00"},
      {"12:3", [] { return Str("12:3"); }, kTypeTime, "TIME 12:03:00"},
      {"no separator date", [] { return Str("19840506"); }, kTypeDate, "DATE 0000-00-00"},
      {"no separator time", [] { return Str("123456"); }, kTypeTime, "TIME 00:00:00"},
      {"no separator timestamp", [] { return Str("19840506 123456"); }, kTypeTimestamp,
       "TIMESTAMP 0000-00-00 00:00:00"},
      {"integer to date", [] { return Int(1984); }, kTypeDate, "DATE 0000-00-00"},
      {"negative integer to date", [] { return Int(-5); }, kTypeDate, "DATE 0000-05-00"},
      // To binary: the text form.
      {"integer to binary", [] { return Int(42); }, kTypeBinary, "42"},
      {"date to binary", [] { return Date("1984-05-06"); }, kTypeBinary, "DATE 1984-05-06"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    VantorValue v = c.make();
    v.ConvertTo(c.target);
    EXPECT_EQ(v.GetType(), c.target);
    // Holds for the NULL rows too; a conversion to another type removes the NULL mark.
    EXPECT_FALSE(v.IsNull());
    EXPECT_EQ(Text(v.GetString()), c.text);
  }
}

TEST_F(ValueTest, ConvertedPayloadsReadAsTheirNewType) {
  VantorValue binary = Int(42);
  binary.ConvertTo(kTypeBinary);
  // The integer 42 was turned into the bytes "42", and the type now decides the reading.
  EXPECT_EQ(binary.GetInteger(), 0);  // binaries read as 0, whatever their bytes
  EXPECT_EQ(Text(binary.GetRawString()), "42");

  VantorValue date = Str("1984-5-06");
  date.ConvertTo(kTypeDate);
  EXPECT_EQ(Text(date.GetRawString()), "1984-05-06");
  // The normalised text is newly built, so it has its own tag.
  EXPECT_EQ(date.GetRawString().Encoding(), kEncodingASCII);

  VantorValue real = Str("-0.125");
  real.ConvertTo(kTypeDouble);
  // -0.125 has an exact binary form, so the comparison can be exact.
  EXPECT_EQ(real.GetDouble(), -0.125);

  VantorValue flag = Int(7);
  flag.ConvertTo(kTypeBoolean);
  // The boolean stores 1 and not the 7 it was made from.
  EXPECT_EQ(flag.GetInteger(), 1);
}

TEST_F(ValueTest, ConvertToOwnTypeChangesNothing) {
  // A NULL stays NULL here, in contrast to conversions between different types. The date "not
  // normal" shows that a date is not normalised again on its way to a date.
  const Maker makers[] = {[] { return Null(kTypeInteger); },  [] { return Null(kTypeString); },
                          [] { return VantorValue(); },       [] { return Str("1984-5-6"); },
                          [] { return Date("not normal"); },  [] { return Dbl(2.5); },
                          [] { return Bool(true); },          [] { return Bin("x"); }};
  for (const Maker& make : makers) {
    VantorValue v = make();
    // Also holds the record, so the check further down can tell the same record from a new one
    // with equal text.
    TextString before = v.GetRawString();
    v.ConvertTo(v.GetType());
    // v is compared with a newly made value, which shows the state before the conversion.
    EXPECT_EQ(v.IsNull(), make().IsNull());
    EXPECT_EQ(v.GetType(), make().GetType());
    EXPECT_EQ(Text(v.GetRawString()), Text(before));
    // For text payloads equal text is not enough: the record itself must be the same, so nothing
    // was rebuilt.
    if (IsTextType(v.GetType()) && !v.IsNull()) {
      EXPECT_TRUE(v.GetRawString().SameRecord(before));
    }
  }
}

// ---- Equality -------------------------------------------------------------------------------------

struct EqualsCase {
  const char* name;
  Maker a;
  Maker b;
  // The two directions are recorded apart because swapping the sides can change the answer.
  bool aEqualsB;
  bool bEqualsA;
};

// Two NULLs are equal whatever their types, and a NULL equals nothing else, not even the text
// NULL. Otherwise the left side's type chooses the reading that is applied to the right side.
TEST_F(ValueTest, EqualsIsDecidedByTheLeftType) {
  // Integer 2 reads the double 2.7 as 2 and finds it equal; from the other side 2.7 and 2.0
  // differ. TRUE against "true" fails because that text reads as the number 0, while the string
  // side compares texts without case and finds TRUE. Dates are compared by their stored text,
  // without the prefix. A non-NULL none on the left equals nothing, not even itself, but an empty
  // string on the left equals it.
  const EqualsCase cases[] = {
      {"two NULLs", [] { return VantorValue(); }, [] { return VantorValue(); }, true, true},
      {"typed NULLs", [] { return Null(kTypeInteger); }, [] { return Null(kTypeString); }, true,
       true},
      {"NULL and 0", [] { return VantorValue(); }, [] { return Int(0); }, false, false},
      {"NULL and empty", [] { return Null(kTypeString); }, [] { return Str(""); }, false, false},
      {"NULL and its text", [] { return Null(kTypeString); }, [] { return Str("NULL"); }, false,
       false},
      {"same integers", [] { return Int(7); }, [] { return Int(7); }, true, true},
      {"different integers", [] { return Int(7); }, [] { return Int(8); }, false, false},
      {"integer and truncated double", [] { return Int(2); }, [] { return Dbl(2.7); }, true,
       false},
      {"integer and whole double", [] { return Int(2); }, [] { return Dbl(2.0); }, true, true},
      {"integer and its text", [] { return Int(42); }, [] { return Str("42"); }, true, true},
      {"integer and padded text", [] { return Int(42); }, [] { return Str("042"); }, true, false},
      {"boolean and integer", [] { return Bool(true); }, [] { return Int(1); }, true, true},
      {"boolean and its text", [] { return Bool(true); }, [] { return Str("true"); }, false, true},
      {"word in capitals", [] { return Str("Monday"); }, [] { return Str("MONDAY"); }, true, true},
      {"different words", [] { return Str("Monday"); }, [] { return Str("Mondays"); }, false,
       false},
      {"identical dates", [] { return Date("1984-05-06"); }, [] { return Date("1984-05-06"); },
       true, true},
      {"different dates", [] { return Date("1984-05-06"); }, [] { return Date("1984-05-07"); },
       false, false},
      {"date and its stored text", [] { return Date("1984-05-06"); },
       [] { return Str("1984-05-06"); }, true, true},
      {"date and its text form", [] { return Date("1984-05-06"); },
       [] { return Str("DATE 1984-05-06"); }, false, false},
      {"date and time with the same text", [] { return Date("x"); }, [] { return Time("X"); },
       true, true},
      {"binary and string", [] { return Bin("abc"); }, [] { return Str("ABC"); }, true, true},
      {"text across encodings", [] { return Utf16Str(u"abc"); }, [] { return Str("ABC"); }, true,
       true},
      {"double and integer", [] { return Dbl(2.0); }, [] { return Int(2); }, true, true},
      {"double and text", [] { return Dbl(2.5); }, [] { return Str("2.50"); }, true, false},
      {"non-NULL none and itself", NonNullNone, NonNullNone, false, false},
      {"non-NULL none and empty", NonNullNone, [] { return Str(""); }, false, true},
  };
  for (const EqualsCase& c : cases) {
    SCOPED_TRACE(c.name);
    VantorValue a = c.a();
    VantorValue b = c.b();
    EXPECT_EQ(a.Equals(b), c.aEqualsB);
    // Swapping the sides of the same two values shows that the difference comes from the order and
    // not from the values.
    EXPECT_EQ(b.Equals(a), c.bEqualsA);
  }
}

// ---- Date and time normalisation ------------------------------------------------------------------

struct SplitCase {
  const char* text;
  // Expected when the date alone is asked for; a text without a date gives zeros, not an empty
  // string.
  const char* date;
  const char* time;
};

// The date is found by its first separator, the time by its first colon. The year or hour is read
// backwards from there, and the other two parts forwards.
TEST_F(SplitDateTimeTest, NormalisesDateAndTimeParts) {
  // In "1984/05-06" the "-" is found first, so 05 before it is the year, 06 after it the month,
  // and no day is left: 0005-06-00. The year is padded to four digits and may be longer; of the
  // fourteen digits in 12345678901984 the last nine remain. In "1x:30" the two places before the
  // colon count as 1 and 0, giving hour 10. In "08:15 1999-12-31" the character after the minute
  // is skipped unseen, so the second is 19.
  const SplitCase cases[] = {
      {"1984-5-06", "1984-05-06", "00:00:00"},
      {"1984/05/06 12:34:56", "1984-05-06", "12:34:56"},
      {"1984/05/06 12:34:6", "1984-05-06", "12:34:06"},
      {"1984-5-6 8:4", "1984-05-06", "08:04:00"},
      {"1984-12-23 12:34:56", "1984-12-23", "12:34:56"},
      {"1984-5", "1984-05-00", "00:00:00"},
      {"1984-", "1984-00-00", "00:00:00"},
      {"1984-12", "1984-12-00", "00:00:00"},
      {"1984-12-", "1984-12-00", "00:00:00"},
      {"12:3", "0000-00-00", "12:03:00"},
      {"12:", "0000-00-00", "12:00:00"},
      {":30", "0000-00-00", "00:30:00"},
      {"5:30", "0000-00-00", "05:30:00"},
      {"12:3:4", "0000-00-00", "12:03:04"},
      {"", "0000-00-00", "00:00:00"},
      {"19840506 123456", "0000-00-00", "00:00:00"},
      {"1984.05.06", "0000-00-00", "00:00:00"},
      // The text forms of dates, times and timestamps give back what they show.
      {"DATE 1984-05-06", "1984-05-06", "00:00:00"},
      {"TIME 12:34:06", "0000-00-00", "12:34:06"},
      {"TIMESTAMP 1984-05-06 12:34:06", "1984-05-06", "12:34:06"},
      // Year: the digits right before the separator, however many.
      {"-5-6", "0000-05-06", "00:00:00"},
      {"ab84-05-06", "0084-05-06", "00:00:00"},
      {"12345-01-02", "12345-01-02", "00:00:00"},
      {"000001984-01-02", "1984-01-02", "00:00:00"},
      {"12345678901984-01-02", "678901984-01-02", "00:00:00"},
      // "-" is looked for before "/", wherever it is.
      {"1984/05-06", "0005-06-00", "00:00:00"},
      {"1984/5/6", "1984-05-06", "00:00:00"},
      // Separators after the month and the minute are not examined.
      {"1984-05x06", "1984-05-06", "00:00:00"},
      {"12:34x56", "0000-00-00", "12:34:56"},
      // Only the first two day and second digits count; only two hour digits count.
      {"1984-05-061", "1984-05-06", "00:00:00"},
      {"123:45:678", "0000-00-00", "23:45:67"},
      // A non-digit where a digit is expected counts as 0.
      {"1984-a5-06", "1984-05-06", "00:00:00"},
      {"1984-1x-2y", "1984-01-02", "00:00:00"},
      {"1984-x", "1984-00-00", "00:00:00"},
      {"1x:30", "0000-00-00", "10:30:00"},
      {"12:x5:x7", "0000-00-00", "12:05:07"},
      {"12:\xC3\xA9", "0000-00-00", "12:00:00"},
      // A time before the date is found as well; each part is taken from its first separator.
      {"08:15 1999-12-31", "1999-12-31", "08:15:19"},
      {"99-1-1 1:2:3", "0099-01-01", "01:02:03"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.text);
    TextString text = T(c.text);
    // The second argument asks for the date and the third for the time; the same text is split
    // three times so that each choice is seen alone.
    TextString date = SplitDateTime(text, true, false);
    TextString time = SplitDateTime(text, false, true);
    TextString both = SplitDateTime(text, true, true);
    EXPECT_EQ(Text(date), c.date);
    EXPECT_EQ(Text(time), c.time);
    // With both parts asked for, they stand in this order with one blank between them, whichever
    // came first in the text.
    EXPECT_EQ(Text(both), std::string(c.date) + " " + c.time);
    EXPECT_EQ(both.Encoding(), kEncodingASCII);
  }
}

TEST_F(SplitDateTimeTest, NeitherPartGivesTheEmptyString) {
  // The text holds both parts, so the empty result comes from the two flags alone.
  EXPECT_TRUE(SplitDateTime(T("1984-05-06 12:34:56"), false, false).IsEmpty());
}

TEST_F(SplitDateTimeTest, ReadsTextOfAnyEncodingByCharacters) {
  // In UTF-16 a zero byte stands beside each digit, so a search through the bytes would find
  // neither the two-digit minute nor the second.
  EXPECT_EQ(Text(SplitDateTime(Utf16(u"1984/5/6 7:08:09"), true, true)),
            "1984-05-06 07:08:09");
  // These bytes have an unknown encoding, and E9 followed by a blank is not valid UTF-8. The date
  // behind them must be found all the same. The count of 12 is one byte for E9, one for the blank
  // and ten for the date.
  EXPECT_EQ(Text(SplitDateTime(TextString::FromBytes("\xE9 1984-05-06", 12), true, false)),
            "1984-05-06");
}

// ---- ZeroPad and FindByte -------------------------------------------------------------------------

TEST_F(ValueTest, ZeroPadPrefixesZerosUpToTheWidth) {
  struct PadCase {
    int32_t number;
    // A least width, not a limit: longer numbers are not cut.
    int32_t width;
    const char* text;
  };
  // Zeros go in front of the finished text, sign included, so -5 at width 4 is "00-5". The
  // smallest integer is 11 characters long and gets one zero at width 12. A width of zero or less
  // adds nothing, and 12345 at width 2 stays whole.
  const PadCase cases[] = {
      {5, 2, "05"},       {1984, 4, "1984"},   {84, 4, "0084"},   {0, 4, "0000"},
      {12345, 2, "12345"}, {7, 0, "7"},         {7, -3, "7"},      {-5, 4, "00-5"},
      {std::numeric_limits<int32_t>::min(), 12, "0-2147483648"},
  };
  for (const PadCase& c : cases) {
    TextString padded = ZeroPad(c.number, c.width);
    EXPECT_EQ(Text(padded), c.text) << c.number << " to " << c.width;
    EXPECT_EQ(padded.Encoding(), kEncodingASCII);
  }
}

TEST_F(ValueTest, ZeroPadBeyondTheLongestTextIsEmpty) {
  // Both widths are beyond the longest text, so the result is the empty string and not a number
  // with fewer zeros than asked for.
  EXPECT_TRUE(ZeroPad(1, std::numeric_limits<int32_t>::max()).IsEmpty());
  EXPECT_TRUE(ZeroPad(1, kMaxTextLength + 1).IsEmpty());
}

TEST_F(ValueTest, FindBytePositions) {
  struct FindCase {
    // A TextString and not a C string, because one row has a zero byte inside its text.
    TextString text;
    unsigned char byte;
    // Counted from 0, or -1 when the byte does not occur.
    int32_t position;
  };
  // The first match wins, so 'b' in "abcb" is at 1. A zero byte is found when it lies within the
  // length, as in the three bytes "a\0b", but not when it is just the terminator of "abc". The
  // last row needs bytes compared as unsigned, or E9 would not match.
  const FindCase cases[] = {
      {T("abcb"), 'b', 1},
      {T("abc"), 'a', 0},
      {T("abc"), 'c', 2},
      {T("abc"), 'z', -1},
      {TextString(), 'a', -1},
      {TextString(), 0, -1},  // the trailing zero byte is not part of the text
      {T("abc"), 0, -1},
      {TextString::FromBytes("a\0b", 3), 0, 1},
      {TextString::FromBytes("ab\xE9", 3), 0xE9, 2},
  };
  for (const FindCase& c : cases) {
    // The byte is widened to int so that a failure prints its number instead of a character.
    EXPECT_EQ(FindByte(c.text, c.byte), c.position) << Text(c.text) << " " << int{c.byte};
  }
}

}  // namespace
}  // namespace vantor
