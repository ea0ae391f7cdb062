// The closed loop: the reference and the plants around the block. At step k
// the block sees the reference and, as feedback, each plant's output after
// step k-1 (at rest before step 0) quantised to the feedback port's Q format;
// its output at step k, read as a real value, drives the plant for the next step.
#pragma once

#include <cstdint>
#include <span>

#include "sim/run/options.h"
#include "sim/scenario/plants.h"

namespace korvalin::sim {

class ClosedLoop {
 public:
  // Converts the reference values at the reference port's fraction length;
  // throws UsageError when one lies outside its range.
  ClosedLoop(const SimOptions &options, std::size_t width, std::int32_t referenceQ, std::int32_t feedbackQ,
             std::int32_t outputQ);

  // The block's inputs for step k.
  void inputs(std::int64_t k, std::span<std::int32_t> r, std::span<std::int32_t> fb) const;
  // Drives the plants with the block's output of the step just run.
  void advance(std::span<const std::int32_t> y);

 private:
  PlantBank plants_;
  std::size_t width_;
  std::int32_t before_;  // the reference before switchAt_, in Q format
  std::int32_t after_;
  std::int64_t switchAt_;
  double feedbackScale_;  // 2^q of the feedback port
  double outputScale_;    // 2^-q of the output port
};

}  // namespace korvalin::sim
