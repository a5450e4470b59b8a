// The benchmark program's parts: a workload is a named function that measures something and
// reports numbers; Main.cpp holds the table of workloads and picks them by name.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace vantor::bench {

// Seconds on a steady clock since the stopwatch was made or restarted.
class Stopwatch {
 public:
  void Restart() { mStart = std::chrono::steady_clock::now(); }
  [[nodiscard]] double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
  }

 private:
  std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
};

// A fresh directory under the system's temporary folder, removed with its contents.
class ScratchDir {
 public:
  ScratchDir() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    mPath = base / ("vantor-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(mPath, error);
    if (error) mPath.clear();
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code error;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
  }
  [[nodiscard]] bool Ok() const { return !mPath.empty(); }
  [[nodiscard]] std::string Path(const std::string& name) const { return (mPath / name).string(); }

 private:
  std::filesystem::path mPath;
};

// What the command line asked for besides the workloads' names.
struct Options {
  std::vector<int32_t> rows;  // table sizes of the SQL workloads; empty for their defaults
  int32_t repetitions = 0;    // measured runs per size; 0 for the workload's default
  bool quick = false;         // one small size, for a check that everything runs
  std::string program;        // this program's path, for runs in a process of their own
  std::string child;          // "SIDE,N,FILE": measure one side's bulk load alone (internal)
  int32_t profileStep = 0;    // with --profile=STEP: this engine alone, that step repeated
  int32_t profileRepeats = 0;
};
[[nodiscard]] const Options& GetOptions();

// Prints one measurement of a workload: "volume  write 10 MB  3.21 ms/MB".
void Report(const std::string& workload, const std::string& what, double value, const char* unit);

// Reports a failure of the workload; the program then exits with a non-zero status.
void Fail(const std::string& workload, const std::string& what);

// ---- Workloads (one function each; add them to the table in Main.cpp) --------------------------

// A file of 1, 10 and 100 MB written into a container and read back: time per MB for each size,
// and random 4 KB reads, which should cost the same whatever the file's size.
void VolumeWorkload();

// The same SQL statements run by this engine on a container database and by SQLite on a file,
// alternating, at 10,000, 100,000 and 1,000,000 rows: the median time of each side per
// workload, their ratio, the cost per row at each size and the peak memory of a bulk load. The
// two engines' rows are compared after every round; a difference fails the run.
void SqlWorkload();

// The bulk load alone in this process, for its peak memory (the child run of SqlWorkload).
// Answers the program's exit status.
int SqlMemoryChild(const std::string& request);

}  // namespace vantor::bench
