// Where the shell's input lines come from: a terminal with line editing and history, or a plain
// stream (standard input in batch mode).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace vantor::shell {

class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  virtual ~LineReader() = default;

  // The next line without its line break, or nullopt at the end of the input. A terminal shows
  // `prompt` first; a stream ignores it.
  [[nodiscard]] virtual std::optional<std::string> ReadLine(const std::string& prompt) = 0;
  // Lines read so far; the number of the line last read.
  [[nodiscard]] int LineNumber() const { return mLines; }

 protected:
  int mLines = 0;
};

// Reads a terminal on standard input with line editing and history when the shell was built with
// the line-editing library, and plainly otherwise. Lines that are not blank go into the history,
// which is loaded from `historyFile` and saved back to it at the end ("" keeps no file).
[[nodiscard]] std::unique_ptr<LineReader> MakeTerminalReader(std::string historyFile);

// Reads lines from a stream, byte for byte (a carriage return before the line feed stays in the
// line). The stream is not closed.
[[nodiscard]] std::unique_ptr<LineReader> MakeStreamReader(std::FILE* stream);

// From now on an interrupt (Ctrl-C) does not end the process: it is remembered, and a terminal
// reader that is waiting for a line gives up that line (TakeInterrupt then answers true once).
// A hang-up or termination request does not end the process at once either: the reader gives up
// and HangUpReceived answers true, so that the shell can close, and so commit, its database.
void CatchInterrupts();
[[nodiscard]] bool TakeInterrupt();
[[nodiscard]] bool HangUpReceived();

// True when the shell was built with the line-editing library.
[[nodiscard]] bool HasLineEditing();

}  // namespace vantor::shell
