// Command-line parsing, the manual and help texts, and the word splitting of dot-commands.
#include "shell/Options.h"

namespace vantor::shell {

namespace {

// A raw string literal, so quotes and backslashes stand as typed and each blank or line break is
// printed as it is. The text must not contain a closing parenthesis directly followed by a double
// quote, which would end the literal. Nothing ties it to the parser: an option added to
// ParseArguments has to be described here by hand.
constexpr const char* kHelp = R"(NAME
       vantor - the command-line shell of the Vantor SQL database engine

SYNOPSIS
       vantor [OPTIONS] [DATABASE] [SQL...]
       vantor [OPTIONS] --demo [SQL...]

DESCRIPTION
       vantor opens the Vantor database DATABASE and runs SQL statements typed
       at its prompt, read from standard input, or given as arguments.

       DATABASE is a database container file or a database directory. An
       existing database is opened; where nothing exists yet, a new database
       container file is created. A path that holds anything else (a text file,
       a directory without a database) is refused and left untouched, and so is
       a database that another process has open.

       Without DATABASE the demo database is opened, with the sample tables
       Movies (5 rows) and Actors (8 rows). It lives in
       $XDG_DATA_HOME/vantor/demo.vantor, or ~/.local/share/vantor/demo.vantor
       when XDG_DATA_HOME is not set, and is made when it is first needed.

       On a terminal the shell is interactive, with line editing and history.
       Statements end with ";" outside string literals and may span several
       lines; the prompt "...>" shows that a statement goes on. Lines that
       start with "." are dot-commands; .help lists them.

       Otherwise the shell runs in batch mode: the SQL arguments, or standard
       input when there are none, run statement by statement. Each error is
       written to standard error as the engine reports it, for example
       "Error: Table Films not found. [42S02]", and the exit status is 1 when
       any statement failed. An SQL argument may hold several statements; its
       last statement needs no ";". An argument that starts with "." is a
       dot-command.

       Changes are kept by COMMIT and when the shell ends: leaving the shell
       closes the database, and closing a database commits.

OPTIONS
       -m, --mode MODE
              Output mode: table (aligned, for people; the default when the
              output is a terminal), list (cells joined by "|"; the default
              otherwise), tabs, csv or json.

       -H, --headers
              Print a header line with the column names (the default in table
              mode only).

       --no-headers
              Print no header line.

       -b, --bail
              Stop at the first statement or dot-command that fails.

       --demo
              Open the demo database; every argument is SQL.

       --plugin PATH
              Load the engine plug-in from PATH.

       -h, --help
              Show this manual and exit.

       -V, --version
              Show the version and exit.

ENVIRONMENT
       VANTOR_PLUGIN
              The engine plug-in to load when --plugin is not given; by default
              libvantor.so in the directory of the vantor executable.

       XDG_DATA_HOME
              Where the demo database and the line history are kept; by default
              ~/.local/share.

FILES
       $XDG_DATA_HOME/vantor/demo.vantor
              The demo database.

       $XDG_DATA_HOME/vantor/history
              The history of lines typed at the prompt.

EXIT STATUS
       0 when everything succeeded (an interactive session always ends with
       0); 1 when a statement or dot-command failed in batch mode; 2 on a
       usage error, or when the plug-in cannot be loaded or the database
       cannot be opened.

EXAMPLES
       vantor films.vantor
              Open (or create) films.vantor and type SQL at the prompt.

       vantor films.vantor "select * from Movies"
              Run one query and leave.

