// The shell's session: opening databases through the host, running statements and printing their
// results, and the dot-commands, each built on one host function.
#include "shell/Shell.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "host/Text.h"
#include "shell/Csv.h"
#include "shell/Quoting.h"

namespace vantor::shell {

namespace fs = std::filesystem;
using host::EqualsNoCase;

namespace {

// The entries of the plug-in's data-source dialogs and the kind of its saved data sources.
constexpr const char* kNewDatabaseEntry = "#566";
constexpr const char* kPickDatabaseEntry = "#567";
constexpr const char* kDataSourceKind = "vantordb";
constexpr const char* kPluginFile = "libvantor.so";
constexpr const char* kPrompt = "vantor> ";
// As wide as kPrompt, so the lines of a continued statement start in the same column.
constexpr const char* kContinuationPrompt = "   ...> ";
// Files with at least this many records show a progress bar while they are imported.
constexpr size_t kProgressThreshold = 1000;

// The casts to unsigned char are needed because isspace is undefined for negative values, which
// bytes above 127 can have. Text of blanks alone gives an empty string.
std::string Trimmed(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start])) != 0) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) --end;
  return std::string(text.substr(start, end - start));
}

// Blanks before the dot are allowed. Whether a dot line really is a command also depends on the
// caller: RunLines asks only while no statement is pending.
bool IsDotLine(std::string_view line) {
  const std::string trimmed = Trimmed(line);
  return !trimmed.empty() && trimmed[0] == '.';
}

// The absolute, normal form of a path the user gave, without a trailing slash.
std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  // The normal form is worked out from the text alone: /a/b/../c/ becomes /a/c, and the path need
  // not exist. CommandOpen and CommandDialog compare these strings with mDatabasePath, so new code
  // that sets that member must pass its path through here too. The root stays "/", since the loop
  // stops at one character.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The per-user data directory of the shell: $XDG_DATA_HOME/vantor, or ~/.local/share/vantor.
std::string DataDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, because the data would otherwise move with the working
  // directory.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/vantor";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/vantor";
  // Callers must test for the empty result: OpenDemo reports it as an error, while Run merely goes
  // without a history.
  return "";
}

// A data-source record that locates `path`: its length as 4 bytes, most significant first, then
// the path as save information (absolute, so it does not depend on the host's base folder).
host::DataSourceRecord RecordFor(const std::string& label, const std::string& path) {
  host::DataSourceRecord record;
  record.displayName = label;
  record.key = kDataSourceKind;
  const auto length = static_cast<uint32_t>(path.size());
  // A path of 300 bytes has the length 0x0000012C and gives the bytes 00 00 01 2C. Shifting makes
  // the order the same on every machine.
  record.data = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                 static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
  record.data.insert(record.data.end(), path.begin(), path.end());
  return record;
}

// True when another open file description holds a lock on the file at `path`. The test takes no
// lock itself and changes nothing.
bool FileIsLocked(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A file that cannot be opened counts as not locked. The later attempt to open the database is
  // left to report the real trouble.
  if (descriptor < 0) return false;
  bool locked = false;
#if defined(F_OFD_GETLK)
  struct flock lock {};
  // Asking about a write lock finds both kinds of holder, since a write lock conflicts with read
  // locks and write locks alike. Start 0 with length 0 covers the whole file however long it is,
  // and l_pid must be 0 for this kind of request.
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;
  // The call overwrites the request: l_type comes back as F_UNLCK when nothing stands in the way,
  // otherwise as the type of the lock that does.
  if (::fcntl(descriptor, F_OFD_GETLK, &lock) == 0) locked = lock.l_type != F_UNLCK;
#else
  if (::flock(descriptor, LOCK_SH | LOCK_NB) != 0) {
    locked = errno == EWOULDBLOCK;
  } else {
    (void)::flock(descriptor, LOCK_UN);  // the probe's own lock goes at once
  }
#endif
  ::close(descriptor);
  return locked;
}

bool ReadWholeFile(const std::string& path, std::string* contents, std::string* error) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  contents->assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  if (stream.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

// The whole text must be a decimal number that fits an int: "3x", "+3", " 3", an empty text and an
// overflowing number give nullopt. "-1" does parse, so callers check the range themselves.
std::optional<int> ParseNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

// The five-character state at the end of the host's error string ("… [42S02]"), or "".
std::string StateOf(const std::string& text) {
  // The tail has seven characters: the bracket, five for the state and the closing bracket. That
  // puts the opening bracket at size - 7 and the state at size - 6. The length test comes first
  // because the index would otherwise wrap around.
  if (text.size() >= 7 && text.back() == ']' && text[text.size() - 7] == '[') {
    return text.substr(text.size() - 6, 5);
  }
  return "";
}

}  // namespace

// The members are read from mOptions, as the parameter has been moved from by then. The dialog
// callback keeps this pointer, so the shell must stay at one address for as long as mHost may call
// it.
Shell::Shell(Options options, std::FILE* out, std::FILE* err)
    : mOptions(std::move(options)), mOut(out), mErr(err) {
  mMode = mOptions.mode;
  mHeaders = mOptions.headers;
  mHost.SetDialogAnswer(
      [this](const host::DialogRequest& request) { return AnswerDialog(request); });
}

Shell::~Shell() { CloseDatabase(); }

// ---- Start and databases ----------------------------------------------------------------------

std::string Shell::PluginPath() const {
  // The places are tried in order: the --plugin option, the VANTOR_PLUGIN variable, the directory
  // of the running executable, and last the bare file name. The first two are taken as given,
  // without a look at whether the file exists, so a wrong setting shows up as a load error and not
  // as a silent fallback.
  if (!mOptions.plugin.empty()) return mOptions.plugin;
  const char* variable = std::getenv("VANTOR_PLUGIN");
  if (variable != nullptr && variable[0] != '\0') return variable;
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) return (executable.parent_path() / kPluginFile).string();
  return kPluginFile;
}

