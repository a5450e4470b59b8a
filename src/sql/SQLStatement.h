// Statement nodes and clause nodes of a parsed statement. The dispatcher asks a statement which
// kind it is; the executors read its fields, which hold names exactly as written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/TextString.h"
#include "sql/SQLExpr.h"
#include "sql/SQLNode.h"

namespace vantor {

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

class SQLSelect : public SQLNode {
 public:
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsSelect() const override { return true; }

  bool mDistinct = false;
  NodeList<SQLSelectItem> mItems;
  NodeList<SQLTableRef> mFrom;
  NodeList<SQLName> mGroupBy;
  std::unique_ptr<SQLExpr> mWhere;
  NameList mOrderBy;
  std::vector<bool> mOrderDescending;  // one per ORDER BY name, true for DESC
  std::unique_ptr<SQLExpr> mHaving;
};

class SQLInsert : public SQLNode {
 public:
  explicit SQLInsert(TextString tableName) : mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsInsert() const override { return true; }

  TextString mTableName;
  NameList mColumns;  // possibly empty
  NodeList<SQLExpr> mValues;
  bool mDefaultValues = false;
  std::unique_ptr<SQLSelect> mQuery;
};

class SQLUpdate : public SQLNode {
 public:
  explicit SQLUpdate(TextString tableName) : mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsUpdate() const override { return true; }

  TextString mTableName;
  NameList mColumns;
  NodeList<SQLExpr> mValues;  // the i-th value for the i-th column
  std::unique_ptr<SQLExpr> mWhere;
};

class SQLDelete : public SQLNode {
 public:
  explicit SQLDelete(TextString tableName) : mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsDelete() const override { return true; }

  TextString mTableName;
  std::unique_ptr<SQLExpr> mWhere;
};

// SET ESCAPE with the raw rest of the statement text as its value.
class SQLSetOption : public SQLNode {
 public:
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsSetOption() const override { return true; }

  TextString mOptionName;
  TextString mOptionValue;
};

class SQLCreateTable : public SQLNode {
 public:
  explicit SQLCreateTable(TextString tableName) : mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsCreateTable() const override { return true; }

  TextString mTableName;
  NodeList<SQLColumnDef> mColumns;
};

class SQLCreateIndex : public SQLNode {
 public:
  explicit SQLCreateIndex(TextString indexName) : mIndexName(std::move(indexName)) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsCreateIndex() const override { return true; }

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
class SQLAlterTable : public SQLNode {
 public:
  explicit SQLAlterTable(TextString tableName) : mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsAlterTable() const override { return true; }

  TextString mTableName;
  std::unique_ptr<SQLColumnDef> mColumn;
  int32_t mAction = kAlterAddColumn;
  TextString mNewName;
  TextString mNewTypeName;
  bool mRestrict = false;
};

class SQLTransaction : public SQLNode {
 public:
  explicit SQLTransaction(bool commit) : mCommit(commit) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsTransaction() const override { return true; }

  bool mCommit;  // true for COMMIT, false for ROLLBACK
};

// DROP TABLE; a statement that named neither RESTRICT nor CASCADE counts as RESTRICT.
class SQLDropTable : public SQLNode {
 public:
  explicit SQLDropTable(TextString tableName) : mTableName(std::move(tableName)) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsDropTable() const override { return true; }

  TextString mTableName;
  bool mRestrict = true;
};

// DROP INDEX with the whole word after it, normally table.index.
class SQLDropIndex : public SQLNode {
 public:
  explicit SQLDropIndex(TextString indexName) : mIndexName(std::move(indexName)) {}
  void AppendDescription(TextBuilder* out) const override;
  [[nodiscard]] bool IsDropIndex() const override { return true; }

  TextString mIndexName;
};

}  // namespace vantor
