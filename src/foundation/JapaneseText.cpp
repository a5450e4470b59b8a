// Byte-level conversions between Shift_JIS, EUC-JP and ISO-2022-JP: each source is read as a
// stream of characters (JIS X 0208 row/cell, ASCII byte, half-width katakana) and re-encoded.
#include "foundation/JapaneseText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantor {
namespace {

// All three encodings carry the same repertoire, so every decoder reduces its input to these
// units and every encoder writes them. Working on JIS row/cell numbers rather than on Unicode
// keeps the conversions exact and table-free: a double-byte character keeps its code position
// whatever glyph a vendor table would attach to it.
enum class UnitKind : uint8_t {
  Ascii,    // a byte 0x00-0x7F (JIS-Roman is read as ASCII)
  Kana,     // a half-width katakana, held as its Shift_JIS byte 0xA1-0xDF
  Jis0208,  // a JIS X 0208 character, row and cell 1-94
  Invalid,  // a broken sequence or a character the target set lacks; written as "?"
};

struct Unit {
  UnitKind kind = UnitKind::Invalid;
  uint8_t first = 0;   // the byte (Ascii, Kana) or the row (Jis0208)
  uint8_t second = 0;  // the cell (Jis0208)
};

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kShiftOut = 0x0E;
constexpr uint8_t kShiftIn = 0x0F;

constexpr Unit AsciiUnit(uint8_t byte) { return Unit{UnitKind::Ascii, byte, 0}; }
constexpr Unit KanaUnit(uint8_t byte) { return Unit{UnitKind::Kana, byte, 0}; }
constexpr Unit JisUnit(uint8_t row, uint8_t cell) { return Unit{UnitKind::Jis0208, row, cell}; }
constexpr Unit InvalidUnit() { return Unit{}; }

constexpr bool InRange(uint8_t byte, uint8_t low, uint8_t high) {
  return byte >= low && byte <= high;
}

uint8_t ByteAt(const std::string& text, size_t pos) { return static_cast<uint8_t>(text[pos]); }

// ---------------------------------------------------------------------------------------------
// Shift_JIS

constexpr bool IsSjisLead(uint8_t byte) {
  return InRange(byte, 0x81, 0x9F) || InRange(byte, 0xE0, 0xFC);
}

constexpr bool IsSjisTrail(uint8_t byte) {
  return InRange(byte, 0x40, 0x7E) || InRange(byte, 0x80, 0xFC);
}

// Reads the character at `pos` and advances past it. A lead byte whose next byte is no trail
// byte is one broken sequence: only the lead is consumed, so a line end or ASCII letter after it
// survives. Leads 0xF0-0xFC (the user-defined area and the IBM extensions) would give rows
// 95-120, which JIS X 0208 does not have; such a character has no place in EUC-JP or
// ISO-2022-JP and becomes one "?". The NEC rows (13, 89-92) lie inside rows 1-94 and are kept
// by the arithmetic like any other cell.
Unit NextSjis(const std::string& text, size_t& pos) {
  const uint8_t lead = ByteAt(text, pos++);
  if (lead <= 0x7F) {
    return AsciiUnit(lead);
  }
  if (InRange(lead, 0xA1, 0xDF)) {
    return KanaUnit(lead);
  }
  if (!IsSjisLead(lead) || pos >= text.size() || !IsSjisTrail(ByteAt(text, pos))) {
    return InvalidUnit();  // 0x80, 0xA0, 0xFD-0xFF, or a lead without its trail byte
  }
  const uint8_t trail = ByteAt(text, pos++);
  // Each lead byte covers two rows: the odd row takes trails 0x40-0x9E (skipping 0x7F), the
  // even row takes 0x9F-0xFC.
  const int pairBase = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
  int row = pairBase * 2 + 1;
  int cell = 0;
  if (trail >= 0x9F) {
    ++row;
    cell = trail - 0x9E;
  } else {
    cell = trail < 0x7F ? trail - 0x3F : trail - 0x40;
  }
  if (row > 94) {
    return InvalidUnit();
  }
  return JisUnit(static_cast<uint8_t>(row), static_cast<uint8_t>(cell));
}

void AppendSjis(std::string& out, const Unit& unit) {
  switch (unit.kind) {
    case UnitKind::Ascii:
    case UnitKind::Kana:
      out.push_back(static_cast<char>(unit.first));
      return;
    case UnitKind::Jis0208: {
      const int row = unit.first;
      const int cell = unit.second;
      const int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
      int trail = 0;
      if (row % 2 == 0) {
        trail = cell + 0x9E;
      } else {
        trail = cell + 0x3F;
        if (trail >= 0x7F) {
          ++trail;
        }
      }
      out.push_back(static_cast<char>(lead));
      out.push_back(static_cast<char>(trail));
      return;
    }
    case UnitKind::Invalid:
      out.push_back('?');
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// EUC-JP

constexpr bool IsEucByte(uint8_t byte) { return InRange(byte, 0xA1, 0xFE); }

// Reads the character at `pos` and advances past it. A broken sequence consumes only the bytes
// that still fit the shape of a character, so whatever follows is read afresh. A JIS X 0212
// character (0x8F and two bytes) has no place in Shift_JIS and becomes one "?"; so does a
// well-formed 0x8E pair whose second byte lies beyond the half-width katakana.
Unit NextEuc(const std::string& text, size_t& pos) {
  const uint8_t lead = ByteAt(text, pos++);
  if (lead <= 0x7F) {
    return AsciiUnit(lead);
  }
  const bool hasNext = pos < text.size() && IsEucByte(ByteAt(text, pos));
  if (lead == 0x8E) {
    if (!hasNext) {
      return InvalidUnit();
    }
    const uint8_t kana = ByteAt(text, pos++);
    return kana <= 0xDF ? KanaUnit(kana) : InvalidUnit();
  }
  if (lead == 0x8F) {
    if (hasNext) {
      ++pos;
      if (pos < text.size() && IsEucByte(ByteAt(text, pos))) {
        ++pos;
      }
    }
    return InvalidUnit();
  }
  if (!IsEucByte(lead) || !hasNext) {
    return InvalidUnit();
  }
  const uint8_t trail = ByteAt(text, pos++);
  return JisUnit(static_cast<uint8_t>(lead - 0xA0), static_cast<uint8_t>(trail - 0xA0));
}

void AppendEuc(std::string& out, const Unit& unit) {
  switch (unit.kind) {
    case UnitKind::Ascii:
      out.push_back(static_cast<char>(unit.first));
      return;
    case UnitKind::Kana:
      out.push_back(static_cast<char>(0x8E));
      out.push_back(static_cast<char>(unit.first));
      return;
    case UnitKind::Jis0208:
      out.push_back(static_cast<char>(unit.first + 0xA0));
      out.push_back(static_cast<char>(unit.second + 0xA0));
      return;
    case UnitKind::Invalid:
      out.push_back('?');
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// ISO-2022-JP

// The character set designated to G0, which the 7-bit bytes are read in.
enum class IsoMode : uint8_t {
  Ascii,     // ESC ( B, and ESC ( J (JIS-Roman, read as ASCII)
  Jis0208,   // ESC $ @, ESC $ B, and their long forms ESC $ ( @, ESC $ ( B
  Kana,      // ESC ( I: half-width katakana as 0x21-0x5F
  Jis0212,   // ESC $ ( D: read in pairs, each a "?" since Shift_JIS lacks the set
};

constexpr bool IsIsoGraphic(uint8_t byte) { return InRange(byte, 0x21, 0x7E); }

// Reads the escape sequence starting at `pos` (on the ESC) and advances past it. An escape
// sequence is ESC, up to three intermediate bytes 0x20-0x2F and a final byte 0x30-0x7E. A
// recognised one switches `mode` and yields nothing (returns false); an unrecognised complete one
// becomes one "?" and leaves the mode alone. An ESC cut short (at the end of the text, or by a
// byte that can be neither intermediate nor final) is one "?" covering the ESC and its
// intermediates; the byte that cut it is read afresh.
bool ReadEscape(const std::string& text, size_t& pos, IsoMode& mode) {
  constexpr size_t kMaxIntermediates = 3;
  const size_t start = pos++;
  while (pos < text.size() && pos - start <= kMaxIntermediates &&
         InRange(ByteAt(text, pos), 0x20, 0x2F)) {
    ++pos;
  }
  if (pos >= text.size() || !InRange(ByteAt(text, pos), 0x30, 0x7E)) {
    return true;
  }
  const std::string_view sequence(text.data() + start + 1, pos - start);
  ++pos;
  if (sequence == "(B" || sequence == "(J") {
    mode = IsoMode::Ascii;
  } else if (sequence == "$@" || sequence == "$B" || sequence == "$(@" || sequence == "$(B") {
    mode = IsoMode::Jis0208;
  } else if (sequence == "(I") {
    mode = IsoMode::Kana;
  } else if (sequence == "$(D") {
    mode = IsoMode::Jis0212;
  } else {
    return true;
  }
  return false;
}

// Reads the next character at `pos` in the current `mode`, following escape sequences. Returns
// false at the end of the text. Control bytes and space pass through in every mode: a writer
// that left double-byte mode open across a line end still has its next line read in that mode,
// which is the reading that keeps the text intact. SO and SI are shift functions this encoding
// does not use, and bytes 0x80-0xFF do not belong to a 7-bit code; each becomes "?". In a
// double-byte mode a first byte whose partner is missing or no graphic byte is one "?" and the
// partner is read afresh.
bool NextIso(const std::string& text, size_t& pos, IsoMode& mode, Unit& unit) {
  while (pos < text.size()) {
    const uint8_t byte = ByteAt(text, pos);
    if (byte == kEsc) {
      if (ReadEscape(text, pos, mode)) {
        unit = InvalidUnit();
        return true;
      }
      continue;
    }
    ++pos;
    if (byte >= 0x80 || byte == kShiftOut || byte == kShiftIn) {
      unit = InvalidUnit();
    } else if (!IsIsoGraphic(byte) || mode == IsoMode::Ascii) {
      unit = AsciiUnit(byte);
    } else if (mode == IsoMode::Kana) {
      unit = byte <= 0x5F ? KanaUnit(static_cast<uint8_t>(byte + 0x80)) : InvalidUnit();
    } else if (pos >= text.size() || !IsIsoGraphic(ByteAt(text, pos))) {
      unit = InvalidUnit();
    } else {
      const uint8_t second = ByteAt(text, pos++);
      unit = mode == IsoMode::Jis0208
                 ? JisUnit(static_cast<uint8_t>(byte - 0x20), static_cast<uint8_t>(second - 0x20))
                 : InvalidUnit();
    }
    return true;
  }
  return false;
}

// Writes characters as ISO-2022-JP, switching the designation only when the kind of character
// changes. Every single byte, "?" and line ends included, is written in ASCII, so a line never
// ends in double-byte or katakana mode, as mail transport requires, and `Finish` returns to ASCII
// at the end of the text. A raw ESC, SO or SI from the source would be read back as a shift, so
// each is written as "?". Half-width katakana go through ESC ( I.
class IsoWriter {
 public:
  explicit IsoWriter(std::string& out) : mOut(out) {}

  void Append(const Unit& unit) {
    switch (unit.kind) {
      case UnitKind::Ascii: {
        const uint8_t byte = unit.first;
        const bool shift = byte == kEsc || byte == kShiftOut || byte == kShiftIn;
        SwitchTo(IsoMode::Ascii);
        mOut.push_back(shift ? '?' : static_cast<char>(byte));
        return;
      }
      case UnitKind::Kana:
        SwitchTo(IsoMode::Kana);
        mOut.push_back(static_cast<char>(unit.first - 0x80));
        return;
      case UnitKind::Jis0208:
        SwitchTo(IsoMode::Jis0208);
        mOut.push_back(static_cast<char>(unit.first + 0x20));
        mOut.push_back(static_cast<char>(unit.second + 0x20));
        return;
      case UnitKind::Invalid:
        SwitchTo(IsoMode::Ascii);
        mOut.push_back('?');
        return;
    }
  }

  void Finish() { SwitchTo(IsoMode::Ascii); }

 private:
  void SwitchTo(IsoMode mode) {
    if (mode == mMode) {
      return;
    }
    mMode = mode;
    mOut.push_back(static_cast<char>(kEsc));
    switch (mode) {
      case IsoMode::Ascii:
        mOut.append("(B");
        return;
      case IsoMode::Kana:
        mOut.append("(I");
        return;
      case IsoMode::Jis0208:
      case IsoMode::Jis0212:  // never written
        mOut.append("$B");
        return;
    }
  }

  std::string& mOut;
  IsoMode mMode = IsoMode::Ascii;
};

}  // namespace

// Each output byte comes from at least one input byte, except the 0x8E written before a
// half-width katakana, so the output is at most twice the input.
std::string ShiftJISToEucJP(const std::string& sjis) {
  std::string out;
  out.reserve(sjis.size());
  size_t pos = 0;
  while (pos < sjis.size()) {
    AppendEuc(out, NextSjis(sjis, pos));
  }
  return out;
}

// Every character shrinks or keeps its length: the output is at most the input.
std::string EucJPToShiftJIS(const std::string& euc) {
  std::string out;
  out.reserve(euc.size());
  size_t pos = 0;
  while (pos < euc.size()) {
    AppendSjis(out, NextEuc(euc, pos));
  }
  return out;
}

// The worst case alternates half-width katakana with ASCII, each byte preceded by a three-byte
// escape: at most four times the input plus the closing ESC ( B.
std::string ShiftJISToIso2022JP(const std::string& sjis) {
  std::string out;
  out.reserve(sjis.size() + sjis.size() / 2);
  IsoWriter writer(out);
  size_t pos = 0;
  while (pos < sjis.size()) {
    writer.Append(NextSjis(sjis, pos));
  }
  writer.Finish();
  return out;
}

// Escape sequences vanish and every character keeps or shrinks its length: the output is at most
// the input.
std::string Iso2022JPToShiftJIS(const std::string& jis) {
  std::string out;
  out.reserve(jis.size());
  IsoMode mode = IsoMode::Ascii;
  size_t pos = 0;
  Unit unit;
  while (NextIso(jis, pos, mode, unit)) {
    AppendSjis(out, unit);
  }
  return out;
}

}  // namespace vantor
