// Cutting the SQL a user types or pipes in into statements the way the engine's tokenizer reads
// them, and preparing each statement's text before it is handed to the host.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::shell {

// One complete statement: its text without the closing ";" and the input line it started on.
struct Statement {
  std::string text;
  int line = 0;
};

// Splits text, fed line by line, into statements ended by ";" outside string literals.
//
// It scans as the engine's tokenizer does, so that a ";" or a quote means here what it will mean
// to the engine: a quote opens a string literal only where a token starts ("it's" is one word); in
// a string, a doubled quote stays in the string and the escape character (SET ESCAPE) takes the
// byte after it unexamined; the value of SET ESCAPE is not tokenized. A line that starts with
// "--" before any text of a statement is a comment and is dropped.
//
// Line breaks: the tokenizer takes a line feed as part of a word, since the engine's host sends
// carriage returns, so each line break outside a string literal becomes a carriage return followed
// by a line feed; inside a string literal it stays a line feed, part of the value.
//
// Statements come out one at a time (Next), so that the caller can run each one, and change the
// escape character after a SET ESCAPE, before the text behind it is scanned.
class StatementSplitter {
 public:
  // 0 for none.
  void SetEscape(char escape) { mEscape = escape; }
  [[nodiscard]] char Escape() const { return mEscape; }

  // Queues one line of input (without its line break); `lineNumber` counts input lines from 1.
  void AddLine(std::string_view line, int lineNumber);
  // Queues text that has no line break after it (an SQL argument of the command line).
  void AddText(std::string_view text, int lineNumber);

  // The next complete statement in what has been queued, or nullopt when the queued text ends
  // before the next ";" (what was scanned stays pending). Empty statements are skipped.
  [[nodiscard]] std::optional<Statement> Next();

  // True when text other than white space waits for its ";".
  [[nodiscard]] bool HasPending() const { return mHasContent; }
  // True when the pending text ends inside a string literal.
  [[nodiscard]] bool InString() const {
    return mState == State::kString || mState == State::kStringEscape;
  }
  // The line the pending statement started on (0 when nothing is pending).
  [[nodiscard]] int PendingLine() const { return HasPending() ? mStartLine : 0; }
  // Ends the input: the pending statement, if any and not inside a string literal, as a statement
  // of its own. Everything pending is dropped either way.
  [[nodiscard]] std::optional<Statement> Finish();
  // Drops everything pending and queued.
  void Reset();

 private:
  enum class State { kBetween, kWord, kNumber, kString, kStringEscape, kRaw, kComment };

  void Queue(std::string_view text, int lineNumber);
  void Append(char c);
  void AppendLineBreak(bool inString);
  void EndWord();
  [[nodiscard]] Statement Complete();

  char mEscape = 0;
  std::string mInput;  // queued bytes; line breaks are '\n'
  size_t mPosition = 0;
  int mLine = 1;  // the input line of the byte at mPosition
  State mState = State::kBetween;
  std::string mCurrent;  // the statement so far, line breaks already converted
  bool mHasContent = false;
  int mStartLine = 0;
  std::string mWord;  // the word being scanned
  int mWords = 0;     // words of the statement so far
  bool mFirstWordIsSet = false;
  bool mNumberTakesNext = false;
};

// A statement's text as the host should receive it: white space trimmed at both ends and, when
// the text starts with the word SELECT followed by white space (a line break, a tab), that white
// space made one blank, since the engine treats only text that starts with "select " as a query.
[[nodiscard]] std::string PrepareStatement(std::string_view text);

// True when the prepared text is a query: its first seven bytes are "select " in any case.
[[nodiscard]] bool IsQuery(std::string_view prepared);

// When the prepared text is a SET ESCAPE statement, the value it sets as the engine reads it (the
// rest of the text after the word ESCAPE and the white space behind it); nullopt otherwise.
[[nodiscard]] std::optional<std::string> SetEscapeValue(std::string_view prepared);

// True for the bytes the engine's tokenizer skips as white space (1 to 32).
[[nodiscard]] constexpr bool IsSqlSpace(char c) {
  return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32;
}

}  // namespace vantor::shell
