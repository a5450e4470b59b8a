// The base of every node of a parsed statement: statements, clause nodes and expressions. Each
// node prints itself as canonical SQL text and answers which kind of statement it is.
#pragma once

#include <memory>
#include <vector>

#include "foundation/TextBuilder.h"
#include "foundation/TextString.h"

namespace vantor {

// A node owns its strings, its lists and every node it points to; destroying a statement
// destroys its whole tree. Trees are read-only once the parser has built them.
class SQLNode {
 public:
  SQLNode() = default;
  SQLNode(const SQLNode&) = delete;
  SQLNode& operator=(const SQLNode&) = delete;
  virtual ~SQLNode() = default;

  // The canonical SQL text: keywords in upper case, names as written, fixed spacing, every
  // operator application in parentheses.
  [[nodiscard]] virtual TextString Description() const;
  // Appends the canonical text to `out`; a tree prints in one pass through one builder.
  virtual void AppendDescription(TextBuilder* out) const = 0;

  // Each statement class answers true to its own predicate; clause nodes and expressions answer
  // false to all eleven.
  [[nodiscard]] virtual bool IsSelect() const { return false; }
  [[nodiscard]] virtual bool IsInsert() const { return false; }
  [[nodiscard]] virtual bool IsUpdate() const { return false; }
  [[nodiscard]] virtual bool IsDelete() const { return false; }
  [[nodiscard]] virtual bool IsSetOption() const { return false; }
  [[nodiscard]] virtual bool IsCreateTable() const { return false; }
  [[nodiscard]] virtual bool IsCreateIndex() const { return false; }
  [[nodiscard]] virtual bool IsAlterTable() const { return false; }
  [[nodiscard]] virtual bool IsTransaction() const { return false; }
  [[nodiscard]] virtual bool IsDropTable() const { return false; }
  [[nodiscard]] virtual bool IsDropIndex() const { return false; }
};

// Appends the canonical text of `node` when there is one (partly built trees have gaps).
inline void AppendNode(TextBuilder* out, const SQLNode* node) {
  if (node != nullptr) node->AppendDescription(out);
}

template <typename T>
using NodeList = std::vector<std::unique_ptr<T>>;
using NameList = std::vector<TextString>;

}  // namespace vantor
