// The reader of SQL transcripts: splits the text of a .test file into records (statements with
// their expected states, queries with their expected columns and rows, canonical texts, reopening),
// and takes the transcript out of the example blocks of a Markdown document.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

enum class RecordKind {
  kStatement,   // statement ok | statement error STATE | statement state STATE
  kQuery,       // query TYPES [state STATE [message]]
  kQueryError,  // query error STATE: the query gives no table
  kCanonical,   // canonical: SQL text and the text its statement tree prints
  kReopen,      // reopen: commit, close, open again from the same files
  kCommit,      // commit: the database's commit
  kRollback,    // rollback: the database's rollback
  kExport,      // export ok | export error STATE: the schema data, kept for a later import
  kImport,      // import ok | import error STATE: the given schema data, or the last export
};

// One record of a transcript. Text is kept as bytes, exactly as written (lines end without their
// carriage return).
struct TranscriptRecord {
  RecordKind kind = RecordKind::kStatement;
  int line = 0;                        // line of the header, counting from 1
  std::string sql;                     // the SQL (import: the data) lines joined by one blank
  std::string state = "00000";         // the expected state code
  std::optional<std::string> message;  // the expected Description(), when given
  std::string types;                   // query: one letter per column
  std::string columns;                 // query: the column names line
  std::vector<std::string> rows;       // query: the rows; canonical: its one expected line
  std::string fixme;                   // what a "# FIXME:" comment above the record says differs
};

// The letters of the column types in a query header, one per type code.
inline constexpr std::string_view kTypeLetters = "NITRDMSBX";

inline constexpr std::string_view kSeparatorLine = "----";

namespace transcript_detail {

inline bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

inline std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// The rest of `line` after its first `count` words, without the blanks before it.
inline std::string_view RestAfterWords(std::string_view line, size_t count) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return {};
    at = line.find_first_of(" \t", at);
    if (at == std::string_view::npos) return {};
  }
  at = line.find_first_not_of(" \t", at);
  return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

inline bool IsStateCode(std::string_view code) {
  if (code.size() != 5) return false;
  for (char c : code) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

}  // namespace transcript_detail

// Reads the records of `text`. False with `*error` ("line N: what") when the text is not a
// transcript; `*records` then holds the records read before the fault.
inline bool ReadTranscript(std::string_view text, std::vector<TranscriptRecord>* records,
                           std::string* error) {
  using namespace transcript_detail;
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  auto fail = [&](size_t index, const std::string& what) {
    *error = "line " + std::to_string(index + 1) + ": " + what;
    return false;
  };
  // Lines of the record body from `*at` up to a blank line, the end, or (when `stopAtSeparator`)
  // the separator line, which is consumed; `*sawSeparator` tells which ended it.
  auto body = [&](size_t* at, bool stopAtSeparator, bool* sawSeparator) {
    std::vector<std::string_view> taken;
    *sawSeparator = false;
    while (*at < lines.size() && !IsBlank(lines[*at])) {
      if (stopAtSeparator && lines[*at] == kSeparatorLine) {
        *sawSeparator = true;
        ++*at;
        break;
      }
      taken.push_back(lines[*at]);
      ++*at;
    }
    return taken;
  };
  auto join = [](const std::vector<std::string_view>& parts) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) joined += ' ';
      joined += parts[i];
    }
    return joined;
  };
  auto atRecordEnd = [&](size_t at) { return at >= lines.size() || IsBlank(lines[at]); };

  std::string fixme;
  size_t at = 0;
  while (at < lines.size()) {
    std::string_view line = lines[at];
    if (IsBlank(line)) {
      ++at;
      continue;
    }
    if (line.front() == '#') {
      size_t mark = line.find("FIXME:");
      if (mark != std::string_view::npos) {
        std::string_view what = line.substr(mark + 6);
        size_t first = what.find_first_not_of(' ');
        if (!fixme.empty()) fixme += "; ";
        fixme += first == std::string_view::npos ? std::string() : std::string(what.substr(first));
      }
      ++at;
      continue;
    }
    TranscriptRecord record;
    record.line = static_cast<int>(at) + 1;
    record.fixme = std::move(fixme);
    fixme.clear();
    const size_t header = at;
    std::vector<std::string_view> words = Words(line);
    ++at;
    bool sawSeparator = false;
    const bool queryError = words[0] == "query" && words.size() >= 2 && words[1] == "error";
    if (words[0] == "statement" || queryError || words[0] == "export" || words[0] == "import") {
      record.kind = queryError                ? RecordKind::kQueryError
                    : words[0] == "statement" ? RecordKind::kStatement
                    : words[0] == "export"    ? RecordKind::kExport
                                              : RecordKind::kImport;
      if (words.size() == 2 && words[1] == "ok" && record.kind != RecordKind::kQueryError) {
        record.state = "00000";
      } else if (words.size() == 3 && (words[1] == "error" || words[1] == "state") &&
                 IsStateCode(words[2])) {
        record.state = std::string(words[2]);
      } else {
        return fail(header,
                    "expected 'statement ok', 'statement error STATE', 'statement state STATE', "
                    "'query error STATE', 'export ok', 'import ok' or their 'error STATE'");
      }
      record.sql = join(body(&at, true, &sawSeparator));
      if (record.kind == RecordKind::kExport && !record.sql.empty()) {
        return fail(header + 1, "'export' takes no text");
      }
      if (record.sql.empty() &&
          (record.kind == RecordKind::kStatement || record.kind == RecordKind::kQueryError)) {
        return fail(header, "the record has no SQL");
      }
      if (sawSeparator) {
        if (atRecordEnd(at)) return fail(at, "expected the message after '----'");
        record.message = std::string(lines[at]);
        ++at;
        if (!atRecordEnd(at)) return fail(at, "expected a blank line after the message");
      }
    } else if (words[0] == "query") {
      record.kind = RecordKind::kQuery;
      if (words.size() < 2) return fail(header, "expected the column type letters after 'query'");
      record.types = std::string(words[1]);
      if (record.types == "-") record.types.clear();
      for (char letter : record.types) {
        if (kTypeLetters.find(letter) == std::string_view::npos) {
          return fail(header, std::string("unknown column type letter '") + letter + "'");
        }
      }
      if (words.size() >= 3) {
        if (words[2] != "state" || words.size() < 4 || !IsStateCode(words[3])) {
          return fail(header, "expected 'state STATE' after the column types");
        }
        record.state = std::string(words[3]);
        std::string_view rest = RestAfterWords(line, 4);
        if (!rest.empty()) record.message = std::string(rest);
      }
      record.sql = join(body(&at, true, &sawSeparator));
      if (record.sql.empty()) return fail(header, "the record has no SQL");
      if (!sawSeparator) return fail(at, "expected '----' after the query");
      if (atRecordEnd(at)) return fail(at, "expected the column names after '----'");
      record.columns = std::string(lines[at]);
      ++at;
      for (std::string_view row : body(&at, false, &sawSeparator)) record.rows.emplace_back(row);
    } else if (words[0] == "canonical") {
      record.kind = RecordKind::kCanonical;
      if (words.size() != 1) return fail(header, "'canonical' takes nothing on its line");
      record.sql = join(body(&at, true, &sawSeparator));
      if (record.sql.empty()) return fail(header, "the record has no SQL");
      if (!sawSeparator || atRecordEnd(at))
        return fail(at, "expected '----' and the canonical text");
      record.rows.emplace_back(lines[at]);
      ++at;
      if (!atRecordEnd(at)) return fail(at, "expected a blank line after the canonical text");
    } else if (words[0] == "reopen" || words[0] == "commit" || words[0] == "rollback") {
      if (words.size() != 1) return fail(header, "'" + std::string(words[0]) + "' takes nothing");
      record.kind = words[0] == "reopen"   ? RecordKind::kReopen
                    : words[0] == "commit" ? RecordKind::kCommit
                                           : RecordKind::kRollback;
    } else {
      return fail(header, "unknown record '" + std::string(words[0]) + "'");
    }
    records->push_back(std::move(record));
  }
  return true;
}

