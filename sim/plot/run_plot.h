// The plot of a run: which signals of which elements are recorded at each
// step, and the SVG made of them at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/analysis/run_analysis.h"
#include "sim/plot/plot_recorder.h"
#include "sim/plot/plot_window.h"
#include "sim/plot/svg_plot.h"

namespace korvalin::sim {

struct RunPlotSetup {
  std::size_t width;
  std::int32_t referenceQ, feedbackQ, outputQ;
  bool baseline;     // the float baseline's output is drawn, and y - yf
  bool closedLoop;   // with the baseline: its plant's output too
  std::optional<StepWindow> window;  // none: every step
  std::string timeName;              // the input's time column; empty: none
};

class RunPlot {
 public:
  // Lines beyond these many elements would not be told apart in one plot.
  static constexpr std::size_t kMaxPlottedElements = 8;

  explicit RunPlot(const RunPlotSetup &setup);
  // Step k, at the time the input gives it (ignored without a time column).
  void record(std::int64_t k, const BlockStep &block, const RunAnalysis &analysis, double time);
  // Throws UsageError when the window holds none of the run's steps.
  std::string render(const PlotText &text) const;

 private:
  std::int32_t valueOf(const PlotSeries &series, const BlockStep &block, const RunAnalysis &analysis) const;
  PlotAxis axis() const;

  RunPlotSetup setup_;
  std::vector<PlotSeries> series_;
  PlotRecorder recorder_;
  std::int64_t steps_ = 0;     // steps run, recorded or not
  std::int64_t recorded_ = 0;  // steps in the window
  std::int64_t firstStep_ = 0;
  double firstTime_ = 0.0, lastTime_ = 0.0;
  bool timeIncreases_ = true;
};

}  // namespace korvalin::sim
