// How a fuzz target reports a failed check.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vantor::fuzz {

// A finding: the fuzzer (or the replay program) stops here and keeps the input.
[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n%.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace vantor::fuzz
