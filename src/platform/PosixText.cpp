// Text services on POSIX systems: Windows code pages converted through the C library's iconv.
// Holds the code-page-to-charset table, the availability cache and the locale-to-language mapping.
#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/Platform.h"

namespace vantor::platform {
namespace {

// Adjustments where the iconv charset differs from the Windows code page it stands in for.
enum class Fixup : uint8_t {
  kNone,
  // iconv's JOHAB reads byte 0x5C as the won sign (U+20A9) and cannot write a backslash;
  // code page 1361 keeps ASCII there, so 0x5C is a backslash both ways.
  kJohabBackslash,
  // Five bytes of code page 1252 (81, 8D, 8F, 90, 9D) have no character; Windows reads them as
  // the control characters U+0081, U+008D, U+008F, U+0090 and U+009D and writes those back, so
  // any byte string survives a round trip through UTF-16. iconv rejects them.
  kWindowsLatinGaps,
};

bool IsWindowsLatinGap(uint32_t value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

struct CodePageEntry {
  uint32_t codePage;
  const char* names[2];  // iconv charset names, tried in order; the second may be null
  uint8_t unitWidth;     // bytes skipped past an undecodable unit: 1, or 2/4 for UTF-16/UTF-32
  Fixup fixup;
};

// Windows code page -> iconv charset. A number is listed only when the charset really is that code
// page; pages with no true equivalent here (Mac Japanese, Chinese, Korean, Arabic, Hebrew, Greek,
// Romanian, Thai, Icelandic, Turkish, Croatian: 10001-10006, 10008, 10010, 10021, 10079, 10081,
// 10082) are left out. iconv's MAC-IS is not Mac Icelandic and MAC-UK/MACCYRILLIC is Mac
// Ukrainian; CP10007 is the Microsoft flavour of Mac Cyrillic. Numbers not in the table are still
// tried as "CP<n>". Sorted by code page for binary search.
constexpr CodePageEntry kCodePages[] = {
    {37, {"IBM037", nullptr}, 1, Fixup::kNone},
    {437, {"IBM437", nullptr}, 1, Fixup::kNone},
    {708, {"ASMO-708", nullptr}, 1, Fixup::kNone},
    {737, {"CP737", nullptr}, 1, Fixup::kNone},
    {775, {"CP775", "IBM775"}, 1, Fixup::kNone},
    {850, {"IBM850", nullptr}, 1, Fixup::kNone},
    {851, {"IBM851", nullptr}, 1, Fixup::kNone},
    {852, {"IBM852", nullptr}, 1, Fixup::kNone},
    {855, {"IBM855", nullptr}, 1, Fixup::kNone},
    {857, {"IBM857", nullptr}, 1, Fixup::kNone},
    {858, {"IBM858", nullptr}, 1, Fixup::kNone},
    {860, {"IBM860", nullptr}, 1, Fixup::kNone},
    {861, {"IBM861", nullptr}, 1, Fixup::kNone},
    {862, {"IBM862", nullptr}, 1, Fixup::kNone},
    {863, {"IBM863", nullptr}, 1, Fixup::kNone},
    {864, {"IBM864", nullptr}, 1, Fixup::kNone},
    {865, {"IBM865", nullptr}, 1, Fixup::kNone},
    {866, {"IBM866", nullptr}, 1, Fixup::kNone},
    {869, {"IBM869", nullptr}, 1, Fixup::kNone},
    {874, {"CP874", "WINDOWS-874"}, 1, Fixup::kNone},
    {932, {"CP932", "WINDOWS-31J"}, 1, Fixup::kNone},
    {936, {"CP936", "GBK"}, 1, Fixup::kNone},
    {949, {"CP949", "UHC"}, 1, Fixup::kNone},
    {950, {"CP950", "BIG5"}, 1, Fixup::kNone},
    {1200, {"UTF-16LE", nullptr}, 2, Fixup::kNone},
    {1201, {"UTF-16BE", nullptr}, 2, Fixup::kNone},
    {1250, {"CP1250", nullptr}, 1, Fixup::kNone},
    {1251, {"CP1251", nullptr}, 1, Fixup::kNone},
    {1252, {"CP1252", nullptr}, 1, Fixup::kWindowsLatinGaps},
    {1253, {"CP1253", nullptr}, 1, Fixup::kNone},
    {1254, {"CP1254", nullptr}, 1, Fixup::kNone},
    {1255, {"CP1255", nullptr}, 1, Fixup::kNone},
    {1256, {"CP1256", nullptr}, 1, Fixup::kNone},
    {1257, {"CP1257", nullptr}, 1, Fixup::kNone},
    {1258, {"CP1258", nullptr}, 1, Fixup::kNone},
    {1361, {"JOHAB", nullptr}, 1, Fixup::kJohabBackslash},
    {10000, {"MACINTOSH", nullptr}, 1, Fixup::kNone},
    {10007, {"CP10007", nullptr}, 1, Fixup::kNone},
    {10029, {"MAC-CENTRALEUROPE", nullptr}, 1, Fixup::kNone},
    {12000, {"UTF-32LE", nullptr}, 4, Fixup::kNone},
    {12001, {"UTF-32BE", nullptr}, 4, Fixup::kNone},
    {20127, {"ANSI_X3.4-1968", "ASCII"}, 1, Fixup::kNone},
    {20866, {"KOI8-R", nullptr}, 1, Fixup::kNone},
    {21866, {"KOI8-U", nullptr}, 1, Fixup::kNone},
    {28591, {"ISO-8859-1", nullptr}, 1, Fixup::kNone},
    {28592, {"ISO-8859-2", nullptr}, 1, Fixup::kNone},
    {28593, {"ISO-8859-3", nullptr}, 1, Fixup::kNone},
    {28594, {"ISO-8859-4", nullptr}, 1, Fixup::kNone},
    {28595, {"ISO-8859-5", nullptr}, 1, Fixup::kNone},
    {28596, {"ISO-8859-6", nullptr}, 1, Fixup::kNone},
    {28597, {"ISO-8859-7", nullptr}, 1, Fixup::kNone},
    {28598, {"ISO-8859-8", nullptr}, 1, Fixup::kNone},
    {28599, {"ISO-8859-9", nullptr}, 1, Fixup::kNone},
    {28603, {"ISO-8859-13", nullptr}, 1, Fixup::kNone},
    {28605, {"ISO-8859-15", nullptr}, 1, Fixup::kNone},
    {65001, {"UTF-8", nullptr}, 1, Fixup::kNone},
};
constexpr size_t kCodePageCount = std::size(kCodePages);

constexpr bool TableIsSorted() {
  for (size_t i = 1; i < kCodePageCount; ++i) {
    if (kCodePages[i - 1].codePage >= kCodePages[i].codePage) return false;
  }
  return true;
}
static_assert(TableIsSorted(), "the code page table must be sorted and free of duplicates");

// Availability answers for the table's code pages only, so hostile numbers cannot grow anything.
// 0 = not yet probed, 1 = unavailable, 2/3 = names[0]/names[1] works, 4 = "CP<n>" works.
enum : uint8_t { kUnprobed = 0, kUnavailable = 1, kFirstName = 2, kSecondName = 3, kCpName = 4 };
std::atomic<uint8_t> gProbed[kCodePageCount];

constexpr const char* kWide = "UTF-16LE";  // explicit byte order: never a byte-order mark
constexpr char16_t kReplacement = 0xFFFD;

const iconv_t kBadDescriptor = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

// Owns one iconv descriptor and closes it on every path out.
class Descriptor {
 public:
  Descriptor(const char* to, const char* from) : mDescriptor(iconv_open(to, from)) {}
  ~Descriptor() {
    if (Ok()) iconv_close(mDescriptor);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool Ok() const { return mDescriptor != kBadDescriptor; }
  iconv_t Get() const { return mDescriptor; }

 private:
  iconv_t mDescriptor;
};

bool ConvertsBothWays(const char* name) {
  Descriptor toWide(kWide, name);
  Descriptor fromWide(name, kWide);
  return toWide.Ok() && fromWide.Ok();
}

// What a conversion needs to know about a code page once it is known to be available.
struct ResolvedPage {
  char name[24];
  uint8_t unitWidth;
  Fixup fixup;
};

void CpName(uint32_t codePage, char (&name)[24]) {
  std::snprintf(name, sizeof name, "CP%u", static_cast<unsigned>(codePage));
}

const CodePageEntry* FindEntry(uint32_t codePage) {
  size_t lo = 0;
  size_t hi = kCodePageCount;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (kCodePages[mid].codePage < codePage) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return (lo < kCodePageCount && kCodePages[lo].codePage == codePage) ? &kCodePages[lo] : nullptr;
}

uint8_t Probe(const CodePageEntry& entry) {
  for (int i = 0; i < 2; ++i) {
    if (entry.names[i] != nullptr && ConvertsBothWays(entry.names[i])) {
      return static_cast<uint8_t>(kFirstName + i);
    }
  }
  char name[24];
  CpName(entry.codePage, name);
  return ConvertsBothWays(name) ? kCpName : kUnavailable;
}

// Finds the charset for `codePage`; false when this system cannot convert it both ways.
bool Resolve(uint32_t codePage, ResolvedPage* page) {
  const CodePageEntry* entry = FindEntry(codePage);
  if (entry == nullptr) {
    // Outside the table: try the conventional name, and keep no record of the answer.
    CpName(codePage, page->name);
    page->unitWidth = 1;
    page->fixup = Fixup::kNone;
    return ConvertsBothWays(page->name);
  }
  std::atomic<uint8_t>& slot = gProbed[entry - kCodePages];
  uint8_t state = slot.load(std::memory_order_acquire);
  if (state == kUnprobed) {
    // Two threads may both probe; they reach the same answer, so either store is right.
    state = Probe(*entry);
    slot.store(state, std::memory_order_release);
  }
  if (state == kUnavailable) return false;
  if (state == kCpName) {
    CpName(codePage, page->name);
  } else {
    std::snprintf(page->name, sizeof page->name, "%s", entry->names[state - kFirstName]);
  }
  page->unitWidth = entry->unitWidth;
  page->fixup = entry->fixup;
  return true;
}

// Output bytes of a conversion. Grows by a fixed step chosen from the input size, so the memory
// used stays proportional to the input however the converter behaves.
class Sink {
 public:
  Sink(std::string* bytes, size_t initial, size_t step) : mBytes(bytes), mStep(step) {
    mBytes->resize(initial);
  }

  char* Cursor() { return mBytes->data() + mUsed; }
  size_t Room() const { return mBytes->size() - mUsed; }
  size_t Used() const { return mUsed; }
  void Advance(size_t count) { mUsed += count; }
  void Grow() { mBytes->resize(mBytes->size() + mStep); }

  void Append(const char* data, size_t count) {
    while (Room() < count) Grow();
    std::memcpy(Cursor(), data, count);
    mUsed += count;
  }

 private:
  std::string* mBytes;
  size_t mStep;
  size_t mUsed = 0;
};

// The fewest free bytes that always hold one converted character plus any pending shift bytes.
constexpr size_t kCharRoom = 64;

// One iconv call (a flush of held-back output when `in` is null), growing the sink whenever it
// fills. Returns 0 once done, else the errno iconv stopped on (EILSEQ, EINVAL or other).
int Run(iconv_t cd, char** in, size_t* inLeft, Sink* sink) {
  for (;;) {
    char* out = sink->Cursor();
    const size_t roomBefore = sink->Room();
    size_t outLeft = roomBefore;
    const size_t inBefore = (inLeft != nullptr) ? *inLeft : 0;
    const size_t result = iconv(cd, in, inLeft, &out, &outLeft);
    const int err = errno;
    sink->Advance(roomBefore - outLeft);
    if (result != static_cast<size_t>(-1)) return 0;
    if (err != E2BIG) return err;
    const bool progressed = outLeft != roomBefore || (inLeft != nullptr && *inLeft != inBefore);
    // A converter that cannot place one character in ample room would loop forever: treat the
    // input there as unconvertible instead.
    if (!progressed && roomBefore >= kCharRoom) return EILSEQ;
    sink->Grow();
  }
}

size_t StepFor(size_t inputBytes) { return inputBytes / 2 + kCharRoom; }

char16_t UnitAt(const std::string& leBytes, size_t offset) {
  return static_cast<char16_t>(static_cast<unsigned char>(leBytes[offset]) |
                               (static_cast<unsigned char>(leBytes[offset + 1]) << 8));
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes "?" in the target code page, through the descriptor so that any shift state stays right.
void AppendQuestionMark(iconv_t cd, Sink* sink) {
  char question[2] = {'?', '\0'};
  char* in = question;
  size_t inLeft = sizeof question;
  if (Run(cd, &in, &inLeft, sink) != 0 && inLeft == sizeof question) sink->Append("?", 1);
}

}  // namespace

bool IsCodePageAvailable(uint32_t codePage) {
  ResolvedPage page;
  return Resolve(codePage, &page);
}

bool DecodeToUTF16(uint32_t codePage, const unsigned char* bytes, int32_t length,
                   std::u16string* out) {
  if (out == nullptr) return false;
  out->clear();
  ResolvedPage page;
  if (!Resolve(codePage, &page)) return false;
  const size_t inLength = (bytes != nullptr && length > 0) ? static_cast<size_t>(length) : 0;
  if (inLength == 0) return true;

  Descriptor cd(kWide, page.name);
  if (!cd.Ok()) return false;

  std::string wide;  // UTF-16LE bytes as iconv writes them
  Sink sink(&wide, inLength * 2 + 16, StepFor(inLength));
  // iconv takes a non-const input pointer but only reads through it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inLeft = inLength;
  while (inLeft > 0) {
    if (Run(cd.Get(), &in, &inLeft, &sink) == 0) break;
    // No character starts here. Some converters hold back a character to combine it with what
    // follows; flush it first so the replacement lands after it, not before.
    Run(cd.Get(), nullptr, nullptr, &sink);
    const auto failed = static_cast<unsigned char>(*in);
    const char16_t substitute = page.fixup == Fixup::kWindowsLatinGaps && IsWindowsLatinGap(failed)
                                    ? static_cast<char16_t>(failed)
                                    : kReplacement;
    const char replacement[2] = {static_cast<char>(substitute & 0xFF),
                                 static_cast<char>(substitute >> 8)};
    sink.Append(replacement, 2);
    const size_t skip = page.unitWidth < inLeft ? page.unitWidth : inLeft;
    in += skip;
    inLeft -= skip;
  }
  Run(cd.Get(), nullptr, nullptr, &sink);

  const size_t unitCount = sink.Used() / 2;
  out->resize(unitCount);
  for (size_t i = 0; i < unitCount; ++i) {
    char16_t unit = UnitAt(wide, i * 2);
    if (page.fixup == Fixup::kJohabBackslash && unit == 0x20A9) unit = u'\\';
    (*out)[i] = unit;
  }
  return true;
}

bool EncodeFromUTF16(uint32_t codePage, const char16_t* units, int32_t count, std::string* out) {
  if (out == nullptr) return false;
  out->clear();
  ResolvedPage page;
  if (!Resolve(codePage, &page)) return false;
  const size_t unitCount = (units != nullptr && count > 0) ? static_cast<size_t>(count) : 0;
  if (unitCount == 0) return true;

  Descriptor cd(page.name, kWide);
  if (!cd.Ok()) return false;

  // Lay the units out least significant byte first, whatever this machine's byte order.
  std::string wide(unitCount * 2, '\0');
  for (size_t i = 0; i < unitCount; ++i) {
    wide[i * 2] = static_cast<char>(units[i] & 0xFF);
    wide[i * 2 + 1] = static_cast<char>(units[i] >> 8);
  }

  Sink sink(out, wide.size() + 16, StepFor(wide.size()));
  char* in = wide.data();
  size_t inLeft = wide.size();
  while (inLeft > 0) {
    if (Run(cd.Get(), &in, &inLeft, &sink) == 0) break;
    // iconv stopped at a character the target cannot hold, an unpaired surrogate, or a high
    // surrogate ending the input. A pair is one character, so it gives one "?".
    const size_t offset = wide.size() - inLeft;
    size_t skip = 2;
    char16_t unit = 0;
    if (inLeft >= 2) {
      unit = UnitAt(wide, offset);
      if (IsHighSurrogate(unit) && inLeft >= 4 && IsLowSurrogate(UnitAt(wide, offset + 2))) {
        skip = 4;
      }
    }
    if (page.fixup == Fixup::kJohabBackslash && unit == u'\\') {
      sink.Append("\\", 1);
    } else if (page.fixup == Fixup::kWindowsLatinGaps && IsWindowsLatinGap(unit)) {
      const char byte = static_cast<char>(unit);
      sink.Append(&byte, 1);
    } else {
      AppendQuestionMark(cd.Get(), &sink);
    }
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
  }
  Run(cd.Get(), nullptr, nullptr, &sink);  // return a stateful target to its initial shift state
  out->resize(sink.Used());
  return true;
}

uint32_t AnsiCodePage() { return 1252; }

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the `length` characters at `text` spell `word` (lower case), ignoring ASCII case.
bool SpellsIgnoringCase(const char* text, size_t length, const char* word) {
  if (std::strlen(word) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (AsciiLower(text[i]) != word[i]) return false;
  }
  return true;
}

}  // namespace

uint16_t UserDefaultLanguage() {
  constexpr uint16_t kEnglishUS = 1033;
  static const char* const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char* locale = nullptr;
  for (const char* variable : kVariables) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  if (locale == nullptr) return kEnglishUS;

  // A locale reads language[_territory][.codeset][@modifier].
  const size_t languageLength = std::strcspn(locale, "_-.@");
  if (SpellsIgnoringCase(locale, languageLength, "ja")) return 1041;
  if (!SpellsIgnoringCase(locale, languageLength, "zh")) return kEnglishUS;
  if (locale[languageLength] == '_' || locale[languageLength] == '-') {
    const char* territory = locale + languageLength + 1;
    const size_t territoryLength = std::strcspn(territory, ".@");
    if (SpellsIgnoringCase(territory, territoryLength, "tw")) return 1028;
    if (SpellsIgnoringCase(territory, territoryLength, "hk")) return 3076;
    if (SpellsIgnoringCase(territory, territoryLength, "sg")) return 4100;
  }
  return 2052;
}

}  // namespace vantor::platform
