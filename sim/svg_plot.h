// The plot of a run as a self-contained SVG file: axes with ticks and
// labels, one line per recorded series, the output limits, and a legend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/plot_recorder.h"

namespace korvalin::sim {

struct PlotSeries {
  std::string label;       // "r0 reference"
  std::int32_t fractionLength;
  std::size_t element;     // picks the colour
  enum class Kind { Reference, Feedback, Output, Baseline } kind;
};

struct PlotText {
  std::string title;       // any text; newlines show as spaces
  std::string subtitle;
  double outLow;           // drawn as guides, unless not finite
  double outHigh;
};

// series[i] describes the recorder's series i.
std::string renderSvgPlot(const PlotRecorder &recorder, const std::vector<PlotSeries> &series, const PlotText &text);

}  // namespace korvalin::sim
