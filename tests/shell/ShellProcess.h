// Runs the built `vantor` binary as a user would: in batch mode with pipes for its three standard
// streams, or interactively under a pseudo-terminal, with the plug-in and data directory given.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantor::shell::testing {

struct Environment {
  std::string home;      // HOME and the base of XDG_DATA_HOME
  std::string dataHome;  // XDG_DATA_HOME: where the demo database is made
};

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended the process
  std::string out;
  std::string err;
};

namespace detail {

inline std::vector<std::string> Arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{VANTOR_SHELL_PATH};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return all;
}

// In the child: the environment of a test run, then the shell. Never returns.
[[noreturn]] inline void ExecShell(const std::vector<std::string>& arguments,
                                   const Environment& environment, const std::string& directory,
                                   const char* term) {
  ::setenv("VANTOR_PLUGIN", VANTOR_PLUGIN_PATH, 1);
  ::setenv("HOME", environment.home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", environment.dataHome.c_str(), 1);
  if (term != nullptr) ::setenv("TERM", term, 1);
  if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

inline int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace detail

// Runs the shell with `arguments`, `input` on its standard input (then closed), in `directory`
// (the test's working directory when empty), and collects both outputs and the exit status.
inline RunResult RunShell(const std::vector<std::string>& arguments, const std::string& input,
                          const Environment& environment, const std::string& directory = "") {
  RunResult result;
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return result;
  const std::vector<std::string> all = detail::Arguments(arguments);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    detail::ExecShell(all, environment, directory, nullptr);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  (void)::signal(SIGPIPE, SIG_IGN);  // the shell may leave before reading all its input
  size_t written = 0;
  int inFd = in[1];
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  int outFd = out[0];
  int errFd = err[0];
  while (outFd >= 0 || errFd >= 0) {
    std::vector<pollfd> fds;
    if (inFd >= 0) fds.push_back({inFd, POLLOUT, 0});
    if (outFd >= 0) fds.push_back({outFd, POLLIN, 0});
    if (errFd >= 0) fds.push_back({errFd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == inFd) {
        const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        if (n < 0 || written == input.size()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      std::string& target = p.fd == outFd ? result.out : result.err;
      if (n > 0) {
        target.append(buffer, static_cast<size_t>(n));
      } else {
        ::close(p.fd);
        (p.fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  if (inFd >= 0) ::close(inFd);
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  result.status = detail::StatusOf(raw);
  return result;
}

// The shell at a pseudo-terminal, as a person at a terminal runs it.
class TerminalSession {
 public:
  TerminalSession(const std::vector<std::string>& arguments, const Environment& environment,
                  const std::string& directory = "") {
    const std::vector<std::string> all = detail::Arguments(arguments);
    mChild = ::forkpty(&mMaster, nullptr, nullptr, nullptr);
    if (mChild == 0) detail::ExecShell(all, environment, directory, "dumb");
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() {
    if (mChild > 0 && !mEnded) {
      ::kill(mChild, SIGKILL);
      (void)Wait();
    }
    if (mMaster >= 0) ::close(mMaster);
  }

  [[nodiscard]] bool Started() const { return mChild > 0 && mMaster >= 0; }

  // Types `text` as keystrokes.
  void Type(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(mMaster, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Reads what the terminal shows until `expected` appears after the previous match; answers
  // everything read up to and including it. The second element is false when the shell ended or
  // fell silent for `patienceSeconds` (a guard against hanging, not a measure of speed).
  std::pair<std::string, bool> ReadUntil(const std::string& expected, int patienceSeconds = 60) {
    while (true) {
      const size_t found = mScreen.find(expected, mConsumed);
      if (found != std::string::npos) {
        const size_t end = found + expected.size();
        std::string shown = mScreen.substr(mConsumed, end - mConsumed);
        mConsumed = end;
        return {shown, true};
      }
      pollfd p{mMaster, POLLIN, 0};
      const int ready = ::poll(&p, 1, patienceSeconds * 1000);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[4096];
      const ssize_t n = ::read(mMaster, buffer, sizeof buffer);
      if (n <= 0) break;  // the shell ended (EIO on Linux)
      mScreen.append(buffer, static_cast<size_t>(n));
    }
    return {mScreen.substr(mConsumed), false};
  }

  // Waits until the shell reads the terminal key by key (line editing has switched canonical
  // input off), so that a control key typed next reaches the line editor rather than the
  // terminal's own line discipline. False when that does not happen within `patienceSeconds` (a
  // guard against hanging) or when the build reads plain lines.
  bool WaitForLineEditor(int patienceSeconds = 60) {
    for (int i = 0; i < patienceSeconds * 100; ++i) {
      termios modes{};
      if (::tcgetattr(mMaster, &modes) != 0) return false;
      if ((modes.c_lflag & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sends a signal to the shell, as the terminal or the system would.
  void Signal(int signal) { ::kill(mChild, signal); }

  // Waits for the shell to end and answers its exit status.
  int Wait() {
    // Drain what is left so the shell never blocks on a full terminal.
    char buffer[4096];
    while (true) {
      pollfd p{mMaster, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) {
        int raw = 0;
        const pid_t done = ::waitpid(mChild, &raw, WNOHANG);
        if (done == mChild) {
          mEnded = true;
          return detail::StatusOf(raw);
        }
        continue;
      }
      if (::read(mMaster, buffer, sizeof buffer) <= 0) break;
    }
    int raw = 0;
    while (::waitpid(mChild, &raw, 0) < 0 && errno == EINTR) {
    }
    mEnded = true;
    return detail::StatusOf(raw);
  }

 private:
  pid_t mChild = -1;
  int mMaster = -1;
  bool mEnded = false;
  std::string mScreen;
  size_t mConsumed = 0;
};

}  // namespace vantor::shell::testing
