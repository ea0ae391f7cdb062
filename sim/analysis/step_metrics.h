// Step metrics of a response, gathered step by step without keeping the
// signals. The response is the feedback fb the block sees, the reference the
// block's r (quantised as the block sees it); the change is the reference's
// last, from `initial` (the response at the step r took the value it keeps
// to the end) to `target` (that value): every change of r starts the
// measurement again. Times are in steps from that step:
// - overshoot: how far the response went beyond the target, in % of the change;
// - rise time: from reaching 10 % of the change to reaching 90 % of it;
// - settling time: until the response stays within band * |change| of the target;
// - IAE: the sum of |r - fb| over every step of the run; peak output: the largest |y|.
// A change of 0 (the response already on the reference) has no overshoot,
// rise or settling; the metrics' note says so, as it says when the run
// ended before the response rose or settled.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/analysis/run_result.h"

namespace korvalin::sim {

class StepMetricsTracker {
 public:
  StepMetricsTracker(std::size_t width, double band);
  // Step k of element i: the reference as given (a closed loop's, or the
  // block's in real units over recorded signals), the block's reference r
  // in real units, its feedback fb and output y.
  void add(std::int64_t k, std::size_t i, double given, double r, double fb, double y, bool atLimit);
  // Fills each element's metrics; none for an element without a step.
  // notes: each element's note too (the report's and the summary's).
  void finish(std::vector<ElementResult> &elements, bool notes = true) const;

 private:
  struct Element {
    bool started = false;
    double target = 0.0;           // the block's reference since changeAt
    double targetGiven = 0.0;      // the reference as given at the last step
    std::int64_t changeAt = 0;
    double initial = 0.0;
    double last = 0.0;
    double extreme = 0.0;   // furthest in the direction of the change
    std::int64_t reached10 = -1, reached90 = -1;
    std::int64_t lastOutside = -1;  // last step outside the band
    std::int64_t lastStep = -1;
    double iae = 0.0;
    double peakOutput = 0.0;
    std::int64_t stepsAtLimit = 0;
  };
  std::vector<Element> elements_;
  double band_;
};

}  // namespace korvalin::sim
