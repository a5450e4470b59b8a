// The differential test for any range of seeds (make difftest SEEDS=a-b): prints each
// disagreement, optionally shrunk to a short transcript, and the figures of the whole run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "differential/Runner.h"

namespace {

using vantor::difftest::RunOptions;
using vantor::difftest::RunOutcome;
using vantor::difftest::RunStats;
using vantor::difftest::Statement;
using vantor::difftest::Store;

// Goes to stderr, also for --help, so stdout carries only results and transcripts.
void Usage() {
  std::fprintf(
      stderr,
      "usage: vantor_difftest [SEEDS] [--statements N] [--rows N] [--store "
      "memory|directory|container]\n"
      "                       [--reduce] [--print] [--stop]\n"
      "       vantor_difftest --replay FILE [--reduce] [--store ...]\n"
      "  SEEDS is a seed or a range a-b (default 1-120). --reduce shrinks each disagreement to a\n"
      "  short transcript; --print prints every transcript; --stop ends at the first "
      "disagreement.\n"
      "  --replay runs a transcript as --print writes it (the SQLite spelling of a statement on a\n"
      "  following line \"-- SQLite: ...\" when it differs) and reports where the engines "
      "disagree.\n");
}

// Accepts "7" as 7 to 7 and "3-9" as 3 to 9; refuses "9-3", "5-" and "5x". The outputs may already
// be written when it returns false, so a caller must not go on with them.
bool ParseSeeds(const char* text, uint64_t* first, uint64_t* last) {
  char* end = nullptr;
  *first = std::strtoull(text, &end, 10);
  if (end == text) return false;
  if (*end == '\0') {
    *last = *first;
    return true;
  }
  if (*end != '-') return false;
  const char* rest = end + 1;
  *last = std::strtoull(rest, &end, 10);
  // The second number must have digits and reach the end of the text, and the range must not run
  // backwards.
  return end != rest && *end == '\0' && *last >= *first;
}

}  // namespace

// The exit status tells a calling script the result: 0 when the engines agreed, 1 when they
// disagreed, 2 for bad arguments or a transcript that cannot be read.
int main(int argc, char** argv) {
  uint64_t first = 1;
  uint64_t last = 120;
  RunOptions options;
  options.statements = 1000;
  options.limits.maxRowsPerTable = 16;
  bool reduce = false;
  bool print = false;
  bool stop = false;
  std::string replay;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the current option and moves `i` past it, so the loop does not read
    // it again as an option or seed range. When there is none, the program ends here with status
    // 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        Usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--statements") {
      options.statements = std::atoi(value());
    } else if (arg == "--rows") {
      options.limits.maxRowsPerTable = std::atoi(value());
    } else if (arg == "--store") {
      std::string store = value();
      if (store == "memory") {
        options.store = Store::kMemory;
      } else if (store == "directory") {
        options.store = Store::kDirectory;
      } else if (store == "container") {
        options.store = Store::kContainer;
      } else {
        Usage();
        return 2;
      }
    } else if (arg == "--reduce") {
      reduce = true;
    } else if (arg == "--print") {
      print = true;
    } else if (arg == "--stop") {
      stop = true;
    } else if (arg == "--replay") {
      replay = value();
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else if (!ParseSeeds(arg.c_str(), &first, &last)) {
      // Whatever is not a known option is tried as seeds, so a misspelt option ends up here
      // because it does not start with a number. If several ranges are given, the last one counts.
      Usage();
      return 2;
    }
  }

  // A replay takes the place of the seed run: only the store and --reduce still matter, and any
  // seed range is ignored.
  if (!replay.empty()) {
    std::ifstream file(replay);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", replay.c_str());
      return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<Statement> transcript = vantor::difftest::ParseTranscript(text.str());
    std::string why;
    // The result is the index of the disagreeing statement, counted from 0, or a negative number
    // when there is none; the message below adds 1 for the reader.
    int at = vantor::difftest::Replay(transcript, options.store, &why);
    if (at < 0) {
      std::printf("%zu statements, no disagreement\n", transcript.size());
      return 0;
    }
    std::printf("statement %d disagrees:\n%s%s", at + 1,
                vantor::difftest::TranscriptText({transcript[static_cast<size_t>(at)]}).c_str(),
                why.c_str());
    if (reduce) {
      // Statements after the disagreement are cut off before shrinking, as they cannot have caused
      // it: with index 4, the first five remain and the disagreeing one is last.
      transcript.resize(static_cast<size_t>(at) + 1);
      std::vector<Statement> reduced = vantor::difftest::Reduce(transcript, options.store);
      std::printf("shrunk to %zu statements:\n%s", reduced.size(),
                  vantor::difftest::TranscriptText(reduced).c_str());
    }
    return 1;
  }

  RunStats total;
  uint64_t seeds = 0;
  uint64_t failed = 0;
  for (uint64_t seed = first; seed <= last; ++seed) {
    RunOutcome outcome = vantor::difftest::RunSeed(seed, options);
    ++seeds;
    // Added before the outcome is looked at, so the totals also cover seeds that disagreed.
    total.Add(outcome.stats);
    if (print)
      std::printf("-- seed %llu\n%s", static_cast<unsigned long long>(seed),
                  vantor::difftest::TranscriptText(outcome.transcript).c_str());
    if (outcome.agreed) continue;
    ++failed;
    std::printf("DISAGREEMENT %s\n", outcome.report.c_str());
    if (reduce) {
      std::vector<Statement> reduced = vantor::difftest::Reduce(outcome.transcript, options.store);
      // The report printed above belongs to the full transcript, so the shrunk one is run again to
      // get the reason that fits it.
      std::string why;
      (void)vantor::difftest::Replay(reduced, options.store, &why);
      std::printf("shrunk to %zu statements:\n%s  => %s\n", reduced.size(),
                  vantor::difftest::TranscriptText(reduced).c_str(), why.c_str());
    }
    // Pushes the finding out at once; with stdout going to a file or pipe it could otherwise stay
    // in the buffer until much later in a long run.
    std::fflush(stdout);
    // Leaves only the loop, so the totals are still printed for the seeds run so far: a first
    // disagreement at seed 5 of 1-120 gives 5 seeds, 1 disagreeing.
    if (stop) break;
  }
  // A disagreeing seed's last statement disagreed; all the others agreed.
  std::printf(
      "seeds %llu (%llu disagreeing)\n"
      "statements run on both engines %lld, agreeing %lld\n"
      "  queries %lld (%lld with rows), INSERT/UPDATE/DELETE %lld, CREATE/ALTER/DROP %lld, "
      "COMMIT/ROLLBACK %lld\n"
      "  reopenings %lld, table comparisons %lld, rows compared %lld\n",
      static_cast<unsigned long long>(seeds), static_cast<unsigned long long>(failed),
      static_cast<long long>(total.statements),
      static_cast<long long>(total.statements - static_cast<int64_t>(failed)),
      static_cast<long long>(total.queries), static_cast<long long>(total.queriesWithRows),
      static_cast<long long>(total.changes), static_cast<long long>(total.definitions),
      static_cast<long long>(total.transactions), static_cast<long long>(total.reopenings),
      static_cast<long long>(total.tableChecks), static_cast<long long>(total.rowsCompared));
  return failed == 0 ? 0 : 1;
}
