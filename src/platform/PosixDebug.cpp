// The environment and the debug log on POSIX systems: variables read through the C library, log
// lines appended to standard error or to a file opened for each line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/Platform.h"

namespace vantor::platform {
namespace {

// Writes all `count` bytes, going on after interruptions and partial writes; gives up quietly.
void WriteAll(int descriptor, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = ::write(descriptor, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

}  // namespace

std::optional<std::string> EnvironmentVariable(const char* name) {
  if (name == nullptr) return std::nullopt;
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void WriteDebugLine(const std::string& destination, std::string_view line) {
  if (destination.empty() || destination.find('\0') != std::string::npos) return;
  // One write per line, so lines from several writers never interleave within a line.
  std::string text(line);
  text.push_back('\n');
  if (destination == "-") {
    WriteAll(STDERR_FILENO, text.data(), text.size());
    return;
  }
  int descriptor = ::open(destination.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return;
  WriteAll(descriptor, text.data(), text.size());
  ::close(descriptor);
}

}  // namespace vantor::platform
