// The `vantor` binary driven as scripts drive it: SQL from arguments and standard input, results
// in every output mode, errors with their states and exit statuses, dump and reload, CSV import,
// the demo database, dot-commands, and paths that must be refused and left as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/ShellProcess.h"
#include "support/TempDir.h"

namespace vantor::shell::testing {
namespace {

// Binary mode keeps carriage returns and line feeds as they are on disk, so comparisons are byte
// for byte. A file that cannot be opened yields an empty string rather than a failure.
std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// An existing file is truncated first, which lets MalformedCsvImportsNothing reuse one path for
// several inputs. The stream closes when the function returns, so the contents are written out
// before the shell is started on them.
void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream << contents;
}

// GoogleTest builds a new fixture object for every test, so each test has its own TempDir and
// environment, and databases left by one test cannot change the counts another expects.
class ShellBatchTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so no test goes on with an empty
  // root path.
  void SetUp() override {
    ASSERT_FALSE(mDir.Root().empty());
    mEnvironment.home = mDir.Root();
    // The demo database is created below this directory, as data/vantor/demo.vantor, which keeps
    // the tests away from the real data directory of whoever runs them.
    mEnvironment.dataHome = mDir.Path("data");
  }

  // Returns status, output and errors unchecked, for tests that expect a failure. Each call is a
  // separate run of the shell: output mode, escape character and last query result do not carry
  // over to the next call, while changes committed to a database file do.
  RunResult Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    return RunShell(arguments, input, mEnvironment, mDir.Root());
  }

  // Runs and expects success with nothing on standard error.
  std::string RunOk(const std::vector<std::string>& arguments, const std::string& input = "") {
    RunResult result = Run(arguments, input);
    // These are EXPECT checks because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value. After a failure the output is still returned, so the caller's own
    // comparison also reports.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }

  // A database with one table of people, two rows with a quote, a comma and a line break.
  std::string MakePeople() {
    const std::string path = mDir.Path("people.vantor");
    // The doubled quote stores one, so the second name is O'Brien, Bob. The rows get ids 1 and 2,
    // and the ages 30 and 41 serve other tests as a way to pick out one row. The run ends without
    // a COMMIT statement; leaving the shell commits.
    RunOk({path,
           "CREATE TABLE People (Name varchar, Age integer, Score double, Member boolean, "
           "Joined date)",
           "INSERT INTO People VALUES ('Ann', 30, 1.5, TRUE, DATE '1990-01-02'); "
           "INSERT INTO People VALUES ('O''Brien, Bob', 41, 0.25, FALSE, DATE '1983-05-06')"});
    return path;
  }

  TempDir mDir;
  Environment mEnvironment;
};

// ---- Create, insert, query
// ------------------------------------------------------------------------

TEST_F(ShellBatchTest, CreateInsertAndQueryInEveryOutputMode) {
  const std::string db = MakePeople();
  ASSERT_TRUE(std::filesystem::is_regular_file(db));
  const std::string query = "select Name, Age, Score, Member, Joined from People";

  // Output that is not a terminal defaults to list mode without a header.
  EXPECT_EQ(RunOk({db, query}),
            "Ann|30|1.5|TRUE|1990-01-02\n"
            "O'Brien, Bob|41|0.25|FALSE|1983-05-06\n");
  // Column widths come from the longest heading or cell plus a blank on either side: O'Brien, Bob
  // has 12 characters, giving 14 dashes, while Score is set by its 5-letter heading, giving 7.
  // Numbers are aligned right, booleans and dates left.
  EXPECT_EQ(RunOk({"--mode", "table", db, query}),
            "+--------------+-----+-------+--------+------------+\n"
            "| Name         | Age | Score | Member | Joined     |\n"
            "+--------------+-----+-------+--------+------------+\n"
            "| Ann          |  30 |   1.5 | TRUE   | 1990-01-02 |\n"
            "| O'Brien, Bob |  41 |  0.25 | FALSE  | 1983-05-06 |\n"
            "+--------------+-----+-------+--------+------------+\n");
  EXPECT_EQ(RunOk({"--mode", "list", "--headers", db, query}),
            "Name|Age|Score|Member|Joined\n"
            "Ann|30|1.5|TRUE|1990-01-02\n"
            "O'Brien, Bob|41|0.25|FALSE|1983-05-06\n");
  EXPECT_EQ(RunOk({"--mode=tabs", db, query}),
            "Ann\t30\t1.5\tTRUE\t1990-01-02\n"
            "O'Brien, Bob\t41\t0.25\tFALSE\t1983-05-06\n");
  // The field with a comma is the one that gets quotes, and records end in a carriage return and
  // line feed, unlike the list and tabs modes.
  EXPECT_EQ(RunOk({"-m", "csv", "-H", db, query}),
            "Name,Age,Score,Member,Joined\r\n"
            "Ann,30,1.5,TRUE,1990-01-02\r\n"
            "\"O'Brien, Bob\",41,0.25,FALSE,1983-05-06\r\n");
  EXPECT_EQ(
      RunOk({"--mode", "json", db, query}),
      "[\n"
      "{\"Name\":\"Ann\",\"Age\":30,\"Score\":1.5,\"Member\":true,\"Joined\":\"1990-01-02\"},\n"
      "{\"Name\":\"O'Brien, Bob\",\"Age\":41,\"Score\":0.25,\"Member\":false,"
      "\"Joined\":\"1983-05-06\"}\n"
      "]\n");
  // .mode and .headers change the output for the statements after them.
  EXPECT_EQ(RunOk({db, ".mode csv", ".headers on", "select Name from People where Age > 40",
                   ".headers off", ".mode tabs", "select Age from People where Age > 40"}),
            "Name\r\n\"O'Brien, Bob\"\r\n41\n");
}

