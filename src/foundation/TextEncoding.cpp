// Encoding conversions of text strings: encoding codes map to Windows code pages, and text goes
// from one code page to another through UTF-16 using the platform's code-page services.
#include "foundation/TextEncoding.h"

#include <cstring>
#include <string>

#include "foundation/JapaneseText.h"
#include "platform/Platform.h"

namespace vantor {
namespace {

// The two Japanese codes whose bytes are not in a code page of their own here: NamedCodePage gives
// Shift_JIS for both, and DecodeText and EncodeText add the step between Shift_JIS and the real
// bytes.
constexpr uint32_t kEncodingISO2022JP = 2080;
constexpr uint32_t kEncodingEUCJP = 2336;

// The code page an encoding code names, before asking whether the system supports it.
uint32_t NamedCodePage(uint32_t encoding) {
  // The whole code is compared first, because the steps further down look at the low 16 bits
  // alone.
  if (encoding == kEncodingUTF8) return platform::kCodePageUTF8;
  // These codes carry a code page number in their low half: 0xFFFF04E4 gives 1252. 0xFFFFFFFF is
  // left out of the range and ends at case 0xFFFF below, the system encoding.
  if (encoding >= 0xFFFF0000u && encoding <= 0xFFFFFFFEu) return encoding & 0xFFFF;
  uint32_t code = encoding & 0xFFFF;
  if (code <= 7) return 10000 + code;
  if (code >= 513 && code <= 521) {
    // Indexed by distance from the first code of the range, so the table needs one entry per code,
    // in order: 518 takes entry 5, page 708. The tables below work the same way.
    static constexpr uint32_t kIso[] = {28591, 28592, 28593, 28594, 28595,
                                        708,   28597, 28598, 28599};
    return kIso[code - 513];
  }
  if (code >= 1040 && code <= 1053) {
    static constexpr uint32_t kOem[] = {850, 851, 852, 855, 857, 860, 861,
                                        862, 863, 864, 865, 866, 869, 874};
    return kOem[code - 1040];
  }
  if (code >= 1056 && code <= 1059) {
    static constexpr uint32_t kEastAsian[] = {932, 936, 949, 950};
    return kEastAsian[code - 1056];
  }
  if (code >= 1280 && code <= 1288) {
    static constexpr uint32_t kWindows[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258};
    return kWindows[code - 1280];
  }
  switch (code) {
    case 21: return 10021;
    case 25: return 10008;
    case 29: return 10029;
    case 35: return 10081;
    case 36: return 10082;
    case 37: return 10079;
    case 38: return 10010;
    case 256:
    case 257:
    case 259: return platform::kCodePageUTF16;
    case 527: return 28605;
    case 1024: return 437;
    case 1029: return 737;
    case 1030: return 775;
    case 1296: return 1361;
    case 1536:
      return platform::IsCodePageAvailable(platform::kCodePageASCII) ? platform::kCodePageASCII
                                                                      : platform::AnsiCodePage();
    case 1585: return 936;
    case kEncodingISO2022JP:
    case kEncodingEUCJP:
    case 2561: return platform::kCodePageShiftJIS;
    case 3073:
    case 3074: return 37;
    // This calls back into NamedCodePage through CodePageForEncoding. It ends after one round
    // because SystemEncoding answers 1059, 2561 or 1280, none of which leads here again.
    case 0xFFFF: {
      uint32_t system = CodePageForEncoding(SystemEncoding());
      return system != 0 ? system : 1252;
    }
    // 0 stands for "no code page"; CodePageForEncoding passes it on and the conversions then give
    // up.
    default: return 0;
  }
}

// True when bytes below 0x80 mean the ASCII characters in `encoding`, so that ASCII text needs
// only a new tag. ISO-2022-JP text is all 7-bit bytes whose meaning depends on escape sequences,
// and EBCDIC gives those bytes other characters entirely.
bool KeepsASCIIBytes(uint32_t encoding) {
  if (IsUTF16Code(encoding)) return false;
  uint32_t codePage = NamedCodePage(encoding);
  return codePage != 37 && (encoding & 0xFFFF) != kEncodingISO2022JP;
}

// The codes that hold a page number in their low half must be kept out: 0xFFFF0920 names page 2336
// and is not EUC-JP, though its low half equals that code.
bool IsJapaneseViaShiftJIS(uint32_t encoding) {
  uint32_t code = encoding & 0xFFFF;
  return encoding != kEncodingUTF8 && encoding < 0xFFFF0000u &&
         (code == kEncodingISO2022JP || code == kEncodingEUCJP);
}

// The text of `s` as UTF-16 units, read in the code page of `encoding`.
bool DecodeText(const TextString& s, uint32_t encoding, std::u16string* units) {
  units->clear();
  uint32_t codePage = CodePageForEncoding(encoding);
  if (codePage == 0) return false;
  if (codePage == platform::kCodePageUTF16) {
    // The units are copied without swapping bytes, and an odd last byte is dropped: 5 bytes give 2
    // units.
    units->resize(static_cast<size_t>(s.Length() / 2));
    std::memcpy(units->data(), s.Bytes(), units->size() * 2);
    return true;
  }
  if (IsJapaneseViaShiftJIS(encoding)) {
    std::string source(s.View());
    std::string sjis = (encoding & 0xFFFF) == kEncodingEUCJP ? EucJPToShiftJIS(source)
                                                             : Iso2022JPToShiftJIS(source);
    return platform::DecodeToUTF16(codePage, reinterpret_cast<const unsigned char*>(sjis.data()),
                                   static_cast<int32_t>(sjis.size()), units);
  }
  return platform::DecodeToUTF16(codePage, s.Bytes(), s.Length(), units);
}

// `units` written in the code page of `encoding` and tagged with it; empty when the encoding has
// no code page or the text is too long.
TextString EncodeText(const std::u16string& units, uint32_t encoding) {
  uint32_t codePage = CodePageForEncoding(encoding);
  // A UTF-16 unit takes two bytes, hence half the limit. The test comes before the size is
  // narrowed to int32_t.
  if (codePage == 0 || units.size() > static_cast<size_t>(kMaxTextLength / 2)) return TextString();
  if (codePage == platform::kCodePageUTF16) {
    TextString result = TextString::FromUTF16(units.data(), static_cast<int32_t>(units.size()));
    // Several codes (256, 257 and 259) share the UTF-16 page, so the result is tagged with the
    // very code asked for.
    result.SetEncoding(encoding);
    return result;
  }
  std::string bytes;
  if (!platform::EncodeFromUTF16(codePage, units.data(), static_cast<int32_t>(units.size()),
                                 &bytes)) {
    return TextString();
  }
  if (IsJapaneseViaShiftJIS(encoding)) {
    bytes = (encoding & 0xFFFF) == kEncodingEUCJP ? ShiftJISToEucJP(bytes)
                                                  : ShiftJISToIso2022JP(bytes);
  }
  // Measured only now, since the step from Shift_JIS can lengthen the text, up to four times plus
  // three bytes for ISO-2022-JP.
  if (bytes.size() > static_cast<size_t>(kMaxTextLength)) return TextString();
  TextString result = TextString::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  result.SetEncoding(encoding);
  return result;
}

// The last conversion. It holds a reference to its source so that the record cannot be freed
// and its address reused by another string while it is remembered.
struct ConversionMemory {
  TextString source;
  uint32_t target = 0;
  TextString result;
};

// One memory for the whole process, made on first use and changed without a lock, so conversions
// must not run on two threads at once.
ConversionMemory& LastConversion() {
  static ConversionMemory memory;
  return memory;
}

// Replaces the one remembered conversion, letting its two strings go. An empty result from a
// failed EncodeText is remembered as well, so repeating that call fails at once.
TextString Remember(const TextString& source, uint32_t target, const TextString& result) {
  ConversionMemory& memory = LastConversion();
  memory.source = source;
  memory.target = target;
  memory.result = result;
  return result;
}

}  // namespace

// Without `allowUnicode` the answer is an encoding both sides reach by at most a new tag, or
// kEncodingUnknown when a real conversion is needed. With it, two different code pages meet in
// UTF-8, and kEncodingUTF16 wins unless the other side is UTF-8. kEncodingUnknown has no case of
// its own, so callers test for it themselves.
uint32_t CommonEncoding(uint32_t e1, uint32_t e2, bool allowUnicode) {
  if (e1 == e2) return e1;
  auto isAsciiOrUTF8 = [](uint32_t e) { return e == kEncodingASCII || e == kEncodingUTF8; };
  if (isAsciiOrUTF8(e1) && isAsciiOrUTF8(e2)) return kEncodingUTF8;
  if (e1 == kEncodingASCII && !IsUTF16Code(e2)) return e2;
  if (e2 == kEncodingASCII && !IsUTF16Code(e1)) return e1;
  if (allowUnicode) {
    bool oneIsUTF16 = e1 == kEncodingUTF16 || e2 == kEncodingUTF16;
    bool oneIsUTF8 = e1 == kEncodingUTF8 || e2 == kEncodingUTF8;
    return oneIsUTF16 && !oneIsUTF8 ? kEncodingUTF16 : kEncodingUTF8;
  }
  return kEncodingUnknown;
}

// Gives 0 both for a code with no page and for a page the system lacks, so callers need a single
// test.
uint32_t CodePageForEncoding(uint32_t encoding) {
  uint32_t codePage = NamedCodePage(encoding);
  if (codePage == 0 || !platform::IsCodePageAvailable(codePage)) return 0;
  return codePage;
}

// Text that is empty, of unknown encoding or already in `target` comes back as it is, so the
// result need not carry the tag `target`. For other input an empty result means that the
// conversion failed.
TextString ConvertEncoding(const TextString& s, uint32_t target) {
  if (target == kEncodingUnknown || s.IsEmpty() || s.Encoding() == kEncodingUnknown ||
      s.Encoding() == target) {
    return s;
  }
  ConversionMemory& memory = LastConversion();
  if (memory.target == target && memory.source.SameRecord(s)) return memory.result;

  // Placed before the code page test, so pure ASCII text converts even where the system lacks one
  // of the pages. The bytes are copied into a new string because `s` must keep its own tag; the
  // scan by IsASCII is spared when the tag already says so.
  if (KeepsASCIIBytes(target) && KeepsASCIIBytes(s.Encoding()) &&
      (s.Encoding() == kEncodingASCII || IsASCII(s))) {
    TextString retagged = TextString::FromBytes(s.Bytes(), s.Length());
    retagged.SetEncoding(target);
    return Remember(s, target, retagged);
  }
  if (CodePageForEncoding(s.Encoding()) == 0 || CodePageForEncoding(target) == 0) {
    return TextString();
  }
  std::u16string units;
  if (!DecodeText(s, s.Encoding(), &units)) return TextString();
  return Remember(s, target, EncodeText(units, target));
}

// UTF-16 text is read as kEncodingUTF16 whichever UTF-16 code it carries, and without touching the
// remembered conversion. Text of unknown encoding is returned unchanged by ConvertEncoding,
// whereas ToUTF16 decodes it.
TextString ToUTF8(const TextString& s) {
  if (s.IsEmpty() || s.Encoding() == kEncodingUTF8) return s;
  if (IsUTF16Code(s.Encoding())) {
    std::u16string units;
    if (!DecodeText(s, kEncodingUTF16, &units)) return TextString();
    return EncodeText(units, kEncodingUTF8);
  }
  return ConvertEncoding(s, kEncodingUTF8);
}

TextString ToUTF16(const TextString& s) {
  if (s.IsEmpty() || s.Encoding() == kEncodingUTF16) return s;
  if (s.Encoding() == kEncodingUTF8 || s.Encoding() == kEncodingUnknown) {
    // Bytes of unknown encoding are read as text of the system encoding.
    uint32_t source = s.Encoding() == kEncodingUTF8 ? kEncodingUTF8 : SystemEncoding();
    std::u16string units;
    if (!DecodeText(s, source, &units)) return TextString();
    return EncodeText(units, kEncodingUTF16);
  }
  return ConvertEncoding(s, kEncodingUTF16);
}

// Worked out at the first call and kept, so a later change of the user's language has no effect.
// Language 1041 (Japanese), for example, gives 2561, which NamedCodePage maps to Shift_JIS.
uint32_t SystemEncoding() {
  static const uint32_t kSystemEncoding = [] {
    switch (platform::UserDefaultLanguage()) {
      case 1028:
      case 2052:
      case 3076:
      case 4100: return uint32_t{1059};
      case 1041: return uint32_t{2561};
      default: return uint32_t{1280};
    }
  }();
  return kSystemEncoding;
}

TextString ToSystemEncoding(const TextString& s) { return ConvertEncoding(s, SystemEncoding()); }

// Returns the encoding in which both texts can be compared or joined, converting them in place
// where needed. An empty text is left alone and the other's encoding is the answer.
uint32_t BringToCommonEncoding(TextString* a, TextString* b) {
  if (a->IsEmpty()) return b->Encoding();
  if (b->IsEmpty()) return a->Encoding();
  uint32_t e1 = a->Encoding();
  uint32_t e2 = b->Encoding();
  if (e1 == e2) return e1;
  if (e1 == kEncodingUnknown || e2 == kEncodingUnknown) return kEncodingUnknown;
  uint32_t common = CommonEncoding(e1, e2, false);
  // Unicode is the second choice: ASCII beside code 1280 settles on 1280 in the first try, while
  // kEncodingUTF16 beside 1280 finds nothing there and settles on UTF-16 here.
  if (common == kEncodingUnknown) common = CommonEncoding(e1, e2, true);
  TextString left = e1 == common ? *a : ConvertEncoding(*a, common);
  TextString right = e2 == common ? *b : ConvertEncoding(*b, common);
  // Neither input was empty, so an empty text here is a failed conversion. Both results are held
  // in locals until this test, which leaves `*a` and `*b` as they were on failure.
  if (left.IsEmpty() || right.IsEmpty()) return kEncodingUnknown;
  *a = std::move(left);
  *b = std::move(right);
  return common;
}

// The memory would otherwise hold its two strings until another conversion replaces them, and
// their storage would stay in use that long.
void ForgetLastConversion() {
  ConversionMemory& memory = LastConversion();
  memory.source = TextString();
  memory.target = 0;
  memory.result = TextString();
}

}  // namespace vantor
