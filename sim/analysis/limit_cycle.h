// The steady part of a run: over the last steps after the reference's last
// change, how many distinct values y and fb took, their peak-to-peak, and
// the period with which each sequence repeats, if it does. A fixed-point
// loop that has settled either holds one value or cycles among a few; a
// steady-state error the cycle spans is the arithmetic's, not the plant's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/analysis/run_result.h"

namespace korvalin::sim {

class LimitCycleTracker {
 public:
  // window: the steady window's length in steps (--steady-window); none:
  // the last fifth of the steps after the reference's last change.
  LimitCycleTracker(std::size_t width, std::optional<std::int64_t> window);
  // Step k of element i: the block's raw r, fb and y.
  void add(std::int64_t k, std::size_t i, std::int32_t r, std::int32_t fb, std::int32_t y);
  // Fills each element's limitCycle; q and feedbackQ give the real units of y and fb.
  void finish(std::vector<ElementResult> &elements, std::int32_t q, std::int32_t feedbackQ) const;

 private:
  struct Element {
    std::int64_t changeAt = 0;     // the step r took the value it keeps
    std::optional<std::int32_t> r;  // the reference of the last step
    std::int64_t since = 0;         // steps from changeAt on
    std::vector<std::int32_t> y, fb;  // the last of those steps, at least the window's
  };
  std::vector<Element> elements_;
  std::optional<std::int64_t> window_;
};

// The smallest period p of the sequence (x[t] = x[t + p] wherever both lie
// in it) when the sequence holds at least two whole periods; none otherwise.
std::optional<std::int64_t> periodOf(std::span<const std::int32_t> values);

}  // namespace korvalin::sim
