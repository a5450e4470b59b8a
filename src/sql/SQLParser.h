// The SQL parser: a tokenizer over the bytes of one statement and a recursive-descent parser that
// turns its tokens into a statement tree, or stops at the first numbered error.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Errors.h"
#include "foundation/TextString.h"
#include "sql/SQLExpr.h"
#include "sql/SQLStatement.h"

namespace vantor {

enum TokenKind : int32_t {
  kTokenNone = 0,      // a byte that starts no token; the cursor does not move
  kTokenOperator = 1,  // one or two delimiter characters
  kTokenWord = 2,      // a name or keyword
  kTokenNumber = 3,    // a number as written
  kTokenString = 4,    // a quoted string literal, quotes included
  kTokenEnd = 5,       // the end of the text, or a ";"
};

// How deep expressions may nest (parentheses and function arguments) and how tall an expression
// tree may grow (chains such as 1+1+...+1), so that parsing, printing and freeing a statement stay
// within the stack however the text is made. Real SQL stays far below both. The height stays
// below the nesting limit because canonical text puts every operator in parentheses: whatever
// parses prints as text that parses again.
inline constexpr int32_t kMaxExpressionNesting = 200;
inline constexpr int32_t kMaxExpressionHeight = 190;

// One parser serves one statement at a time and keeps no state between parses. Words are
// keywords only where the grammar expects one; there are no reserved words.
class VantorSQLParser {
 public:
  // `escape` is the escape character inside string literals, 0 for none.
  explicit VantorSQLParser(unsigned char escape = 0) : mEscape(escape) {}

  // Parses one statement. Afterwards mLastError tells whether it may be used: a tree returned
  // with an error is partly built and must not be executed. The text is read up to its first NUL
  // byte or ";" (the option statement reads its value to the very end).
  [[nodiscard]] std::unique_ptr<SQLStatement> Parse(const TextString& text);

  // Records `code` unless an error has been recorded in this parse already.
  void SetError(int32_t code) {
    if (mLastError == kNoError) mLastError = code;
  }

  // Scans the next token into TokenKind()/TokenText(). A kTokenEnd scan leaves the previous
  // token's text in place.
  void NextToken();
  [[nodiscard]] int32_t TokenKind() const { return mTokenKind; }
  [[nodiscard]] const TextString& TokenText() const { return mTokenText; }
  // Points the tokenizer at `text` without parsing, for scanning tokens one by one.
  void StartScan(const TextString& text);

  int32_t mLastError = kNoError;

 private:
  // A parsed expression with the height of its tree.
  struct Operand {
    std::unique_ptr<SQLExpr> expr;
    int32_t height = 0;
  };
  // Where scanning stands, to step back one token after NOT.
  struct ScanState {
    int32_t cursor;
    int32_t kind;
    TextString text;
  };

  // ---- tokenizer ----
  [[nodiscard]] unsigned char ByteAt(int32_t position) const;
  void ScanString(int32_t start);
  [[nodiscard]] TextString Slice(int32_t start, int32_t end) const;
  [[nodiscard]] ScanState SaveScan() const { return {mCursor, mTokenKind, mTokenText}; }
  void RestoreScan(const ScanState& state);

  // ---- token tests ----
  [[nodiscard]] bool IsWord() const { return mTokenKind == kTokenWord; }
  // The current token is the word `word` (any letter case).
  [[nodiscard]] bool IsWord(std::string_view word) const;
  // The current token's text is `text` (any letter case), whatever its kind but the end.
  [[nodiscard]] bool Is(std::string_view text) const;
  [[nodiscard]] bool AtEnd() const { return mTokenKind == kTokenEnd; }
  // True when the current token is a word (the word `word`, the text `text`); otherwise
  // records `error` and answers false.
  [[nodiscard]] bool ExpectWord(int32_t error);
  [[nodiscard]] bool ExpectWord(std::string_view word, int32_t error);
  [[nodiscard]] bool Expect(std::string_view text, int32_t error);

  // ---- statements ----
  std::unique_ptr<SQLSelect> ParseSelect();
  std::unique_ptr<SQLStatement> ParseInsert();
  std::unique_ptr<SQLStatement> ParseUpdate();
  std::unique_ptr<SQLStatement> ParseDelete();
  std::unique_ptr<SQLStatement> ParseCreateTable();
  std::unique_ptr<SQLStatement> ParseCreateIndex();
  std::unique_ptr<SQLStatement> ParseAlterTable();
  std::unique_ptr<SQLStatement> ParseDropTable();
  std::unique_ptr<SQLStatement> ParseDropIndex();
  std::unique_ptr<SQLStatement> ParseSetOption();
  std::unique_ptr<SQLSelectItem> ParseSelectItem();
  std::unique_ptr<SQLTableRef> ParseTableRef();
  std::unique_ptr<SQLColumnDef> ParseColumnDef();
  // The end check of SELECT, UPDATE and DELETE.
  [[nodiscard]] bool ConsumedAll();

  // ---- expressions, loosest binding first ----
  Operand ParseExpression();
  Operand ParseAnd();
  Operand ParseNot();
  Operand ParseIn();
  Operand ParseComparison();
  Operand ParseAdditive();
  Operand ParseMultiplicative();
  Operand ParseUnary();
  Operand ParsePrimary();
  Operand ParseFunctionCall(int32_t code);
  // An expression as a plain node, for clause fields and function arguments.
  std::unique_ptr<SQLExpr> ParseExpressionNode() { return ParseExpression().expr; }
  // Gives `operand` back, or nothing with kErrSyntax when its tree is too tall.
  Operand Bounded(Operand operand);

  unsigned char mEscape;
  TextString mSource;                    // the statement being read
  const unsigned char* mText = nullptr;  // its bytes, read up to the first NUL
  int32_t mLength = 0;
  int32_t mCursor = 0;
  uint32_t mEncoding = kEncodingASCII;
  TextString mTokenText;
  bool mPositionArgument = false;
  int32_t mTokenKind = kTokenNone;
  int32_t mNesting = 0;
};

}  // namespace vantor
