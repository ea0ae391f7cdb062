// The sweep's progress on standard error, only when it is a terminal: a bar,
// runs done of the total, runs per second and the time left.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvalin::sim::sweep {

class ProgressBar {
 public:
  explicit ProgressBar(std::uint64_t totalRuns);
  // Clears the line if one was shown.
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  void show(std::uint64_t runsDone);

 private:
  bool enabled_;
  bool shown_ = false;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace korvalin::sim::sweep
