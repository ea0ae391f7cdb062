// The plot of a run: which signals of which elements are recorded at each
// step, and the SVG made of them at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/analysis/run_analysis.h"
#include "sim/plot/plot_recorder.h"
#include "sim/plot/svg_plot.h"

namespace korvalin::sim {

class RunPlot {
 public:
  // Lines beyond these many elements would not be told apart in one plot.
  static constexpr std::size_t kMaxPlottedElements = 8;

  // baseline: the float baseline's output is drawn; closedLoop: its plant's output too.
  RunPlot(std::size_t width, std::int32_t referenceQ, std::int32_t feedbackQ, std::int32_t outputQ, bool baseline,
          bool closedLoop);
  void record(std::int64_t k, const BlockStep &block, const RunAnalysis &analysis);
  std::string render(const PlotText &text) const;

 private:
  std::vector<PlotSeries> series_;
  std::size_t plotted_;
  bool baseline_;
  bool baselinePlant_;
  std::size_t perElement_;
  std::int32_t outputQ_;
  std::int32_t feedbackQ_;
  PlotRecorder recorder_;
};

}  // namespace korvalin::sim
