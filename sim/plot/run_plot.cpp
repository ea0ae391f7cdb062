// The plot of a run.
#include "sim/plot/run_plot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/text/q_format.h"

namespace korvalin::sim {

namespace {

// Per element its signals, by panel; then each element at its limits, then
// wraps of any element.
std::vector<PlotSeries> seriesFor(const RunPlotSetup &setup) {
  const std::size_t plotted = std::min(setup.width, RunPlot::kMaxPlottedElements);
  const bool baselinePlant = setup.baseline && setup.closedLoop;
  std::vector<PlotSeries> series;
  for (std::size_t i = 0; i < plotted; ++i) {
    const std::string k = std::to_string(i);
    series.push_back({"r" + k + " reference", setup.referenceQ, i, PlotSeries::Kind::Reference});
    series.push_back({"fb" + k + " feedback", setup.feedbackQ, i, PlotSeries::Kind::Feedback});
    series.push_back({"y" + k + " output", setup.outputQ, i, PlotSeries::Kind::Output});
    if (setup.baseline) series.push_back({"yf" + k + " float baseline", setup.outputQ, i, PlotSeries::Kind::Baseline});
    if (baselinePlant) {
      series.push_back({"fb" + k + " of the float baseline", setup.feedbackQ, i, PlotSeries::Kind::BaselineFeedback});
    }
    if (setup.baseline) {
      series.push_back({"y" + k + " - yf" + k + " (LSB)", kErrorFractionBits, i, PlotSeries::Kind::BaselineError});
    }
  }
  for (std::size_t i = 0; i < plotted; ++i) {
    series.push_back({"at OutHigh", 0, i, PlotSeries::Kind::AtUpper});
    series.push_back({"at OutLow", 0, i, PlotSeries::Kind::AtLower});
  }
  series.push_back({"wrap-around", 0, 0, PlotSeries::Kind::Wrapped});
  return series;
}

}  // namespace

RunPlot::RunPlot(const RunPlotSetup &setup) : setup_(setup), series_(seriesFor(setup)), recorder_(series_.size()) {}

// The baselines at the output's resolution: finer than a pixel. The
// difference in 1/256 LSB; a baseline that diverged sits at the top.
std::int32_t RunPlot::valueOf(const PlotSeries &series, const BlockStep &block, const RunAnalysis &analysis) const {
  const std::size_t i = series.element;
  switch (series.kind) {
    case PlotSeries::Kind::Reference: return block.r[i];
    case PlotSeries::Kind::Feedback: return block.fb[i];
    case PlotSeries::Kind::Output: return block.y[i];
    case PlotSeries::Kind::Baseline: return realToQSaturating(analysis.baselineOutput()[i], setup_.outputQ);
    case PlotSeries::Kind::BaselineFeedback: return realToQSaturating(analysis.baselineFeedback()[i], setup_.feedbackQ);
    case PlotSeries::Kind::BaselineError: {
      const double baseline = analysis.baselineOutput()[i];
      if (!std::isfinite(baseline)) return std::numeric_limits<std::int32_t>::max();
      return realToQSaturating(static_cast<double>(block.y[i]) - std::ldexp(baseline, setup_.outputQ), kErrorFractionBits);
    }
    case PlotSeries::Kind::AtUpper: return analysis.limitAt(i) > 0 ? 1 : 0;
    case PlotSeries::Kind::AtLower: return analysis.limitAt(i) < 0 ? 1 : 0;
    case PlotSeries::Kind::Wrapped: return analysis.wrappedAtLastStep() ? 1 : 0;
  }
  return 0;
}

void RunPlot::record(std::int64_t k, const BlockStep &block, const RunAnalysis &analysis, double time) {
  steps_ = k + 1;
  if (setup_.window && (k < setup_.window->first || k > setup_.window->last)) return;
  if (recorded_ == 0) {
    firstStep_ = k;
    firstTime_ = time;
  } else if (!(time > lastTime_)) {
    timeIncreases_ = false;
  }
  lastTime_ = time;
  ++recorded_;
  recorder_.beginStep(k, time);
  for (std::size_t s = 0; s < series_.size(); ++s) recorder_.add(s, valueOf(series_[s], block, analysis));
  recorder_.endStep();
}

// The steps recorded, each one step wide; or their times, each step as
// wide as their mean spacing, when the input's time column increases.
PlotAxis RunPlot::axis() const {
  const double first = static_cast<double>(firstStep_);
  PlotAxis axis{false, first, first + static_cast<double>(std::max<std::int64_t>(recorded_, 1)), 1.0, "step"};
  if (setup_.timeName.empty()) return axis;
  if (!timeIncreases_) {
    axis.name = "step (the time column " + setup_.timeName + " does not increase)";
    return axis;
  }
  if (recorded_ < 2) return axis;
  const double width = (lastTime_ - firstTime_) / static_cast<double>(recorded_ - 1);
  return PlotAxis{true, firstTime_, lastTime_ + width, width, setup_.timeName};
}

std::string RunPlot::render(const PlotText &text) const {
  if (setup_.window) checkWindowWithin(*setup_.window, steps_);
  return renderSvgPlot(recorder_, series_, text, axis());
}

}  // namespace korvalin::sim
