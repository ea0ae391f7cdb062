// The plot of a run as a self-contained SVG file, written by hand.
#include "sim/svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "sim/q_format.h"

namespace korvalin::sim {

namespace {

constexpr double kWidth = 960;
constexpr double kHeight = 540;
constexpr double kLeft = 80;    // room for the value labels
constexpr double kRight = 210;  // room for the legend
constexpr double kTop = 64;     // room for the titles
constexpr double kBottom = 56;  // room for the step labels

constexpr std::array<const char *, 8> kElementColours{"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                                      "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': case '\r': case '\t': out += ' '; break;
      default:
        // Other control characters are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

// A pattern with up to two numbers; sized by a first pass, so nothing is cut.
std::string format(const char *pattern, double a, double b = 0.0) {
  const int length = std::snprintf(nullptr, 0, pattern, a, b);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, a, b);
  text.pop_back();
  return text;
}

// Ticks at multiples of 1, 2 or 5 times a power of ten, about `wanted` of them.
struct Ticks {
  double first;
  double step;
  int decimals;
};

Ticks ticksFor(double low, double high, int wanted) {
  const double rough = (high - low) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {2.0, 5.0, 10.0}) {
    if (step >= rough) break;
    step = power * factor;
  }
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  return Ticks{std::ceil(low / step - 1e-9) * step, step, decimals};
}

struct Frame {
  double x0, x1, y0, y1;  // data ranges
  double px(double x) const { return kLeft + (x - x0) / (x1 - x0) * (kWidth - kLeft - kRight); }
  double py(double y) const { return kHeight - kBottom - (y - y0) / (y1 - y0) * (kHeight - kTop - kBottom); }
};

const char *dashOf(PlotSeries::Kind kind) {
  switch (kind) {
    case PlotSeries::Kind::Reference: return " stroke-dasharray=\"7 4\"";
    case PlotSeries::Kind::Feedback: return "";
    case PlotSeries::Kind::Output: return " stroke-dasharray=\"2 2\"";
    case PlotSeries::Kind::Baseline: return " stroke-dasharray=\"5 3\"";
  }
  return "";
}

// One element alone: a colour per signal. Several: a colour per element,
// the signal told by its dash.
const char *colourOf(const PlotSeries &series, bool oneElement) {
  if (oneElement) {
    switch (series.kind) {
      case PlotSeries::Kind::Reference: return "#555555";
      case PlotSeries::Kind::Feedback: return "#1f77b4";
      case PlotSeries::Kind::Output: return "#d62728";
      case PlotSeries::Kind::Baseline: return "#ff7f0e";
    }
  }
  return kElementColours[series.element % kElementColours.size()];
}

const char *dashOfOneElement(PlotSeries::Kind kind) {
  if (kind == PlotSeries::Kind::Baseline) return " stroke-dasharray=\"5 3\"";
  return kind == PlotSeries::Kind::Reference ? " stroke-dasharray=\"7 4\"" : "";
}

}  // namespace