// Loading the library is not enough. Its main entry must run, and after that both an engine and
// the class VANTOR_CLASS_NAME must be registered, since later steps make instances through the
// host.
bool Shell::LoadEngine() {
  const std::string path = PluginPath();
  if (!mHost.LoadPlugin(path)) {
    return Fail("cannot load the engine plug-in: " + mHost.LastError() +
                " (set VANTOR_PLUGIN or use --plugin)");
  }
  if (!mHost.RunPluginMain() || mHost.Engine() == nullptr ||
      mHost.FindClass(VANTOR_CLASS_NAME) == nullptr) {
    return Fail("the plug-in " + path + " registered no database engine");
  }
  return true;
}

bool Shell::CheckNotLocked(const std::string& path, const std::string& shown, std::string* error) {
  std::error_code code;
  bool locked = false;
  // For a directory, one locked regular file directly inside it is enough. Subdirectories are not
  // searched.
  if (fs::is_directory(path, code)) {
    for (const auto& entry : fs::directory_iterator(path, code)) {
      std::error_code entryCode;
      if (entry.is_regular_file(entryCode) && FileIsLocked(entry.path().string())) {
        locked = true;
        break;
      }
    }
  } else {
    locked = FileIsLocked(path);
  }
  if (locked) *error = shown + " is locked: another process has the database open";
  return !locked;
}

// Opens an existing database or creates a new one. It returns an invalid Database with *error set
// on failure and leaves the shell's own state alone, so callers can drop the result and keep the
// database they have. The tests on the file come before the engine sees the path, so that a wrong
// path is refused without being touched.
host::Database Shell::OpenPath(const std::string& given, std::string* error) {
  const std::string path = AbsolutePath(given);
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  // ENOENT is the one failure that means a new database may be created here. Others, such as a
  // directory that may not be searched, say nothing about whether the file exists.
  if (!exists && errno != ENOENT) {
    *error = "cannot open " + given + ": " + std::strerror(errno);
    return {};
  }
  if (exists) {
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      *error = given +
               " is neither a file nor a directory, so it holds no database; it was left "
               "untouched";
      return {};
    }
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
      *error = "cannot open " + given + ": " + std::strerror(errno);
      return {};
    }
    if (!CheckNotLocked(path, given, error)) return {};
  } else {
    // Only the last part of the path may be missing. Directories the user named are not created,
    // unlike the shell's own data directory in OpenDemo.
    const std::string parent = fs::path(path).parent_path().string();
    std::error_code code;
    if (!fs::is_directory(parent, code)) {
      *error = "cannot create " + given + ": the directory " + parent + " does not exist";
      return {};
    }
  }
  host::Database database = mHost.NewInstance();
  if (!database.IsValid()) {
    *error = "the engine made no database object: " + mHost.LastError();
    return {};
  }
  {
    host::ObjectRef item = mHost.NewFolderItem(path);
    (void)database.SetDatabaseFile(item.Get());  // the instance keeps its own reference
  }
  // The two cases must stay apart: an existing file is connected to and never handed to
  // CreateDatabaseFile.
  if (exists) {
    if (!database.Connect()) {
      *error = given + " is not a Vantor database (or it is damaged); it was left untouched";
      return {};
    }
  } else if (!database.CreateDatabaseFile()) {
    *error = "cannot create a database at " + given;
    return {};
  } else {
    // A new database starts with its schema table uncommitted; committing at once makes the file
    // a complete database from the start (and lets schema data be replaced right away).
    (void)database.Execute("COMMIT");
  }
  return database;
}

// Opens the demo database through a data-source record, so there is no separate branch for the
// first use. Unlike OpenPath it sets mDatabasePath itself, which Run relies on when it builds the
// label right after the call.
host::Database Shell::OpenDemo(std::string* error) {
  const std::string directory = DataDirectory();
  if (directory.empty()) {
    *error = "no place for the demo database: set XDG_DATA_HOME or HOME";
    return {};
  }
  std::error_code code;
  fs::create_directories(directory, code);
  if (code) {
    *error = "cannot make the directory " + directory + ": " + code.message();
    return {};
  }
  const std::string path = directory + "/demo.vantor";
  if (fs::exists(path, code) && !CheckNotLocked(path, path, error)) return {};
  host::Database database = mHost.OpenDataSource(RecordFor("demo", path));
  if (!database.IsValid()) {
    *error = "cannot open the demo database " + path + ": " + mHost.LastError();
    return {};
  }
  mDatabasePath = path;
  return database;
}

// Makes an opened database the current one. Callers come here only after the new database proved
// valid, so a failed .open leaves the old one in use. The path is not set here: CommandOpen and
// CommandDialog store mDatabasePath after this call, and Run has it in place before.
void Shell::Adopt(host::Database database, std::string label) {
  CloseDatabase();
  mDatabase = std::move(database);
  mDatabaseLabel = std::move(label);
  mEscape = 0;  // the escape character belongs to the open database and is not stored
  if (mSplitter != nullptr) mSplitter->SetEscape(0);
}

// The kept cursor goes first, because it belongs to the database that is closed next. Columns and
// row count are cleared with it, so .update and .delete cannot work with numbers from a result
// that is gone. Without a valid database just the result is dropped.
void Shell::CloseDatabase() {
  mLastQuery.Close();
  mLastColumns.clear();
  mLastRows = 0;
  if (mDatabase.IsValid()) {
    (void)mDatabase.Close();  // commits
    mDatabase.Release();
  }
}

// ---- Running ------------------------------------------------------------------------------------

