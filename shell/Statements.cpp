// Statement splitting by the engine's tokenizer rules, the line-break conversion, and the small
// readings of a statement's text (query or not, the value of SET ESCAPE).
#include "shell/Statements.h"

#include "host/Text.h"

namespace vantor::shell {

using host::EqualsNoCase;

namespace {

// The tokenizer's delimiters: NUL, TAB, CR, blank and % ( ) * + , - / ; < = > \ ^.
bool IsDelimiter(char c) {
  // A line feed is not in this set, so callers that must stop at one test for it themselves. A
  // quote is absent too, which keeps a quote inside a word from opening a string.
  switch (c) {
    case '\0':
    case '\t':
    case '\r':
    case ' ':
    case '%':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ';':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '^':
      return true;
    default:
      return false;
  }
}

bool IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The word at the start of `text` (up to a delimiter or a line feed).
std::string_view LeadingWord(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && !IsDelimiter(text[end]) && text[end] != '\n') ++end;
  return text.substr(0, end);
}

std::string_view SkipSpace(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && IsSqlSpace(text[start])) ++start;
  return text.substr(start);
}

}  // namespace

// `lineNumber` counts only when all earlier input has been scanned. Otherwise the text joins the
// unread bytes and `mLine` goes on counting from their line feeds.
void StatementSplitter::Queue(std::string_view text, int lineNumber) {
  if (mPosition >= mInput.size()) {
    mInput.clear();
    mPosition = 0;
    mLine = lineNumber;
  }
  mInput.append(text);
}

void StatementSplitter::AddLine(std::string_view line, int lineNumber) {
  Queue(line, lineNumber);
  mInput.push_back('\n');
}

void StatementSplitter::AddText(std::string_view text, int lineNumber) { Queue(text, lineNumber); }

void StatementSplitter::Append(char c) {
  // The start line is fixed at the first byte kept, so blank lines and comments ahead of a
  // statement do not shift it.
  if (!mHasContent) {
    if (IsSqlSpace(c)) return;  // white space before a statement is dropped
    mHasContent = true;
    mStartLine = mLine;
  }
  mCurrent.push_back(c);
}

void StatementSplitter::AppendLineBreak(bool inString) {
  if (!mHasContent) return;
  if (!inString) mCurrent.push_back('\r');
  mCurrent.push_back('\n');
}

// Runs at the delimiter without consuming it. Numbers count as words too, with `mWord` empty, so
// "set 1 escape" does not reach the raw state.
void StatementSplitter::EndWord() {
  ++mWords;
  if (mWords == 1) {
    mFirstWordIsSet = EqualsNoCase(mWord, "set");
    mState = State::kBetween;
  } else if (mWords == 2 && mFirstWordIsSet && EqualsNoCase(mWord, "escape")) {
    mState = State::kRaw;  // the rest up to ";" is the option's value, not tokens
  } else {
    mState = State::kBetween;
  }
  mWord.clear();
}

Statement StatementSplitter::Complete() {
  // The unread input, `mLine` and `mEscape` are kept: the next statement may follow on the same
  // line.
  Statement statement{std::move(mCurrent), mStartLine};
  mCurrent.clear();
  mHasContent = false;
  mStartLine = 0;
  mState = State::kBetween;
  mWord.clear();
  mWords = 0;
  mFirstWordIsSet = false;
  mNumberTakesNext = false;
  return statement;
}

