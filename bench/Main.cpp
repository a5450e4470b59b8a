// The benchmark program: runs the workloads named on the command line (by any part of their
// name), or all of them; `--list` shows the table. Speed is measured here, never in tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Bench.h"

namespace vantor::bench {
namespace {

// Turns the command line into one shared options object and a list of name filters, then calls the
// matching table entries in table order. Parsing finishes before a workload starts, so workloads
// can read the options through GetOptions without being passed anything. They hand results back
// through Report and Fail rather than a return value: Fail sets a flag that main turns into the
// exit status once the loop is over.
struct Workload {
  const char* name;
  const char* about;
  void (*run)();
};

const Workload kWorkloads[] = {
    {"volume", "file of 1, 10, 100 MB written into and read back from a container", VolumeWorkload},
#ifdef VANTOR_BENCH_SQLITE
    {"sql", "SQL workloads against SQLite at 10k, 100k, 1M rows (--rows=N,..., --reps=K, --quick)",
     SqlWorkload},
#endif
};

bool gFailed = false;
Options gOptions;

// Reads "--name=value" options into gOptions; false for an option it does not know.
bool ReadOption(std::string_view argument) {
  // Gives the text after the prefix, or null when the prefix differs. The pointer runs on to the
  // end of the argv string, whose terminating zero strtol and atoi rely on.
  auto value = [&](std::string_view name) -> const char* {
    if (argument.substr(0, name.size()) != name) return nullptr;
    return argument.data() + name.size();
  };
  if (argument == "--quick") {
    gOptions.quick = true;
  } else if (const char* rows = value("--rows=")) {
    for (const char* at = rows;;) {
      char* end = nullptr;
      long n = std::strtol(at, &end, 10);
      // end == at means no digits were read, so "--rows=100," fails on its empty second item. The
      // upper bound also keeps the cast to int32_t lossless.
      if (end == at || n < 100 || n > 10000000) return false;
      gOptions.rows.push_back(static_cast<int32_t>(n));
      if (*end == '\0') break;
      if (*end != ',') return false;
      at = end + 1;
    }
  } else if (const char* reps = value("--reps=")) {
    gOptions.repetitions = std::atoi(reps);
    if (gOptions.repetitions < 1 || gOptions.repetitions > 100) return false;
  } else if (const char* profile = value("--profile=")) {
    // "STEP" or "STEP,REPEATS": for a profiler, not for figures.
    char* end = nullptr;
    gOptions.profileStep = static_cast<int32_t>(std::strtol(profile, &end, 10));
    // "--profile=5,3" gives step 5 and 3 repeats; "--profile=5" gives 20 repeats. Steps count from
    // 1, as RunPass compares step + 1 with this number.
    gOptions.profileRepeats = *end == ',' ? std::atoi(end + 1) : 20;
    if (gOptions.profileStep < 1 || gOptions.profileRepeats < 1) return false;
  } else if (const char* child = value("--memory-child=")) {
    gOptions.child = child;
  } else {
    return false;
  }
  return true;
}

// A workload that several filters match still runs once, since the first match answers.
bool Wanted(const Workload& workload, const std::vector<std::string>& filters) {
  if (filters.empty()) return true;
  for (const std::string& filter : filters) {
    if (std::strstr(workload.name, filter.c_str()) != nullptr) return true;
  }
  return false;
}

}  // namespace

const Options& GetOptions() { return gOptions; }

void Report(const std::string& workload, const std::string& what, double value, const char* unit) {
  std::printf("%-10s %-28s %10.3f %s\n", workload.c_str(), what.c_str(), value, unit);
  std::fflush(stdout);
}

// Only records the failure and returns, so the caller must stop itself and later workloads still
// run.
void Fail(const std::string& workload, const std::string& what) {
  std::fprintf(stderr, "%s: FAILED: %s\n", workload.c_str(), what.c_str());
  gFailed = true;
}

}  // namespace vantor::bench

int main(int argc, char** argv) {
  using vantor::bench::kWorkloads;
  std::vector<std::string> filters;
  vantor::bench::gOptions.program = argc > 0 ? argv[0] : "";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) {
      for (const auto& workload : kWorkloads)
        std::printf("%-10s %s\n", workload.name, workload.about);
      return 0;
    }
    if (argv[i][0] == '-') {
      if (!vantor::bench::ReadOption(argv[i])) {
        std::fprintf(stderr, "unknown or malformed option %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    filters.emplace_back(argv[i]);
  }
#ifdef VANTOR_BENCH_SQLITE
  // Comes before the table loop because the child measures the peak memory of its whole process,
  // which a workload run first would raise.
  if (!vantor::bench::gOptions.child.empty())
    return vantor::bench::SqlMemoryChild(vantor::bench::gOptions.child);
#endif
  int ran = 0;
  for (const auto& workload : kWorkloads) {
    if (!vantor::bench::Wanted(workload, filters)) continue;
    workload.run();
    ++ran;
  }
  if (ran == 0) std::fprintf(stderr, "no workload matches; --list shows them\n");
  // Status 1 covers both a failed workload and filters that matched nothing; a rejected option has
  // already returned 2.
  return ran == 0 || vantor::bench::gFailed ? 1 : 0;
}
