// Canonical text of statement and clause nodes.
#include "sql/SQLStatement.h"

namespace vantor {
namespace {

// Appends `items` each through `append`, separated by `separator`.
template <typename List, typename Append>
void AppendJoined(TextBuilder* out, const List& items, std::string_view separator, Append append) {
  // The separator goes in front of each entry except the first, so an empty list writes nothing
  // and a single entry gets no separator.
  bool first = true;
  for (const auto& item : items) {
    if (!first) out->Add(separator);
    first = false;
    append(item);
  }
}

void AppendNames(TextBuilder* out, const NameList& names) {
  AppendJoined(out, names, ", ", [out](const TextString& name) { out->Add(name); });
}

template <typename Node>
void AppendNodes(TextBuilder* out, const NodeList<Node>& nodes, std::string_view separator) {
  AppendJoined(out, nodes, separator,
               [out](const std::unique_ptr<Node>& node) { AppendNode(out, node.get()); });
}

}  // namespace

void SQLSelectItem::AppendDescription(TextBuilder* out) const {
  // The label is stored on the expression node but written here, after the expression's own text,
  // so the null check must come before the label is read. An unlabelled expression gets no AS
  // part.
  AppendNode(out, mExpr.get());
  if (mExpr && !mExpr->mLabel.IsEmpty()) {
    out->Add(" AS ");
    out->Add(mExpr->mLabel);
  }
}

void SQLTableRef::AppendDescription(TextBuilder* out) const {
  out->Add(mTableName);
  if (!mRangeVariable.IsEmpty()) {
    out->Add(" AS ");
    out->Add(mRangeVariable);
  }
}

void SQLColumnDef::AppendDescription(TextBuilder* out) const {
  out->Add(mColumnName);
  out->Add(' ');
  out->Add(mTypeName);
}

// Writes the clauses in the order SQL grammar requires, so the blocks below can't be swapped
// freely. Each optional clause brings its own leading blank and is left out whole when its list is
// empty or its pointer is null.
void SQLSelect::AppendDescription(TextBuilder* out) const {
  out->Add(mDistinct ? "SELECT DISTINCT" : "SELECT");
  // Every list entry is preceded by a blank and separated by a comma: "SELECT a, b".
  if (!mItems.empty()) out->Add(' ');
  AppendNodes(out, mItems, ", ");
  if (!mFrom.empty()) {
    out->Add(" FROM ");
    AppendNodes(out, mFrom, ", ");
  }
  if (mWhere) {
    out->Add(" WHERE ");
    mWhere->AppendDescription(out);
  }
  if (!mGroupBy.empty()) {
    out->Add(" GROUP BY ");
    AppendNodes(out, mGroupBy, ", ");
  }
  if (mHaving) {
    out->Add(" HAVING ");
    mHaving->AppendDescription(out);
  }
  if (!mOrderBy.empty()) {
    out->Add(" ORDER BY ");
    // mOrderDescending runs parallel to mOrderBy by index. A column with no flag of its own counts
    // as ascending, which is written without a keyword: columns a, b with flags false, true give "
    // ORDER BY a, b DESC".
    for (size_t i = 0; i < mOrderBy.size(); ++i) {
      if (i > 0) out->Add(", ");
      out->Add(mOrderBy[i]);
      if (i < mOrderDescending.size() && mOrderDescending[i]) out->Add(" DESC");
    }
  }
}

void SQLInsert::AppendDescription(TextBuilder* out) const {
  out->Add("INSERT INTO ");
  out->Add(mTableName);
  // Without named columns the parentheses are dropped too, so "()" never follows the table name.
  if (!mColumns.empty()) {
    out->Add(" (");
    AppendNames(out, mColumns);
    out->Add(')');
  }
  // Exactly one row source is written: mDefaultValues wins over mQuery, and mQuery over mValues.
  // When the first two are unset, the VALUES parentheses appear even if mValues is empty.
  if (mDefaultValues) {
    out->Add(" DEFAULT VALUES");
  } else if (mQuery) {
    out->Add(' ');
    mQuery->AppendDescription(out);
  } else {
    out->Add(" VALUES (");
    AppendNodes(out, mValues, ", ");
    out->Add(')');
  }
}

void SQLUpdate::AppendDescription(TextBuilder* out) const {
  out->Add("UPDATE ");
  out->Add(mTableName);
  out->Add(" SET ");
  // Columns and values are paired by index, and mColumns sets the count. The size check keeps a
  // shorter mValues from being read past its end.
  for (size_t i = 0; i < mColumns.size(); ++i) {
    if (i > 0) out->Add(", ");
    out->Add(mColumns[i]);
    out->Add('=');
    if (i < mValues.size()) AppendNode(out, mValues[i].get());
  }
  if (mWhere) {
    out->Add(" WHERE ");
    mWhere->AppendDescription(out);
  }
}

void SQLDelete::AppendDescription(TextBuilder* out) const {
  out->Add("DELETE FROM ");
  out->Add(mTableName);
  if (mWhere) {
    out->Add(" WHERE ");
    mWhere->AppendDescription(out);
  }
}

void SQLSetOption::AppendDescription(TextBuilder* out) const {
  out->Add("SET ");
  out->Add(mOptionName);
  // The blank belongs to the value, so an option without one ends right after its name. The value
  // is written as stored, with no quotes added.
  if (!mOptionValue.IsEmpty()) {
    out->Add(' ');
    out->Add(mOptionValue);
  }
}

void SQLCreateTable::AppendDescription(TextBuilder* out) const {
  out->Add("CREATE TABLE ");
  out->Add(mTableName);
  out->Add(" (");
  AppendNodes(out, mColumns, ", ");
  out->Add(')');
}

void SQLCreateIndex::AppendDescription(TextBuilder* out) const {
  out->Add("CREATE INDEX ");
  out->Add(mIndexName);
  out->Add(" ON ");
  out->Add(mTableName);
  out->Add(" (");
  AppendNames(out, mColumns);
  out->Add(')');
}

void SQLAlterTable::AppendDescription(TextBuilder* out) const {
  out->Add("ALTER TABLE ");
  out->Add(mTableName);
  // Taken once with an empty fallback, so the cases below can write the name without testing
  // mColumn for null.
  TextString column = mColumn ? mColumn->mColumnName : TextString();
  switch (mAction) {
    case kAlterAddColumn:
      out->Add(" ADD ");
      // Adding needs the whole definition, name and type; the other column actions write the name
      // alone.
      AppendNode(out, mColumn.get());
      break;
    case kAlterDropColumn:
      out->Add(" DROP ");
      out->Add(column);
      // One of the two words is written in either case, so the text states the drop behaviour
      // instead of leaving it to a default.
      out->Add(mRestrict ? " RESTRICT" : " CASCADE");
      break;
    case kAlterRenameColumn:
      out->Add(" RENAME ");
      out->Add(column);
      out->Add(" TO ");
      out->Add(mNewName);
      break;
    case kAlterModifyColumn:
      out->Add(" MODIFY ");
      out->Add(column);
      out->Add(' ');
      // The type comes from mNewTypeName, not from the type held in mColumn.
      out->Add(mNewTypeName);
      break;
    case kAlterRenameTable:
      // With no column name between RENAME and TO, this form differs from the column rename above.
      out->Add(" RENAME TO ");
      out->Add(mNewName);
      break;
    default:
      break;
  }
}

void SQLTransaction::AppendDescription(TextBuilder* out) const {
  out->Add(mCommit ? "COMMIT" : "ROLLBACK");
}

void SQLDropTable::AppendDescription(TextBuilder* out) const {
  out->Add("DROP TABLE ");
  out->Add(mTableName);
  out->Add(mRestrict ? " RESTRICT" : " CASCADE");
}

void SQLDropIndex::AppendDescription(TextBuilder* out) const {
  out->Add("DROP INDEX ");
  out->Add(mIndexName);
}

}  // namespace vantor