std::optional<Statement> StatementSplitter::Next() {
  // All scan state lives in members, so a statement or string that spans several queued lines
  // resumes where the last call ran out of input.
  while (mPosition < mInput.size()) {
    const char c = mInput[mPosition];
    const char next = mPosition + 1 < mInput.size() ? mInput[mPosition + 1] : '\0';
    size_t step = 1;
    switch (mState) {
      case State::kComment:
        if (c == '\n') mState = State::kBetween;
        break;
      case State::kRaw:
        if (c == ';') {
          // Returning skips the advance at the loop's end, so the ";" is stepped over here;
          // otherwise the next call would meet it again.
          ++mPosition;
          return Complete();
        }
        if (c == '\n') {
          AppendLineBreak(false);
        } else {
          Append(c);
        }
        break;
      case State::kString:
        if (c == '\n') {
          AppendLineBreak(true);
        } else if (mEscape != 0 && c == mEscape) {
          Append(c);
          mState = State::kStringEscape;
        } else if (c == '\'' && next == '\'') {
          Append(c);
          Append(next);
          step = 2;
        } else {
          Append(c);
          if (c == '\'') mState = State::kBetween;
        }
        break;
      case State::kStringEscape:
        if (c == '\n') {
          AppendLineBreak(true);
        } else {
          Append(c);
        }
        mState = State::kString;
        break;
      case State::kWord:
      case State::kNumber:
        // The byte taken may be a delimiter or a quote: in 1e-'a;b' the quote belongs to the
        // number and the ";" ends the statement, while in 1E-'a;b' the quote opens a string. A ";"
        // or line feed is never taken.
        if (mState == State::kNumber && mNumberTakesNext && c != ';' && c != '\n') {
          // After a lower-case "e" a number takes the next byte whatever it is ("1e-5").
          Append(c);
          mNumberTakesNext = false;
          break;
        }
        if (IsDelimiter(c) || c == '\n') {
          EndWord();
          continue;  // the delimiter is looked at again between tokens (or as the raw value)
        }
        Append(c);
        if (mState == State::kWord) mWord.push_back(c);
        mNumberTakesNext = c == 'e';
        break;
      case State::kBetween:
        if (c == '\n') {
          AppendLineBreak(false);
        } else if (c == ';') {
          ++mPosition;
          if (mHasContent) return Complete();
          // Once a statement has text, "--" is passed on like other bytes, and a ";" after it
          // still ends the statement.
          continue;
        } else if (!mHasContent && c == '-' && next == '-') {
          mState = State::kComment;
        } else if (c == '\'') {
          Append(c);
          mState = State::kString;
        } else if (c == 'N' && next == '\'') {
          Append(c);
          Append(next);
          step = 2;
          mState = State::kString;
        } else if (IsWordStart(c)) {
          Append(c);
          mWord.assign(1, c);
          mState = State::kWord;
        } else if (IsDigit(c)) {
          Append(c);
          // A word ending in "e" leaves the flag set. Uncleared, it would make the 1 in "name 1
          // 'x;y'" take the blank and then the quote.
          mNumberTakesNext = false;
          mState = State::kNumber;
        } else {
          Append(c);  // white space, an operator, or a byte that starts no token
        }
        break;
    }
    for (size_t i = 0; i < step; ++i) {
      if (mInput[mPosition + i] == '\n') ++mLine;
    }
    mPosition += step;
  }
  return std::nullopt;
}

// Scans nothing itself, so call Next until it answers nullopt first; text still queued is
// discarded.
std::optional<Statement> StatementSplitter::Finish() {
  std::optional<Statement> last;
  if (mHasContent && !InString()) last = Complete();
  Reset();
  return last;
}

// The escape character survives. `mLine` needs no reset, since the next Queue finds the input
// empty and sets it.
void StatementSplitter::Reset() {
  (void)Complete();  // drops the pending statement
  mInput.clear();
  mPosition = 0;
}

std::string PrepareStatement(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && IsSqlSpace(text[start])) ++start;
  while (end > start && IsSqlSpace(text[end - 1])) --end;
  std::string prepared(text.substr(start, end - start));
  constexpr size_t kKeyword = 6;  // "select"
  // The size test guards the read of the byte after the keyword. "SELECT\r\n\t1" becomes "SELECT
  // 1", keeping its case; "select(1)" is left alone.
  if (prepared.size() > kKeyword && EqualsNoCase(prepared.substr(0, kKeyword), "select") &&
      IsSqlSpace(prepared[kKeyword])) {
    size_t after = kKeyword;
    while (after < prepared.size() && IsSqlSpace(prepared[after])) ++after;
    prepared = prepared.substr(0, kKeyword) + " " + prepared.substr(after);
  }
  return prepared;
}

bool IsQuery(std::string_view prepared) {
  return prepared.size() >= 7 && EqualsNoCase(prepared.substr(0, 7), "select ");
}

std::optional<std::string> SetEscapeValue(std::string_view prepared) {
  std::string_view rest = SkipSpace(prepared);
  std::string_view first = LeadingWord(rest);
  if (!EqualsNoCase(first, "set")) return std::nullopt;
  rest = SkipSpace(rest.substr(first.size()));
  std::string_view second = LeadingWord(rest);
  if (!EqualsNoCase(second, "escape")) return std::nullopt;
  // "set escape" with nothing behind it gives an empty string, which callers can tell from
  // nullopt, the answer for any other statement.
  return std::string(SkipSpace(rest.substr(second.size())));
}

}  // namespace vantor::shell
