// The examples of the guides under docs/ run as a reader would run them: every ```console block
// is a series of "$ " commands, each followed by exactly what it prints, run one after the other
// in a fresh directory with the built shell and example host on the PATH.
//
// Rules of a console block: a line that starts with "$ " is a command; a command whose text holds
// a here-document (<<'END' or <<END) goes on up to the line that ends it; every other line is
// output, standard output and standard error together, up to the next command or the end of the
// block. Each command runs with /bin/sh in the directory the guide's earlier commands used,
// standard input empty, VANTOR_PLUGIN naming the built plug-in and HOME and XDG_DATA_HOME inside
// the test's directory (so the demo database is a fresh one there). A command must exit with 0:
// a guide that shows a failure shows its exit status too ("...; echo $?"). Blocks of any other
// language are not run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace vantor {
namespace {

struct Command {
  int line = 0;  // the line of the guide the command starts on
  std::string text;
  std::string expected;
};

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The word that ends the command's here-document, or "" when it has none.
std::string HereDocumentEnd(const std::string& command) {
  const size_t at = command.find("<<");
  if (at == std::string::npos) return "";
  size_t start = at + 2;
  if (start < command.size() && command[start] == '-') ++start;
  while (start < command.size() && command[start] == ' ') ++start;
  std::string word;
  for (size_t i = start; i < command.size(); ++i) {
    const char c = command[i];
    if (c == '\'' || c == '"') continue;
    if (c == ' ' || c == ';' || c == '|' || c == '>') break;
    word.push_back(c);
  }
  return word;
}

// The commands of every ```console block of a guide, in order.
std::vector<Command> ConsoleCommands(const std::string& markdown) {
  std::vector<Command> commands;
  const std::vector<std::string> lines = Lines(markdown);
  bool inBlock = false;
  bool inConsole = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("```", 0) == 0) {
      inConsole = !inBlock && line == "```console";
      inBlock = !inBlock;
      continue;
    }
    if (!inConsole) continue;
    if (line.rfind("$ ", 0) == 0) {
      Command command;
      command.line = static_cast<int>(i) + 1;
      command.text = line.substr(2) + "\n";
      const std::string end = HereDocumentEnd(line);
      while (!end.empty() && i + 1 < lines.size()) {
        command.text += lines[++i] + "\n";
        if (lines[i] == end) break;
      }
      commands.push_back(command);
    } else if (!commands.empty()) {
      commands.back().expected += line + "\n";
    } else {
      ADD_FAILURE() << "line " << i + 1 << ": output before the block's first command";
    }
  }
  EXPECT_FALSE(inBlock) << "a code block is never closed";
  return commands;
}

std::string DirectoryOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// Runs `script` with /bin/sh in `directory` under `environment`; answers what it printed on both
// outputs and its exit status.
std::pair<std::string, int> RunScript(const std::string& script, const std::string& directory,
                                      const std::vector<std::string>& environment) {
  int out[2];
  if (::pipe(out) != 0) return {"pipe failed", -1};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    std::vector<char*> env;
    for (const std::string& variable : environment) {
      env.push_back(const_cast<char*>(variable.c_str()));
    }
    env.push_back(nullptr);
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    char* argv[] = {shell, flag, const_cast<char*>(script.c_str()), nullptr};
    ::execve(shell, argv, env.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  return {output, WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw)};
}

