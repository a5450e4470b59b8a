// Method declarations as the host matches them: the name, the parameter types and the return
// type of text such as "GetSaveInfo(base as FolderItem, mode as Integer=0) as String".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::host {

// A parsed declaration. Types are kept as written; comparisons ignore case.
struct Declaration {
  std::string name;
  std::vector<std::string> parameterTypes;  // parameter names and default values dropped
  std::string returnType;                   // "" for a method without a result
};

// Parses `Name(p1 as T1[=default], ...) [as R]`, blanks allowed around every part. Answers
// nullopt for text without a name, without the parentheses, with a parameter that has no type,
// or with anything after the return type.
[[nodiscard]] std::optional<Declaration> ParseDeclaration(std::string_view text);

// True when both texts parse and agree in name, parameter types and return type, each compared
// without regard to ASCII case. Parameter names and default values do not matter.
[[nodiscard]] bool SameDeclaration(std::string_view a, std::string_view b);

}  // namespace vantor::host
