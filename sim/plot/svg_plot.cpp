// The plot of a run as a self-contained SVG file, written by hand.
#include "sim/plot/svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "sim/text/q_format.h"

namespace korvalin::sim {

namespace {

constexpr double kWidth = 960;
constexpr double kHeight = 680;
constexpr double kLeft = 80;    // room for the value labels
constexpr double kRight = 210;  // room for the legend
constexpr double kTop = 64;     // room for the titles
constexpr double kBottom = 56;  // room for the step labels
constexpr double kGap = 28;     // between the two panels
// The upper panel's share of the height both panels take.
constexpr double kUpperShare = 0.55;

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
  double top, bottom;     // the panel's pixel rows
  double px(double x) const { return kLeft + (x - x0) / (x1 - x0) * (kWidth - kLeft - kRight); }
  double py(double y) const { return bottom - (y - y0) / (y1 - y0) * (bottom - top); }
};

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

const char *dashOf(PlotSeries::Kind kind) {
  switch (kind) {
    case PlotSeries::Kind::Reference: return " stroke-dasharray=\"7 4\"";
    case PlotSeries::Kind::Feedback: return "";
    case PlotSeries::Kind::Output: return "";
    case PlotSeries::Kind::Baseline:
    case PlotSeries::Kind::BaselineFeedback: return " stroke-dasharray=\"5 3\"";
    default: return "";
  }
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
      case PlotSeries::Kind::BaselineFeedback: return "#2ca02c";
      default: return "#999999";
    }
  }
  return kElementColours[series.element % kElementColours.size()];
}

const char *dashOfOneElement(PlotSeries::Kind kind) {
  if (isBaseline(kind)) return " stroke-dasharray=\"5 3\"";
  return kind == PlotSeries::Kind::Reference ? " stroke-dasharray=\"7 4\"" : "";
}

}  // namespace

namespace {

// The value range of the series that pass the test, widened to hold extra
// values, with a margin; (-1, 1) when there is nothing to show.
std::pair<double, double> rangeOf(const std::vector<std::vector<PlotRecorder::Sample>> &points,
                                  const std::vector<PlotSeries> &series, bool upper, std::initializer_list<double> extra) {
  double low = INFINITY;
  double high = -INFINITY;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (isFlag(series[i].kind) || inUpperPanel(series[i].kind) != upper) continue;
    for (const PlotRecorder::Sample &sample : points[i]) {
      const double value = qToReal(sample.value, series[i].fractionLength);
      low = std::min(low, value);
      high = std::max(high, value);
    }
  }
  for (const double value : extra) {
    if (!std::isfinite(value)) continue;
    low = std::min(low, value);
    high = std::max(high, value);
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
  return {low - margin, high + margin};
}

// Grid lines, value labels and the frame of one panel; step labels below it
// when it is the lower one.
std::string axes(const Frame &frame, bool stepLabels, const char *valueName) {
  std::string svg = "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  const double plotLeft = frame.px(frame.x0), plotRight = frame.px(frame.x1);
  const Ticks yTicks = ticksFor(frame.y0, frame.y1, 6);
  std::string labels;
  for (int k = 0;; ++k) {
    const double y = yTicks.first + k * yTicks.step;
    if (y > frame.y1 + 1e-9 * yTicks.step) break;
    const double at = frame.py(y);
    svg += format("<line x1=\"%.1f\" x2=\"%.1f\"", plotLeft, plotRight) + format(" y1=\"%.1f\" y2=\"%.1f\"/>\n", at, at);
    char label[64];
    // Printing a near-zero multiple as 0 rather than -0.
    std::snprintf(label, sizeof label, "%.*f", yTicks.decimals, std::fabs(y) < 1e-9 * yTicks.step ? 0.0 : y);
    labels += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">", plotLeft - 8, at + 4) + label + "</text>\n";
  }
  const Ticks xTicks = ticksFor(frame.x0, frame.x1, 10);
  for (int k = 0;; ++k) {
    const double x = xTicks.first + k * xTicks.step;
    if (x > frame.x1 + 1e-9 * xTicks.step) break;
    const double at = frame.px(x);
    svg += format("<line x1=\"%.1f\" x2=\"%.1f\"", at, at) + format(" y1=\"%.1f\" y2=\"%.1f\"/>\n", frame.top, frame.bottom);
    if (!stepLabels) continue;
    char label[64];
    std::snprintf(label, sizeof label, "%.*f", xTicks.decimals, x);
    labels += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">", at, frame.bottom + 18) + label + "</text>\n";
  }
  svg += "</g>\n<g fill=\"#222\">\n" + labels + "</g>\n";
  svg += format("<rect x=\"%.1f\" y=\"%.1f\"", plotLeft, frame.top) +
         format(" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#222\"/>\n", plotRight - plotLeft,
                frame.bottom - frame.top);
  svg += format("<text transform=\"translate(%.1f %.1f) rotate(-90)\" text-anchor=\"middle\">", 20,
                (frame.top + frame.bottom) / 2) + std::string(valueName) + "</text>\n";
  return svg;
}