// Runs every console command of the guide `name` in a fresh directory; answers how many ran.
size_t RunGuide(const std::string& name) {
  const std::string path = std::string(VANTOR_DOCS_DIR) + "/" + name;
  const std::string markdown = ReadFile(path);
  EXPECT_FALSE(markdown.empty()) << "cannot read " << path;
  TempDir dir;
  const std::string work = dir.Path("work");
  std::filesystem::create_directory(work);
  std::vector<std::string> environment = {
      "PATH=" + DirectoryOf(VANTOR_SHELL_PATH) + ":" + DirectoryOf(VANTOR_EXAMPLE_HOST_PATH) +
          ":/usr/local/bin:/usr/bin:/bin",
      std::string("VANTOR_PLUGIN=") + VANTOR_PLUGIN_PATH,
      "HOME=" + dir.Root(),
      "XDG_DATA_HOME=" + dir.Path("data"),
      "LC_ALL=C",
      "TZ=UTC",
  };
  // The sanitizers' settings of a sanitizer build reach the programs the guide runs.
  for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(variable)) {
      environment.push_back(std::string(variable) + "=" + value);
    }
  }
  const std::vector<Command> commands = ConsoleCommands(markdown);
  for (const Command& command : commands) {
    const auto [output, status] = RunScript(command.text, work, environment);
    EXPECT_EQ(output, command.expected) << name << ":" << command.line << ": $ " << command.text;
    EXPECT_EQ(status, 0) << name << ":" << command.line << ": $ " << command.text;
  }
  return commands.size();
}

TEST(DocExamplesTest, ConsoleBlocksAreSplitIntoCommandsAndTheirOutput) {
  const std::string markdown =
      "Text\n"
      "```console\n"
      "$ echo one\n"
      "one\n"
      "$ cat <<'END' | wc -l\n"
      "a\n"
      "$ not a command\n"
      "END\n"
      "       3\n"
      "$ true\n"
      "```\n"
      "```sh\n"
      "$ echo not run\n"
      "```\n";
  const std::vector<Command> commands = ConsoleCommands(markdown);
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].line, 3);
  EXPECT_EQ(commands[0].text, "echo one\n");
  EXPECT_EQ(commands[0].expected, "one\n");
  EXPECT_EQ(commands[1].text, "cat <<'END' | wc -l\na\n$ not a command\nEND\n");
  EXPECT_EQ(commands[1].expected, "       3\n");
  EXPECT_EQ(commands[2].text, "true\n");
  EXPECT_EQ(commands[2].expected, "");
}

// The shell guide walks through one session's files, so its commands run in order in one place.
TEST(DocExamplesTest, ShellGuideExamplesPrintWhatTheGuideShows) {
  EXPECT_GE(RunGuide("shell.md"), 30u);
}

TEST(DocExamplesTest, FileFormatExamplesPrintWhatTheGuideShows) {
  EXPECT_GE(RunGuide("files.md"), 3u);
}

TEST(DocExamplesTest, HostGuideExampleRunsAsShown) { EXPECT_GE(RunGuide("host.md"), 1u); }

// The host guide quotes the example program, which is two files: every ```c block must be a piece
// of one of them, verbatim, and each of them must be quoted.
TEST(DocExamplesTest, HostGuideQuotesTheExampleProgramVerbatim) {
  const std::vector<std::string> files = {"minimal_host.c", "host_strings.c"};
  std::vector<std::string> sources;
  for (const std::string& file : files) {
    sources.push_back(ReadFile(std::string(VANTOR_DOCS_DIR) + "/examples/" + file));
    ASSERT_FALSE(sources.back().empty()) << file;
  }
  std::vector<int> quotedFrom(files.size(), 0);
  const std::vector<std::string> lines = Lines(ReadFile(std::string(VANTOR_DOCS_DIR) + "/host.md"));
  int quoted = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "```c") continue;
    const size_t first = i + 1;
    std::string block;
    while (++i < lines.size() && lines[i] != "```") block += lines[i] + "\n";
    ++quoted;
    size_t from = 0;
    while (from < files.size() && sources[from].find(block) == std::string::npos) ++from;
    if (from < files.size()) {
      ++quotedFrom[from];
    } else {
      ADD_FAILURE() << "host.md:" << first << ": the quoted code is in no file of docs/examples/:\n"
                    << block;
    }
  }
  EXPECT_GE(quoted, 3);
  for (size_t f = 0; f < files.size(); ++f) {
    EXPECT_GE(quotedFrom[f], 1) << "host.md quotes nothing of docs/examples/" << files[f];
  }
}

}  // namespace
}  // namespace vantor
