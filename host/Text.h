// Small readings of plain text shared by the host and the shell: names, keywords and declarations
// are matched without regard to letter case.
#pragma once

#include <cctype>
#include <string_view>

namespace vantor::host {

// True when `a` and `b` have the same bytes but for letter case (std::tolower, byte by byte).
[[nodiscard]] inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace vantor::host
