// The `vantor` binary at a pseudo-terminal, as a person types into it: the prompt, a statement
// over several lines with the continuation prompt, a string literal over two lines, the aligned
// table, Ctrl-C, and leaving with .quit, which commits.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>

#include "shell/ShellProcess.h"
#include "support/TempDir.h"

namespace vantor::shell::testing {
namespace {

constexpr const char* kPrompt = "vantor> ";
constexpr const char* kMore = "   ...> ";
constexpr bool kLineEditing = VANTOR_SHELL_LINE_EDITING != 0;

// Before a control key: with line editing, wait until the editor reads key by key, as it does by
// the time a person presses the key; a key typed earlier would reach the terminal's own line
// discipline instead. Plain line reading needs no wait.
::testing::AssertionResult ReadyForControlKey(TerminalSession& session) {
  if (!kLineEditing || session.WaitForLineEditor()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the line editor never took the terminal";
}

TEST(ShellTerminalTest, MultiLineInputWithTheContinuationPrompt) {
  TempDir dir;
  const Environment environment{dir.Root(), dir.Path("data")};
  const std::string db = dir.Path("typed.vantor");
  {
    TerminalSession session({db}, environment, dir.Root());
    ASSERT_TRUE(session.Started());
    auto [banner, bannerShown] = session.ReadUntil(kPrompt);
    ASSERT_TRUE(bannerShown) << banner;
    EXPECT_NE(banner.find("connected to " + db), std::string::npos) << banner;
    EXPECT_NE(banner.find("leaving the shell commits"), std::string::npos) << banner;

    session.Type("create table Notes (id integer, body varchar);\r");
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);
    session.Type("insert into Notes values (1, 'first');\r");
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);

    // A statement over three lines: each unfinished line brings the continuation prompt, and the
    // line breaks separate words as they look to the user.
    session.Type("select id,\r");
    auto [first, more1] = session.ReadUntil(kMore);
    ASSERT_TRUE(more1) << first;
    session.Type("body\r");
    ASSERT_TRUE(session.ReadUntil(kMore).second);
    session.Type("from Notes;\r");
    auto [table, tableShown] = session.ReadUntil(kPrompt);
    ASSERT_TRUE(tableShown) << table;
    EXPECT_NE(table.find("+----+-------+\r\n"
                         "| id | body  |\r\n"
                         "+----+-------+\r\n"
                         "|  1 | first |\r\n"
                         "+----+-------+\r\n"),
              std::string::npos)
        << table;

    // A string literal that goes on over a line break keeps the line feed in the value.
    session.Type("insert into Notes values (2, 'two\r");
    ASSERT_TRUE(session.ReadUntil(kMore).second);
    session.Type("lines');\r");
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);
    session.Type("select body from Notes where id = 2;\r");
    auto [value, valueShown] = session.ReadUntil(kPrompt);
    ASSERT_TRUE(valueShown) << value;
    EXPECT_NE(value.find("| two\\nlines |"), std::string::npos) << value;

    // Ctrl-C drops the statement typed so far and brings back the first prompt.
    session.Type("delete from Notes\r");
    ASSERT_TRUE(session.ReadUntil(kMore).second);
    ASSERT_TRUE(ReadyForControlKey(session));
    session.Type("\x03");
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);

    // An error is shown and the session goes on.
    session.Type("select * from Nowhere;\r");
    auto [error, errorShown] = session.ReadUntil(kPrompt);
    ASSERT_TRUE(errorShown) << error;
    EXPECT_NE(error.find("Error: Table Nowhere not found. [42S02]"), std::string::npos) << error;

    session.Type(".quit\r");
    EXPECT_EQ(session.Wait(), 0);
  }
  // Leaving committed both rows, and the interrupted DELETE never ran.
  RunResult result = RunShell({db, "select id from Notes"}, "", environment, dir.Root());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "1\n2\n");
}

TEST(ShellTerminalTest, EndOfInputLeavesAndCommits) {
  TempDir dir;
  const Environment environment{dir.Root(), dir.Path("data")};
  {
    TerminalSession session({}, environment, dir.Root());
    ASSERT_TRUE(session.Started());
    auto [banner, shown] = session.ReadUntil(kPrompt);
    ASSERT_TRUE(shown) << banner;
    EXPECT_NE(banner.find("the demo database"), std::string::npos) << banner;
    session.Type("select count(*) from Actors;\r");
    auto [count, counted] = session.ReadUntil(kPrompt);
    ASSERT_TRUE(counted) << count;
    EXPECT_NE(count.find("|        8 |"), std::string::npos) << count;
    session.Type("delete from Actors where Movie = 1;\r");
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);
    ASSERT_TRUE(ReadyForControlKey(session));
    session.Type("\x04");  // Ctrl-D at an empty prompt
    EXPECT_EQ(session.Wait(), 0);
  }
  RunResult result =
      RunShell({"--demo", "select count(*) from Actors"}, "", environment, dir.Root());
  EXPECT_EQ(result.out, "5\n") << result.err;
}

TEST(ShellTerminalTest, LongImportShowsProgressOnTheTerminal) {
  TempDir dir;
  const Environment environment{dir.Root(), dir.Path("data")};
  const std::string csv = dir.Path("numbers.csv");
  {
    std::ofstream stream(csv);
    stream << "n,word\n";
    for (int i = 1; i <= 1200; ++i) stream << i << ",\"w, " << i << "\"\n";
  }
  const std::string db = dir.Path("numbers.vantor");
  {
    TerminalSession session({db}, environment, dir.Root());
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);
    session.Type("create table Numbers (n integer, word varchar);\r");
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);
    session.Type(".import numbers.csv Numbers\r");
    auto [progress, done] = session.ReadUntil(kPrompt);
    ASSERT_TRUE(done) << progress;
    EXPECT_NE(progress.find("Importing numbers.csv ["), std::string::npos) << progress;
    EXPECT_NE(progress.find("] 100%"), std::string::npos) << progress;
    session.Type(".quit\r");
    EXPECT_EQ(session.Wait(), 0);
  }
  RunResult result =
      RunShell({db, "select count(*) from Numbers", "select word from Numbers where n = 1200"}, "",
               environment, dir.Root());
  EXPECT_EQ(result.out, "1200\nw, 1200\n") << result.err;
}

TEST(ShellTerminalTest, TerminationRequestClosesAndCommits) {
  TempDir dir;
  const Environment environment{dir.Root(), dir.Path("data")};
  const std::string db = dir.Path("ended.vantor");
  {
    TerminalSession session({db}, environment, dir.Root());
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);
    session.Type("create table T (a integer); insert into T values (42);\r");
    ASSERT_TRUE(session.ReadUntil(kPrompt).second);
    session.Signal(SIGTERM);
    EXPECT_EQ(session.Wait(), 0);
  }
  RunResult result = RunShell({db, "select a from T"}, "", environment, dir.Root());
  EXPECT_EQ(result.out, "42\n") << result.err;
}

}  // namespace
}  // namespace vantor::shell::testing
