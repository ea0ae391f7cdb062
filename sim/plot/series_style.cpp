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
    default: return "#999999";
  }
}

const char *dashOf(PlotSeries::Kind kind) {
  if (isBaseline(kind)) return " stroke-dasharray=\"5 3\"";
  return kind == PlotSeries::Kind::Reference ? " stroke-dasharray=\"7 4\"" : "";
}

std::string stroke(const char *colour, PlotSeries::Kind kind) {
  const char *width = isBaseline(kind) ? "\" stroke-width=\"3\" stroke-opacity=\"0.55\"" : "\" stroke-width=\"1.5\"";
  return std::string("stroke=\"") + colour + width + dashOf(kind);
}

}  // namespace

bool isFlag(PlotSeries::Kind kind) {
  return kind == PlotSeries::Kind::AtUpper || kind == PlotSeries::Kind::AtLower || kind == PlotSeries::Kind::Wrapped;
}

bool inUpperPanel(PlotSeries::Kind kind) {
  return kind == PlotSeries::Kind::Reference || kind == PlotSeries::Kind::Feedback ||
         kind == PlotSeries::Kind::BaselineFeedback;
}

bool isBaseline(PlotSeries::Kind kind) {
  return kind == PlotSeries::Kind::Baseline || kind == PlotSeries::Kind::BaselineFeedback;
}

const char *elementColour(std::size_t element) { return kElementColours[element % kElementColours.size()]; }

std::string strokeOf(const PlotSeries &series, bool oneElement) {
  return stroke(oneElement ? signalColour(series.kind) : elementColour(series.element), series.kind);
}

std::string legendStrokeOf(const PlotSeries &series, bool oneElement) {
  return std::string("stroke=\"") + (oneElement ? signalColour(series.kind) : "#222") + "\" stroke-width=\"1.5\"" +
         dashOf(series.kind);
}

const char *signalName(PlotSeries::Kind kind) {
  switch (kind) {
    case PlotSeries::Kind::Reference: return "reference r";
    case PlotSeries::Kind::Feedback: return "feedback fb";
    case PlotSeries::Kind::BaselineFeedback: return "float baseline's plant";
    case PlotSeries::Kind::Output: return "output y";
    case PlotSeries::Kind::Baseline: return "float baseline yf";
    default: return "";
  }
}

}  // namespace korvalin::sim
