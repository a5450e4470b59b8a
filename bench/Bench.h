// The benchmark program's parts: a workload is a named function that measures something and
// reports numbers; Main.cpp holds the table of workloads and picks them by name.
#pragma once

#include <chrono>
#include <string>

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

// Prints one measurement of a workload: "volume  write 10 MB  3.21 ms/MB".
void Report(const std::string& workload, const std::string& what, double value, const char* unit);

// Reports a failure of the workload; the program then exits with a non-zero status.
void Fail(const std::string& workload, const std::string& what);

// ---- Workloads (one function each; add them to the table in Main.cpp) --------------------------

// A file of 1, 10 and 100 MB written into a container and read back: time per MB for each size,
// and random 4 KB reads, which should cost the same whatever the file's size.
void VolumeWorkload();

}  // namespace vantor::bench