// Spans of steps at which a flag series is 1: from a sample that is 1 to the
// next sample (the recorder keeps each bucket's extremes, so a span is at
// least one bucket of steps, however short the run at a limit).
std::vector<std::pair<double, double>> flagSpans(const std::vector<PlotRecorder::Sample> &samples, double lastStep) {
  std::vector<std::pair<double, double>> spans;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    if (samples[n].value == 0) continue;
    const double from = static_cast<double>(samples[n].step);
    const double to = n + 1 < samples.size() ? static_cast<double>(samples[n + 1].step) : lastStep + 1.0;
    if (!spans.empty() && spans.back().second >= from) {
      spans.back().second = std::max(spans.back().second, to);
    } else {
      spans.emplace_back(from, std::max(to, from + 1.0));
    }
  }
  return spans;
}

}  // namespace

std::string renderSvgPlot(const PlotRecorder &recorder, const std::vector<PlotSeries> &series, const PlotText &text) {
  std::vector<std::vector<PlotRecorder::Sample>> points;
  for (std::size_t i = 0; i < series.size(); ++i) points.push_back(recorder.points(i));
  const bool showLimits = std::isfinite(text.outLow) && std::isfinite(text.outHigh);
  // The axis spans the steps run: 0 to their count.
  const double lastStep = static_cast<double>(recorder.lastStep());
  const double stepCount = lastStep + 1.0;
  const double panels = kHeight - kTop - kBottom - kGap;
  const auto [upperLow, upperHigh] = rangeOf(points, series, true, {});
  const auto [lowerLow, lowerHigh] =
      rangeOf(points, series, false, {showLimits ? text.outLow : NAN, showLimits ? text.outHigh : NAN});
  const Frame upper{0.0, stepCount, upperLow, upperHigh, kTop, kTop + kUpperShare * panels};
  Frame lower{0.0, stepCount, lowerLow, lowerHigh, upper.bottom + kGap, kHeight - kBottom};
  // Several elements: their lanes at a limit get bands of their own at the
  // lower panel's top and bottom, clear of the lines.
  const bool oneElement = std::all_of(series.begin(), series.end(), [](const PlotSeries &s) { return s.element == 0; });
  constexpr double kLane = 4;
  if (!oneElement) {
    std::size_t elements = 0;
    for (const PlotSeries &s : series) elements = std::max(elements, s.element + 1);
    const double band = static_cast<double>(elements) * kLane + 2;
    const double inner = lower.bottom - lower.top - 2 * band;
    const double extra = (lower.y1 - lower.y0) * band / inner;
    lower.y0 -= extra;
    lower.y1 += extra;
  }

  std::string svg;
  svg += format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\"", kWidth, kHeight);
  svg += format(" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n", kWidth, kHeight);
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += format("<text x=\"%.0f\" y=\"24\" font-size=\"16\" font-weight=\"bold\">", kLeft) + escaped(text.title) +
         "</text>\n";
  svg += format("<text x=\"%.0f\" y=\"44\" fill=\"#444\">", kLeft) + escaped(text.subtitle) + "</text>\n";

  // Under everything else, the steps at which a plotted element's output
  // sat at its upper (red) or lower (blue) limit: shaded over the panel's
  // height for one element; for several, a lane of the element's colour
  // each, along the top edge for the upper limit and the bottom edge for the lower.
  const double plotLeft = lower.px(0.0), plotRight = lower.px(stepCount);
  bool anyAtUpper = false, anyAtLower = false, anyWrap = false;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const PlotSeries::Kind kind = series[i].kind;
    if (kind != PlotSeries::Kind::AtUpper && kind != PlotSeries::Kind::AtLower) continue;
    const bool atUpper = kind == PlotSeries::Kind::AtUpper;
    const double lane = static_cast<double>(series[i].element) * kLane;
    const double top = oneElement ? lower.top : (atUpper ? lower.top + lane : lower.bottom - lane - kLane);
    const double height = oneElement ? lower.bottom - lower.top : kLane;
    const std::string fill = oneElement ? (atUpper ? "#f4c7c3" : "#c6dbef") : colourOf(series[i], false);
    const char *opacity = oneElement ? "0.6" : "0.9";
    for (const auto &[from, to] : flagSpans(points[i], lastStep)) {
      (atUpper ? anyAtUpper : anyAtLower) = true;
      svg += format("<rect x=\"%.1f\" y=\"%.1f\"", lower.px(from), top) +
             format(" width=\"%.1f\" height=\"%.1f\" fill=\"", std::max(3.0, lower.px(to) - lower.px(from)), height) +
             fill + "\" fill-opacity=\"" + opacity + "\"/>\n";
    }
  }
  svg += axes(upper, false, "reference, feedback");
  svg += axes(lower, true, "controller output");
  svg += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">step</text>\n", (plotLeft + plotRight) / 2,
                kHeight - 14);

  if (showLimits) {
    for (const double limit : {text.outLow, text.outHigh}) {
      const double at = lower.py(limit);
      svg += format("<line x1=\"%.1f\" x2=\"%.1f\"", plotLeft, plotRight) +
             format(" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#555\" stroke-dasharray=\"1 3\"/>\n", at, at);
    }
  }
  // The baselines first, wide and light: where the block's output follows
  // them exactly they show as a dashed halo around it.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (isBaseline(series[i].kind)) order.push_back(i);
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (!isBaseline(series[i].kind) && !isFlag(series[i].kind)) order.push_back(i);
  }
  for (const std::size_t i : order) {
    const Frame &frame = inUpperPanel(series[i].kind) ? upper : lower;
    const char *dash = oneElement ? dashOfOneElement(series[i].kind) : dashOf(series[i].kind);
    const char *stroke = isBaseline(series[i].kind) ? "\" stroke-width=\"3\" stroke-opacity=\"0.55\""
                                                                      : "\" stroke-width=\"1.5\"";
    svg += std::string("<polyline fill=\"none\" stroke=\"") + colourOf(series[i], oneElement) + stroke + dash +
           " points=\"";
    for (const PlotRecorder::Sample &sample : points[i]) {
      svg += format("%.1f,%.1f ", frame.px(static_cast<double>(sample.step)),
                    frame.py(qToReal(sample.value, series[i].fractionLength)));
    }
    svg += "\"/>\n";
  }
  // Wrap-arounds: red marks just below the step axis.
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (series[i].kind != PlotSeries::Kind::Wrapped) continue;
    for (const auto &[from, to] : flagSpans(points[i], lastStep)) {
      anyWrap = true;
      const double x0 = lower.px(from), x1 = std::max(lower.px(to), x0 + 2.0);
      svg += format("<rect x=\"%.1f\" y=\"%.1f\"", x0, lower.bottom + 1) +
             format(" width=\"%.1f\" height=\"%.1f\" fill=\"#d00000\"/>\n", x1 - x0, 6.0);
    }
  }

  // The legend, right of the plot.
  double legendY = upper.top + 10;
  const double legendX = plotRight + 16;
  const auto legendEntry = [&](const std::string &colour, const char *dash, const std::string &label) {
    svg += format("<line x1=\"%.1f\" x2=\"%.1f\"", legendX, legendX + 28) +
           format(" y1=\"%.1f\" y2=\"%.1f\" stroke=\"", legendY, legendY) + colour + "\" stroke-width=\"1.5\"" + dash +
           "/>\n";
    svg += format("<text x=\"%.1f\" y=\"%.1f\">", legendX + 36, legendY + 4) + escaped(label) + "</text>\n";
    legendY += 20;
  };
  const auto legendBox = [&](const char *fill, const std::string &label) {
    svg += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"28\" height=\"10\" fill=\"", legendX, legendY - 5) + fill +
           "\"/>\n";
    svg += format("<text x=\"%.1f\" y=\"%.1f\">", legendX + 36, legendY + 4) + escaped(label) + "</text>\n";
    legendY += 20;
  };
  if (oneElement) {
    for (const PlotSeries &s : series) {
      if (!isFlag(s.kind)) legendEntry(colourOf(s, true), dashOfOneElement(s.kind), s.label);
    }
  } else {
    for (const PlotSeries::Kind kind : {PlotSeries::Kind::Reference, PlotSeries::Kind::Feedback,
                                        PlotSeries::Kind::BaselineFeedback, PlotSeries::Kind::Output,
                                        PlotSeries::Kind::Baseline}) {
      if (std::none_of(series.begin(), series.end(), [kind](const PlotSeries &s) { return s.kind == kind; })) continue;
      const char *name = kind == PlotSeries::Kind::Reference          ? "reference r"
                         : kind == PlotSeries::Kind::Feedback         ? "feedback fb"
                         : kind == PlotSeries::Kind::BaselineFeedback ? "float baseline's plant"
                         : kind == PlotSeries::Kind::Output           ? "output y"
                                                                      : "float baseline yf";
      legendEntry("#222", dashOf(kind), name);
    }
    for (const PlotSeries &s : series) {
      if (s.kind == PlotSeries::Kind::Reference) legendEntry(colourOf(s, false), "", "element " + std::to_string(s.element));
    }
  }
  if (showLimits) legendEntry("#555", " stroke-dasharray=\"1 3\"", "output limits");
  if (oneElement) {
    if (anyAtUpper) legendBox("#f4c7c3", "at OutHigh");
    if (anyAtLower) legendBox("#c6dbef", "at OutLow");
  } else {
    if (anyAtUpper) legendBox("#888888", "top lanes: at OutHigh");
    if (anyAtLower) legendBox("#888888", "bottom lanes: at OutLow");
  }
  if (anyWrap) legendBox("#d00000", "wrap-around");
  svg += "</svg>\n";
  return svg;
}

}  // namespace korvalin::sim