int Shell::Run() {
  if (!LoadEngine()) return kExitFatal;
  std::string error;
  host::Database database;
  std::string label;
  if (mOptions.database.empty()) {
    database = OpenDemo(&error);
    label = "the demo database " + mDatabasePath;
  } else {
    database = OpenPath(mOptions.database, &error);
    mDatabasePath = AbsolutePath(mOptions.database);
    label = mOptions.database;
  }
  if (!database.IsValid()) {
    Fail(error);
    return kExitFatal;
  }
  Adopt(std::move(database), label);

  // SQL arguments take precedence over the terminal: with them, standard input is not read as
  // statements and nothing is interactive.
  mInteractive = mOptions.sql.empty() && ::isatty(STDIN_FILENO) != 0;
  if (!mOptions.sql.empty()) {
    RunArguments();
  } else if (mInteractive) {
    Print(std::string("Vantor shell ") + kShellVersion + ", connected to " + mDatabaseLabel +
          ".\nStatements end with \";\". Type .help for the commands; leaving the shell "
          "commits.\n");
    // The history lives beside the demo database; without that directory none is kept.
    const std::string directory = DataDirectory();
    std::string history;
    std::error_code code;
    if (!directory.empty()) fs::create_directories(directory, code);
    if (!directory.empty() && fs::is_directory(directory, code)) history = directory + "/history";
    // Interrupts are caught before the reader is made, so Ctrl-C at the prompt reaches RunLines as
    // a flag.
    CatchInterrupts();
    std::unique_ptr<LineReader> reader = MakeTerminalReader(history);
    RunLines(*reader, true);
  } else {
    std::unique_ptr<LineReader> reader = MakeStreamReader(stdin);
    RunLines(*reader, false);
  }
  CloseDatabase();
  std::fflush(mOut);
  if (mInteractive) return kExitOk;
  return mFailed ? kExitFailed : kExitOk;
}

void Shell::RunLines(LineReader& reader, bool interactive) {
  StatementSplitter splitter;
  splitter.SetEscape(mEscape);
  // Both pointers lead to objects that live no longer than this call, so they are cleared at the
  // end. AnswerDialog uses the reader to ask for a file name, and RunStatement and Adopt use the
  // splitter to pass on a changed escape character.
  mReader = &reader;
  mSplitter = &splitter;
  while (!mQuit) {
    const char* prompt = splitter.HasPending() ? kContinuationPrompt : kPrompt;
    // Only Ctrl-C at the prompt counts; one pressed while a statement ran would otherwise drop the
    // next line typed.
    if (interactive) (void)TakeInterrupt();
    std::optional<std::string> line = reader.ReadLine(interactive ? prompt : "");
    // The hang-up is tested before the line is looked at, so a line cut off by it is not run.
    // Setting mQuit also skips EndOfInput below, which leaves a half-typed statement unrun.
    if (interactive && HangUpReceived()) {
      mQuit = true;  // the terminal is gone or the shell was asked to end: close and commit
      break;
    }
    if (interactive && TakeInterrupt()) {
      // Ctrl-C drops the line and the statement typed so far, and the shell asks again.
      Print("\n");
      std::fflush(mOut);
      splitter.Reset();
      continue;
    }
    if (!line) {
      if (interactive) Print("\n");
      break;
    }
    // A line that starts with a dot in the middle of a statement, or inside a string that spans
    // lines, is part of that statement.
    if (!splitter.HasPending() && IsDotLine(*line)) {
      RunDotCommand(Trimmed(*line));
      continue;
    }
    splitter.AddLine(*line, reader.LineNumber());
    // One line can complete several statements. Each is run before the next is split off, because
    // SET ESCAPE changes how the rest of the line must be read. With the bail option a failure
    // sets mQuit and drops what is left.
    while (!mQuit) {
      std::optional<Statement> statement = splitter.Next();
      if (!statement) break;
      RunStatement(*statement);
    }
  }
  // The end of input also ends a last statement that has no semicolon. After .quit or a bail it
  // must not run.
  if (!mQuit) EndOfInput(splitter, "at the end of the input");
  mReader = nullptr;
  mSplitter = nullptr;
}

void Shell::RunArguments() {
  StatementSplitter splitter;
  mSplitter = &splitter;
  // Each argument stands alone: EndOfInput finishes or rejects its last statement, so none runs on
  // into the next argument and a dot-command is recognised at the start of each. Lines are counted
  // from 1 within the argument.
  for (size_t i = 0; i < mOptions.sql.size() && !mQuit; ++i) {
    const std::string& argument = mOptions.sql[i];
    if (IsDotLine(argument)) {
      RunDotCommand(Trimmed(argument));
      continue;
    }
    splitter.SetEscape(mEscape);
    splitter.AddText(argument, 1);
    while (!mQuit) {
      std::optional<Statement> statement = splitter.Next();
      if (!statement) break;
      RunStatement(*statement);
    }
    if (!mQuit) EndOfInput(splitter, "at the end of SQL argument " + std::to_string(i + 1));
  }
  mSplitter = nullptr;
}

// Deals with text left over when the input ends. Inside an open string literal the statement
// cannot be trusted to be complete, so it is reported and dropped.
void Shell::EndOfInput(StatementSplitter& splitter, const std::string& where) {
  if (splitter.InString()) {
    // The line must be read before Fail and Reset, as Reset discards the pending statement it
    // belongs to.
    const int line = splitter.PendingLine();
    Fail("unterminated string literal " + where + " (in the statement that starts on line " +
         std::to_string(line) + "); the statement was not run");
    splitter.Reset();
    return;
  }
  if (std::optional<Statement> last = splitter.Finish()) RunStatement(*last);
}

void Shell::RunStatement(const Statement& statement) {
  const std::string sql = PrepareStatement(statement.text);
  // Text with nothing left to run, as PrepareStatement sees it, leaves the last result, the error
  // state and the timer output untouched.
  if (sql.empty()) return;
  // The measured time includes copying the rows out and printing them, but not the preparation
  // above.
  const auto started = std::chrono::steady_clock::now();
  bool ok = true;
  if (IsQuery(sql)) {
    host::Cursor cursor = mDatabase.Select(sql);
    ok = CheckOutcome();
    if (ok && cursor.IsValid()) {
      // Collect reads the cursor to its end, yet the cursor is kept open afterwards: .update and
      // .delete address rows of this result through it. Its columns and row count are kept with it
      // as the limits for their arguments. A query that fails leaves the previous result in place.
      ResultSet result = Collect(cursor);
      Print(RenderResult(result, Mode(), Headers()));
      mLastQuery.Close();
      mLastQuery = std::move(cursor);
      mLastColumns = result.columns;
      mLastRows = static_cast<int>(result.rows.size());
    }
  } else {
    (void)mDatabase.Execute(sql);  // the outcome is read from the handle just below
    ok = CheckOutcome();
    if (ok) {
      // The shell has to follow a successful SET ESCAPE, because it quotes values itself and
      // splits statements by the same character. An empty value switches escaping off. The
      // splitter is told at once, since it may already hold the next statement of the same line.
      std::optional<std::string> escape = SetEscapeValue(sql);
      if (escape && escape->size() <= 1) {
        mEscape = escape->empty() ? '\0' : (*escape)[0];
        if (mSplitter != nullptr) mSplitter->SetEscape(mEscape);
      }
    }
  }
  if (mTimer) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    char text[64];
    std::snprintf(text, sizeof text, "Run time: %.6f s\n", elapsed.count());
    Print(text);
  }
  // CheckOutcome records a failure but does not end the session, so the bail option is applied
  // here.
  if (!ok && mOptions.bail) mQuit = true;
  std::fflush(mOut);
}

