// The benchmark program: runs the workloads named on the command line (by any part of their
// name), or all of them; `--list` shows the table. Speed is measured here, never in tests.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Bench.h"

namespace vantor::bench {
namespace {

struct Workload {
  const char* name;
  const char* about;
  void (*run)();
};

const Workload kWorkloads[] = {
    {"volume", "file of 1, 10, 100 MB written into and read back from a container", VolumeWorkload},
};

bool gFailed = false;

bool Wanted(const Workload& workload, const std::vector<std::string>& filters) {
  if (filters.empty()) return true;
  for (const std::string& filter : filters) {
    if (std::strstr(workload.name, filter.c_str()) != nullptr) return true;
  }
  return false;
}

}  // namespace

void Report(const std::string& workload, const std::string& what, double value, const char* unit) {
  std::printf("%-10s %-28s %10.3f %s\n", workload.c_str(), what.c_str(), value, unit);
  std::fflush(stdout);
}

void Fail(const std::string& workload, const std::string& what) {
  std::fprintf(stderr, "%s: FAILED: %s\n", workload.c_str(), what.c_str());
  gFailed = true;
}

}  // namespace vantor::bench

int main(int argc, char** argv) {
  using vantor::bench::kWorkloads;
  std::vector<std::string> filters;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) {
      for (const auto& workload : kWorkloads)
        std::printf("%-10s %s\n", workload.name, workload.about);
      return 0;
    }
    filters.emplace_back(argv[i]);
  }
  int ran = 0;
  for (const auto& workload : kWorkloads) {
    if (!vantor::bench::Wanted(workload, filters)) continue;
    workload.run();
    ++ran;
  }
  if (ran == 0) std::fprintf(stderr, "no workload matches; --list shows them\n");
  return ran == 0 || vantor::bench::gFailed ? 1 : 0;
}
