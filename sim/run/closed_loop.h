// The closed loop: the reference and the process around the block. At step
// k the block sees the reference and, as feedback, the sensor's measurement
// of each plant's output after step k-1 (at rest before step 0) quantised to
// the feedback port's Q format; its output at step k, read as a real value,
// drives the process for the next step.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/run/options.h"
#include "sim/scenario/process.h"

namespace korvalin::sim {

class ClosedLoop {
 public:
  // Converts the reference values at the reference port's fraction length;
  // throws UsageError when one lies outside its range, or when a profile or
  // disturbance table does not fit the run's steps and width.
  ClosedLoop(const SimOptions &options, std::size_t width, std::int32_t referenceQ, std::int32_t feedbackQ,
             std::int32_t outputQ);

  // The block's inputs for step k, for k = 0, 1, 2, ... in turn.
  void inputs(std::int64_t k, std::span<std::int32_t> r, std::span<std::int32_t> fb);
  // Drives the process with the block's output of step k.
  void advance(std::int64_t k, std::span<const std::int32_t> y);

 private:
  Process process_;
  std::size_t width_;
  // The reference in Q format: initial_ before the first change, then each
  // change's value from its step on; next_ is the first change not yet reached.
  struct QChange {
    std::int64_t at;
    std::int32_t value;
  };
  std::int32_t initial_ = 0;
  std::vector<QChange> changes_;
  std::size_t next_ = 0;
  std::int32_t current_ = 0;
  std::vector<std::int32_t> profile_;  // --reference-file in Q format, row by row
  std::size_t profileColumns_ = 0;
  double feedbackScale_;  // 2^q of the feedback port
  double outputScale_;    // 2^-q of the output port
};

}  // namespace korvalin::sim