TEST_F(ShellBatchTest, StatementsFromStandardInputMayHaveSeveralLines) {
  const std::string db = MakePeople();
  // Each line break outside a string reaches the engine with a carriage return before it, so
  // "Name" and "from" stay two words; inside the string the line feed is part of the value.
  const std::string input =
      "select\nName\nfrom People\nwhere Age < 40;\n"
      "insert into People (Name, Age)\nvalues ('two\nlines', 7); select Name from People\n"
      "where Age = 7;\n";
  // This is two rows, not three: list mode prints the line feed inside the second value as it is.
  // The last query also starts on the line where the insert ends, so text after a semicolon must
  // not be lost.
  EXPECT_EQ(RunOk({db}, input), "Ann\ntwo\nlines\n");
}

// The measured time differs from run to run, so the fixed text before and after it is compared
// instead of the whole output.
TEST_F(ShellBatchTest, TimerReportsEachStatement) {
  const std::string db = MakePeople();
  const std::string out = RunOk({db, ".timer on", "select Age from People where Name = 'Ann'",
                                 ".timer off", "select Age from People where Name = 'Ann'"});
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // has to be fatal: on output shorter than six characters the subtraction in the next check would
  // wrap around and substr would throw.
  ASSERT_EQ(out.rfind("30\nRun time: ", 0), 0u) << out;
  // The last six characters are the end of the timer line followed directly by the second result.
  // Nothing comes after that 30, which shows that .timer off took effect.
  EXPECT_EQ(out.substr(out.size() - 6), " s\n30\n") << out;
}

TEST_F(ShellBatchTest, EmptyResultPrintsOnlyTheHeader) {
  const std::string db = MakePeople();
  // With no rows the table is the heading between two rules, without a third rule for the missing
  // body. JSON gives an empty array on one line, so a reader still gets a valid document.
  EXPECT_EQ(RunOk({"--mode", "table", db, "select Name from People where Age > 99"}),
            "+------+\n| Name |\n+------+\n");
  EXPECT_EQ(RunOk({"--mode", "json", db, "select Name from People where Age > 99"}), "[]\n");
}

// ---- Errors -------------------------------------------------------------------------------------

TEST_F(ShellBatchTest, ErrorsGoToStandardErrorAsTheHostReportsThem) {
  const std::string db = MakePeople();
  RunResult result = Run({db},
                         "select Name from Nobody;\n"
                         "selec Name from People;\n"
                         "insert into People (Nope) values (1);\n"
                         "select Age from People where Name = 'Ann';\n");
  // One failure is enough for status 1, even though the last statement succeeds. Without --bail
  // the status tells that something failed, not that the run stopped.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "30\n");  // the statements after an error still run
  EXPECT_EQ(result.err,
            "Error: Table Nobody not found. [42S02]\n"
            "SQL Error: keyword expected [07000]\n"
            "Error: Column Nope not found. [42S22]\n");
}

