// The plot of a run.
#include "sim/run_plot.h"

#include <algorithm>
#include <cmath>

#include "sim/q_format.h"

namespace korvalin::sim {

namespace {

// The series of one element stand together: reference, feedback, output, then the baseline when
// there is one. record() works out a series' index from this order, so the two must change
// together.
std::vector<PlotSeries> seriesFor(std::size_t plotted, std::int32_t referenceQ, std::int32_t feedbackQ,
                                  std::int32_t outputQ, bool baseline) {
  std::vector<PlotSeries> series;
  for (std::size_t i = 0; i < plotted; ++i) {
    const std::string k = std::to_string(i);
    series.push_back({"r" + k + " reference", referenceQ, i, PlotSeries::Kind::Reference});
    series.push_back({"fb" + k + " feedback", feedbackQ, i, PlotSeries::Kind::Feedback});
    series.push_back({"y" + k + " output", outputQ, i, PlotSeries::Kind::Output});
    // The baseline takes outputQ because record() converts it to that format before adding it.
    if (baseline) series.push_back({"yf" + k + " float baseline", outputQ, i, PlotSeries::Kind::Baseline});
  }
  return series;
}

}  // namespace

// recorder_ is sized from series_, so series_ must be declared before it in the class: members are
// initialised in order of declaration.
RunPlot::RunPlot(std::size_t width, std::int32_t referenceQ, std::int32_t feedbackQ, std::int32_t outputQ,
                 bool baseline)
    : series_(seriesFor(std::min(width, kMaxPlottedElements), referenceQ, feedbackQ, outputQ, baseline)),
      plotted_(std::min(width, kMaxPlottedElements)),
      baseline_(baseline),
      outputQ_(outputQ),
      recorder_(series_.size()) {}

void RunPlot::record(std::int64_t k, const BlockStep &block, const RunAnalysis &analysis) {
  // The number of series seriesFor() makes per element. With the baseline, element 1 has the
  // series 4 to 7; without it, 3 to 5.
  const std::size_t perElement = baseline_ ? 4 : 3;
  recorder_.beginStep(k);
  for (std::size_t i = 0; i < plotted_; ++i) {
    recorder_.add(perElement * i, block.r[i]);
    recorder_.add(perElement * i + 1, block.fb[i]);
    recorder_.add(perElement * i + 2, block.y[i]);
    // The baseline at the output's resolution: finer than a pixel.
    if (baseline_) recorder_.add(perElement * i + 3, realToQSaturating(analysis.baselineOutput()[i], outputQ_));
  }
  recorder_.endStep();
}

std::string RunPlot::render(const PlotText &text) const { return renderSvgPlot(recorder_, series_, text); }

}  // namespace korvalin::sim
