// The sweep's progress on standard error, only when it is a terminal: a bar,
// runs done of the total, runs per second and the time left.
#pragma once

#include <chrono>
#include <cstdint>

#include "sim/io/status_line.h"

namespace korvalin::sim::sweep {

class ProgressBar {
 public:
  explicit ProgressBar(std::uint64_t totalRuns);
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  void show(std::uint64_t runsDone);

 private:
  StatusLine line_;
  std::uint64_t total_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace korvalin::sim::sweep
