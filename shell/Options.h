// The shell's command line (options, database, SQL arguments), its --help and --version texts,
// and the splitting of a dot-command's line into words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/Output.h"

namespace vantor::shell {

inline constexpr const char* kShellVersion = "0.1.0";

struct Options {
  bool help = false;
  bool version = false;
  bool bail = false;
  bool demo = false;  // --demo: the demo database even though SQL arguments follow
  std::optional<OutputMode> mode;
  std::optional<bool> headers;
  std::string plugin;    // --plugin PATH; empty: VANTOR_PLUGIN, then beside the executable
  std::string database;  // empty: the demo database
  std::vector<std::string> sql;
};

// Reads `vantor [options] [DATABASE] [SQL...]` (arguments without the program name). Options may
// come anywhere before "--"; after it every argument is positional. With --demo every positional
// argument is SQL. False with `*error` set on an unknown option or a missing or wrong value.
[[nodiscard]] bool ParseArguments(const std::vector<std::string>& arguments, Options* options,
                                  std::string* error);

// The manual page printed by --help, and the line printed by --version.
[[nodiscard]] std::string HelpText();
[[nodiscard]] std::string VersionText();
// The text of .help.
[[nodiscard]] std::string DotHelpText();

// A word of a dot-command line and where it lies in the line.
struct Word {
  std::string text;
  size_t start = 0;  // offset of its first byte (its opening quote when quoted)
  size_t end = 0;    // offset just past it
};

// Splits a dot-command line into words separated by blanks and tabs. A word in single quotes
// reads '' as one quote; a word in double quotes reads \" and \\ as a quote and a backslash.
// False with `*error` set when a quote is never closed.
[[nodiscard]] bool SplitWords(std::string_view line, std::vector<Word>* words, std::string* error);

// The text of `line` from `start` on, trimmed; when that is exactly one quoted word, its unquoted
// text. Used for the last argument of a command that takes the rest of the line (.update VALUE).
[[nodiscard]] std::string RestOfLine(std::string_view line, size_t start);

}  // namespace vantor::shell
