// How each series of the run plot is drawn.
#include "sim/plot/series_style.h"

#include <array>

namespace korvalin::sim {

namespace {

constexpr std::array<const char *, 8> kElementColours{"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                                      "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};

const char *signalColour(PlotSeries::Kind kind) {
  switch (kind) {
    case PlotSeries::Kind::Reference: return "#555555";
    case PlotSeries::Kind::Feedback: return "#1f77b4";
    case PlotSeries::Kind::Output: return "#d62728";
    case PlotSeries::Kind::Baseline: return "#ff7f0e";
    case PlotSeries::Kind::BaselineFeedback: return "#2ca02c";
    case PlotSeries::Kind::BaselineError: return "#9467bd";
    default: return "#999999";
  }
}

// One element: the colours tell the signals, a dash only the reference
// and the baselines. Several: every signal a style of its own.
const char *dashOf(PlotSeries::Kind kind, bool oneElement) {
  if (oneElement) {
    if (isBaseline(kind)) return " stroke-dasharray=\"5 3\"";
    return kind == PlotSeries::Kind::Reference ? " stroke-dasharray=\"7 4\"" : "";
  }
  switch (kind) {
    case PlotSeries::Kind::Reference: return " stroke-dasharray=\"2 3\"";
    case PlotSeries::Kind::Feedback: return " stroke-dasharray=\"9 3\"";
    case PlotSeries::Kind::Baseline: return " stroke-dasharray=\"5 3\"";
    case PlotSeries::Kind::BaselineFeedback: return " stroke-dasharray=\"9 3 2 3\"";
    case PlotSeries::Kind::BaselineError: return " stroke-dasharray=\"6 2\"";
    default: return "";
  }
}

std::string stroke(const char *colour, PlotSeries::Kind kind, bool oneElement) {
  const char *width = isBaseline(kind) ? "\" stroke-width=\"3\" stroke-opacity=\"0.55\"" : "\" stroke-width=\"1.5\"";
  return std::string("stroke=\"") + colour + width + dashOf(kind, oneElement);
}

}  // namespace

bool isFlag(PlotSeries::Kind kind) {
  return kind == PlotSeries::Kind::AtUpper || kind == PlotSeries::Kind::AtLower || kind == PlotSeries::Kind::Wrapped;
}

std::size_t panelOf(PlotSeries::Kind kind) {
  switch (kind) {
    case PlotSeries::Kind::Reference:
    case PlotSeries::Kind::Feedback:
    case PlotSeries::Kind::BaselineFeedback: return 0;
    case PlotSeries::Kind::BaselineError: return 2;
    default: return 1;
  }
}

bool isBaseline(PlotSeries::Kind kind) {
  return kind == PlotSeries::Kind::Baseline || kind == PlotSeries::Kind::BaselineFeedback;
}

const char *elementColour(std::size_t element) { return kElementColours[element % kElementColours.size()]; }

std::string strokeOf(const PlotSeries &series, bool oneElement) {
  return stroke(oneElement ? signalColour(series.kind) : elementColour(series.element), series.kind, oneElement);
}

std::string legendStrokeOf(const PlotSeries &series, bool oneElement) {
  return stroke(oneElement ? signalColour(series.kind) : "#222", series.kind, oneElement);
}

const char *signalName(PlotSeries::Kind kind) {
  switch (kind) {
    case PlotSeries::Kind::Reference: return "reference r";
    case PlotSeries::Kind::Feedback: return "feedback fb";
    case PlotSeries::Kind::BaselineFeedback: return "float baseline's plant";
    case PlotSeries::Kind::Output: return "output y";
    case PlotSeries::Kind::Baseline: return "float baseline yf";
    case PlotSeries::Kind::BaselineError: return "y - yf, LSB (lowest panel)";
    default: return "";
  }
}

}  // namespace korvalin::sim
