// One run of the shell: loads the plug-in through our host, opens a database, and runs SQL and
// dot-commands from a terminal, standard input or the command line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "shell/LineReader.h"
#include "shell/Options.h"
#include "shell/Output.h"
#include "shell/Statements.h"

namespace vantor::shell {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a statement or dot-command failed in batch mode
inline constexpr int kExitFatal = 2;   // usage, the plug-in, or the database could not be opened

// The shell. It reaches the engine only through the host: the host loads the plug-in, and every
// statement and dot-command is a call of a host function (execute, select, the schema cursors,
// the class methods, the data sources and their dialogs, cursor update and delete).
//
// Results and messages go to `out` and `err`. SQL errors are written as the host reports them
// ("… [STATE]"); the shell's own messages start with "vantor: ". Destruction closes the open
// database, which commits.
class Shell {
 public:
  Shell(Options options, std::FILE* out, std::FILE* err);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  // Runs the whole session as the options say and answers the exit status.
  [[nodiscard]] int Run();

 private:
  // ---- Start and databases
  [[nodiscard]] bool LoadEngine();
  [[nodiscard]] std::string PluginPath() const;
  // A connected database at `path` (created when nothing is there), or invalid with `*error`.
  [[nodiscard]] host::Database OpenPath(const std::string& path, std::string* error);
  [[nodiscard]] host::Database OpenDemo(std::string* error);
  // Makes `database` the current one; the old one is closed, which commits.
  void Adopt(host::Database database, std::string label);
  void CloseDatabase();
  // False (with `*error`, naming the path as `shown`) when another process holds a lock on the
  // file, or on a file of the directory, at `path`.
  [[nodiscard]] static bool CheckNotLocked(const std::string& path, const std::string& shown,
                                           std::string* error);

  // ---- Input
  void RunLines(LineReader& reader, bool interactive);
  void RunArguments();
  void RunStatement(const Statement& statement);
  void RunDotCommand(std::string_view line);
  void EndOfInput(StatementSplitter& splitter, const std::string& where);

  // ---- Outcomes
  // Reads the handle's outcome after an engine call: true for success, no data and warnings
  // (written to err); false for errors, written to err after `context` when it is not empty.
  [[nodiscard]] bool CheckOutcome(const std::string& context = "");
  // Writes "vantor: message" to err and counts a failure; answers false.
  bool Fail(const std::string& message);
  void Note(const std::string& message);
  void Print(std::string_view text);

  // ---- Results and schema
  [[nodiscard]] ResultSet Collect(host::Cursor& cursor);
  [[nodiscard]] Cell ReadCell(host::Cursor& cursor, int column);
  [[nodiscard]] bool TableNames(std::vector<std::string>* names);
  // The table's name as the schema spells it; nullopt (with a failure written) when there is none.
  [[nodiscard]] std::optional<std::string> FindTable(const std::string& name);
  struct Column {
    std::string name;
    int type = 0;
  };
  [[nodiscard]] bool TableColumns(const std::string& table, std::vector<Column>* columns);
  [[nodiscard]] std::vector<std::string> IndexNames(const std::string& table);
  [[nodiscard]] std::string TypeName(int code);
  [[nodiscard]] std::string CreateTableText(const std::string& table,
                                            const std::vector<Column>& columns);
  [[nodiscard]] std::string IndexNote(const std::string& table, const std::string& index);
  [[nodiscard]] std::string SqlLiteral(const Cell& cell) const;
  [[nodiscard]] OutputMode Mode() const;
  [[nodiscard]] bool Headers() const;

  // ---- Dot-commands (each answers false on failure, already reported)
  bool CommandTables();
  bool CommandSchema(const std::vector<Word>& words);
  bool CommandIndexes(const std::vector<Word>& words);
  bool CommandLastRowID(const std::vector<Word>& words);
  bool CommandExportSchema(const std::vector<Word>& words);
  bool CommandImportSchema(const std::vector<Word>& words);
  bool CommandTypes();
  bool CommandOpen(const std::vector<Word>& words);
  bool CommandDialog(const std::vector<Word>& words, bool create);
  bool CommandUpdate(std::string_view line, const std::vector<Word>& words);
  bool CommandDelete(const std::vector<Word>& words);
  bool CommandImport(const std::vector<Word>& words);
  bool CommandDump(const std::vector<Word>& words);
  bool CommandSwitch(const std::vector<Word>& words, bool* setting, const char* name);
  bool CommandMode(const std::vector<Word>& words);
  // Moves the last query's cursor onto row `row` (from 1); false (reported) when out of range.
  bool SeekRow(const std::string& rowText);
  std::optional<std::string> AnswerDialog(const host::DialogRequest& request);

  // The host outlives everything made through it, so it comes first.
  host::Host mHost;
  Options mOptions;
  std::FILE* mOut;
  std::FILE* mErr;

  host::Database mDatabase;
  std::string mDatabaseLabel;
  std::string mDatabasePath;  // the absolute path of the open database
  host::Cursor mLastQuery;    // the last query's cursor, for .update and .delete
  std::vector<std::string> mLastColumns;
  int mLastRows = 0;
  char mEscape = 0;  // the escape character set by SET ESCAPE on the open database

  std::optional<OutputMode> mMode;
  std::optional<bool> mHeaders;
  bool mTimer = false;
  bool mInteractive = false;
  bool mFailed = false;
  bool mQuit = false;

  LineReader* mReader = nullptr;             // the input being read, for dialog answers
  StatementSplitter* mSplitter = nullptr;    // the splitter in use, told of SET ESCAPE
  std::optional<std::string> mDialogPreset;  // the path given with .new or .pick
  std::string mDialogPath;                   // the path the last dialog answered
};

}  // namespace vantor::shell
