// The plot of a run.
#include "sim/plot/run_plot.h"

#include <algorithm>
#include <cmath>

#include "sim/text/q_format.h"

namespace korvalin::sim {

namespace {

std::vector<PlotSeries> seriesFor(std::size_t plotted, std::int32_t referenceQ, std::int32_t feedbackQ,
                                  std::int32_t outputQ, bool baseline, bool baselinePlant) {
  std::vector<PlotSeries> series;
  for (std::size_t i = 0; i < plotted; ++i) {
    const std::string k = std::to_string(i);
    series.push_back({"r" + k + " reference", referenceQ, i, PlotSeries::Kind::Reference});
    series.push_back({"fb" + k + " feedback", feedbackQ, i, PlotSeries::Kind::Feedback});
    series.push_back({"y" + k + " output", outputQ, i, PlotSeries::Kind::Output});
    if (baseline) series.push_back({"yf" + k + " float baseline", outputQ, i, PlotSeries::Kind::Baseline});
    if (baselinePlant) {
      series.push_back({"fb" + k + " of the float baseline", feedbackQ, i, PlotSeries::Kind::BaselineFeedback});
    }
  }
  // Each plotted element at its limits, then wraps of any element.
  for (std::size_t i = 0; i < plotted; ++i) {
    series.push_back({"at OutHigh", 0, i, PlotSeries::Kind::AtUpper});
    series.push_back({"at OutLow", 0, i, PlotSeries::Kind::AtLower});
  }
  series.push_back({"wrap-around", 0, 0, PlotSeries::Kind::Wrapped});
  return series;
}

}  // namespace

RunPlot::RunPlot(std::size_t width, std::int32_t referenceQ, std::int32_t feedbackQ, std::int32_t outputQ,
                 bool baseline, bool closedLoop)
    : series_(seriesFor(std::min(width, kMaxPlottedElements), referenceQ, feedbackQ, outputQ, baseline,
                        baseline && closedLoop)),
      plotted_(std::min(width, kMaxPlottedElements)),
      baseline_(baseline),
      baselinePlant_(baseline && closedLoop),
      perElement_(std::size_t{3} + (baseline ? 1u : 0u) + (baseline && closedLoop ? 1u : 0u)),
      outputQ_(outputQ),
      feedbackQ_(feedbackQ),
      recorder_(series_.size()) {}

void RunPlot::record(std::int64_t k, const BlockStep &block, const RunAnalysis &analysis) {
  const std::size_t perElement = perElement_;
  recorder_.beginStep(k);
  for (std::size_t i = 0; i < plotted_; ++i) {
    recorder_.add(perElement * i, block.r[i]);
    recorder_.add(perElement * i + 1, block.fb[i]);
    recorder_.add(perElement * i + 2, block.y[i]);
    // The baseline at the output's resolution: finer than a pixel.
    if (baseline_) recorder_.add(perElement * i + 3, realToQSaturating(analysis.baselineOutput()[i], outputQ_));
    if (baselinePlant_) {
      recorder_.add(perElement * i + 4, realToQSaturating(analysis.baselineFeedback()[i], feedbackQ_));
    }
  }
  const std::size_t flags = perElement * plotted_;
  for (std::size_t i = 0; i < plotted_; ++i) {
    recorder_.add(flags + 2 * i, analysis.limitAt(i) > 0 ? 1 : 0);
    recorder_.add(flags + 2 * i + 1, analysis.limitAt(i) < 0 ? 1 : 0);
  }
  recorder_.add(flags + 2 * plotted_, analysis.wrappedAtLastStep() ? 1 : 0);
  recorder_.endStep();
}

std::string RunPlot::render(const PlotText &text) const { return renderSvgPlot(recorder_, series_, text); }

}  // namespace korvalin::sim