// Decides from the error text and code of mDatabase whether the last call succeeded, so it must
// run before another call on that handle. The context, such as "file:12: " from CommandImport,
// goes in front of the message. A failure has been printed and noted in mFailed by the time this
// returns false, so callers need not report it again.
bool Shell::CheckOutcome(const std::string& context) {
  const std::optional<std::string> text = mDatabase.LastErrorString();
  const int code = mDatabase.LastErrorCode();
  // Without a text the code alone decides: 0 is success, and another value is printed as a bare
  // number.
  if (!text || text->empty()) {
    if (code == 0) return true;
    std::fflush(mOut);
    std::fprintf(mErr, "%sError code %d\n", context.c_str(), code);
    mFailed = true;
    return false;
  }
  const std::string state = StateOf(*text);
  // In SQLSTATE terms 00000 is success and 02000 means no data, for example when a statement found
  // no rows. Neither is worth a message.
  if (state == "00000" || state == "02000") return true;
  // Results are buffered in mOut while messages go to mErr. Flushing mOut first keeps the two in
  // order when both end up on the same terminal.
  std::fflush(mOut);
  std::fprintf(mErr, "%s%s\n", context.c_str(), text->c_str());
  std::fflush(mErr);
  if (state.rfind("01", 0) == 0) return true;  // a warning: reported, not a failure
  // A text without a state and with code 0 has been shown by now, but does not count as a failure.
  if (state.empty() && code == 0) return true;
  mFailed = true;
  return false;
}

// Returns false so that a command can report and leave in one statement. The failure also decides
// the exit code of a session that is not interactive, and with the bail option it ends the input.
bool Shell::Fail(const std::string& message) {
  std::fflush(mOut);
  std::fprintf(mErr, "vantor: %s\n", message.c_str());
  std::fflush(mErr);
  mFailed = true;
  if (mOptions.bail) mQuit = true;
  return false;
}

// A message that is not a failure: unlike Fail it leaves mFailed and mQuit alone.
void Shell::Note(const std::string& message) {
  std::fflush(mOut);
  std::fprintf(mErr, "vantor: %s\n", message.c_str());
  std::fflush(mErr);
}

void Shell::Print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), mOut); }

// A mode that was set wins. Otherwise the output decides: a terminal gets the table, and a pipe or
// file gets the list form.
OutputMode Shell::Mode() const {
  if (mMode) return *mMode;
  return ::isatty(::fileno(mOut)) != 0 ? OutputMode::kTable : OutputMode::kList;
}

// Until headers are switched on or off explicitly they follow the mode: shown in a table, left out
// elsewhere. Output piped without options is therefore a list without a header line.
bool Shell::Headers() const { return mHeaders.value_or(Mode() == OutputMode::kTable); }

// ---- Results and schema -----------------------------------------------------------------------

Cell Shell::ReadCell(host::Cursor& cursor, int column) {
  const host::CellValue value = cursor.Value(column);
  // A missing value must be caught before the switch, since the type says nothing about presence
  // and the readers below expect a value.
  if (!value.present) return Cell::Null();
  char text[64];
  switch (value.type) {
    case kVantorTypeInteger:
      return Cell::Of(Cell::Kind::kInteger, std::to_string(value.Integer()));
    case kVantorTypeDouble:
      return Cell::Double(value.Double());
    case kVantorTypeBoolean:
      return Cell::Of(Cell::Kind::kBoolean,
                      !value.bytes.empty() && value.bytes[0] != 0 ? "TRUE" : "FALSE");
    case kVantorValueStringSlot:
      return Cell::Of(Cell::Kind::kText, value.text);
    case kVantorTypeDate:
      // Date fields come in the order year, month, day and are padded with zeros, so 5 March 2024
      // gives 2024-03-05. SqlLiteral puts this same text after the word DATE.
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", value.Field(0), value.Field(1),
                    value.Field(2));
      return Cell::Of(Cell::Kind::kDate, text);
    case kVantorTypeTime:
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", value.Field(0), value.Field(1),
                    value.Field(2));
      return Cell::Of(Cell::Kind::kTime, text);
    case kVantorTypeTimestamp:
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", value.Field(0),
                    value.Field(1), value.Field(2), value.Field(3), value.Field(4), value.Field(5));
      return Cell::Of(Cell::Kind::kTimestamp, text);
    case kVantorTypeBinary:
      // The string is built from the byte range and not from a pointer, so zero bytes inside the
      // value are kept.
      return Cell::Of(Cell::Kind::kBinary, std::string(value.bytes.begin(), value.bytes.end()));
    default:
      return Cell::Null();
  }
}

// Copies the whole result into memory, because the table form needs the widest cell of a column
// before it can print the first row. The cursor is at its end afterwards. CommandDump, which needs
// no widths, reads row by row instead.
ResultSet Shell::Collect(host::Cursor& cursor) {
  ResultSet result;
  const int columns = cursor.ColumnCount();
  for (int c = 0; c < columns; ++c) result.columns.push_back(cursor.ColumnName(c).value_or(""));
  while (cursor.Next()) {
    std::vector<Cell> row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(ReadCell(cursor, c));
    result.rows.push_back(std::move(row));
  }
  return result;
}

bool Shell::TableNames(std::vector<std::string>* names) {
  names->clear();
  host::Cursor cursor = mDatabase.TableSchema();
  if (!CheckOutcome()) return false;
  while (cursor.IsValid() && cursor.Next()) names->push_back(cursor.Value(0).text);
  return true;
}

