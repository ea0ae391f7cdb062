// Everything the simulator learns about a run beside the block, in one
// place for the run loop: the analysis model checked against the block, the
// double-precision baseline (with its own plants in a closed loop) and the
// step metrics, gathered into the run's record at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/analysis/arithmetic_model.h"
#include "sim/analysis/float_baseline.h"
#include "sim/analysis/limit_cycle.h"
#include "sim/analysis/run_result.h"
#include "sim/analysis/step_metrics.h"
#include "engine/block_spec.h"
#include "sim/scenario/process.h"
#include "sim/scenario/reference.h"

namespace korvalin::sim {

// The block's arrays after a step, as the analysis reads them.
struct BlockStep {
  std::span<const std::int32_t> r, fb, y, prev, ui, ud;
};

// What the analysis needs of the run's settings.
struct AnalysisSettings {
  engine::PidParameters parameters;  // as the dialog holds them
  ReferenceSpec reference;           // closed loop: the reference as given
  ProcessSpec process;               // closed loop: the baseline's own plant, disturbances and sensor
  bool compareFloat = false;         // the double-precision baseline beside the block
  double settlingBand = 0.02;        // of the reference's change, for the settling time
  std::optional<std::int64_t> steadyWindow;  // steps of the steady window; none: the last fifth
  // With details: the step metrics, the limit cycles and the dead zone too;
  // without, the ranges and the headroom alone (what the advice's check needs).
  bool stepDetails = true;
  // The warnings about the parameters and the plant, in the record.
  bool warnings = true;
  // With step details: the dead zone and the step metrics' notes, which
  // only the report and the summary give.
  bool reportDetails = true;
};

class RunAnalysis {
 public:
  // q: the fraction length of the block's arithmetic; referenceQ and
  // feedbackQ those of its inputs. details: ranges, headroom and (closed
  // loop) step metrics are gathered too; without, the record holds the
  // parameters, the wraps and the time at the limits. The record's
  // parameters and warnings are filled here, before the first step. Step
  // metrics are measured from the last change of the reference as the block
  // sees it (its r), with the reference as given beside it (a closed loop's;
  // over recorded signals the block's).
  RunAnalysis(AnalysisSettings settings, std::size_t width, bool closedLoop, std::int32_t q, std::int32_t referenceQ,
              std::int32_t feedbackQ, bool details, RunResult &result);

  // Step k, after the block's; the first difference from the block, if any.
  std::optional<Disagreement> step(std::int64_t k, const BlockStep &block);

  bool wrappedAtLastStep() const { return wrapped_; }
  int limitAt(std::size_t i) const { return model_.limitAt(i); }
  // The baseline's outputs of the last step, NaN for an element whose
  // baseline has diverged; empty without --compare-float.
  std::span<const double> baselineOutput() const { return baselineY_; }
  // The feedback the baseline saw at the last step: its own sensor's
  // measurement in a closed loop, the block's feedback otherwise.
  std::span<const double> baselineFeedback() const { return baselineFb_; }
  ArithmeticModel &model() { return model_; }

  // Completes the record: counts, headroom, differences, metrics.
  void finish(std::int64_t steps);

 private:
  AnalysisSettings settings_;
  RunResult &result_;
  std::int32_t q_, referenceQ_, feedbackQ_;
  ArithmeticModel model_;
  bool wrapped_ = false;
  std::optional<FloatBaseline> baseline_;
  std::optional<FloatComparison> comparison_;
  std::optional<Process> baselineProcess_;  // closed loop only
  std::vector<double> baselineY_, baselineFb_;
  std::optional<StepMetricsTracker> metrics_;
  std::optional<LimitCycleTracker> limitCycles_;
  bool details_;
};

// The message that stops a run at step k where the block and the analysis
// model differ.
std::string disagreementText(const std::string &blockPath, std::int64_t k, const Disagreement &d);

}  // namespace korvalin::sim
