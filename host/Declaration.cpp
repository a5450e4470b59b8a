// Method declarations: a small reader for the host's method texts, so that lookups match by
// signature and not by the spelling of parameter names, defaults or letter case.
#include "host/Declaration.h"

#include <cctype>

#include "host/Text.h"

namespace vantor::host {

namespace {

// Line breaks do not count as blanks, so one inside a declaration ends up in a word, fails IsName
// and makes the text unparsable.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The words are views into `text` and must not outlive it. Runs of blanks never produce empty
// words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    const size_t start = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    // Trailing blanks bring the scan to the end with nothing collected, which this test drops.
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

// Letters, digits and underscores are accepted in any position, so a leading digit passes. The
// cast is needed because isalnum is undefined for negative char values.
bool IsName(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// "as Type" (exactly two words) gives Type.
std::optional<std::string> TypeClause(const std::vector<std::string_view>& words, size_t from) {
  // The count is tested first, which keeps both index accesses in range and also rejects extra
  // words after the type.
  if (words.size() != from + 2 || !EqualsNoCase(words[from], "as") || !IsName(words[from + 1])) {
    return std::nullopt;
  }
  return std::string(words[from + 1]);
}

// "[ByVal|ByRef] name as Type[=default]" gives Type.
std::optional<std::string> ParameterType(std::string_view parameter) {
  // For "mode as Integer=0" this leaves "mode as Integer".
  const size_t equals = parameter.find('=');
  if (equals != std::string_view::npos) parameter = parameter.substr(0, equals);
  std::vector<std::string_view> words = Words(parameter);
  size_t at = 0;
  // The modifier is skipped and not recorded, so a ByRef and a ByVal parameter of the same type
  // compare as equal.
  if (!words.empty() && (EqualsNoCase(words[0], "ByVal") || EqualsNoCase(words[0], "ByRef"))) ++at;
  if (at >= words.size() || !IsName(words[at])) return std::nullopt;
  // "ByRef x as String" has four words and `at` is 1, so the clause must start at word 2 and fill
  // the rest.
  return TypeClause(words, at + 1);
}

}  // namespace

std::optional<Declaration> ParseDeclaration(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = text.find(')', open);
  if (close == std::string_view::npos) return std::nullopt;

  Declaration declaration;
  const std::string_view name = Trim(text.substr(0, open));
  if (!IsName(name)) return std::nullopt;
  declaration.name = std::string(name);

  std::string_view parameters = Trim(text.substr(open + 1, close - open - 1));
  while (!parameters.empty()) {
    const size_t comma = parameters.find(',');
    // Without a comma the position is npos, and substr then takes everything that is left.
    std::optional<std::string> type = ParameterType(parameters.substr(0, comma));
    if (!type) return std::nullopt;
    declaration.parameterTypes.push_back(std::move(*type));
    if (comma == std::string_view::npos) break;
    parameters.remove_prefix(comma + 1);
    if (Trim(parameters).empty()) return std::nullopt;  // a trailing comma
  }

  const std::vector<std::string_view> tail = Words(text.substr(close + 1));
  if (!tail.empty()) {
    std::optional<std::string> type = TypeClause(tail, 0);
    if (!type) return std::nullopt;
    declaration.returnType = std::move(*type);
  }
  return declaration;
}

// Text that does not parse matches nothing, not even an identical copy of itself.
bool SameDeclaration(std::string_view a, std::string_view b) {
  std::optional<Declaration> left = ParseDeclaration(a);
  std::optional<Declaration> right = ParseDeclaration(b);
  if (!left || !right) return false;
  if (!EqualsNoCase(left->name, right->name) ||
      !EqualsNoCase(left->returnType, right->returnType) ||
      left->parameterTypes.size() != right->parameterTypes.size()) {
    return false;
  }
  for (size_t i = 0; i < left->parameterTypes.size(); ++i) {
    if (!EqualsNoCase(left->parameterTypes[i], right->parameterTypes[i])) return false;
  }
  return true;
}

}  // namespace vantor::host
