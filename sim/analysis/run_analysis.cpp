// The analysis of one run, step by step.
#include "sim/analysis/run_analysis.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "sim/analysis/dead_zone.h"
#include "sim/analysis/effective_parameters.h"
#include "sim/analysis/headroom.h"
#include "sim/scenario/discrete_plant.h"
#include "sim/text/q_format.h"

namespace korvalin::sim {

namespace {

// Runs an arithmetic model beside the block and, where the settings ask for them, a
// double-precision baseline and step metrics, and gathers their findings in the caller's
// RunResult. The constructor fills in the parameters and warnings and sizes the elements. step()
// then follows each step of the block: it checks the model first and returns on a difference, so
// the baseline and the metrics do not see that step. finish() comes last and moves the totals and
// the trackers' figures into the record, which is held by reference and must outlive the analysis.
std::vector<ElementResult> &preparedElements(RunResult &result, std::size_t width) {
  result.elements.assign(width, ElementResult{});
  return result.elements;
}

// Writes other fields of the record than preparedElements does, so the order in which the two run
// as arguments of model_'s constructor does not matter.
ModelCoefficients preparedCoefficients(RunResult &result, const AnalysisSettings &settings, std::int32_t q) {
  result.fractionLength = q;
  result.parameters = effectiveParameters(settings.parameters, q);
  // The effective parameters are stored either way; only the warning lines are left out. Warnings
  // are appended, so lines already in the record stay.
  if (!settings.warnings) return coefficientsOf(result.parameters);
  for (std::string &line : parameterWarnings(result.parameters, q)) result.warnings.push_back(std::move(line));
  return coefficientsOf(result.parameters);
}

// The plant's stability warning. Finding its poles takes an eigenvalue
// problem, and a process runs one plant over and over (a sweep's runs, the
// advice's), so the last plant's answer is kept.
std::string plantWarning(const PlantSpec &plant) {
  // One cache per thread, so parallel runs need no lock.
  thread_local std::optional<std::pair<PlantSpec, std::string>> last;
  // instabilityWarning() returns before emplace() replaces the old pair, so if it throws, the
  // previous answer is still whole. An empty answer, for a plant without a warning, is kept too.
  if (!last || !(last->first == plant)) last.emplace(plant, instabilityWarning(plant));
  return last->second;
}

}  // namespace

// Members are initialised in the order the class declares them: settings_ must stay ahead of
// model_, whose initialiser reads it after the parameter was moved from.
RunAnalysis::RunAnalysis(AnalysisSettings settings, std::size_t width, bool closedLoop, std::int32_t q,
                         std::int32_t referenceQ, std::int32_t feedbackQ, bool details, RunResult &result)
    : settings_(std::move(settings)),
      result_(result),
      q_(q),
      referenceQ_(referenceQ),
      feedbackQ_(feedbackQ),
      model_(preparedCoefficients(result, settings_, q), q, preparedElements(result, width), details),
      details_(details) {
  result.analysed = true;
  result.width = width;
  result.closedLoop = closedLoop;
  result.settlingBand = settings_.settlingBand;
  if (closedLoop && settings_.warnings) {
    if (std::string warning = plantWarning(settings_.process.plant); !warning.empty()) {
      result.warnings.push_back(std::move(warning));
    }
  }
  // baselineProcess_ is set only in a closed loop, and step() takes its presence as the sign to
  // use the given reference and the baseline's own feedback.
  if (settings_.compareFloat) {
    baseline_.emplace(settings_.parameters, width);
    comparison_.emplace(width);
    baselineY_.assign(width, 0.0);
    baselineFb_.assign(width, 0.0);
    if (closedLoop) baselineProcess_.emplace(settings_.process, width);
  }
  // Both trackers are set together; step() tests metrics_ alone before it uses limitCycles_.
  if (details && settings_.stepDetails) {
    metrics_.emplace(width, settings_.settlingBand);
    limitCycles_.emplace(width, settings_.steadyWindow);
  }
}

std::optional<Disagreement> RunAnalysis::step(std::int64_t k, const BlockStep &block) {
  // Stored before the check, so wrappedAtLastStep() also answers for a step that ends in a
  // disagreement.
  wrapped_ = model_.step(k, block.r, block.fb);
  if (std::optional<Disagreement> difference = model_.check(block.y, block.prev, block.ui, block.ud)) return difference;
  const std::size_t width = block.y.size();
  if (baseline_) {
    for (std::size_t i = 0; i < width; ++i) {
      // Open loop: the block's inputs as real values; closed loop: the
      // reference as given and the baseline's own process.
      const double r = baselineProcess_ ? referenceAt(settings_.reference, k, i) : qToReal(block.r[i], referenceQ_);
      // Measured before advance() below passes this step's y to the process.
      const double fb = baselineProcess_ ? baselineProcess_->measurement(k, i) : qToReal(block.fb[i], feedbackQ_);
      const double y = baseline_->step(i, r, fb);
      comparison_->add(k, i, qToReal(block.y[i], q_), y, baseline_->diverged(i, y));
      // From the step it diverged at, the baseline has no output to show.
      baselineY_[i] = comparison_->divergedBefore(i) ? std::numeric_limits<double>::quiet_NaN() : y;
      baselineFb_[i] = fb;
      if (baselineProcess_) baselineProcess_->advance(k, i, y);
    }
  }
  if (metrics_) {
    for (std::size_t i = 0; i < width; ++i) {
      const double r = qToReal(block.r[i], referenceQ_);
      const double reference = result_.closedLoop ? referenceAt(settings_.reference, k, i) : r;
      metrics_->add(k, i, reference, r, qToReal(block.fb[i], feedbackQ_), qToReal(block.y[i], q_),
                    model_.limitAt(i) != 0);
      limitCycles_->add(k, i, block.r[i], block.fb[i], block.y[i]);
    }
  }
  return std::nullopt;
}

void RunAnalysis::finish(std::int64_t steps) {
  model_.finish();
  result_.steps = steps;
  result_.totalWraps = model_.totalWraps();
  result_.firstWrap = model_.firstWrap();
  if (details_) result_.headroom = headroomOf(result_.elements, model_.placeRanges(), settings_.parameters, q_);
  // The second argument is one LSB in real units: 1/1024 when q_ is 10.
  if (comparison_) comparison_->finish(result_.elements, qToReal(1, q_));
  if (metrics_) metrics_->finish(result_.elements, settings_.reportDetails);
  if (limitCycles_) {
    limitCycles_->finish(result_.elements, q_, feedbackQ_);
    if (settings_.reportDetails) {
      // Taken from the effective parameters, the values the block uses, not from the dialog's.
      const ModelCoefficients c = coefficientsOf(result_.parameters);
      result_.deadZone = deadZoneOf(c.kp, c.ki, q_);
    }
  }
}

std::string disagreementText(const std::string &blockPath, std::int64_t k, const Disagreement &d) {
  return "error in '" + blockPath + "' (analysis): at step " + std::to_string(k) + ", element " +
         std::to_string(d.element) + ", " + d.what + " is " + std::to_string(d.block) +
         " in the block but the analysis model computed " + std::to_string(d.model) +
         "; the run is stopped, since its analysis would not describe this block";
}

}  // namespace korvalin::sim
