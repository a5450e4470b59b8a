// The tokenizer and the recursive-descent parser. Each rule below names what it consumes and
// which error it records; the first error of a parse is the one reported.
#include "sql/SQLParser.h"

#include <algorithm>

#include "sql/FunctionCatalogue.h"

namespace vantor {
namespace {

// Turns one SQL statement into a tree of nodes, scanning one token at a time as the rules ask for
// it. Parse loads the text, reads the first token and picks a statement rule by it. Expression
// rules call one another from the loosest binding to the tightest, ParseExpression down to
// ParsePrimary, and pass each subtree up with its height. Failures go through SetError and parsing
// may run on, so a tree can come back although an error is recorded: a non-null result does not
// prove success.
bool IsWhiteSpace(unsigned char c) { return c >= 1 && c <= 32; }

// Line feed is white space but no delimiter: it does not end a word, number or literal.
bool IsDelimiter(unsigned char c) {
  switch (c) {
    case 0: case 9: case 13: case ' ': case '%': case '(': case ')': case '*': case '+':
    case ',': case '-': case '/': case ';': case '<': case '=': case '>': case '\\': case '^':
      return true;
    default:
      return false;
  }
}

bool IsWordStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#';
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Tokenizer ----------------------------------------------------------------------------------

void VantorSQLParser::StartScan(const TextString& text) {
  mSource = text;
  // Points into mSource, so mSource must be set first and stay unchanged while tokens are read.
  mText = mSource.Bytes();
  mLength = mSource.Length();
  mCursor = 0;
  mEncoding = mSource.IsEmpty() ? kEncodingASCII : mSource.Encoding();
  mTokenText = TextString();
  mTokenKind = kTokenNone;
  mPositionArgument = false;
  mNesting = 0;
}

// Positions outside the text read as 0, which counts as a delimiter and as the end. The scanning
// loops can therefore look a byte ahead or back without a length test. A zero byte inside the text
// stops scanning as well.
unsigned char VantorSQLParser::ByteAt(int32_t position) const {
  return position >= 0 && position < mLength ? mText[position] : 0;
}

// REQUIRES: 0 <= start <= end <= mLength; the range is not checked. The piece takes the source's
// encoding, so names and literals carry it into the tree.
TextString VantorSQLParser::Slice(int32_t start, int32_t end) const {
  TextString text = TextString::FromBytes(mText + start, end - start);
  text.SetEncoding(mEncoding);
  return text;
}

// Scans the token at mCursor and leaves the cursor just behind it. At the end only the kind
// changes and mTokenText still holds the previous token, so tests on the text must look at the
// kind too.
void VantorSQLParser::NextToken() {
  mTokenKind = kTokenNone;
  if (ByteAt(mCursor) == 0) {
    mTokenKind = kTokenEnd;
    return;
  }
  while (IsWhiteSpace(ByteAt(mCursor))) ++mCursor;
  unsigned char c = ByteAt(mCursor);
  if (c == 0 || c == ';') {
    mTokenKind = kTokenEnd;  // the cursor stays, so every later scan ends here too
    return;
  }
  if (c == '\'') {
    ScanString(mCursor);
    return;
  }
  // Has to precede the word test, since N also starts a word. Only the capital counts.
  if (c == 'N' && ByteAt(mCursor + 1) == '\'') {
    ++mCursor;  // N'...' means the same as '...'
    ScanString(mCursor);
    return;
  }
  if (c == '"') {
    SetError(kErrSyntax);  // there are no double-quoted names
    mTokenKind = kTokenEnd;
    return;
  }
  int32_t start = mCursor;
  if (IsDelimiter(c)) {
    mTokenKind = kTokenOperator;
    ++mCursor;
    unsigned char next = ByteAt(mCursor);
    // <>, <= and >= become one token; any other delimiter stands alone, so =< gives two tokens.
    if ((c == '<' && (next == '>' || next == '=')) || (c == '>' && next == '=')) ++mCursor;
  } else if (IsWordStart(c)) {
    // Dots and digits are no delimiters, so RV.foo is a single token and the rules need no special
    // case for qualified names.
    mTokenKind = kTokenWord;
    while (!IsDelimiter(ByteAt(mCursor))) ++mCursor;
    // T.* is one word.
    if (ByteAt(mCursor) == '*' && ByteAt(mCursor - 1) == '.') ++mCursor;
  } else if (IsDigit(c)) {
    mTokenKind = kTokenNumber;
    // In 1e-5 the cursor steps over the e and then over the minus, which would otherwise end the
    // token and leave 1e, - and 5.
    while (!IsDelimiter(ByteAt(mCursor))) {
      // After a lower-case e the next byte belongs to the number whatever it is: 1e-5.
      if (ByteAt(mCursor) == 'e' && ByteAt(mCursor + 1) != 0) ++mCursor;
      ++mCursor;
    }
  } else {
    // The cursor does not move and the kind stays kTokenNone, which no Is or IsWord test matches,
    // so a rule that needs a token here records the error.
    mTokenText = TextString();  // a byte that starts no token
    return;
  }
  mTokenText = Slice(start, mCursor);
}

// REQUIRES: `start` is at the opening quote; an N before it is not part of the token. The text
// keeps its quotes, doubled quotes and escape characters for Unquote to resolve. In 'it''s' the
// two middle quotes are passed as a pair, and the token is all seven bytes.
void VantorSQLParser::ScanString(int32_t start) {
  mCursor = start + 1;
  bool closed = false;
  while (ByteAt(mCursor) != 0) {
    unsigned char c = ByteAt(mCursor);
    // Tested before the quote, so that an escaped quote does not close the literal.
    if (mEscape != 0 && c == mEscape) {
      // The escaped byte is taken unexamined, but never the end of the text.
      ++mCursor;
      if (ByteAt(mCursor) != 0) ++mCursor;
      continue;
    }
    if (c == '\'') {
      ++mCursor;
      if (ByteAt(mCursor) == '\'') {
        ++mCursor;  // a doubled quote stands for one quote
        continue;
      }
      closed = true;
      break;
    }
    ++mCursor;
  }
  // A closed literal must also be followed by a delimiter or the end: 'a'b is an error. The token
  // is delivered all the same, so the calling rule carries on.
  if (!closed || !IsDelimiter(ByteAt(mCursor))) SetError(kErrSyntax);
  mTokenKind = kTokenString;
  mTokenText = Slice(start, mCursor);
}

// Goes back to a saved token. Cursor, kind and text return, but an error recorded since the save
// stays.
void VantorSQLParser::RestoreScan(const ScanState& state) {
  mCursor = state.cursor;
  mTokenKind = state.kind;
  mTokenText = state.text;
}

bool VantorSQLParser::IsWord(std::string_view word) const {
  return mTokenKind == kTokenWord && CompareNoCase(mTokenText.View(), word) == 0;
}

// Checks without consuming: on success the word is still current, so the caller can copy
// mTokenText before calling NextToken.
bool VantorSQLParser::ExpectWord(int32_t error) {
  if (IsWord()) return true;
  SetError(error);
  return false;
}

bool VantorSQLParser::ExpectWord(std::string_view word, int32_t error) {
  if (IsWord(word)) return true;
  SetError(error);
  return false;
}

bool VantorSQLParser::Expect(std::string_view text, int32_t error) {
  if (Is(text)) return true;
  SetError(error);
  return false;
}

// Matches punctuation and keywords alike. A string token keeps its quotes, so 'SELECT' does not
// match SELECT, and the kind test shuts out the old text that remains in mTokenText at the end.
bool VantorSQLParser::Is(std::string_view text) const {
  return mTokenKind != kTokenEnd && mTokenKind != kTokenNone &&
         CompareNoCase(mTokenText.View(), text) == 0;
}

// ---- Statements ---------------------------------------------------------------------------------

std::unique_ptr<SQLStatement> VantorSQLParser::Parse(const TextString& text) {
  // Forgets the error of the previous parse. mEscape is not reset, so the escape character carries
  // over into this one.
  mLastError = kNoError;
  StartScan(text);
  NextToken();
  if (!ExpectWord(kErrKeywordExpected)) return nullptr;
  if (IsWord("SELECT")) return ParseSelect();
  if (IsWord("INSERT")) return ParseInsert();
  if (IsWord("UPDATE")) return ParseUpdate();
  if (IsWord("DELETE")) return ParseDelete();
  // COMMIT and ROLLBACK are complete after one word; later tokens are not looked at.
  if (IsWord("COMMIT")) return std::make_unique<SQLTransaction>(true);
  if (IsWord("ROLLBACK")) return std::make_unique<SQLTransaction>(false);
  if (IsWord("SET")) return ParseSetOption();
  bool create = IsWord("CREATE");
  bool alter = IsWord("ALTER");
  bool drop = IsWord("DROP");
  if (create || alter || drop) {
    NextToken();
    if (IsWord("TABLE")) {
      if (create) return ParseCreateTable();
      if (alter) return ParseAlterTable();
      return ParseDropTable();
    }
    // ALTER INDEX has no rule and falls through to the error, as does CREATE or DROP before any
    // other word.
    if (IsWord("INDEX") && !alter) return create ? ParseCreateIndex() : ParseDropIndex();
  }
  SetError(kErrKeywordExpected);
  return nullptr;
}

// Turns leftover tokens into an error. ParseSelect, ParseUpdate and ParseDelete finish with it;
// the other statement rules do not call it and return once they have what they need.
bool VantorSQLParser::ConsumedAll() {
  if (AtEnd()) return true;
  SetError(kErrKeywordExpected);
  return false;
}

// Starts with SELECT as the current token, which also holds when ParseInsert calls it. A failed
// select item or table reference hands back the partly built node, while a bad GROUP BY, ORDER BY
// or leftover text answers null; the error is recorded either way. The clauses are tested once
// each, so their order is fixed.
std::unique_ptr<SQLSelect> VantorSQLParser::ParseSelect() {
  auto select = std::make_unique<SQLSelect>();
  NextToken();
  if (IsWord("DISTINCT") || IsWord("UNIQUE")) {
    select->mDistinct = true;
    NextToken();
  } else if (IsWord("ALL")) {
    NextToken();
  }
  for (;;) {
    std::unique_ptr<SQLSelectItem> item = ParseSelectItem();
    if (!item) return select;
    select->mItems.push_back(std::move(item));
    if (!Is(",")) break;
    NextToken();
  }
  if (AtEnd()) return select;  // a SELECT needs no FROM
  if (!Is("FROM")) {
    SetError(kErrFromExpected);
    return select;
  }
  NextToken();
  for (;;) {
    std::unique_ptr<SQLTableRef> ref = ParseTableRef();
    if (!ref) return select;
    select->mFrom.push_back(std::move(ref));
    if (!Is(",")) break;
    NextToken();
  }
  if (IsWord("WHERE")) {
    NextToken();
    select->mWhere = ParseExpressionNode();
  }
  if (IsWord("GROUP")) {
    NextToken();
    if (!ExpectWord("BY", kErrKeywordExpected)) return nullptr;
    NextToken();
    // Plain or qualified column names only, no expressions.
    for (;;) {
      if (!ExpectWord(kErrColumnNameExpected)) return nullptr;
      select->mGroupBy.push_back(std::make_unique<SQLName>(mTokenText));
      NextToken();
      if (!Is(",")) break;
      NextToken();
    }
  }
  if (IsWord("HAVING")) {
    NextToken();
    select->mHaving = ParseExpressionNode();
  }
  if (IsWord("ORDER")) {
    NextToken();
    if (!ExpectWord("BY", kErrKeywordExpected)) return nullptr;
    NextToken();
    // Result column names only, no positions or expressions.
    for (;;) {
      if (!ExpectWord(kErrColumnNameExpected)) return nullptr;
      select->mOrderBy.push_back(mTokenText);
      NextToken();
      bool descending = false;
      if (IsWord("ASC") || IsWord("DESC")) {
        descending = IsWord("DESC");
        NextToken();
      }
      // Pushed in step with mOrderBy: ORDER BY a DESC, b gives the names a, b and the flags true,
      // false.
      select->mOrderDescending.push_back(descending);
      if (!Is(",")) break;
      NextToken();
    }
  }
  if (!ConsumedAll()) return nullptr;
  return select;
}

std::unique_ptr<SQLSelectItem> VantorSQLParser::ParseSelectItem() {
  std::unique_ptr<SQLExpr> expr = ParseExpressionNode();
  // The pointer alone does not show success, since a rule such as ParseIn records an error and
  // still answers a node.
  if (mLastError != kNoError || !expr) return nullptr;
  bool sawAs = false;
  if (IsWord("AS")) {
    sawAs = true;
    NextToken();
  }
  // A word here is the alias, with or without AS: price * 2 total labels the product total. The
  // end, a comma or FROM means there is no alias, which is an error once AS has been read.
  if (!AtEnd() && !Is(",") && !Is("FROM")) {
    if (IsWord()) {
      expr->mLabel = Unquote(mTokenText, mEscape);
      NextToken();
    } else {
      SetError(kErrRangeVarExpected);
    }
  } else if (sawAs) {
    SetError(kErrRangeVarExpected);
  }
  return std::make_unique<SQLSelectItem>(std::move(expr));
}

std::unique_ptr<SQLTableRef> VantorSQLParser::ParseTableRef() {
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  auto ref = std::make_unique<SQLTableRef>(mTokenText);
  NextToken();
  if (IsWord("AS")) {
    NextToken();
    if (IsWord()) {
      ref->mRangeVariable = mTokenText;
      NextToken();
    } else {
      SetError(kErrRangeVarExpected);
    }
  } else if (IsWord() && !IsWord("WHERE") && !IsWord("ORDER") && !IsWord("GROUP") &&
             !IsWord("HAVING")) {
    // Any word outside the four clause keywords is taken as the range variable, so a new clause
    // that may follow a table has to join that test. After AS the test does not apply.
    ref->mRangeVariable = mTokenText;
    NextToken();
  }
  return ref;
}

std::unique_ptr<SQLStatement> VantorSQLParser::ParseInsert() {
  NextToken();
  if (!Expect("INTO", kErrIntoExpected)) return nullptr;
  NextToken();
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  auto insert = std::make_unique<SQLInsert>(mTokenText);
  NextToken();
  if (Is("(")) {
    for (;;) {
      // Passes the "(" on the first round and a "," on later ones, so a name must follow and an
      // empty pair "()" fails.
      NextToken();
      if (!ExpectWord(kErrColumnNameExpected)) return nullptr;
      insert->mColumns.push_back(mTokenText);
      NextToken();
      if (Is(")")) {
        NextToken();
        break;
      }
      if (!Expect(",", kErrCommaOrParenExpected)) return nullptr;
    }
  }
  if (Is("DEFAULT")) {
    NextToken();
    if (!Expect("VALUES", kErrValuesExpected)) return nullptr;
    insert->mDefaultValues = true;
    return insert;
  }
  if (Is("VALUES")) {
    NextToken();
    if (!Expect("(", kErrParenExpected)) return nullptr;
    for (;;) {
      NextToken();
      std::unique_ptr<SQLExpr> value = ParseExpressionNode();
      // A value that failed has already recorded its error and is left out of the list.
      if (value) insert->mValues.push_back(std::move(value));
      if (Is(")")) return insert;  // the ")" is not consumed: what follows is ignored
      if (!Expect(",", kErrCommaOrParenExpected)) return nullptr;
    }
  }
  if (Is("SELECT")) {
    // When the query fails, the INSERT node is still returned and the recorded error is what
    // tells.
    insert->mQuery = ParseSelect();
    return insert;
  }
  SetError(kErrSyntax);
  return nullptr;
}

std::unique_ptr<SQLStatement> VantorSQLParser::ParseUpdate() {
  NextToken();
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  auto update = std::make_unique<SQLUpdate>(mTokenText);
  NextToken();
  if (!Expect("SET", kErrSetExpected)) return nullptr;
  NextToken();
  while (IsWord()) {
    // Copied now, because the next NextToken overwrites mTokenText.
    TextString column = mTokenText;
    NextToken();
    if (!Expect("=", kErrEqualsExpected)) return nullptr;
    NextToken();
    std::unique_ptr<SQLExpr> value = ParseExpressionNode();
    if (!value) {
      SetError(kErrAssignmentValueExpected);
      return nullptr;
    }
    // Both lists grow together and only once the value is there, so the entries at one index
    // belong together.
    update->mColumns.push_back(std::move(column));
    update->mValues.push_back(std::move(value));
    if (!Is(",")) break;
    NextToken();
  }
  if (update->mColumns.empty()) {
    SetError(kErrColumnNameExpected);
    return nullptr;
  }
  if (IsWord("WHERE")) {
    NextToken();
    update->mWhere = ParseExpressionNode();
  }
  if (!ConsumedAll()) return nullptr;
  return update;
}

// Takes one table name and no range variable: in DELETE FROM t x the x is caught by ConsumedAll.
std::unique_ptr<SQLStatement> VantorSQLParser::ParseDelete() {
  NextToken();
  if (!Expect("FROM", kErrFromExpected)) return nullptr;
  NextToken();
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  auto remove = std::make_unique<SQLDelete>(mTokenText);
  NextToken();
  if (IsWord("WHERE")) {
    NextToken();
    remove->mWhere = ParseExpressionNode();
  }
  if (!ConsumedAll()) return nullptr;
  return remove;
}

// Stops on the closing ")" without passing it, so text behind it has no effect. A column that
// ParseColumnDef refuses drops the whole statement.
std::unique_ptr<SQLStatement> VantorSQLParser::ParseCreateTable() {
  NextToken();
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  auto create = std::make_unique<SQLCreateTable>(mTokenText);
  NextToken();
  if (!Expect("(", kErrParenExpected)) return nullptr;
  for (;;) {
    NextToken();
    std::unique_ptr<SQLColumnDef> column = ParseColumnDef();
    if (!column) return nullptr;
    create->mColumns.push_back(std::move(column));
    if (Is(")")) return create;
    if (!Expect(",", kErrCommaOrParenExpected)) return nullptr;
  }
}

// Shared by CREATE TABLE and ALTER TABLE ADD. The type is a single word without a size: for
// VARCHAR(20) the "(" stays current, and CREATE TABLE then fails for want of a comma or ")".
std::unique_ptr<SQLColumnDef> VantorSQLParser::ParseColumnDef() {
  if (!ExpectWord(kErrColumnNameExpected)) return nullptr;
  auto column = std::make_unique<SQLColumnDef>(mTokenText);
  NextToken();
  // PRIMARY has already been read as the column name, so the pair shows only now. A column may
  // still be called PRIMARY when a type other than KEY follows.
  if (CompareNoCase(column->mColumnName.View(), "PRIMARY") == 0 && Is("KEY")) {
    SetError(kErrNotSupported);  // table constraints are not supported
    return nullptr;
  }
  if (!ExpectWord(kErrDataTypeExpected)) return nullptr;
  column->mTypeName = mTokenText;
  NextToken();
  if (Is("DEFAULT")) {
    SetError(kErrNotSupported);
    return nullptr;
  }
  if (Is("NOT")) {
    NextToken();
    if (Is("NULL")) {
      NextToken();  // NOT NULL is accepted and changes nothing
    } else {
      // The column is still returned, so the caller reads on with the error recorded.
      SetError(kErrSyntax);
    }
  }
  return column;
}

std::unique_ptr<SQLStatement> VantorSQLParser::ParseCreateIndex() {
  NextToken();
  if (!ExpectWord(kErrIndexNameExpected)) return nullptr;
  auto create = std::make_unique<SQLCreateIndex>(mTokenText);
  NextToken();
  if (!ExpectWord("ON", kErrKeywordExpected)) return nullptr;
  NextToken();
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  create->mTableName = mTokenText;
  NextToken();
  if (!Expect("(", kErrParenExpected)) return nullptr;
  // Works like the column loop of ParseCreateTable: the NextToken at its head passes "(" or ",",
  // and the closing ")" stays current.
  for (;;) {
    NextToken();
    if (!ExpectWord(kErrColumnNameExpected)) return nullptr;
    create->mColumns.push_back(mTokenText);
    NextToken();
    if (Is(")")) return create;
    if (!Expect(",", kErrCommaOrParenExpected)) return nullptr;
  }
}

std::unique_ptr<SQLStatement> VantorSQLParser::ParseAlterTable() {
  NextToken();
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  auto alter = std::make_unique<SQLAlterTable>(mTokenText);
  NextToken();
  // The word is optional: ADD x INTEGER and ADD COLUMN x INTEGER build the same node.
  auto skipColumnWord = [this] {
    if (Is("COLUMN")) NextToken();
  };
  // The column an action names; null (with the error recorded) when no word is there.
  auto takeColumnName = [this]() -> std::unique_ptr<SQLColumnDef> {
    if (!ExpectWord(kErrColumnNameExpected)) return nullptr;
    auto column = std::make_unique<SQLColumnDef>(mTokenText);
    NextToken();
    return column;
  };
  if (Is("ADD")) {
    alter->mAction = kAlterAddColumn;
    NextToken();
    skipColumnWord();
    // May be null after an error. ADD returns the node even then, unlike the other column actions.
    alter->mColumn = ParseColumnDef();
    return alter;
  }
  if (Is("DROP")) {
    alter->mAction = kAlterDropColumn;
    NextToken();
    skipColumnWord();
    alter->mColumn = takeColumnName();
    if (!alter->mColumn) return nullptr;
    // One of the two words is required here, whereas ParseDropTable lets both be absent.
    if (Is("RESTRICT") || Is("CASCADE")) {
      alter->mRestrict = Is("RESTRICT");
    } else {
      SetError(kErrKeywordExpected);
      return nullptr;
    }
    NextToken();
    return alter;
  }
  if (Is("RENAME")) {
    NextToken();
    // TO straight after RENAME means the table itself: RENAME TO b renames the table, RENAME a TO
    // b the column a. A column called TO therefore needs the word COLUMN before it.
    if (Is("TO")) {
      alter->mAction = kAlterRenameTable;
      NextToken();
      if (!ExpectWord(kErrTableNameExpected)) return nullptr;
      alter->mNewName = mTokenText;
      NextToken();
      return alter;
    }
    alter->mAction = kAlterRenameColumn;
    skipColumnWord();
    alter->mColumn = takeColumnName();
    if (!alter->mColumn) return nullptr;
    if (!Expect("TO", kErrKeywordExpected)) return nullptr;
    NextToken();
    if (!ExpectWord(kErrColumnNameExpected)) return nullptr;
    alter->mNewName = mTokenText;
    NextToken();
    return alter;
  }
  if (Is("MODIFY")) {
    alter->mAction = kAlterModifyColumn;
    NextToken();
    skipColumnWord();
    alter->mColumn = takeColumnName();
    if (!alter->mColumn) return nullptr;
    if (!ExpectWord(kErrDataTypeExpected)) return nullptr;
    alter->mNewTypeName = mTokenText;
    NextToken();
    return alter;
  }
  // A second ALTER, as in ALTER TABLE t ALTER x, is recognised only to report it with a different
  // error.
  SetError(Is("ALTER") ? kErrNotSupported : kErrKeywordExpected);
  return nullptr;
}

std::unique_ptr<SQLStatement> VantorSQLParser::ParseDropTable() {
  NextToken();
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  auto drop = std::make_unique<SQLDropTable>(mTokenText);
  NextToken();
  // With neither word mRestrict keeps the value it was constructed with.
  if (Is("RESTRICT")) drop->mRestrict = true;
  if (Is("CASCADE")) drop->mRestrict = false;
  return drop;
}

// The name is one word, and since words include dots, a form such as T.idx arrives whole.
std::unique_ptr<SQLStatement> VantorSQLParser::ParseDropIndex() {
  NextToken();
  if (!ExpectWord(kErrTableNameExpected)) return nullptr;
  auto drop = std::make_unique<SQLDropIndex>(mTokenText);
  NextToken();
  return drop;
}

// Puts the value into the node only. mEscape is not changed here, so this parser goes on scanning
// literals as before.
std::unique_ptr<SQLStatement> VantorSQLParser::ParseSetOption() {
  NextToken();
  if (!Expect("ESCAPE", kErrKeywordExpected)) return nullptr;
  auto option = std::make_unique<SQLSetOption>();
  option->mOptionName = mTokenText;
  // The value is the raw rest of the text, not tokenized: everything after the blanks that
  // follow the word, a ";" and trailing blanks included.
  int32_t start = mCursor;
  while (IsWhiteSpace(ByteAt(start))) ++start;
  int32_t end = start;
  while (ByteAt(end) != 0) ++end;
  // With nothing but blanks behind ESCAPE, mOptionValue is left as constructed.
  if (end > start) {
    option->mOptionValue = TextString::FromText(
        std::string_view(reinterpret_cast<const char*>(mText + start), static_cast<size_t>(end - start)));
  }
  return option;
}

// ---- Expressions --------------------------------------------------------------------------------

VantorSQLParser::Operand VantorSQLParser::Bounded(Operand operand) {
  // Trees are printed and destroyed by recursion, so their height decides the stack this takes.
  // The nesting limit does not cover it: 1+1+1 has no parentheses, yet grows one level per
  // operator. A tree that is too tall is dropped, and callers see an empty operand.
  if (operand.height <= kMaxExpressionHeight) return operand;
  SetError(kErrSyntax);
  return {};
}

VantorSQLParser::Operand VantorSQLParser::ParseExpression() {
  // Parentheses and function arguments lead back into this rule, and the grammar recurses nowhere
  // else, so mNesting limits the depth of the parser's own stack. Both exits below undo the
  // increment, and a new one must as well.
  if (mNesting >= kMaxExpressionNesting) {
    SetError(kErrSyntax);
    return {};
  }
  ++mNesting;
  Operand first = ParseAnd();
  if (!IsWord("OR")) {
    --mNesting;
    return first;
  }
  // One node takes the whole chain: a OR b OR c becomes three operands at height 2, where nested
  // pairs would reach 3.
  auto node = std::make_unique<SQLOperator>(mTokenText);
  int32_t height = first.height;
  if (first.expr) node->mOperands.push_back(std::move(first.expr));
  while (IsWord("OR")) {
    NextToken();
    Operand next = ParseAnd();
    height = std::max(height, next.height);
    if (next.expr) node->mOperands.push_back(std::move(next.expr));
  }
  --mNesting;
  return Bounded({std::move(node), height + 1});
}

VantorSQLParser::Operand VantorSQLParser::ParseAnd() {
  // The AND chain is complete before ParseExpression looks for OR, so a OR b AND c groups as a OR
  // (b AND c).
  Operand first = ParseNot();
  if (!IsWord("AND")) return first;
  auto node = std::make_unique<SQLOperator>(mTokenText);
  int32_t height = first.height;
  if (first.expr) node->mOperands.push_back(std::move(first.expr));
  while (IsWord("AND")) {
    NextToken();
    Operand next = ParseNot();
    height = std::max(height, next.height);
    if (next.expr) node->mOperands.push_back(std::move(next.expr));
  }
  return Bounded({std::move(node), height + 1});
}

VantorSQLParser::Operand VantorSQLParser::ParseNot() {
  // NOT covers a whole comparison: NOT a = b negates a = b, not a.
  if (!IsWord("NOT")) return ParseIn();
  NextToken();
  // A second NOT right after the first is read as a name, not as another negation.
  Operand operand = ParseIn();
  if (!operand.expr) return {};
  return Bounded({std::make_unique<SQLNot>(std::move(operand.expr)), operand.height + 1});
}

VantorSQLParser::Operand VantorSQLParser::ParseIn() {
  Operand operand = ParseComparison();
  if (!mPositionArgument && IsWord("IN")) {
    SetError(kErrNotSupported);  // the IN predicate; IN itself is left unconsumed
    // The operand already parsed is dropped and a FALSE literal takes its place, so the tree has
    // no gap there.
    return {std::make_unique<SQLLiteral>(TextString::FromText("FALSE"), 0), 1};
  }
  return operand;
}

VantorSQLParser::Operand VantorSQLParser::ParseComparison() {
  // Reads one comparison at most: in a = b = c the second = is left over, and no expression rule
  // picks it up.
  Operand left = ParseAdditive();
  if (mTokenKind == kTokenOperator &&
      (Is("=") || Is("<>") || Is("<") || Is("<=") || Is(">") || Is(">="))) {
    auto node = std::make_unique<SQLOperator>(mTokenText);
    NextToken();
    Operand right = ParseAdditive();
    int32_t height = std::max(left.height, right.height) + 1;
    if (left.expr) node->mOperands.push_back(std::move(left.expr));
    if (right.expr) node->mOperands.push_back(std::move(right.expr));
    return Bounded({std::move(node), height});
  }
  if (!IsWord("LIKE") && !IsWord("NOT")) return left;
  auto like = std::make_unique<SQLLike>();
  // NOT belongs to this rule only when LIKE follows, which takes one token of look-ahead to see.
  if (IsWord("NOT")) {
    ScanState atNot = SaveScan();
    NextToken();
    if (!IsWord("LIKE")) {
      RestoreScan(atNot);  // one token back: NOT is the current token again
      return left;
    }
    like->mNegated = true;
  }
  NextToken();
  Operand pattern = ParseAdditive();
  int32_t height = std::max(left.height, pattern.height);
  like->mSubject = std::move(left.expr);
  like->mPattern = std::move(pattern.expr);
  if (IsWord("ESCAPE")) {
    NextToken();
    Operand escape = ParseAdditive();
    height = std::max(height, escape.height);
    like->mEscape = std::move(escape.expr);
  }
  return Bounded({std::move(like), height + 1});
}

VantorSQLParser::Operand VantorSQLParser::ParseAdditive() {
  // Builds to the left: in 10 - 4 - 3 the node for 10 - 4 becomes the left operand of the second
  // minus, printed as ((10-4)-3). The height goes from 2 to 3.
  Operand left = ParseMultiplicative();
  while (mTokenKind == kTokenOperator && (Is("+") || Is("-"))) {
    auto node = std::make_unique<SQLOperator>(mTokenText);
    NextToken();
    Operand right = ParseMultiplicative();
    int32_t height = std::max(left.height, right.height) + 1;
    if (left.expr) node->mOperands.push_back(std::move(left.expr));
    if (right.expr) node->mOperands.push_back(std::move(right.expr));
    left = Bounded({std::move(node), height});
    // Bounded has dropped the tree, so going on would build a chain without its left side.
    if (!left.expr) return left;
  }
  return left;
}

VantorSQLParser::Operand VantorSQLParser::ParseMultiplicative() {
  // The same loop one level tighter, so 2 + 3 * 4 reaches ParseAdditive as 2 and 3 * 4. A star met
  // here follows an operand and means multiplication; one in place of an operand is read by
  // ParsePrimary.
  Operand left = ParseUnary();
  while (mTokenKind == kTokenOperator && (Is("*") || Is("/"))) {
    auto node = std::make_unique<SQLOperator>(mTokenText);
    NextToken();
    Operand right = ParseUnary();
    int32_t height = std::max(left.height, right.height) + 1;
    if (left.expr) node->mOperands.push_back(std::move(left.expr));
    if (right.expr) node->mOperands.push_back(std::move(right.expr));
    left = Bounded({std::move(node), height});
    if (!left.expr) return left;
  }
  return left;
}

VantorSQLParser::Operand VantorSQLParser::ParseUnary() {
  // The sign covers one primary, so -a * b prints as (-(a)*b). A negative number is a SQLNegate
  // over its literal.
  bool negate = false;
  if (mTokenKind == kTokenOperator && Is("+")) {
    NextToken();  // a plus sign is dropped
  } else if (mTokenKind == kTokenOperator && Is("-")) {
    negate = true;
    NextToken();
  }
  // Only one sign is read: "- -5" fails at the second sign.
  Operand operand = ParsePrimary();
  if (!negate || !operand.expr) return operand;
  return Bounded({std::make_unique<SQLNegate>(std::move(operand.expr)), operand.height + 1});
}

VantorSQLParser::Operand VantorSQLParser::ParsePrimary() {
  if (mTokenKind == kTokenOperator && Is("(")) {
    NextToken();
    // Parentheses leave no node and add no height; the grouping survives in the shape of the tree.
    Operand inner = ParseExpression();
    if (!Is(")")) SetError(kErrUnbalancedParens);
    NextToken();
    return inner;
  }
  if (mTokenKind == kTokenNumber || mTokenKind == kTokenString) {
    // The escape character travels with the literal, so it can be unquoted later by the rule it
    // was scanned with.
    Operand literal{std::make_unique<SQLLiteral>(mTokenText, mEscape), 1};
    NextToken();
    return literal;
  }
  if (mTokenKind == kTokenOperator && Is("*")) {
    NextToken();
    return {std::make_unique<SQLName>(TextString::FromText("*")), 1};
  }
  if (!IsWord()) {
    SetError(kErrSyntax);  // no operand starts here; the token is left for the caller
    return {};
  }
  TextString word = mTokenText;
  int32_t code = 0;
  // Tried before names, so a bare COUNT or MAX is a function call and not a column. The lookup
  // works on a copy because it may rewrite the name.
  if (LookupFunction(&word, &code)) return ParseFunctionCall(code);
  if (IsWord("TRUE") || IsWord("FALSE")) {
    NextToken();
    return {std::make_unique<SQLLiteral>(word, 0), 1};
  }
  if (IsWord("DATE") || IsWord("TIME") || IsWord("TIMESTAMP")) {
    NextToken();
    // The string is mandatory, so these three words cannot serve as column names. Word and string
    // are joined by one blank into a single literal; the value itself is not checked here.
    if (mTokenKind != kTokenString) {
      SetError(kErrDatetimeIncomplete);
      return {};
    }
    TextBuilder text;
    text.Add(word).Add(' ').Add(mTokenText);
    NextToken();
    return {std::make_unique<SQLLiteral>(text.Finish(), 0), 1};
  }
  if (IsWord("FROM")) {
    SetError(kErrSyntax);  // FROM can never begin an expression
    return {};
  }
  // Any word left over is a name, NULL and DEFAULT included; IsDefaultKeyword tells DEFAULT apart
  // afterwards.
  NextToken();
  return {std::make_unique<SQLName>(word), 1};
}

VantorSQLParser::Operand VantorSQLParser::ParseFunctionCall(int32_t code) {
  auto call = std::make_unique<SQLFunctionCall>(code);
  NextToken();
  // Without "(" the call has no arguments and height 1. CURRENT_DATE is normally written so, but
  // the other functions take this path too.
  if (!(mTokenKind == kTokenOperator && Is("("))) return {std::move(call), 1};
  NextToken();
  int32_t height = 0;
  // Parses one argument and keeps the tallest argument's height.
  auto argument = [this, &height]() {
    Operand arg = ParseExpression();
    height = std::max(height, arg.height);
    return std::move(arg.expr);
  };
  switch (code) {
    case kFuncPosition: {
      // Inside POSITION's first argument IN is the separator, not the IN predicate.
      bool outer = mPositionArgument;
      mPositionArgument = true;
      // The part before IN goes to mSecond and the part after it to mFirst. The flag then returns
      // to its former value instead of false, so a POSITION nested in another one's first argument
      // keeps the outer setting.
      call->mSecond = argument();
      mPositionArgument = outer;
      if (!IsWord("IN")) {
        SetError(kErrKeywordExpected);
        return {std::move(call), height + 1};
      }
      NextToken();
      call->mFirst = argument();
      break;
    }
    case kFuncSubstring:
      // SUBSTRING(s FROM 2 FOR 3) fills first, second and third in that order. FOR may be missing,
      // but then ")" must come next.
      call->mFirst = argument();
      if (!Is("FROM")) {
        SetError(kErrKeywordExpected);
        return {std::move(call), height + 1};
      }
      NextToken();
      call->mSecond = argument();
      if (Is("FOR")) {
        NextToken();
        call->mThird = argument();
      } else if (!Is(")")) {
        SetError(kErrKeywordExpected);
        return {std::move(call), height + 1};
      }
      break;
    case kFuncTrim: {
      // Takes shapes such as TRIM(' a '), TRIM('x' FROM s) and TRIM(LEADING 'x' FROM s). The mode
      // goes to mThird, the characters to mSecond and the text to mFirst.
      bool specified = false;
      if (IsWord() && !IsWord("FROM")) {
        if (!IsWord("LEADING") && !IsWord("TRAILING") && !IsWord("BOTH")) {
          SetError(kErrKeywordExpected);
          return {std::move(call), height + 1};
        }
        call->mThird = std::make_unique<SQLLiteral>(mTokenText, 0);
        specified = true;
        NextToken();
      }
      // ParsePrimary refuses FROM, so characters are parsed only when something else stands here,
      // as it does not in TRIM(LEADING FROM s).
      if (!IsWord("FROM")) {
        call->mSecond = argument();
        // With no mode and ")" next, the one argument was the text and not the characters, so it
        // moves to mFirst.
        if (call->mSecond && !specified && Is(")")) {
          call->mFirst = std::move(call->mSecond);  // TRIM(s)
          break;
        }
        if (call->mSecond && !Is("FROM")) {
          SetError(kErrKeywordExpected);
          return {std::move(call), height + 1};
        }
      }
      NextToken();
      call->mFirst = argument();
      break;
    }
    case kFuncCurrentDate:
    case kFuncCurrentTime:
    case kFuncCurrentTimestamp:
      break;  // only the empty pair "()"
    case kFuncCount:
      // Caught before argument(), which would turn the star into a name. The null mFirst is what
      // prints as COUNT(*).
      if (mTokenKind == kTokenOperator && Is("*")) {
        NextToken();
        break;
      }
      [[fallthrough]];
    case kFuncAvg:
    case kFuncMax:
    case kFuncMin:
    case kFuncSum:
      if (IsWord("DISTINCT") || IsWord("ALL")) {
        call->mDistinct = IsWord("DISTINCT");
        NextToken();
      }
      call->mFirst = argument();
      break;
    default:
      // Takes a single argument; a comma behind it fails the ")" test below.
      call->mFirst = argument();
      break;
  }
  // The common close for the cases that break out; those that return early have already recorded
  // an error.
  if (!(mTokenKind == kTokenOperator && Is(")"))) SetError(kErrUnbalancedParens);
  NextToken();
  return Bounded({std::move(call), height + 1});
}

}  // namespace vantor
