// Progress of a long run on standard error, only when it is a terminal.
#pragma once

#include <chrono>
#include <cstdint>

#include "sim/io/status_line.h"

namespace korvalin::sim {

class Progress {
 public:
  // totalSteps < 0: unknown. Silent unless standard error is a terminal.
  explicit Progress(std::int64_t totalSteps);
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // Cheap enough for every step: counts the elements computed and looks at
  // the clock only every 65536 of them. True when a line is due.
  bool due(std::size_t elements) {
    if (!line_.enabled()) return false;
    pending_ += elements;
    if (pending_ < kElementsPerLook) return false;
    pending_ = 0;
    return lookAtClock();
  }
  // stepsDone, and the share of the input read when the total is unknown
  // (negative when that is unknown too).
  void show(std::int64_t stepsDone, double fractionRead);

 private:
  static constexpr std::size_t kElementsPerLook = 65536;
  bool lookAtClock();

  StatusLine line_;
  std::int64_t totalSteps_;
  std::size_t pending_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastShown_;
};

}  // namespace korvalin::sim
