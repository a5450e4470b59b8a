// Statement nodes and clause nodes of a parsed statement. The dispatcher switches on a statement's
// kind; the executors read its fields, which hold names exactly as written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/TextString.h"
#include "sql/SQLExpr.h"
#include "sql/SQLNode.h"

namespace vantor {

// What a statement is; each statement class has exactly one kind.
enum StatementKind : int32_t {
  kStatementSelect = 0,
  kStatementInsert = 1,
  kStatementUpdate = 2,
  kStatementDelete = 3,
  kStatementSetOption = 4,
  kStatementCreateTable = 5,
  kStatementCreateIndex = 6,
  kStatementAlterTable = 7,
  kStatementTransaction = 8,
  kStatementDropTable = 9,
  kStatementDropIndex = 10,
};

// Base of the statement classes: what the parser returns.
class SQLStatement : public SQLNode {
 public:
  [[nodiscard]] StatementKind Kind() const { return mKind; }

 protected:
  explicit SQLStatement(StatementKind kind) : mKind(kind) {}

 private:
  const StatementKind mKind;
};

// One select-list entry; its alias is the expression's label.
class SQLSelectItem : public SQLNode {
 public:
  explicit SQLSelectItem(std::unique_ptr<SQLExpr> expr) : mExpr(std::move(expr)) {}
  void AppendDescription(TextBuilder* out) const override;

  std::unique_ptr<SQLExpr> mExpr;
};

// One FROM entry: a table and its range variable (empty when it has none).
class SQLTableRef : public SQLNode {
 public:
  explicit SQLTableRef(TextString tableName) : mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mTableName;
  TextString mRangeVariable;
};

// A column and its type word exactly as written (the schema layer maps it to a type code).
class SQLColumnDef : public SQLNode {
 public:
  explicit SQLColumnDef(TextString columnName) : mColumnName(std::move(columnName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mColumnName;
  TextString mTypeName;
};

class SQLSelect : public SQLStatement {
 public:
  SQLSelect() : SQLStatement(kStatementSelect) {}
  void AppendDescription(TextBuilder* out) const override;

  bool mDistinct = false;
  NodeList<SQLSelectItem> mItems;
  NodeList<SQLTableRef> mFrom;
  NodeList<SQLName> mGroupBy;
  std::unique_ptr<SQLExpr> mWhere;
  NameList mOrderBy;
  std::vector<bool> mOrderDescending;  // one per ORDER BY name, true for DESC
  std::unique_ptr<SQLExpr> mHaving;
};

class SQLInsert : public SQLStatement {
 public:
  explicit SQLInsert(TextString tableName)
      : SQLStatement(kStatementInsert), mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mTableName;
  NameList mColumns;  // possibly empty
  NodeList<SQLExpr> mValues;
  bool mDefaultValues = false;
  std::unique_ptr<SQLSelect> mQuery;
};

class SQLUpdate : public SQLStatement {
 public:
  explicit SQLUpdate(TextString tableName)
      : SQLStatement(kStatementUpdate), mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mTableName;
  NameList mColumns;
  NodeList<SQLExpr> mValues;  // the i-th value for the i-th column
  std::unique_ptr<SQLExpr> mWhere;
};

class SQLDelete : public SQLStatement {
 public:
  explicit SQLDelete(TextString tableName)
      : SQLStatement(kStatementDelete), mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mTableName;
  std::unique_ptr<SQLExpr> mWhere;
};

// SET ESCAPE with the raw rest of the statement text as its value.
class SQLSetOption : public SQLStatement {
 public:
  SQLSetOption() : SQLStatement(kStatementSetOption) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mOptionName;
  TextString mOptionValue;
};

class SQLCreateTable : public SQLStatement {
 public:
  explicit SQLCreateTable(TextString tableName)
      : SQLStatement(kStatementCreateTable), mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mTableName;
  NodeList<SQLColumnDef> mColumns;
};

class SQLCreateIndex : public SQLStatement {
 public:
  explicit SQLCreateIndex(TextString indexName)
      : SQLStatement(kStatementCreateIndex), mIndexName(std::move(indexName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mIndexName;
  TextString mTableName;
  NameList mColumns;
};

// ALTER TABLE actions; 1 and 2 are not used.
enum AlterAction : int32_t {
  kAlterAddColumn = 0,
  kAlterDropColumn = 3,
  kAlterRenameColumn = 4,
  kAlterModifyColumn = 5,
  kAlterRenameTable = 6,
};

// The column definition is complete for ADD, holds only the name for DROP, RENAME column and
// MODIFY, and is absent for RENAME TO.
class SQLAlterTable : public SQLStatement {
 public:
  explicit SQLAlterTable(TextString tableName)
      : SQLStatement(kStatementAlterTable), mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mTableName;
  std::unique_ptr<SQLColumnDef> mColumn;
  int32_t mAction = kAlterAddColumn;
  TextString mNewName;
  TextString mNewTypeName;
  bool mRestrict = false;
};

class SQLTransaction : public SQLStatement {
 public:
  explicit SQLTransaction(bool commit) : SQLStatement(kStatementTransaction), mCommit(commit) {}
  void AppendDescription(TextBuilder* out) const override;

  bool mCommit;  // true for COMMIT, false for ROLLBACK
};

// DROP TABLE; a statement that named neither RESTRICT nor CASCADE counts as RESTRICT.
class SQLDropTable : public SQLStatement {
 public:
  explicit SQLDropTable(TextString tableName)
      : SQLStatement(kStatementDropTable), mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mTableName;
  bool mRestrict = true;
};

// DROP INDEX with the whole word after it, normally table.index.
class SQLDropIndex : public SQLStatement {
 public:
  explicit SQLDropIndex(TextString indexName)
      : SQLStatement(kStatementDropIndex), mIndexName(std::move(indexName)) {}
  void AppendDescription(TextBuilder* out) const override;

  TextString mIndexName;
};

}  // namespace vantor