// Finds a table without regard to case and returns the name as the engine spells it. Callers use
// that spelling from then on, also in the SQL they build. Nullopt means the error has been
// reported, whether the schema could not be read or no table matched, so callers just return
// false.
std::optional<std::string> Shell::FindTable(const std::string& name) {
  std::vector<std::string> names;
  if (!TableNames(&names)) return std::nullopt;
  for (const std::string& table : names) {
    if (EqualsNoCase(table, name)) return table;
  }
  Fail("no table named " + name);
  return std::nullopt;
}

// Replaces *columns with the table's columns in the order the schema cursor gives them.
// CommandImport relies on this order for a file without a header line.
bool Shell::TableColumns(const std::string& table, std::vector<Column>* columns) {
  columns->clear();
  host::Cursor cursor = mDatabase.FieldSchema(table);
  if (!CheckOutcome()) return false;
  // Columns: ColumnName, FieldType, IsPrimary, NotNull, Length.
  while (cursor.IsValid() && cursor.Next()) {
    Column column;
    column.name = cursor.Value(0).text;
    column.type = cursor.Value(1).Integer();
    columns->push_back(std::move(column));
  }
  return true;
}

// The outcome is not checked here: a table without indexes gives an invalid cursor, and the result
// is an empty list.
std::vector<std::string> Shell::IndexNames(const std::string& table) {
  std::vector<std::string> names;
  host::Cursor cursor = mDatabase.IndexSchema(table);  // null for a table without indexes
  while (cursor.IsValid() && cursor.Next()) names.push_back(cursor.Value(0).text);
  return names;
}

// The names come from the engine's own list and not from a table in the shell, so .schema and
// .dump write the names that .types shows.
std::string Shell::TypeName(int code) {
  for (const host::ColumnTypeInfo& type : mHost.ColumnTypes()) {
    if (type.code == code) return type.name;
  }
  return "VarChar";  // a code the engine does not list reads as text
}

std::string Shell::CreateTableText(const std::string& table, const std::vector<Column>& columns) {
  std::string text = "CREATE TABLE " + table + " (";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) text += ", ";
    text += columns[i].name + " " + TypeName(columns[i].type);
  }
  return text + ");\n";
}

std::string Shell::IndexNote(const std::string& table, const std::string& index) {
  return "-- Index " + index + " on " + table +
         ": the engine does not report which columns it covers; make it again with CREATE INDEX " +
         index + " ON " + table + " (its columns);\n";
}

// Writes a cell as it must appear in a statement, unlike CellText, which is made for reading.
// Booleans and integers stand bare, and dates and times carry their type word. Text is quoted with
// the current escape character, so the literal reads back correctly only while that same character
// is set.
std::string Shell::SqlLiteral(const Cell& cell) const {
  switch (cell.kind) {
    case Cell::Kind::kNull:
      return "NULL";
    case Cell::Kind::kInteger:
    case Cell::Kind::kBoolean:
      return cell.text;
    case Cell::Kind::kDouble:
      return SqlDoubleLiteral(cell.number);
    case Cell::Kind::kDate:
      return "DATE '" + cell.text + "'";
    case Cell::Kind::kTime:
      return "TIME '" + cell.text + "'";
    case Cell::Kind::kTimestamp:
      return "TIMESTAMP '" + cell.text + "'";
    case Cell::Kind::kText:
    case Cell::Kind::kBinary:
      return QuoteSqlValue(cell.text, mEscape);
  }
  return "NULL";
}

// ---- Dot-commands -------------------------------------------------------------------------------

void Shell::RunDotCommand(std::string_view line) {
  std::vector<Word> words;
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  // Both forms of the line are used: most commands work on the split words, while .update also
  // needs the line itself to take its value unchanged.
  if (!SplitWords(line, &words, &error)) {
    Fail(error);
    return;
  }
  // The results of the commands below are ignored because a failing command has already reported
  // its error through Fail or CheckOutcome.
  const std::string command = words.empty() ? "" : words[0].text;
  if (command == ".quit" || command == ".exit") {
    mQuit = true;
  } else if (command == ".help") {
    Print(DotHelpText());
  } else if (command == ".tables") {
    (void)CommandTables();
  } else if (command == ".schema") {
    (void)CommandSchema(words);
  } else if (command == ".indexes") {
    (void)CommandIndexes(words);
  } else if (command == ".lastrowid") {
    (void)CommandLastRowID(words);
  } else if (command == ".export-schema") {
    (void)CommandExportSchema(words);
  } else if (command == ".import-schema") {
    (void)CommandImportSchema(words);
  } else if (command == ".types") {
    (void)CommandTypes();
  } else if (command == ".open") {
    (void)CommandOpen(words);
  } else if (command == ".new") {
    (void)CommandDialog(words, true);
  } else if (command == ".pick") {
    (void)CommandDialog(words, false);
  } else if (command == ".update") {
    (void)CommandUpdate(line, words);
  } else if (command == ".delete") {
    (void)CommandDelete(words);
  } else if (command == ".import") {
    (void)CommandImport(words);
  } else if (command == ".dump") {
    (void)CommandDump(words);
  } else if (command == ".timer") {
    (void)CommandSwitch(words, &mTimer, ".timer");
  } else if (command == ".headers") {
    // mHeaders is optional, so the switch works on a copy of the effective setting and is stored
    // only when the argument was valid. Once stored, headers no longer change with .mode.
    bool headers = Headers();
    if (CommandSwitch(words, &headers, ".headers")) mHeaders = headers;
  } else if (command == ".mode") {
    (void)CommandMode(words);
  } else {
    Fail("unknown command " + command + "; .help lists the commands");
  }
  // Switching the timer on or off is not timed itself.
  if (mTimer && command != ".timer") {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    char text[64];
    std::snprintf(text, sizeof text, "Run time: %.6f s\n", elapsed.count());
    Print(text);
  }
  std::fflush(mOut);
}

bool Shell::CommandTables() {
  std::vector<std::string> names;
  if (!TableNames(&names)) return false;
  for (const std::string& name : names) Print(name + "\n");
  return true;
}

