// The plot of a run as a self-contained SVG file in panels over one axis of
// steps (or of the input's time column): reference and feedback above; the
// controller output, the float baseline and the output limits below it,
// with the steps spent at a limit shaded; with the float baseline, the
// difference y - yf in LSB in a panel of its own at the bottom; the steps
// at which the arithmetic wrapped marked under the axis.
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
  // BaselineError holds y - yf in units of 2^-kErrorFractionBits LSB.
  // The last three are flags, 1 or 0 at each step, drawn as shading and marks.
  enum class Kind {
    Reference, Feedback, Output, Baseline, BaselineFeedback, BaselineError, AtUpper, AtLower, Wrapped
  } kind;
};

// The resolution of the y - yf series: 1/256 LSB, within +-2^23 LSB.
inline constexpr std::int32_t kErrorFractionBits = 8;

struct PlotText {
  std::string title;       // any text, shown as the messages show it
  std::string subtitle;
  double outLow;           // drawn as guides, unless not finite
  double outHigh;
};

// The horizontal axis: the steps, or each sample's time.
struct PlotAxis {
  bool time = false;       // x is each sample's `at`, else its step
  double from = 0.0;       // the axis' ends
  double to = 1.0;
  double stepWidth = 1.0;  // one step's width on it: the narrowest mark
  std::string name = "step";
};

// series[i] describes the recorder's series i.
std::string renderSvgPlot(const PlotRecorder &recorder, const std::vector<PlotSeries> &series, const PlotText &text,
                          const PlotAxis &axis);

}  // namespace korvalin::sim
