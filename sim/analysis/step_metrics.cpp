// Step metrics, gathered step by step.
#include "sim/analysis/step_metrics.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <string>

namespace korvalin::sim {

namespace {

// Why the rise or the settling time is missing after a change that is not 0:
// the run ended first.
std::string shortRunNote(const StepMetrics &m, std::int64_t stepsAfter) {
  std::string missing;
  // Progress of 90 % is also progress of 10 %, so a missing rise time means that 90 % was not
  // reached.
  if (!m.riseTime) missing = "did not rise to 90 % of the change";
  if (!m.settlingTime) missing += std::string(missing.empty() ? "" : " and ") + "did not settle within the band";
  if (missing.empty()) return {};
  return "the response " + missing + " in the " + std::to_string(stepsAfter) +
         (stepsAfter == 1 ? " step" : " steps") + " from the reference's change at step " +
         std::to_string(m.changeStep) + " to the end of the run: the run is too short, or the response stays "
         "away from the reference";
}

}  // namespace

StepMetricsTracker::StepMetricsTracker(std::size_t width, double band) : elements_(width), band_(band) {}

void StepMetricsTracker::add(std::int64_t k, std::size_t i, double given, double r, double fb, double y,
                             bool atLimit) {
  Element &e = elements_[i];
  e.iae += std::fabs(r - fb);
  e.peakOutput = std::max(e.peakOutput, std::fabs(y));
  if (atLimit) ++e.stepsAtLimit;
  e.targetGiven = given;
  // The exact comparison relies on r coming from the block's Q value: an unchanged raw value
  // converts to the same double. The first step starts a measurement whatever r is.
  if (!e.started || r != e.target) {
    e.started = true;
    e.target = r;
    e.changeAt = k;
    e.initial = fb;
    e.extreme = fb;
    // The sum of errors, the peak output and the steps at the limit are not reset, since they
    // cover the whole run.
    e.reached10 = e.reached90 = e.lastOutside = -1;
  }
  const double target = e.target;
  const double change = target - e.initial;
  // Makes one comparison serve both ways: for a falling reference the extreme is the lowest
  // response, for a rising one the highest.
  const double direction = change < 0 ? -1.0 : 1.0;
  if (direction * (fb - e.extreme) > 0) e.extreme = fb;
  if (change != 0.0) {
    // The signs cancel for a falling change: from 4 to 2 with fb at 3.5, progress is -0.5 / -2 =
    // 0.25.
    const double progress = (fb - e.initial) / change;
    if (e.reached10 < 0 && progress >= 0.1) e.reached10 = k;
    // A response that jumps past both marks sets both at the same step, and the rise time is then
    // 0.
    if (e.reached90 < 0 && progress >= 0.9) e.reached90 = k;
  }
  if (std::fabs(fb - target) > band_ * std::fabs(change)) e.lastOutside = k;
  e.last = fb;
  e.lastStep = k;
}

void StepMetricsTracker::finish(std::vector<ElementResult> &elements, bool notes) const {
  for (std::size_t i = 0; i < elements.size() && i < elements_.size(); ++i) {
    const Element &e = elements_[i];
    if (!e.started) continue;
    const double target = e.target;
    StepMetrics m;
    m.target = target;
    m.targetGiven = e.targetGiven;
    m.changeStep = e.changeAt;
    m.initial = e.initial;
    m.finalValue = e.last;
    m.steadyStateError = target - e.last;
    const double change = target - e.initial;
    if (change != 0.0) {
      // From 0 to 2 with an extreme of 2.5 this gives 0.5 / 2, or 25 %. A response that stays
      // short of the target gives a negative quotient, held at 0.
      m.overshootPercent = std::max(0.0, (e.extreme - target) / change * 100.0);
      if (e.reached10 >= 0 && e.reached90 >= 0) m.riseTime = static_cast<double>(e.reached90 - e.reached10);
      // Settled when the last step is within the band: from the step after
      // the last one outside it.
      if (e.lastOutside < e.lastStep) m.settlingTime = static_cast<double>(std::max<std::int64_t>(0, e.lastOutside + 1 - e.changeAt));
      // Must follow the two times above, which the note looks at. The count includes the step of
      // the change: a change at 100 and a last step of 149 make 50 steps.
      if (notes) m.note = shortRunNote(m, e.lastStep + 1 - e.changeAt);
    } else if (notes) {
      m.note = "the response was on the reference when the reference took its value at step " +
               std::to_string(e.changeAt) + " (a change of 0): no overshoot, rise or settling to measure";
    }
    m.iae = e.iae;
    m.peakOutput = e.peakOutput;
    m.stepsAtLimit = e.stepsAtLimit;
    elements[i].metrics = std::move(m);
  }
}

}  // namespace korvalin::sim