// With a name it describes that table, without one every table the engine lists. Output is printed
// table by table, so a failure later on leaves the earlier ones shown.
bool Shell::CommandSchema(const std::vector<Word>& words) {
  if (words.size() > 2) return Fail("usage: .schema [TABLE]");
  std::vector<std::string> tables;
  if (words.size() == 2) {
    std::optional<std::string> table = FindTable(words[1].text);
    if (!table) return false;
    tables.push_back(*table);
  } else if (!TableNames(&tables)) {
    return false;
  }
  for (const std::string& table : tables) {
    std::vector<Column> columns;
    if (!TableColumns(table, &columns)) return false;
    Print(CreateTableText(table, columns));
    for (const std::string& index : IndexNames(table)) Print(IndexNote(table, index));
  }
  return true;
}

bool Shell::CommandIndexes(const std::vector<Word>& words) {
  if (words.size() != 2) return Fail("usage: .indexes TABLE");
  std::optional<std::string> table = FindTable(words[1].text);
  if (!table) return false;
  for (const std::string& index : IndexNames(*table)) Print(index + "\n");
  return true;
}

bool Shell::CommandLastRowID(const std::vector<Word>& words) {
  if (words.size() != 2) return Fail("usage: .lastrowid TABLE");
  std::optional<std::string> table = FindTable(words[1].text);
  if (!table) return false;
  Print(std::to_string(mDatabase.LastRowID(*table)) + "\n");
  return true;
}

bool Shell::CommandExportSchema(const std::vector<Word>& words) {
  if (words.size() != 2) return Fail("usage: .export-schema FILE");
  std::optional<std::string> data = mDatabase.GetSchemaData();
  if (!CheckOutcome()) return false;
  // The data is tested before the file is opened, because opening truncates it. An export that
  // yields nothing leaves an existing file as it was.
  if (!data || data->empty()) return Fail("the engine gave no schema data");
  std::ofstream stream(words[1].text, std::ios::binary | std::ios::trunc);
  stream.write(data->data(), static_cast<std::streamsize>(data->size()));
  // Closing writes out what is still buffered, so a full disk may show only now. The test has to
  // come after it.
  stream.close();
  if (!stream) return Fail("cannot write " + words[1].text);
  return true;
}

bool Shell::CommandImportSchema(const std::vector<Word>& words) {
  if (words.size() != 2) return Fail("usage: .import-schema FILE");
  std::string data;
  std::string error;
  // The file is read before the last result is given up, so a mistyped name costs nothing.
  if (!ReadWholeFile(words[1].text, &data, &error)) return Fail(error);
  mLastQuery.Close();  // the tables behind the last result are about to be replaced
  mLastColumns.clear();
  mLastRows = 0;
  // Two kinds of failure are told apart: a refused call is explained by the host's last error, and
  // an accepted one still has its outcome read from the database.
  if (!mDatabase.ReplaceSchemaData(data)) return Fail(mHost.LastError());
  return CheckOutcome();
}

bool Shell::CommandTypes() {
  const std::vector<host::ColumnTypeInfo> types = mHost.ColumnTypes();
  if (types.empty()) return Fail("the engine lists no column types");
  for (const host::ColumnTypeInfo& type : types) {
    Print(type.name + " (" + std::to_string(type.code) + ")\n");
  }
  return true;
}

bool Shell::CommandOpen(const std::vector<Word>& words) {
  if (words.size() != 2 || words[1].text.empty()) return Fail("usage: .open PATH");
  const std::string path = AbsolutePath(words[1].text);
  // The comparison comes before OpenPath, whose lock test does not distinguish between this
  // process and others: a lock held through the shell's own open database would count as well.
  if (path == mDatabasePath) {
    Note(words[1].text + " is already open");
    return true;
  }
  std::string error;
  host::Database database = OpenPath(words[1].text, &error);
  if (!database.IsValid()) return Fail(error);
  // The path was worked out before Adopt and is stored after it, while the label keeps the text as
  // the user typed it.
  Adopt(std::move(database), words[1].text);
  mDatabasePath = path;
  return true;
}

// Answers the file dialog that the plug-in opens while CommandDialog waits in ChooseDataSource.
// The answer is the name given with the command or, without one, a line asked from the reader.
// Nullopt cancels the dialog, as happens for a blank answer, for a name that does not suit the
// kind of dialog, and when there is no reader, which is the case for SQL arguments.
std::optional<std::string> Shell::AnswerDialog(const host::DialogRequest& request) {
  const bool save = request.kind == host::DialogRequest::Kind::kSave;
  std::optional<std::string> answer;
  if (mDialogPreset) {
    answer = std::move(mDialogPreset);
    // Moving from an optional leaves it engaged, so it must be reset. Otherwise a second dialog
    // would take the emptied name as its answer and not ask.
    mDialogPreset.reset();
  } else if (mReader != nullptr) {
    answer =
        mReader->ReadLine(save ? "Name of the new database file: " : "Database file to open: ");
  }
  if (!answer || Trimmed(*answer).empty()) return std::nullopt;
  const std::string given = Trimmed(*answer);
  const std::string path = AbsolutePath(given);
  std::error_code code;
  if (save) {
    // A save dialog must name something new and an open dialog something that exists. Checking
    // here stops the wrong case before a data source is made for it.
    if (fs::exists(path, code)) {
      Note(given + " already exists; .new names a new file (.pick or .open open existing ones)");
      return std::nullopt;
    }
    if (!fs::is_directory(fs::path(path).parent_path(), code)) {
      Note("the directory " + fs::path(path).parent_path().string() + " does not exist");
      return std::nullopt;
    }
  } else if (!fs::exists(path, code)) {
    Note("there is no file " + given);
    return std::nullopt;
  }
  // Set only for an accepted answer. CommandDialog clears it beforehand and takes an empty path as
  // a cancelled dialog.
  mDialogPath = path;
  return path;
}

