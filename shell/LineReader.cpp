// The two line readers: one over the line-editing library (or a plain prompt when the build has
// none) for terminals, one over a stream for batch input.
#include "shell/LineReader.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#if defined(VANTOR_HAVE_LIBEDIT)
#include <editline/readline.h>
#endif

namespace vantor::shell {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;
volatile std::sig_atomic_t gHangUp = 0;

void OnInterrupt(int /*signal*/) { gInterrupted = 1; }
// Closing standard input makes a read that is waiting, or about to wait, for the terminal end at
// once, so a request that comes just before the read cannot be missed.
void OnHangUp(int /*signal*/) {
  gHangUp = 1;
  (void)::close(STDIN_FILENO);
}

// One line of `stream` without its line feed; nullopt at the end when nothing was read.
std::optional<std::string> ReadStreamLine(std::FILE* stream) {
  std::string line;
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(stream)) != EOF) {
    any = true;
    if (c == '\n') return line;
    line.push_back(static_cast<char>(c));
  }
  if (!any) return std::nullopt;
  return line;
}

class StreamReader final : public LineReader {
 public:
  explicit StreamReader(std::FILE* stream) : mStream(stream) {}

  std::optional<std::string> ReadLine(const std::string& /*prompt*/) override {
    std::optional<std::string> line = ReadStreamLine(mStream);
    if (line) ++mLines;
    return line;
  }

 private:
  std::FILE* mStream;
};

#if defined(VANTOR_HAVE_LIBEDIT)

class EditingReader final : public LineReader {
 public:
  explicit EditingReader(std::string historyFile) : mHistoryFile(std::move(historyFile)) {
    using_history();
    std::error_code error;
    if (!mHistoryFile.empty() && std::filesystem::exists(mHistoryFile, error)) {
      (void)read_history(mHistoryFile.c_str());  // a history that cannot be read starts empty
    }
  }
  ~EditingReader() override {
    if (!mHistoryFile.empty()) {
      (void)write_history(mHistoryFile.c_str());  // losing the history is no reason to fail
    }
  }
  EditingReader(const EditingReader&) = delete;
  EditingReader& operator=(const EditingReader&) = delete;

  std::optional<std::string> ReadLine(const std::string& prompt) override {
    char* raw = readline(prompt.c_str());
    if (raw == nullptr) return std::nullopt;
    std::string line(raw);
    std::free(raw);  // NOLINT(cppcoreguidelines-no-malloc): the library allocates with malloc
    if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
    ++mLines;
    return line;
  }

 private:
  std::string mHistoryFile;
};

#else

class PromptReader final : public LineReader {
 public:
  std::optional<std::string> ReadLine(const std::string& prompt) override {
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    std::optional<std::string> line = ReadStreamLine(stdin);
    if (line) ++mLines;
    if (!line) std::clearerr(stdin);  // after an interrupt the terminal can still be read
    return line;
  }
};

#endif

}  // namespace

std::unique_ptr<LineReader> MakeTerminalReader(std::string historyFile) {
#if defined(VANTOR_HAVE_LIBEDIT)
  return std::make_unique<EditingReader>(std::move(historyFile));
#else
  (void)historyFile;  // without the library there is no history to keep
  return std::make_unique<PromptReader>();
#endif
}

std::unique_ptr<LineReader> MakeStreamReader(std::FILE* stream) {
  return std::make_unique<StreamReader>(stream);
}

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read that waits for the terminal returns
  (void)sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnHangUp;
  (void)sigaction(SIGHUP, &action, nullptr);
  (void)sigaction(SIGTERM, &action, nullptr);
}

bool HangUpReceived() { return gHangUp != 0; }

bool TakeInterrupt() {
  const bool interrupted = gInterrupted != 0;
  gInterrupted = 0;
  return interrupted;
}

bool HasLineEditing() {
#if defined(VANTOR_HAVE_LIBEDIT)
  return true;
#else
  return false;
#endif
}

}  // namespace vantor::shell
