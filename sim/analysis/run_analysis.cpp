// The analysis of one run, step by step.
#include "sim/analysis/run_analysis.h"

#include <cmath>

#include "sim/analysis/effective_parameters.h"
#include "sim/analysis/headroom.h"
#include "sim/text/q_format.h"

namespace korvalin::sim {

namespace {

std::vector<ElementResult> &preparedElements(RunResult &result, std::size_t width) {
  result.elements.assign(width, ElementResult{});
  return result.elements;
}

ModelCoefficients preparedCoefficients(RunResult &result, const AnalysisSettings &settings, std::int32_t q) {
  result.fractionLength = q;
  result.parameters = effectiveParameters(settings.parameters, q);
  result.warnings = parameterWarnings(result.parameters, q);
  return coefficientsOf(result.parameters);
}

}  // namespace

RunAnalysis::RunAnalysis(const AnalysisSettings &settings, std::size_t width, bool closedLoop, std::int32_t q,
                         std::int32_t referenceQ, std::int32_t feedbackQ, bool details, RunResult &result)
    : settings_(settings),
      result_(result),
      q_(q),
      referenceQ_(referenceQ),
      feedbackQ_(feedbackQ),
      model_(preparedCoefficients(result, settings, q), q, preparedElements(result, width), details),
      details_(details) {
  result.width = width;
  result.closedLoop = closedLoop;
  result.settlingBand = settings.settlingBand;
  if (settings.compareFloat) {
    baseline_.emplace(settings.parameters, width);
    comparison_.emplace(width);
    baselineY_.assign(width, 0.0);
    baselineFb_.assign(width, 0.0);
    if (closedLoop) baselinePlants_.emplace(discretise(settings.plant), width);
  }
  if (details && closedLoop) {
    const double target = settings.step ? settings.step->after : settings.reference;
    metrics_.emplace(width, target, settings.step ? settings.step->at : 0, settings.settlingBand);
  }
}

std::optional<Disagreement> RunAnalysis::step(std::int64_t k, const BlockStep &block) {
  wrapped_ = model_.step(k, block.r, block.fb);
  if (std::optional<Disagreement> difference = model_.check(block.y, block.prev, block.ui, block.ud)) return difference;
  const std::size_t width = block.y.size();
  if (baseline_) {
    for (std::size_t i = 0; i < width; ++i) {
      // Open loop: the block's inputs as real values; closed loop: the
      // reference as given and the baseline's own plant.
      const double r = baselinePlants_ ? referenceAt(settings_.reference, settings_.step, k) : qToReal(block.r[i], referenceQ_);
      const double fb = baselinePlants_ ? baselinePlants_->output(i) : qToReal(block.fb[i], feedbackQ_);
      const double y = baseline_->step(i, r, fb);
      baselineY_[i] = y;
      baselineFb_[i] = fb;
      comparison_->add(k, i, qToReal(block.y[i], q_), y);
      if (baselinePlants_) baselinePlants_->advance(i, y);
    }
  }
  if (metrics_) {
    for (std::size_t i = 0; i < width; ++i) {
      metrics_->add(k, i, qToReal(block.r[i], referenceQ_), qToReal(block.fb[i], feedbackQ_), qToReal(block.y[i], q_),
                    model_.limitAt(i) != 0);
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
  if (comparison_) comparison_->finish(result_.elements, qToReal(1, q_));
  if (metrics_) metrics_->finish(result_.elements);
}

}  // namespace korvalin::sim
