// The base of every node of a parsed statement: statements, clause nodes and expressions. Each
// node prints itself as canonical SQL text.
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
};

// Appends the canonical text of `node` when there is one (partly built trees have gaps).
inline void AppendNode(TextBuilder* out, const SQLNode* node) {
  if (node != nullptr) node->AppendDescription(out);
}

template <typename T>
using NodeList = std::vector<std::unique_ptr<T>>;
using NameList = std::vector<TextString>;

}  // namespace vantor