std::string renderSvgPlot(const PlotRecorder &recorder, const std::vector<PlotSeries> &series, const PlotText &text) {
  std::vector<std::vector<PlotRecorder::Sample>> points;
  double low = INFINITY;
  double high = -INFINITY;
  for (std::size_t i = 0; i < series.size(); ++i) {
    points.push_back(recorder.points(i));
    for (const PlotRecorder::Sample &sample : points.back()) {
      const double value = qToReal(sample.value, series[i].fractionLength);
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  const bool showLimits = std::isfinite(text.outLow) && std::isfinite(text.outHigh);
  if (showLimits) {
    low = std::min({low, text.outLow, text.outHigh});
    high = std::max({high, text.outLow, text.outHigh});
  }
  if (!(low <= high)) {
    low = -1.0;
    high = 1.0;
  }
  if (high - low < 1e-12 * std::max(1.0, std::fabs(high))) {
    low -= 0.5;
    high += 0.5;
  }
  const double margin = 0.05 * (high - low);
  // The axis spans the steps run: 0 to their count.
  const double stepCount = static_cast<double>(recorder.lastStep()) + 1.0;
  const Frame frame{0.0, stepCount, low - margin, high + margin};

  std::string svg;
  svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\"", kWidth, kHeight);
  svg += format(" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n", kWidth, kHeight);
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += format("<text x=\"%.0f\" y=\"24\" font-size=\"16\" font-weight=\"bold\">", kLeft) + escaped(text.title) +
         "</text>\n";
  svg += format("<text x=\"%.0f\" y=\"44\" fill=\"#444\">", kLeft) + escaped(text.subtitle) + "</text>\n";

  // Grid, ticks and their labels.
  const double plotLeft = frame.px(frame.x0), plotRight = frame.px(frame.x1);
  const double plotTop = frame.py(frame.y1), plotBottom = frame.py(frame.y0);
  svg += "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  const Ticks yTicks = ticksFor(frame.y0, frame.y1, 8);
  std::string yLabels;
  for (int k = 0;; ++k) {
    const double y = yTicks.first + k * yTicks.step;
    if (y > frame.y1 + 1e-9 * yTicks.step) break;
    const double at = frame.py(y);
    svg += format("<line x1=\"%.1f\" x2=\"%.1f\"", plotLeft, plotRight) + format(" y1=\"%.1f\" y2=\"%.1f\"/>\n", at, at);
    char label[64];
    // Printing a near-zero multiple as 0 rather than -0.
    std::snprintf(label, sizeof label, "%.*f", yTicks.decimals, std::fabs(y) < 1e-9 * yTicks.step ? 0.0 : y);
    yLabels += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">", plotLeft - 8, at + 4) + label + "</text>\n";
  }
  const Ticks xTicks = ticksFor(frame.x0, frame.x1, 10);
  std::string xLabels;
  for (int k = 0;; ++k) {
    const double x = xTicks.first + k * xTicks.step;
    if (x > frame.x1 + 1e-9 * xTicks.step) break;
    const double at = frame.px(x);
    svg += format("<line x1=\"%.1f\" x2=\"%.1f\"", at, at) + format(" y1=\"%.1f\" y2=\"%.1f\"/>\n", plotTop, plotBottom);
    char label[64];
    std::snprintf(label, sizeof label, "%.*f", xTicks.decimals, x);
    xLabels += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", at, plotBottom + 18) + label + "</text>\n";
  }
  svg += "</g>\n<g fill=\"#222\">\n" + yLabels + xLabels + "</g>\n";
  svg += format("<rect x=\"%.1f\" y=\"%.1f\"", plotLeft, plotTop) +
         format(" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#222\"/>\n", plotRight - plotLeft,
                plotBottom - plotTop);
  svg += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">step</text>\n", (plotLeft + plotRight) / 2,
                kHeight - 14);
  svg += format("<text transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\">value</text>\n", 20,
                (plotTop + plotBottom) / 2);

  // The output limits, then the signals over them.
  if (showLimits) {
    for (const double limit : {text.outLow, text.outHigh}) {
      const double at = frame.py(limit);
      svg += format("<line x1=\"%.1f\" x2=\"%.1f\"", plotLeft, plotRight) +
             format(" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#999\" stroke-dasharray=\"1 3\"/>\n", at, at);
    }
  }
  const bool oneElement = std::all_of(series.begin(), series.end(), [](const PlotSeries &s) { return s.element == 0; });
  for (std::size_t i = 0; i < series.size(); ++i) {
    const char *dash = oneElement ? dashOfOneElement(series[i].kind) : dashOf(series[i].kind);
    svg += std::string("<polyline fill=\"none\" stroke=\"") + colourOf(series[i], oneElement) +
           "\" stroke-width=\"1.5\"" + dash + " points=\"";
    for (const PlotRecorder::Sample &sample : points[i]) {
      svg += format("%.1f,%.1f ", frame.px(static_cast<double>(sample.step)),
                    frame.py(qToReal(sample.value, series[i].fractionLength)));
    }
    svg += "\"/>\n";
  }

  // The legend, right of the plot.
  double legendY = plotTop + 10;
  const double legendX = plotRight + 16;
  const auto legendEntry = [&](const std::string &colour, const char *dash, const std::string &label) {
    svg += format("<line x1=\"%.1f\" x2=\"%.1f\"", legendX, legendX + 28) +
           format(" y1=\"%.1f\" y2=\"%.1f\" stroke=\"", legendY, legendY) + colour + "\" stroke-width=\"1.5\"" + dash +
           "/>\n";
    svg += format("<text x=\"%.1f\" y=\"%.1f\">", legendX + 36, legendY + 4) + escaped(label) + "</text>\n";
    legendY += 20;
  };
  if (oneElement) {
    for (const PlotSeries &s : series) legendEntry(colourOf(s, true), dashOfOneElement(s.kind), s.label);
  } else {
    for (const PlotSeries::Kind kind :
         {PlotSeries::Kind::Reference, PlotSeries::Kind::Feedback, PlotSeries::Kind::Output}) {
      const char *name = kind == PlotSeries::Kind::Reference  ? "reference r"
                         : kind == PlotSeries::Kind::Feedback ? "feedback fb"
                                                              : "output y";
      legendEntry("#222", dashOf(kind), name);
    }
    for (const PlotSeries &s : series) {
      if (s.kind == PlotSeries::Kind::Reference) legendEntry(colourOf(s, false), "", "element " + std::to_string(s.element));
    }
  }
  if (showLimits) legendEntry("#999", " stroke-dasharray=\"1 3\"", "output limits");
  svg += "</svg>\n";
  return svg;
}

}  // namespace korvalin::sim
