// The plot of a run as a self-contained SVG file in two panels over one
// step axis: reference and feedback above; the controller output, the float
// baseline and the output limits below, with the steps spent at a limit
// shaded and the steps at which the arithmetic wrapped marked on the axis.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/plot/plot_recorder.h"

namespace korvalin::sim {

struct PlotSeries {
  std::string label;       // "r0 reference"
  std::int32_t fractionLength;
  std::size_t element;     // picks the colour
  // The last three are flags, 1 or 0 at each step, drawn as shading and marks.
  enum class Kind { Reference, Feedback, Output, Baseline, BaselineFeedback, AtUpper, AtLower, Wrapped } kind;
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
