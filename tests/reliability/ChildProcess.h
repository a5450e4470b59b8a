// A second process for the crash and lock tests: the crash child program started with pipes on
// its standard input and output and its standard error kept in a file, read line by line with a
// deadline, and ended by a signal or by closing its input.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vantor::reliability {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `program` with `arguments`; its standard error goes to the file `errorPath`.
  // Started() tells whether it runs.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& errorPath)
      : mErrorPath(errorPath) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    mPid = ::fork();
    if (mPid == 0) {
      int error = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (error < 0 || ::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(error, 2) < 0) {
        ::_exit(125);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    mInput = in[1];
    mOutput = out[0];
    if (mPid < 0) Release();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed.
  ~ChildProcess() {
    Kill();
    Release();
  }

  [[nodiscard]] bool Started() const { return mPid > 0; }

  // Sends one line to the child's standard input.
  bool Send(const std::string& line) {
    std::string text = line + "\n";
    return mInput >= 0 &&
           ::write(mInput, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Closes the child's standard input: it sees the end of its input.
  void CloseInput() {
    if (mInput >= 0) ::close(mInput);
    mInput = -1;
  }

  // The next complete line of the child's standard output, waiting until `deadline`; nullopt when
  // the deadline passes or the output ends first (EndOfOutput tells which).
  std::optional<std::string> ReadLine(Clock::time_point deadline) {
    for (;;) {
      if (auto line = TakeLine()) return line;
      if (mOutput < 0) return std::nullopt;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{mOutput, POLLIN, 0};
      int answer = ::poll(&ready, 1, static_cast<int>(left.count()));
      if (answer < 0 && errno == EINTR) continue;
      if (answer <= 0) return std::nullopt;
      ReadSome();
    }
  }
  [[nodiscard]] bool EndOfOutput() const { return mOutput < 0; }

  // Every line the child wrote that is still unread, once it has ended.
  std::vector<std::string> DrainLines() {
    while (mOutput >= 0) ReadSome();
    std::vector<std::string> lines;
    while (auto line = TakeLine()) lines.push_back(*line);
    return lines;
  }

  // Ends the child with SIGKILL and waits for it. Its exit status is kept (Status).
  void Kill() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    Wait();
  }
  // Waits until the child has ended; its status as Status describes.
  int Wait() {
    if (mPid > 0) {
      int raw = 0;
      while (::waitpid(mPid, &raw, 0) < 0 && errno == EINTR) {
      }
      mStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
      mPid = -1;
    }
    return mStatus;
  }
  // True when the child has ended by itself (without being waited for).
  bool HasEnded() {
    if (mPid <= 0) return true;
    int raw = 0;
    pid_t done = ::waitpid(mPid, &raw, WNOHANG);
    if (done != mPid) return false;
    mStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    mPid = -1;
    return true;
  }
  // The exit status, or 128 + the signal that ended it; -1 while it runs.
  [[nodiscard]] int Status() const { return mStatus; }

  // What the child wrote to its standard error.
  [[nodiscard]] std::string ErrorText() const {
    std::ifstream in(mErrorPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void ReadSome() {
    char buffer[4096];
    ssize_t got = ::read(mOutput, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      ::close(mOutput);
      mOutput = -1;
      return;
    }
    mPending.append(buffer, static_cast<size_t>(got));
  }

  std::optional<std::string> TakeLine() {
    size_t end = mPending.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = mPending.substr(0, end);
    mPending.erase(0, end + 1);
    return line;
  }

  void Release() {
    CloseInput();
    if (mOutput >= 0) ::close(mOutput);
    mOutput = -1;
  }

  std::string mErrorPath;
  pid_t mPid = -1;
  int mInput = -1;
  int mOutput = -1;
  int mStatus = -1;
  std::string mPending;
};

}  // namespace vantor::reliability