       vantor films.vantor .dump > films.sql
       vantor copy.vantor < films.sql
              Dump a database as SQL and load the dump into a new one.
)";

// The text starts right after the opening parenthesis because a line break there would be printed
// as an empty first line.
constexpr const char* kDotHelp =
    R"(.delete ROW               Delete row ROW of the last query's result
.dump [TABLE]             SQL that recreates the tables, their rows and indexes
.export-schema FILE       Write the database's schema data to FILE
.headers on|off           Print a header line with the column names, or not
.help                     Show this text
.import FILE TABLE        Insert the CSV records of FILE into the existing TABLE
.import-schema FILE       Replace the database's schema with schema data from FILE
.indexes TABLE            List the indexes of TABLE
.lastrowid TABLE          Show the row id most recently given in TABLE
.mode MODE                Output mode: table, list, tabs, csv or json
.new [FILE]               Name a new database file and open it (with the sample tables)
.open PATH                Open the database at PATH, or create one where nothing exists
.pick [FILE]              Pick an existing database file and open it
.quit                     Leave the shell (also .exit)
.schema [TABLE]           Show the CREATE TABLE statements of the tables
.tables                   List the tables
.timer on|off             Show how long each statement takes, or not
.types                    List the column types the engine knows
.update ROW COLUMN VALUE  Set COLUMN (a name or a number from 1) of row ROW of the last
                          query's result to VALUE, the rest of the line

Rows are numbered from 1, in the order the last query showed them; the result keeps
showing the old values until the query runs again. .import takes the first line of
the file as column names when it names columns of the table. .new and .pick ask for
the file when it is not given.

Statements end with ";" and may span several lines. Leaving the shell commits, as
closing a database does; so do .open, .new and .pick for the database they close.
)";

// The one place that says which options have a value, in both the "--mode=csv" and the "--mode
// csv" form. An option with a value that is missing here would have its "=" form refused and its
// separate value read as a positional argument or an option of its own.
bool TakesValue(std::string_view option) {
  return option == "-m" || option == "--mode" || option == "--plugin";
}

}  // namespace

// Collects the positional arguments while it reads the options, and shares them out between
// database and SQL only at the end. Fields are written as options are met, so the later of two
// contradicting options wins, and after a failure `*options` holds whatever came before the bad
// argument. --help does not stop the parsing: a wrong option after it still fails.
bool ParseArguments(const std::vector<std::string>& arguments, Options* options,
                    std::string* error) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // A lone "-" and an empty argument count as positional, as does everything after "--", so SQL
    // that begins with a dash can be given there.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    // Only long options are split at "=". For "--mode=csv" the sign is at offset 6, which leaves
    // "--mode" as the argument and "csv" as the value; "-m=csv" stays whole and ends as an unknown
    // option.
    if (argument.rfind("--", 0) == 0) {
      const size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
        argument.resize(equals);
        // Recorded apart from `value` because "--mode=" gives an empty value, which must not make
        // the next argument be taken instead.
        hasValue = true;
        if (!TakesValue(argument)) {
          *error = "option " + argument + " takes no value";
          return false;
        }
      }
    }
    if (TakesValue(argument) && !hasValue) {
      if (i + 1 >= arguments.size()) {
        *error = "option " + argument + " needs a value";
        return false;
      }
      // Takes the next argument whatever it looks like and moves the loop past it: in "--plugin
      // --demo" the path is "--demo" and the demo option is not set.
      value = arguments[++i];
    }
    if (argument == "-h" || argument == "--help") {
      options->help = true;
    } else if (argument == "-V" || argument == "--version") {
      options->version = true;
    } else if (argument == "-b" || argument == "--bail") {
      options->bail = true;
    } else if (argument == "-H" || argument == "--headers") {
      options->headers = true;
    } else if (argument == "--no-headers") {
      options->headers = false;
    } else if (argument == "--demo") {
      options->demo = true;
    } else if (argument == "-m" || argument == "--mode") {
      // An empty value is no mode name either, so "--mode=" is refused here.
      options->mode = ParseOutputMode(value);
      if (!options->mode) {
        *error = "unknown output mode \"" + value + "\" (table, list, tabs, csv or json)";
        return false;
      }
    } else if (argument == "--plugin") {
      // An empty `plugin` stands for "not given" in Options, so an empty path could not be told
      // from a missing option.
      if (value.empty()) {
        *error = "option --plugin needs a path";
        return false;
      }
      options->plugin = value;
    } else {
      *error = "unknown option " + argument;
      return false;
    }
  }
  size_t first = 0;
  // Decided after the loop so that --demo counts wherever it stands among the arguments. For
  // films.vantor "select 1" the first becomes the database and one SQL argument remains; with
  // --demo both would be SQL.
  if (!options->demo && !positional.empty()) {
    options->database = positional[0];
    first = 1;
    // An empty `database` means the demo database to the reader of Options; without this check an
    // argument of "" would silently select it.
    if (options->database.empty()) {
      *error = "the database path is empty";
      return false;
    }
  }
  // `first` is 1 only when there is at least one positional argument, so the range is valid, and
  // empty when nothing follows the database.
  options->sql.assign(positional.begin() + static_cast<std::ptrdiff_t>(first), positional.end());
  return true;
}