TEST_F(ShellBatchTest, BailStopsAtTheFirstFailure) {
  const std::string db = MakePeople();
  RunResult result = Run({"--bail", db},
                         "select Age from People where Name = 'Ann';\n"
                         "select Name from Nobody;\n"
                         "insert into People (Name) values ('never');\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "30\n");
  EXPECT_EQ(result.err, "Error: Table Nobody not found. [42S02]\n");
  // The insert stood after the failing query. A fresh run still counts the two original rows,
  // which shows it was skipped and not merely left unreported.
  EXPECT_EQ(RunOk({db, "select count(*) from People"}), "2\n");
}

TEST_F(ShellBatchTest, UnterminatedStringAtTheEndIsReportedAndNothingElseIsLost) {
  const std::string db = MakePeople();
  RunResult result = Run({db},
                         "insert into People (Name) values ('kept');\n"
                         "insert into People (Name) values ('lost\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "vantor: unterminated string literal at the end of the input (in the statement that "
            "starts on line 2); the statement was not run\n");
  // The insert before the broken statement was committed when the shell ended, despite status 1.
  // It gave no Age, and the row is found with Age = 0.
  EXPECT_EQ(RunOk({db, "select Name from People where Age = 0"}), "kept\n");
}

TEST_F(ShellBatchTest, LastStatementNeedsNoSemicolon) {
  const std::string db = MakePeople();
  // The end of standard input completes the last statement, and below the end of an SQL argument
  // does the same.
  EXPECT_EQ(RunOk({db}, "select Age from People where Name = 'Ann'"), "30\n");
  // A constant is returned once per matching row, so the condition on Age, which fits Ann alone,
  // keeps the output to one line per statement.
  EXPECT_EQ(RunOk({db, "select 1 from People where Age = 30; select 2 from People where Age = 30"}),
            "1\n2\n");
}

TEST_F(ShellBatchTest, DotCommandsWithMissingArgumentsFail) {
  const std::string db = MakePeople();
  // Each command is reported on its own and the next one still runs. The .update line lacks its
  // value, while .lastrowid has its argument and fails because the table does not exist.
  RunResult result = Run({db},
                         ".import people.csv\n.update 1 Name\n.indexes\n.mode\n.timer\n"
                         ".frobnicate\n.lastrowid Nobody\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "list\n");  // .mode alone shows the mode
  EXPECT_EQ(result.err,
            "vantor: usage: .import FILE TABLE\n"
            "vantor: usage: .update ROW COLUMN VALUE\n"
            "vantor: usage: .indexes TABLE\n"
            "vantor: usage: .timer on|off\n"
            "vantor: unknown command .frobnicate; .help lists the commands\n"
            "vantor: no table named Nobody\n");
}

// Status 2 means the shell could not start on its work, because of bad arguments here or a
// database that will not open in later tests. Status 1 is for statements or commands that failed
// once it was running.
TEST_F(ShellBatchTest, UsageErrorsExitWithTwo) {
  RunResult result = Run({"--mode", "xml"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "vantor: unknown output mode \"xml\" (table, list, tabs, csv or json)\n"
            "Try 'vantor --help' for more information.\n");
  EXPECT_EQ(Run({"--no-such-option"}).status, 2);
}

TEST_F(ShellBatchTest, HelpAndVersion) {
  RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("SYNOPSIS"), std::string::npos);
  EXPECT_NE(help.out.find("closing a database commits"), std::string::npos);
  RunResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vantor ", 0), 0u);
  // Without --demo the first plain argument is taken as the database path, so .help would be read
  // as a file name.
  const std::string dotHelp = RunOk({"--demo", ".help"});
  EXPECT_NE(dotHelp.find(".update ROW COLUMN VALUE"), std::string::npos);
  EXPECT_NE(dotHelp.find("Leaving the shell commits, as\nclosing a database does"),
            std::string::npos);
}

// ---- Opening databases
// ---------------------------------------------------------------------------

TEST_F(ShellBatchTest, DemoDatabaseHasFiveMoviesAndEightActors) {
  const std::string counts = "select count(*) from Movies; select count(*) from Actors;";
  // With no arguments at all the shell opens the demo database, creating and filling it on this
  // first run, and reads its SQL from standard input.
  EXPECT_EQ(RunOk({}, counts), "5\n8\n");
  const std::string demo = mDir.Path("data/vantor/demo.vantor");
  EXPECT_TRUE(std::filesystem::is_regular_file(demo));
  // Opening it again adds nothing; --demo takes SQL arguments.
  EXPECT_EQ(RunOk({"--demo", "select count(*) from Movies", "select count(*) from Actors"}),
            "5\n8\n");
  EXPECT_EQ(RunOk({"--demo", ".tables"}), "Movies\nActors\n");
  // The first three films share one director; each actor row points at a film number.
  EXPECT_EQ(RunOk({"--demo", "select count(*) from Movies where Year < 1990"}), "3\n");
  // The eight rows fall to the films as 3, 1, 2, 1 and 1 actors. A change to the demo data has to
  // keep these film numbers matched to the order of the rows in Movies.
  EXPECT_EQ(RunOk({"--demo", "select Movie from Actors"}), "1\n1\n1\n2\n3\n3\n4\n5\n");
}

TEST_F(ShellBatchTest, DemoChangesAreCommittedWhenTheShellEnds) {
  EXPECT_EQ(RunOk({}, "insert into Movies (Title, Director, Year) values ('Extra', 'Me', 2024);"),
            "");
  // Five demo films plus the one inserted by the previous run make 6. That input had no COMMIT, so
  // the row lasted because ending the shell commits.
  EXPECT_EQ(RunOk({}, "select count(*) from Movies;"), "6\n");
}

// Equal contents alone would not prove the file untouched, since it could be rewritten with the
// same bytes. Size, modification time to the nanosecond and inode are compared as well; a
// different inode would reveal a file replaced by a copy.
TEST_F(ShellBatchTest, RefusesATextFileAndLeavesItUntouched) {
  const std::string path = mDir.Path("notes.txt");
  WriteFile(path, "shopping list\nmilk, eggs\n");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  RunResult result = Run({path, "select 1 from t"});
  // A database that cannot be opened ends the run with status 2 before any SQL is executed, hence
  // the empty standard output.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(
      result.err,
      "vantor: " + path + " is not a Vantor database (or it is damaged); it was left untouched\n");
  EXPECT_EQ(ReadFile(path), "shopping list\nmilk, eggs\n");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(ShellBatchTest, RefusesAFolderWithoutADatabaseAndLeavesItEmpty) {
  const std::string path = mDir.Path("folder");
  std::filesystem::create_directory(path);
  RunResult result = Run({path, "select 1 from t"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("is not a Vantor database"), std::string::npos);
  // The folder must not gain any file, such as a new database or a leftover from probing it, just
  // because it was named on the command line.
  EXPECT_TRUE(std::filesystem::is_empty(path));
}

TEST_F(ShellBatchTest, RefusesAPathInAMissingDirectory) {
  RunResult result = Run({mDir.Path("no/such/dir/db.vantor"), "select 1 from t"});
  EXPECT_EQ(result.status, 2);
  // The message names the direct parent of the file, although no/such and no are missing too. The
  // shell creates a database file but not the directories leading to it.
  EXPECT_EQ(result.err, "vantor: cannot create " + mDir.Path("no/such/dir/db.vantor") +
                            ": the directory " + mDir.Path("no/such/dir") + " does not exist\n");
}

TEST_F(ShellBatchTest, RefusesADatabaseThatAnotherProcessHasOpen) {
  const std::string db = MakePeople();
  const std::string before = ReadFile(db);
  // This test process plays the other process: it holds the lock every opening of the engine
  // takes, without changing a byte.
  const int descriptor = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  // Zeroed fields matter here: a start and length of 0 cover the whole file, however far it grows,
  // and open file description locks require l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // This kind of lock belongs to the open file description, not to the process, and it conflicts
  // with a lock taken through any other opening of the file. It has to be held for the whole of
  // the run below.
  ASSERT_EQ(::fcntl(descriptor, F_OFD_SETLK, &lock), 0);
  RunResult result = Run({db, "insert into People (Name) values ('never')"});
  ::close(descriptor);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "vantor: " + db + " is locked: another process has the database open\n");
  // The refused run must leave every byte as it was. The lock is gone once the descriptor is
  // closed, so the normal opening that follows succeeds and still counts two rows.
  EXPECT_EQ(ReadFile(db), before);
  EXPECT_EQ(RunOk({db, "select count(*) from People"}), "2\n");
}

TEST_F(ShellBatchTest, OpenSwitchesDatabasesAndCommitsTheOneItLeaves) {
  const std::string first = MakePeople();
  const std::string second = mDir.Path("second.vantor");
  // The count of 3 is the two original rows plus Cy, read after leaving the first database and
  // coming back, so .open must have committed the insert. Relative order matters: all arguments
  // run in one shell, one after the other.
  EXPECT_EQ(RunOk({first, "insert into People (Name) values ('Cy')", ".open " + second,
                   "create table T (a integer)", "insert into T values (5)", "select a from T",
                   ".open " + first, "select count(*) from People"}),
            "5\n3\n");
  // A separate run finds the value, so the second database was also committed when .open left it
  // for the first.
  EXPECT_EQ(RunOk({second, "select a from T"}), "5\n");
}

TEST_F(ShellBatchTest, NewAndPickDialogsAreAnsweredFromTheInput) {
  const std::string made = mDir.Path("made.vantor");
  // .new asks for the file; in batch mode the answer is the next input line.
  EXPECT_EQ(RunOk({"--demo"}, ".new\n" + made + "\n.tables\nselect count(*) from Actors;\n"),
            "Movies\nActors\n8\n");
  // Fatal, because the rest of the test opens this file and relies on it being there.
  ASSERT_TRUE(std::filesystem::is_regular_file(made));
  // .pick opens an existing database; the file may also be given with the command.
  EXPECT_EQ(RunOk({"--demo", ".pick " + made, "select count(*) from Movies"}), "5\n");
  // .new refuses a file that exists, .pick one that holds no database, which stays untouched.
  const std::string text = mDir.Path("letter.txt");
  WriteFile(text, "Dear reader\n");
  // The shell is already running on the demo database, so both refusals count as failed commands
  // with status 1. The same text file named on the command line would give status 2. The refused
  // .new prints two messages, the reason and the outcome.
  RunResult result = Run({"--demo", ".new " + made, ".pick " + text});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "vantor: " + made +
                " already exists; .new names a new file (.pick or .open open existing ones)\n"
                "vantor: no new database was named\n"
                "vantor: " +
                text + " is not a Vantor database (or it is damaged); it was left untouched\n");
  EXPECT_EQ(ReadFile(text), "Dear reader\n");
}

// ---- Schema and rows
// ---------------------------------------------------------------------------------

TEST_F(ShellBatchTest, SchemaCommands) {
  const std::string db = MakePeople();
  // Table names are matched without regard to case: people and PEOPLE both find People. The index
  // is shown as a comment line because its columns are unknown; the splitter drops such lines at a
  // statement start, so the schema text can still be fed back as SQL.
  EXPECT_EQ(RunOk({db, "create index ByName on People (Name)", ".tables", ".schema",
                   ".indexes people", ".lastrowid PEOPLE", ".types"}),
            "People\n"
            "CREATE TABLE People (Name VarChar, Age Integer, Score Double, Member Boolean, "
            "Joined Date);\n"
            "-- Index ByName on People: the engine does not report which columns it covers; make "
            "it again with CREATE INDEX ByName ON People (its columns);\n"
            "ByName\n"
            "2\n"
            "Integer (3)\nVarChar (5)\nBoolean (12)\nDate (8)\nTime (9)\nTimestamp (10)\n"
            "Double (7)\nBinary (14)\n");
}

TEST_F(ShellBatchTest, SchemaDataExportsAndImports) {
  const std::string db = MakePeople();
  const std::string schema = mDir.Path("people.schema");
  // This works because the run inside MakePeople has ended and committed. The refusal further down
  // comes from an insert still pending in the same run.
  EXPECT_EQ(RunOk({db, ".export-schema " + schema}), "");
  EXPECT_EQ(ReadFile(schema).substr(0, 8), "SCHEMADA");
  const std::string other = mDir.Path("other.vantor");
  // The schema file carries the table definition without its rows, so the new database lists
  // People and counts 0.
  EXPECT_EQ(RunOk({other, ".import-schema " + schema, ".tables", "select count(*) from People"}),
            "People\n0\n");
  // Refused while a change is not committed.
  RunResult result =
      Run({db, "insert into People (Name) values ('x')", ".export-schema " + schema});
  // The export fails, yet the insert before it is not undone by that; the status reports the
  // failed command alone.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Can't get schema data while transaction is in progress. [25S02]\n");
}

TEST_F(ShellBatchTest, UpdateAndDeleteRowsOfTheLastQuery) {
  const std::string db = MakePeople();
  // Row numbers count from 1 in the last result, not in the table. A column may be given by name
  // or by its position in that result: with Name and Age selected, column 2 is Age, so Ann becomes
  // 31. The value is the rest of the line, so blanks and a single quote need no quoting.
  EXPECT_EQ(
      RunOk({db, "select Name, Age from People where Age > 20", ".update 2 Name Robert O'Brien",
             ".update 1 2 31", "select Name, Age from People"}),
      "Ann|30\nO'Brien, Bob|41\nAnn|31\nRobert O'Brien|41\n");
  // The condition finds Ann at her new age, and row 1 of that result is the row deleted. The last
  // query then prints the one person left.
  EXPECT_EQ(
      RunOk({db, "select Name from People where Age = 31", ".delete 1", "select Name from People"}),
      "Ann\nRobert O'Brien\n");
  // A .delete needs a SELECT from the same run, since results do not outlast the shell. By now one
  // person remains, which makes row 5 invalid, while row 1 exists and so lets the last command get
  // as far as checking its column.
  RunResult result =
      Run({db, ".delete 1", "select Name from People", ".update 5 Name x", ".update 1 Nope x"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "vantor: there is no query result: run a SELECT first\n"
            "vantor: no row 5 in the last result, which has 1 row\n"
            "vantor: no column Nope in the last result\n");
}

// ---- Dump and import
// ------------------------------------------------------------------------------

TEST_F(ShellBatchTest, DumpPipedIntoANewDatabaseReproducesTheRows) {
  const std::string db = MakePeople();
  // These values are chosen to be hard to carry over: a line feed, a semicolon and a quote inside
  // one string, a negative number, a double with more digits than the display form keeps, columns
  // left out of the insert, and a table without rows.
  RunOk({db,
         "insert into People (Name, Age, Score) values ('line one\nline two; it''s', -7, "
         "123456789.125)",
         "create table Empty (x integer)", "create table Times (t time, s timestamp, b binary)",
         "insert into Times values (TIME '12:34:56', TIMESTAMP '2001-02-03 04:05:06', 'raw')"});
  const std::string dump = RunOk({db, ".dump"});
  EXPECT_NE(dump.find("CREATE TABLE People (Name VarChar, Age Integer, Score Double, "
                      "Member Boolean, Joined Date);\n"),
            std::string::npos);
  // The row id is written out explicitly, as 2 here, so rows do not depend on being renumbered in
  // the same way when the dump is loaded.
  EXPECT_NE(dump.find("INSERT INTO People (_rowid, Name, Age, Score, Member, Joined) VALUES "
                      "(2, 'O''Brien, Bob', 41, 0.25, FALSE, DATE '1983-05-06');\n"),
            std::string::npos);
  EXPECT_NE(dump.find("CREATE TABLE Empty (x Integer);\n"), std::string::npos);

  const std::string copy = mDir.Path("copy.vantor");
  EXPECT_EQ(RunOk({copy}, dump), "");
  for (const std::string& query :
       {std::string("select * from People"), std::string("select * from Times"),
        std::string("select * from Empty")}) {
    // JSON suits this comparison because it gives doubles in full and escapes line breaks, so two
    // different results cannot print alike by accident of layout.
    EXPECT_EQ(RunOk({"--mode", "json", copy, query}), RunOk({"--mode", "json", db, query}))
        << query;
  }
  EXPECT_EQ(RunOk({copy, ".tables"}), "People\nEmpty\nTimes\n");
  // Row ids are kept, so the next row gets the same id in both.
  EXPECT_EQ(RunOk({copy, ".lastrowid People"}), RunOk({db, ".lastrowid People"}));
  // One table alone.
  const std::string one = RunOk({db, ".dump Empty"});
  // A table without rows gives no INSERT lines, but the closing COMMIT is still written.
  EXPECT_EQ(one, "CREATE TABLE Empty (x Integer);\nCOMMIT;\n");
}

TEST_F(ShellBatchTest, DumpWithAnEscapeCharacterReadsBackTheSame) {
  const std::string db = mDir.Path("escape.vantor");
  // Here the statement SET ESCAPE takes effect for the lines after it in the same input: the
  // backslash keeps the next quote inside the string, and two backslashes store one.
  RunOk({db},
        "create table T (s varchar);\nSET ESCAPE \\;\n"
        "insert into T values ('quote\\'s; semicolon');\n"
        "insert into T values ('back\\\\slash');\n");
  EXPECT_EQ(RunOk({db, "select s from T"}), "quote's; semicolon\nback\\slash\n");
  // The escape character belongs to the open database; the dump sets it before its rows.
  const std::string dump = RunOk({db, "SET ESCAPE \\", ".dump"});
  // With the escape character set, a stored backslash is written twice, while a quote is still
  // doubled and not escaped. SET ESCAPE must come first: read without it, the second value would
  // come back with two backslashes.
  EXPECT_EQ(dump,
            "SET ESCAPE \\;\n"
            "CREATE TABLE T (s VarChar);\n"
            "INSERT INTO T (_rowid, s) VALUES (1, 'quote''s; semicolon');\n"
            "INSERT INTO T (_rowid, s) VALUES (2, 'back\\\\slash');\n"
            "COMMIT;\n");
  const std::string copy = mDir.Path("escape-copy.vantor");
  EXPECT_EQ(RunOk({copy}, dump), "");
  EXPECT_EQ(RunOk({copy, "select s from T"}), "quote's; semicolon\nback\\slash\n");
}

TEST_F(ShellBatchTest, ImportCsvWithQuotesCommasAndLineBreaks) {
  const std::string db = MakePeople();
  const std::string csv = mDir.Path("people.csv");
  // The heading has other letter case and another order than the table, so fields must be matched
  // by name: 22 goes to Age although Name is the table's first column.
  WriteFile(csv,
            "age,name\r\n"
            "22,\"Smith, Jane\"\r\n"
            "33,\"The \"\"Boss\"\"\"\r\n"
            "44,\"two\r\nlines\"\r\n"
            "55,it's\r\n");
  // All four imported ages are above 20, so every new row is shown. Doubled quotes become one, the
  // carriage return and line feed inside quotes survive, and an apostrophe is an ordinary
  // character in CSV.
  EXPECT_EQ(
      RunOk({db, ".import " + csv + " People", "select Name, Age from People where Age > 20"}),
      "Ann|30\nO'Brien, Bob|41\nSmith, Jane|22\nThe \"Boss\"|33\ntwo\r\nlines|44\nit's|55\n");
  // Without a header line the fields fill the table's columns in order.
  const std::string plain = mDir.Path("plain.csv");
  WriteFile(plain, "Zed,9,0.5,TRUE,2020-02-02\n");
  // Selecting all columns puts the row id first. It is 7 because MakePeople added rows 1 and 2 and
  // the first import rows 3 to 6.
  EXPECT_EQ(RunOk({db, ".import " + plain + " people", "select * from People where Age = 9"}),
            "7|Zed|9|0.5|TRUE|2020-02-02\n");
}

TEST_F(ShellBatchTest, MalformedCsvImportsNothing) {
  const std::string db = MakePeople();
  const std::string csv = mDir.Path("bad.csv");
  // Good,1 is a valid record ahead of the broken one, so an import that wrote rows as it read them
  // would leave a count of 3 instead of 2.
  WriteFile(csv, "name,age\nGood,1\n\"Open,2\nMore,3\n");
  RunResult result = Run({db, ".import " + csv + " People", "select count(*) from People"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "2\n");
  EXPECT_EQ(result.err, "vantor: " + csv +
                            ":3: a quoted field opened on this line is never closed; nothing was "
                            "imported\n");
  WriteFile(csv, "name,age\nGood,1\nShort\n");
  result = Run({db, ".import " + csv + " People", "select count(*) from People"});
  EXPECT_EQ(result.status, 1);
  // The heading sets the number of fields, two here, and the record with one field is refused
  // rather than filled up.
  EXPECT_EQ(result.err,
            "vantor: " + csv + ":3: expected 2 fields, found 1; nothing was imported\n");
  WriteFile(csv, "name,agee\nBob,3\n");  // a misspelt header
  result = Run({db, ".import " + csv + " People"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "vantor: " + csv +
                            ":1: the first line neither names columns of People nor holds a "
                            "value for each of its 5 columns; nothing was imported\n");
  // Both commands fail and both are reported. The second message is compared only up to the words
  // before the path.
  result =
      Run({db, ".import " + csv + " Nobody", ".import " + mDir.Path("missing.csv") + " People"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("vantor: no table named Nobody\nvantor: cannot read ", 0), 0u);
}

}  // namespace
}  // namespace vantor::shell::testing