// Runs .new and .pick through the plug-in's own dialog entries. The dialog adds a data source to
// the host's list, with AnswerDialog supplying the path, and the newest record is then opened and
// adopted. Until Adopt is reached, a cancelled or failed attempt leaves the current database open.
bool Shell::CommandDialog(const std::vector<Word>& words, bool create) {
  const char* usage = create ? "usage: .new [FILE]" : "usage: .pick [FILE]";
  if (words.size() > 2) return Fail(usage);
  if (words.size() == 2) mDialogPreset = words[1].text;
  mDialogPath.clear();
  // Counted before the dialog, since a list that has not grown afterwards is the sign that no data
  // source was made.
  const size_t before = mHost.DataSources().size();
  const bool offered = mHost.ChooseDataSource(create ? kNewDatabaseEntry : kPickDatabaseEntry);
  // Cleared even when the dialog never asked, so that the name cannot answer a later one.
  mDialogPreset.reset();
  if (!offered) return Fail("the plug-in offers no such dialog: " + mHost.LastError());
  if (mHost.DataSources().size() == before || mDialogPath.empty()) {
    return Fail(create ? "no new database was named" : "no database was picked");
  }
  // A copy, so it stays valid whatever happens to the host's list in the calls that follow.
  const host::DataSourceRecord record = mHost.DataSources().back();
  if (mDialogPath == mDatabasePath) {
    Note(mDialogPath + " is already open");
    return true;
  }
  if (!create) {
    // Opening a data source makes a database wherever it points, so make sure first that the
    // file already holds one; connecting to something else leaves it untouched.
    std::string error;
    if (!CheckNotLocked(mDialogPath, mDialogPath, &error)) return Fail(error);
    host::Database probe = mHost.NewInstance();
    {
      host::ObjectRef item = mHost.NewFolderItem(mDialogPath);
      (void)probe.SetDatabaseFile(item.Get());
    }
    const bool isDatabase = probe.Connect();
    if (isDatabase) (void)probe.Close();
    // The probe must let go of the file before the data source opens it below.
    probe.Release();
    if (!isDatabase) {
      return Fail(mDialogPath +
                  " is not a Vantor database (or it is damaged); it was left untouched");
    }
  }
  host::Database database = mHost.OpenDataSource(record);
  if (!database.IsValid()) return Fail("cannot open " + mDialogPath + ": " + mHost.LastError());
  const std::string path = mDialogPath;
  Adopt(std::move(database), record.displayName.empty() ? path : record.displayName);
  mDatabasePath = path;
  return true;
}

// Moves the kept cursor to a row counted from 1. Since Collect left the cursor at its end, it goes
// back to the first row and steps forward: row 3 takes First and two calls of Next. The range test
// relies on mLastRows being the count of the same cursor.
bool Shell::SeekRow(const std::string& rowText) {
  if (!mLastQuery.IsValid()) return Fail("there is no query result: run a SELECT first");
  const std::optional<int> row = ParseNumber(rowText);
  if (!row || *row < 1 || *row > mLastRows) {
    return Fail("no row " + rowText + " in the last result, which has " +
                std::to_string(mLastRows) + " row" + (mLastRows == 1 ? "" : "s"));
  }
  mLastQuery.First();
  for (int i = 1; i < *row; ++i) (void)mLastQuery.Next();
  return true;
}

bool Shell::CommandUpdate(std::string_view line, const std::vector<Word>& words) {
  if (words.size() < 4) return Fail("usage: .update ROW COLUMN VALUE");
  int column = -1;
  // A word that parses as a number is a position counted from 1, otherwise it is a column name
  // matched without regard to case. Among columns of the same name the first one wins, and the
  // later ones can be reached by number.
  if (std::optional<int> number = ParseNumber(words[2].text)) {
    if (*number >= 1 && *number <= static_cast<int>(mLastColumns.size())) column = *number - 1;
  } else {
    for (size_t i = 0; i < mLastColumns.size(); ++i) {
      if (EqualsNoCase(mLastColumns[i], words[2].text)) {
        column = static_cast<int>(i);
        break;
      }
    }
  }
  // Tested before the column, because without a result there are no columns either and the message
  // would blame the column name.
  if (!mLastQuery.IsValid()) return Fail("there is no query result: run a SELECT first");
  if (column < 0) return Fail("no column " + words[2].text + " in the last result");
  if (!SeekRow(words[1].text)) return false;
  // The value is the rest of the line from the fourth word on, not that word alone, so a value
  // with blanks needs no quoting.
  const std::string value = RestOfLine(line, words[3].start);
  if (!mLastQuery.Update({{column, value}})) return Fail(mHost.LastError());
  return CheckOutcome();
}

bool Shell::CommandDelete(const std::vector<Word>& words) {
  if (words.size() != 2) return Fail("usage: .delete ROW");
  if (!SeekRow(words[1].text)) return false;
  if (!mLastQuery.Delete()) return Fail(mHost.LastError());
  return CheckOutcome();
}

