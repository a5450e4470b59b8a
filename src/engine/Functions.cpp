// The scalar SQL functions (lengths, clock texts, case mapping, POSITION, SUBSTRING, TRIM,
// LAST_ROWID) and the LIKE matcher, which runs over match states instead of recursing.
#include "engine/Functions.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/TextEncoding.h"
#include "sql/FunctionCatalogue.h"
#include "storage/Catalog.h"
#include "storage/Session.h"
#include "storage/Table.h"

namespace vantor {
namespace {

// ---- Text helpers ------------------------------------------------------------------------------

bool IsContinuationByte(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

bool IsUTF8(const TextString& s) { return s.Encoding() == kEncodingUTF8; }

// Every code of the UTF-16 range counts: text converted to any of them is stored as two-byte
// units, so its positions are in units whatever the exact code.
bool IsUTF16(const TextString& s) { return IsUTF16Code(s.Encoding()); }

int32_t CountCharacters(const unsigned char* bytes, int32_t length) {
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (!IsContinuationByte(bytes[i])) ++count;
  }
  return count;
}

// The byte offset reached by walking `count` UTF-8 characters from `from`; a character is the
// byte at hand plus the continuation bytes after it. Stops at the end of the text, so the walk
// is bounded by the length whatever `count` says; a count of 0 or less stays put.
int32_t WalkCharacters(const unsigned char* bytes, int32_t length, int32_t from, int64_t count) {
  int32_t position = from;
  for (int64_t walked = 0; walked < count && position < length; ++walked) {
    ++position;
    while (position < length && IsContinuationByte(bytes[position])) ++position;
  }
  return position;
}

// The bytes of `s` from `position`, at most `length` of them; a negative position shortens the
// length by the part that lies before the text. 64-bit so that doubled UTF-16 positions and
// extreme integers from SQL cannot overflow.
TextString CutBytes(const TextString& s, int64_t position, int64_t length) {
  if (position < 0) {
    length += position;
    position = 0;
  }
  if (position >= s.Length() || length <= 0) return TextString();
  int64_t available = s.Length() - position;
  if (length > available) length = available;
  return s.Mid(static_cast<int32_t>(position), static_cast<int32_t>(length));
}

// A copy with the ASCII letters mapped, tagged as `s` is; other bytes stay as they are (also in
// multi-byte encodings, whose bytes are mapped one by one).
TextString MapASCIILetters(const TextString& s, bool upper) {
  const unsigned char from = upper ? 'a' : 'A';
  const unsigned char to = upper ? 'A' : 'a';
  std::string_view view = s.View();
  bool changes = false;
  for (unsigned char byte : view) {
    if (byte >= from && byte <= from + 25) {
      changes = true;
      break;
    }
  }
  if (!changes) return s;
  TextString result = TextString::Uninitialised(s.Length(), s.Encoding());
  unsigned char* out = result.WritableBytes();
  if (out == nullptr) return TextString();
  for (size_t i = 0; i < view.size(); ++i) {
    auto byte = static_cast<unsigned char>(view[i]);
    out[i] =
        byte >= from && byte <= from + 25 ? static_cast<unsigned char>(byte - from + to) : byte;
  }
  return result;
}

// An optional argument counts only when it is given and not NULL: an argument missing from the
// SQL text arrives as an untyped NULL.
bool GivenNotNull(const VantorValue* value) { return value != nullptr && !value->IsNull(); }

// ---- The functions ------------------------------------------------------------------------------

bool BitOrOctetLength(const VantorValue* a, int32_t bitsPerByte, VantorValue* result) {
  if (a == nullptr) return false;
  if (a->GetType() == kTypeInteger) {
    result->SetInteger(4 * bitsPerByte);
  } else if (a->GetType() == kTypeString) {
    // A text near the longest length has more bits than an integer holds: the count saturates.
    int64_t count = static_cast<int64_t>(a->GetString().Length()) * bitsPerByte;
    result->SetInteger(count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count));
  }
  return true;
}

bool CharLength(const VantorValue* a, VantorValue* result) {
  if (a == nullptr) return false;
  TextString s = a->GetString();
  result->SetInteger(IsUTF8(s) ? CountCharacters(s.Bytes(), s.Length()) : s.Length());
  return true;
}

bool ClockText(const VantorSession* session, const TextString VantorSession::*text,
               VantorValue* result) {
  if (session == nullptr) return false;
  result->SetString(session->*text);
  return true;
}

bool MapCase(const VantorValue* a, bool upper, VantorValue* result) {
  if (a == nullptr) return false;
  TextString s = a->GetString();
  if (IsUTF8(s)) {
    result->SetString(upper ? UpperCase(s) : LowerCase(s));
  } else {
    result->SetString(MapASCIILetters(s, upper));
  }
  return true;
}

bool Position(const VantorValue* a, const VantorValue* b, VantorValue* result) {
  if (a == nullptr || b == nullptr) return false;
  TextString s = a->GetString();
  TextString p = ConvertEncoding(b->GetString(), s.Encoding());
  if (p.IsEmpty()) {
    result->SetInteger(1);
    return true;
  }
  // The search is exact: letter case matters.
  size_t found = s.View().find(p.View());
  if (found == std::string_view::npos) {
    result->SetInteger(0);
  } else {
    auto offset = static_cast<int32_t>(found);
    if (IsUTF8(s)) {
      result->SetInteger(1 + CountCharacters(s.Bytes(), offset));
    } else if (IsUTF16(s)) {
      result->SetInteger((offset + 2) / 2);
    } else {
      result->SetInteger(offset + 1);
    }
  }
  return true;
}

bool Substring(const VantorValue* a, const VantorValue* b, const VantorValue* c,
               VantorValue* result) {
  if (a == nullptr || b == nullptr) return false;
  TextString s = a->GetString();
  int64_t start = static_cast<int64_t>(b->GetInteger()) - 1;
  int64_t count = GivenNotNull(c) ? c->GetInteger() : s.Length();
  if (IsUTF8(s)) {
    // Characters, not bytes; a start before the first character does not shorten the count.
    int32_t first = WalkCharacters(s.Bytes(), s.Length(), 0, start);
    int32_t end = WalkCharacters(s.Bytes(), s.Length(), first, count);
    result->SetString(s.Mid(first, end - first));
  } else if (IsUTF16(s)) {
    result->SetString(CutBytes(s, 2 * start, 2 * count));
  } else {
    result->SetString(CutBytes(s, start, count));
  }
  return true;
}

bool RangeEquals(const TextString& s, int32_t offset, const TextString& t) {
  return s.View().substr(static_cast<size_t>(offset), static_cast<size_t>(t.Length())) == t.View();
}

bool Trim(const VantorValue* a, const VantorValue* b, const VantorValue* c, VantorValue* result) {
  if (a == nullptr) return false;
  TextString s = a->GetString();
  if (s.IsEmpty()) {
    result->SetString(s);
    return true;
  }
  // The default blank is brought to the text's encoding as well, so that UTF-16 text loses
  // blank characters rather than single 0x20 bytes.
  TextString t =
      ConvertEncoding(GivenNotNull(b) ? b->GetString() : TextString::FromText(" "), s.Encoding());
  bool trimStart = true;
  bool trimEnd = true;
  if (GivenNotNull(c)) {
    TextString where = c->GetString();
    if (CompareNoCase(where, TextString::FromText("LEADING")) == 0) {
      trimEnd = false;
    } else if (CompareNoCase(where, TextString::FromText("TRAILING")) == 0) {
      trimStart = false;
    }
  }
  // An empty trim text would never advance: it removes nothing.
  const int32_t chunk = t.Length();
  if (chunk > 0) {
    if (trimStart) {
      int32_t i = 0;
      while (i <= s.Length() - chunk && RangeEquals(s, i, t)) i += chunk;
      s = s.From(i);
    }
    if (trimEnd) {
      int32_t j = s.Length() - chunk;
      while (j >= 0 && RangeEquals(s, j, t)) j -= chunk;
      s = s.Left(j + chunk);
    }
  }
  result->SetString(s);
  return true;
}

bool LastRowID(const VantorCatalog* catalog, const VantorValue* a, VantorValue* result) {
  if (a == nullptr || catalog == nullptr) return false;
  // An unknown table is no failure: the result stays NULL.
  if (const VantorTable* table = catalog->Find(a->GetString())) {
    result->SetInteger(table->mLastRowID);
  }
  return true;
}

bool Evaluate(int32_t code, const VantorCatalog* catalog, const VantorSession* session,
              const VantorValue* a, const VantorValue* b, const VantorValue* c,
              VantorValue* result) {
  switch (code) {
    case kFuncBitLength:
      return BitOrOctetLength(a, 8, result);
    case kFuncByteLength:
      return BitOrOctetLength(a, 1, result);
    case kFuncCharLength:
      return CharLength(a, result);
    case kFuncCurrentDate:
      return ClockText(session, &VantorSession::mCurrentDate, result);
    case kFuncCurrentTime:
      return ClockText(session, &VantorSession::mCurrentTime, result);
    case kFuncCurrentTimestamp:
      return ClockText(session, &VantorSession::mCurrentTimestamp, result);
    case kFuncLowercase:
      return MapCase(a, false, result);
    case kFuncUppercase:
      return MapCase(a, true, result);
    case kFuncPosition:
      return Position(a, b, result);
    case kFuncSubstring:
      return Substring(a, b, c, result);
    case kFuncTrim:
      return Trim(a, b, c, result);
    case kFuncLastRowID:
      return LastRowID(catalog, a, result);
    default:
      // The aggregates are computed by the evaluation nodes; anything else is unknown.
      return false;
  }
}

// ---- LIKE ---------------------------------------------------------------------------------------

// One step of a pattern: a run of wildcards, then a run of literal bytes. The pattern splits
// into these steps the same way whatever the text, because escape characters are consumed only
// inside literal runs; so the matcher can read them once, up front.
struct PatternStep {
  int64_t underscores = 0;   // each "_" of the wildcard run takes exactly one byte
  bool anyRun = false;       // a "%" in the wildcard run lets the literal start anywhere later
  int32_t literalStart = 0;  // the literal run's folded bytes, in the literal buffer
  int32_t literalLength = 0;
  int32_t patternStart = 0;  // where the step starts in the pattern as written
};

// Splits `pattern` into steps. An escape character inside a literal run is dropped and the byte
// after it (if any) joins the run whatever it is; an escape character that is itself "_" or "%"
// is always read as a wildcard. Literal bytes are stored folded, ready for comparison.
void ReadPattern(std::string_view pattern, unsigned char escape, std::vector<PatternStep>* steps,
                 std::vector<unsigned char>* literals) {
  const auto isWildcard = [](unsigned char byte) { return byte == '_' || byte == '%'; };
  size_t r = 0;
  while (r < pattern.size()) {
    PatternStep step;
    step.patternStart = static_cast<int32_t>(r);
    for (; r < pattern.size() && isWildcard(static_cast<unsigned char>(pattern[r])); ++r) {
      if (pattern[r] == '_') {
        ++step.underscores;
      } else {
        step.anyRun = true;
      }
    }
    step.literalStart = static_cast<int32_t>(literals->size());
    while (r < pattern.size() && !isWildcard(static_cast<unsigned char>(pattern[r]))) {
      if (escape != 0 && static_cast<unsigned char>(pattern[r]) == escape) {
        ++r;
        if (r == pattern.size()) break;  // a trailing escape character only disappears
      }
      literals->push_back(FoldByte(static_cast<unsigned char>(pattern[r])));
      ++r;
    }
    step.literalLength = static_cast<int32_t>(literals->size()) - step.literalStart;
    steps->push_back(step);
  }
}

bool LiteralAt(std::string_view text, int64_t offset, const unsigned char* literal,
               int32_t length) {
  for (int32_t k = 0; k < length; ++k) {
    if (FoldByte(static_cast<unsigned char>(text[static_cast<size_t>(offset + k)])) != literal[k]) {
      return false;
    }
  }
  return true;
}

// The places where a folded literal occurs in a text, found left to right by Knuth, Morris and
// Pratt's method: each text byte is looked at a bounded number of times however long the
// literal, where trying the literal at every offset costs the literal's length per offset.
class LiteralSearch {
 public:
  // REQUIRES: length > 0.
  LiteralSearch(std::string_view text, const unsigned char* literal, int32_t length)
      : mText(text), mLiteral(literal), mLength(length), mFallback(static_cast<size_t>(length), 0) {
    // mFallback[k]: the length of the longest proper prefix of literal[0..k] that is also its
    // suffix, where a partial match of k + 1 bytes resumes after a mismatch.
    for (int32_t k = 1, matched = 0; k < length; ++k) {
      while (matched > 0 && literal[k] != literal[matched]) matched = Fallback(matched - 1);
      if (literal[k] == literal[matched]) ++matched;
      mFallback[static_cast<size_t>(k)] = matched;
    }
  }