// The info string that marks a fenced code block of a Markdown file as a transcript.
inline constexpr std::string_view kMarkdownTranscriptInfo = "transcript";

namespace transcript_detail {

// A fence line of Markdown: at most three blanks, then a run of at least three backticks or
// tildes, then the info string.
struct Fence {
  char mark = 0;  // '`' or '~'; 0 when the line is no fence
  size_t length = 0;
  std::string_view info;  // without the blanks around it
};

inline Fence ReadFence(std::string_view line) {
  Fence fence;
  size_t at = 0;
  while (at < 3 && at < line.size() && line[at] == ' ') ++at;
  if (at == line.size() || (line[at] != '`' && line[at] != '~')) return fence;
  size_t end = line.find_first_not_of(line[at], at);
  if (end == std::string_view::npos) end = line.size();
  if (end - at < 3) return fence;
  fence.mark = line[at];
  fence.length = end - at;
  std::string_view info = line.substr(end);
  size_t first = info.find_first_not_of(" \t");
  info = first == std::string_view::npos ? std::string_view() : info.substr(first);
  info = info.substr(0, info.find_last_not_of(" \t") + 1);
  fence.info = info;
  return fence;
}

}  // namespace transcript_detail

// The transcript a Markdown text holds in its fenced code blocks whose info string is
// kMarkdownTranscriptInfo (its first word): every line of such a block stays on its own line and
// every other line (the fences too) becomes blank, so records keep the Markdown file's line numbers
// and never run from one block into the next. `*found` tells whether the text has such a block at
// all. False with `*error` ("line N: what") when such a block is not closed.
inline bool TranscriptFromMarkdown(std::string_view markdown, std::string* transcript, bool* found,
                                   std::string* error) {
  using namespace transcript_detail;
  transcript->clear();
  *found = false;
  Fence open;         // the fence of the block the line is in; no mark outside blocks
  bool kept = false;  // that block is a transcript
  size_t openedAt = 0;
  size_t index = 0;
  for (size_t start = 0; start < markdown.size(); ++index) {
    size_t end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();
    std::string_view line = markdown.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Fence fence = ReadFence(line);
    if (open.mark == 0) {
      if (fence.mark != 0) {
        open = fence;
        openedAt = index;
        const std::vector<std::string_view> info = Words(fence.info);
        kept = !info.empty() && info[0] == kMarkdownTranscriptInfo;
        *found = *found || kept;
      }
      *transcript += '\n';
    } else if (fence.mark == open.mark && fence.length >= open.length && fence.info.empty()) {
      open = Fence();
      *transcript += '\n';
    } else {
      if (kept) transcript->append(line);
      *transcript += '\n';
    }
  }
  if (open.mark != 0 && kept) {
    *error = "line " + std::to_string(openedAt + 1) + ": the transcript block is not closed";
    return false;
  }
  return true;
}

}  // namespace vantor