std::string HelpText() { return kHelp; }

std::string VersionText() { return std::string("vantor ") + kShellVersion + "\n"; }

std::string DotHelpText() { return kDotHelp; }

// Each round of the outer loop skips blanks and reads one word, quoted or bare. On failure `words`
// keeps the words before the unclosed quote.
bool SplitWords(std::string_view line, std::vector<Word>* words, std::string* error) {
  words->clear();
  size_t at = 0;
  while (true) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    // The only successful way out; an empty or blank line gives true and no words.
    if (at >= line.size()) return true;
    Word word;
    word.start = at;
    const char quote = line[at];
    // A quote is special only as the first byte of a word. In the bare word it's the quote is an
    // ordinary character.
    if (quote == '\'' || quote == '"') {
      ++at;
      bool closed = false;
      while (at < line.size()) {
        const char c = line[at];
        if (quote == '\'' && c == '\'') {
          // A doubled quote has to be looked for before the quote is taken as the closing one.
          // 'a''b' gives the three bytes a'b with start 0 and end 6.
          if (at + 1 < line.size() && line[at + 1] == '\'') {
            word.text.push_back('\'');
            at += 2;
            continue;
          }
          ++at;
          closed = true;
          break;
        }
        // Before any other character a backslash stands for itself, so "a\b" keeps it. In "a\" the
        // backslash claims the last quote and the word counts as never closed.
        if (quote == '"' && c == '\\' && at + 1 < line.size() &&
            (line[at + 1] == '"' || line[at + 1] == '\\')) {
          word.text.push_back(line[at + 1]);
          at += 2;
          continue;
        }
        if (quote == '"' && c == '"') {
          ++at;
          closed = true;
          break;
        }
        word.text.push_back(c);
        ++at;
      }
      if (!closed) {
        *error = std::string("the quote ") + quote + " at position " +
                 std::to_string(word.start + 1) + " is never closed";
        return false;
      }
    } else {
      while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
        word.text.push_back(line[at]);
        ++at;
      }
    }
    // Measured in the line, not in the text: quotes and escapes count. A quoted empty word has no
    // text but an end two past its start, and it is still added to the list.
    word.end = at;
    words->push_back(std::move(word));
  }
}

// Unquotes only when the quotes enclose the whole rest. 'it''s' becomes it's, while 'a' || 'b'
// splits into several words and comes back as typed, quotes included.
std::string RestOfLine(std::string_view line, size_t start) {
  // substr throws when the offset is past the end of the line; such a `start` gives an empty text
  // instead.
  std::string_view rest = start < line.size() ? line.substr(start) : std::string_view();
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  std::vector<Word> words;
  std::string ignored;
  // A quote that never closes is no error here: SplitWords fails, its message is dropped and the
  // trimmed text is returned with its quote.
  if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"') &&
      SplitWords(rest, &words, &ignored) && words.size() == 1 && words[0].end == rest.size()) {
    return words[0].text;
  }
  return std::string(rest);
}

}  // namespace vantor::shell