// Checks everything that can be checked before the first INSERT: that the file can be read, its
// CSV form, the table, and the number of fields in each record. Up to there a failure imports
// nothing. Afterwards the records go in one by one, and the first one refused stops the import
// without undoing those before it.
bool Shell::CommandImport(const std::vector<Word>& words) {
  if (words.size() != 3) return Fail("usage: .import FILE TABLE");
  const std::string& file = words[1].text;
  std::string text;
  std::string error;
  if (!ReadWholeFile(file, &text, &error)) return Fail(error);
  std::vector<CsvRecord> records;
  CsvError csvError;
  if (!ParseCsv(text, &records, &csvError)) {
    return Fail(file + ":" + std::to_string(csvError.line) + ": " + csvError.message +
                "; nothing was imported");
  }
  std::optional<std::string> table = FindTable(words[2].text);
  if (!table) return false;
  std::vector<Column> columns;
  if (!TableColumns(*table, &columns)) return false;
  if (records.empty()) {
    Note(file + " holds no records");
    return true;
  }

  // The first record names the columns when every field is a column of the table (or _rowid).
  std::vector<std::string> targets;
  bool header = true;
  for (const std::string& field : records[0].fields) {
    const std::string name = Trimmed(field);
    std::string found;
    if (EqualsNoCase(name, "_rowid")) found = "_rowid";
    for (const Column& column : columns) {
      if (EqualsNoCase(column.name, name)) found = column.name;
    }
    // A column named twice cannot be a header, so such a record counts as data. For a table with
    // the columns id and name, the record "name,id" is a header in its own order, "id" alone is a
    // header that leaves name out, and "id,id" is data.
    bool repeated = false;
    for (const std::string& target : targets) repeated = repeated || EqualsNoCase(target, found);
    if (found.empty() || repeated) {
      header = false;
      break;
    }
    targets.push_back(found);
  }
  if (!header) {
    // Names gathered before the mismatch must go, as the file is now taken to hold one value for
    // each column in the table's order.
    targets.clear();
    for (const Column& column : columns) targets.push_back(column.name);
  }
  const size_t first = header ? 1 : 0;
  if (!header && records[0].fields.size() != targets.size()) {
    return Fail(file + ":" + std::to_string(records[0].line) + ": the first line neither names " +
                "columns of " + *table + " nor holds a value for each of its " +
                std::to_string(targets.size()) + " columns; nothing was imported");
  }
  for (size_t r = first; r < records.size(); ++r) {
    if (records[r].fields.size() != targets.size()) {
      return Fail(file + ":" + std::to_string(records[r].line) + ": expected " +
                  std::to_string(targets.size()) + " fields, found " +
                  std::to_string(records[r].fields.size()) + "; nothing was imported");
    }
  }

  std::string prefix = "INSERT INTO " + *table + " (";
  // The columns are listed by name, so a header may give them in another order than the table or
  // leave some out.
  for (size_t i = 0; i < targets.size(); ++i) prefix += (i > 0 ? ", " : "") + targets[i];
  prefix += ") VALUES (";
  const size_t total = records.size() - first;
  const bool progress = total >= kProgressThreshold && ::isatty(::fileno(mErr)) != 0;
  int shown = -1;
  for (size_t r = first; r < records.size(); ++r) {
    std::string sql = prefix;
    for (size_t i = 0; i < records[r].fields.size(); ++i) {
      // Fields are written as quoted strings whatever the type of the column. An empty field
      // becomes '' and not NULL.
      sql += (i > 0 ? ", " : "") + QuoteSqlValue(records[r].fields[i], mEscape);
    }
    sql += ")";
    (void)mDatabase.Execute(sql);  // the outcome is read from the handle just below
    if (!CheckOutcome(file + ":" + std::to_string(records[r].line) + ": ")) {
      if (progress) std::fputs("\n", mErr);
      // Since r - first counts the records already done, a failure at index 5 below a header
      // reports 4. They stay in the open transaction, so a later commit keeps them, including the
      // one made when the database closes.
      return Fail(std::to_string(r - first) + " of " + std::to_string(total) +
                  " records were imported before this one (not yet committed)");
    }
    if (progress) {
      // Redrawing only when the percentage changes limits the output to 101 updates however long
      // the file is. Starting from -1 makes sure that 0% is drawn too. With 2000 records the bar
      // moves every 20, and the threshold above rules out a total of zero.
      const int percent = static_cast<int>((r - first + 1) * 100 / total);
      if (percent != shown) {
        shown = percent;
        // The bar is 40 characters wide, so 50% gives 20 marks and 20 blanks. The carriage return
        // at the start draws it over the previous one.
        const int bar = percent * 40 / 100;
        std::fprintf(mErr, "\rImporting %s [%s%s] %3d%%", file.c_str(),
                     std::string(static_cast<size_t>(bar), '#').c_str(),
                     std::string(static_cast<size_t>(40 - bar), ' ').c_str(), percent);
        std::fflush(mErr);
      }
    }
  }
  if (progress) std::fputs("\n", mErr);
  return true;
}

// Prints statements that build the tables again: the table, its rows as INSERTs, and a comment for
// each index. Rows are printed as they are read and not collected, so memory does not grow with
// the table. A failure on the way leaves the output without its final COMMIT.
bool Shell::CommandDump(const std::vector<Word>& words) {
  if (words.size() > 2) return Fail("usage: .dump [TABLE]");
  std::vector<std::string> tables;
  if (words.size() == 2) {
    std::optional<std::string> table = FindTable(words[1].text);
    if (!table) return false;
    tables.push_back(*table);
  } else if (!TableNames(&tables)) {
    return false;
  }
  // Must come before the first literal: SqlLiteral doubles the escape character, and a reader
  // without this setting would keep both copies.
  if (mEscape != 0) Print(std::string("SET ESCAPE ") + mEscape + ";\n");
  for (const std::string& table : tables) {
    std::vector<Column> columns;
    if (!TableColumns(table, &columns)) return false;
    Print(CreateTableText(table, columns));
    host::Cursor cursor = mDatabase.Select("select * from " + table);
    if (!CheckOutcome()) return false;
    if (cursor.IsValid()) {
      // The column names are taken from the cursor and not from the schema, so names and values in
      // an INSERT are sure to be in the same order.
      const int count = cursor.ColumnCount();
      std::string prefix = "INSERT INTO " + table + " (";
      for (int c = 0; c < count; ++c) {
        if (c > 0) prefix += ", ";
        prefix += cursor.ColumnName(c).value_or("");
      }
      prefix += ") VALUES (";
      while (cursor.Next()) {
        std::string line = prefix;
        for (int c = 0; c < count; ++c) {
          if (c > 0) line += ", ";
          line += SqlLiteral(ReadCell(cursor, c));
        }
        line += ");\n";
        Print(line);
      }
    }
    for (const std::string& index : IndexNames(table)) Print(IndexNote(table, index));
  }
  Print("COMMIT;\n");
  return true;
}

// Words other than on and off, in lower case, give the usage text and leave *setting as it was.
bool Shell::CommandSwitch(const std::vector<Word>& words, bool* setting, const char* name) {
  if (words.size() == 2 && (words[1].text == "on" || words[1].text == "off")) {
    *setting = words[1].text == "on";
    return true;
  }
  return Fail(std::string("usage: ") + name + " on|off");
}

bool Shell::CommandMode(const std::vector<Word>& words) {
  if (words.size() == 1) {
    // Shows the mode in effect, which without a setting depends on where the output goes.
    Print(std::string(OutputModeName(Mode())) + "\n");
    return true;
  }
  std::optional<OutputMode> mode =
      words.size() == 2 ? ParseOutputMode(words[1].text) : std::nullopt;
  // A wrong name and too many words both end here, and the mode in use stays as it is.
  if (!mode) return Fail("usage: .mode table|list|tabs|csv|json");
  mMode = mode;
  return true;
}

}  // namespace vantor::shell