  // Restarts the search at `from`: occurrences found next begin there or later.
  void Start(int64_t from) {
    mAt = from;
    mMatched = 0;
  }

  // The start of the next occurrence that ends at or before `limit`, or -1 when there is none.
  [[nodiscard]] int64_t Next(int64_t limit) {
    while (mAt < limit) {
      const unsigned char byte = FoldByte(static_cast<unsigned char>(mText[static_cast<size_t>(mAt)]));
      ++mAt;
      while (mMatched > 0 && mLiteral[mMatched] != byte) mMatched = Fallback(mMatched - 1);
      if (mLiteral[mMatched] == byte) ++mMatched;
      if (mMatched == mLength) {
        mMatched = Fallback(mLength - 1);
        return mAt - mLength;
      }
    }
    return -1;
  }

 private:
  [[nodiscard]] int32_t Fallback(int32_t k) const { return mFallback[static_cast<size_t>(k)]; }

  std::string_view mText;
  const unsigned char* mLiteral;
  int32_t mLength;
  std::vector<int32_t> mFallback;
  int64_t mAt = 0;
  int32_t mMatched = 0;
};

}  // namespace

uint8_t FunctionResultType(int32_t code) {
  switch (code) {
    case kFuncBitLength:
    case kFuncByteLength:
    case kFuncCharLength:
    case kFuncPosition:
    case kFuncLastRowID:
      return kTypeInteger;
    case kFuncCurrentDate:
    case kFuncCurrentTime:
    case kFuncCurrentTimestamp:
    case kFuncLowercase:
    case kFuncUppercase:
    case kFuncSubstring:
    case kFuncTrim:
      return kTypeString;
    default:
      return kTypeNone;
  }
}

bool VantorFuncEval(int32_t code, const VantorCatalog* catalog, const VantorSession* session,
                    const VantorValue* a, const VantorValue* b, const VantorValue* c,
                    VantorValue* answer) {
  VantorValue result;
  if (!Evaluate(code, catalog, session, a, b, c, &result)) return false;
  if (answer != nullptr) *answer = result;
  return true;
}

// A match state is (step index, text offset): the steps before it have consumed the text up to
// the offset. Steps are taken one at a time over the set of live offsets, so each state is
// visited once and no call nests; literals are found by LiteralSearch. A state whose text is used
// up is settled on the spot: it matches only when no step is left or the rest of the pattern as
// written is exactly "%" (so "%%" and "_" do not match the empty text). A state with text left
// and no step left fails. The text matches when some live state settles as a match.
//
// Time: a step costs the live offsets it looks at plus its literal. A "%" step followed by another
// stops at the earliest place it reaches; the last "%" step looks at one place only, as the steps
// after it take a fixed number of bytes that must end the text. So a pattern whose "%" runs
// separate literals costs O(len(text) + len(pattern)); only runs of "_"-separated literals
// between two "%" runs cost up to len(text) for each such literal. The extra memory is two bit
// sets of len(text) + 1 and the literals' tables.
bool WildcardMatch(const TextString& text, const TextString& pattern, unsigned char escape) {
  const std::string_view written = pattern.View();
  std::vector<PatternStep> steps;
  std::vector<unsigned char> literals;
  ReadPattern(written, escape, &steps, &literals);
  // The bytes the steps after each one take, when none of them has a "%" (-1 when one has).
  std::vector<int64_t> fixedRest(steps.size(), -1);
  for (int64_t rest = 0, index = static_cast<int64_t>(steps.size()) - 1; index >= 0; --index) {
    fixedRest[static_cast<size_t>(index)] = rest;
    const PatternStep& step = steps[static_cast<size_t>(index)];
    if (step.anyRun) break;
    rest += step.underscores + step.literalLength;
  }

  const std::string_view bytes = text.View();
  const auto end = static_cast<int64_t>(bytes.size());
  std::vector<bool> live(static_cast<size_t>(end) + 1, false);
  std::vector<bool> next(static_cast<size_t>(end) + 1, false);
  live[0] = true;
  int64_t low = 0;  // live offsets lie within [low, high]
  int64_t high = 0;
  for (size_t index = 0; index < steps.size(); ++index) {
    const PatternStep& step = steps[index];
    const bool restIsOnePercent =
        static_cast<size_t>(step.patternStart) + 1 == written.size() && written.back() == '%';
    if (live[static_cast<size_t>(end)] && restIsOnePercent) return true;

    const unsigned char* literal = literals.data() + step.literalStart;
    const int32_t length = step.literalLength;
    int64_t nextLow = end + 1;
    int64_t nextHigh = -1;
    const auto reach = [&](int64_t offset) {
      next[static_cast<size_t>(offset)] = true;
      if (offset < nextLow) nextLow = offset;
      if (offset > nextHigh) nextHigh = offset;
    };
    const int64_t lastStart = high < end ? high : end - 1;  // an offset at the end settles above
    // A following step that starts with "%" looks only at the earliest offset this one reaches,
    // so the scan can stop there; this keeps chains of "%" runs linear in the text instead of one
    // pass per run. The end offset it may then miss does not matter: it matches only when the
    // rest is exactly "%", which any earlier offset matches too.
    const bool earliestOnly = index + 1 < steps.size() && steps[index + 1].anyRun;
    const int64_t rest = fixedRest[index];
    if (step.anyRun) {
      // The literal may begin anywhere from the earliest live offset plus the underscores on:
      // later live offsets reach nothing more.
      int64_t first = low;
      while (first <= lastStart && !live[static_cast<size_t>(first)]) ++first;
      if (first <= lastStart && rest >= 0) {
        // The last "%" step: the steps after it take `rest` bytes, which must end the text.
        const int64_t at = end - rest - length;
        if (at >= first + step.underscores && LiteralAt(bytes, at, literal, length)) {
          reach(at + length);
        }
      } else if (first <= lastStart && length == 0) {
        for (int64_t at = first + step.underscores; at <= end; ++at) {
          reach(at);
          if (earliestOnly) break;
        }
      } else if (first <= lastStart) {
        LiteralSearch search(bytes, literal, length);
        search.Start(first + step.underscores);
        for (int64_t at = search.Next(end); at >= 0; at = search.Next(end)) {
          reach(at + length);
          if (earliestOnly) break;
        }
      }
    } else if (length == 0) {
      for (int64_t offset = low; offset <= lastStart; ++offset) {
        if (!live[static_cast<size_t>(offset)]) continue;
        const int64_t at = offset + step.underscores;
        if (at > end) break;  // later offsets run out of text as well
        reach(at);
        if (earliestOnly) break;
      }
    } else if (low <= lastStart) {
      // The literal's places from the first live offset's on, each kept when the offset it
      // follows is live.
      LiteralSearch search(bytes, literal, length);
      search.Start(low + step.underscores);
      const int64_t limit = std::min(end, lastStart + step.underscores + length);
      for (int64_t at = search.Next(limit); at >= 0; at = search.Next(limit)) {
        if (!live[static_cast<size_t>(at - step.underscores)]) continue;
        reach(at + length);
        if (earliestOnly) break;
      }
    }
    for (int64_t offset = low; offset <= high; ++offset) live[static_cast<size_t>(offset)] = false;
    if (nextHigh < 0) return false;
    std::swap(live, next);
    low = nextLow;
    high = nextHigh;
  }
  return live[static_cast<size_t>(end)];
}

}  // namespace vantor
