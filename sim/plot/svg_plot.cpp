// The plot of a run as a self-contained SVG file, through the SVG writer.
#include "sim/plot/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "sim/plot/series_style.h"
#include "sim/plot/svg_writer.h"
#include "sim/text/q_format.h"

namespace korvalin::sim {

namespace {

constexpr double kWidth = 960;
constexpr double kHeight = 680;       // two panels
constexpr double kTallHeight = 840;   // three, with the panel of y - yf
constexpr double kLeft = 80;    // room for the value labels
constexpr double kRight = 210;  // room for the legend
constexpr double kTop = 64;     // room for the titles
constexpr double kBottom = 56;  // room for the step labels
constexpr double kGap = 28;     // between two panels
// Each panel's share of the height the panels take, for two and for three.
constexpr double kTwoShares[] = {0.55, 0.45};
constexpr double kThreeShares[] = {0.44, 0.33, 0.23};
// The height of an element's lane at a limit, when there are several.
constexpr double kLane = 4;

using Points = std::vector<std::vector<PlotRecorder::Sample>>;

struct Frame {
  double x0, x1, y0, y1;  // data ranges
  double top, bottom;     // the panel's pixel rows
  double px(double x) const { return kLeft + (x - x0) / (x1 - x0) * (kWidth - kLeft - kRight); }
  double py(double y) const { return bottom - (y - y0) / (y1 - y0) * (bottom - top); }
};

// Where everything goes, worked out once from the recorded points: the
// panels from the top, the output's (with the limits) second.
struct Layout {
  std::vector<Frame> panels;
  double height;
  bool oneElement;
  bool showLimits;
  PlotAxis axis;
  double plotLeft, plotRight;
  const Frame &output() const { return panels[1]; }
  const Frame &bottom() const { return panels.back(); }
};

constexpr const char *kPanelNames[] = {"reference, feedback", "controller output", "y - yf (LSB)"};

double xOf(const PlotRecorder::Sample &sample, const PlotAxis &axis) {
  return axis.time ? sample.at : static_cast<double>(sample.step);
}

// What was drawn, for the legend to explain.
struct Shown {
  bool atUpper = false, atLower = false, wrap = false;
};

// The value range of the series that pass the test, widened to hold extra
// values, with a margin; (-1, 1) when there is nothing to show.
std::pair<double, double> rangeOf(const Points &points, const std::vector<PlotSeries> &series, std::size_t panel,
                                  std::initializer_list<double> extra) {
  double low = INFINITY;
  double high = -INFINITY;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (isFlag(series[i].kind) || panelOf(series[i].kind) != panel) continue;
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

// Several elements: their lanes at a limit get bands of their own at the
// lower panel's top and bottom, clear of the lines.
void makeRoomForLanes(const std::vector<PlotSeries> &series, Frame &lower) {
  std::size_t elements = 0;
  for (const PlotSeries &s : series) elements = std::max(elements, s.element + 1);
  const double band = static_cast<double>(elements) * kLane + 2;
  const double inner = lower.bottom - lower.top - 2 * band;
  const double extra = (lower.y1 - lower.y0) * band / inner;
  lower.y0 -= extra;
  lower.y1 += extra;
}

// Panels one below the other, each over its own value range; the output's
// holds its limits too.
Layout layoutOf(const Points &points, const std::vector<PlotSeries> &series, const PlotText &text,
                const PlotAxis &axis) {
  const bool showLimits = std::isfinite(text.outLow) && std::isfinite(text.outHigh);
  const bool errorPanel = std::any_of(series.begin(), series.end(), [](const PlotSeries &s) {
    return s.kind == PlotSeries::Kind::BaselineError;
  });
  const std::size_t count = errorPanel ? 3 : 2;
  const double height = errorPanel ? kTallHeight : kHeight;
  const double *shares = errorPanel ? kThreeShares : kTwoShares;
  const double room = height - kTop - kBottom - kGap * static_cast<double>(count - 1);
  Layout layout{{}, height, true, showLimits, axis, 0.0, 0.0};
  double top = kTop;
  for (std::size_t panel = 0; panel < count; ++panel) {
    const auto [low, high] =
        panel == 1 ? rangeOf(points, series, panel, {showLimits ? text.outLow : NAN, showLimits ? text.outHigh : NAN})
                   : rangeOf(points, series, panel, {});
    const double bottom = panel + 1 == count ? height - kBottom : top + shares[panel] * room;
    layout.panels.push_back(Frame{axis.from, axis.to, low, high, top, bottom});
    top = bottom + kGap;
  }
  layout.oneElement = std::all_of(series.begin(), series.end(), [](const PlotSeries &s) { return s.element == 0; });
  if (!layout.oneElement) makeRoomForLanes(series, layout.panels[1]);
  layout.plotLeft = layout.output().px(axis.from);
  layout.plotRight = layout.output().px(axis.to);
  return layout;
}

// Grid lines, value labels, the frame and the value axis' name of one
// panel; the axis' labels below it when it is the bottom one.
std::string panelAxes(const Frame &frame, bool stepLabels, const char *valueName) {
  svg::PanelGrid grid{frame.px(frame.x0), frame.px(frame.x1), frame.top, frame.bottom, {}, {}, stepLabels};
  std::vector<svg::Tick> rows = svg::linearTicks(frame.y0, frame.y1, 6);
  // Labels wider than the margin (a wrapped run's millions of LSB) in four digits.
  if (std::any_of(rows.begin(), rows.end(), [](const svg::Tick &tick) { return tick.label.size() > 7; })) {
    for (svg::Tick &tick : rows) tick.label = svg::number(tick.value);
  }
  for (const svg::Tick &tick : rows) grid.rows.push_back({frame.py(tick.value), tick.label});
  for (const svg::Tick &tick : svg::linearTicks(frame.x0, frame.x1, 10)) {
    grid.columns.push_back({frame.px(tick.value), tick.label});
  }
  return svg::panelGrid(grid) + svg::sideText(20, (frame.top + frame.bottom) / 2, valueName);
}

// Spans of steps at which a flag series is 1: from a sample that is 1 to the
// next sample (the recorder keeps each bucket's extremes, so a span is at
// least one bucket of steps, however short the run at a limit).
std::vector<std::pair<double, double>> flagSpans(const std::vector<PlotRecorder::Sample> &samples,
                                                 const PlotAxis &axis) {
  std::vector<std::pair<double, double>> spans;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    if (samples[n].value == 0) continue;
    const double from = xOf(samples[n], axis);
    const double to = n + 1 < samples.size() ? xOf(samples[n + 1], axis) : axis.to;
    if (!spans.empty() && spans.back().second >= from) {
      spans.back().second = std::max(spans.back().second, to);
    } else {
      spans.emplace_back(from, std::max(to, from + axis.stepWidth));
    }
  }
  return spans;
}

// Under everything else, the steps at which a plotted element's output sat
// at its upper (red) or lower (blue) limit: shaded over the panel's height
// for one element; for several, a lane of the element's colour each, along
// the top edge for the upper limit and the bottom edge for the lower.
std::string limitShading(const Layout &layout, const Points &points, const std::vector<PlotSeries> &series,
                         Shown &shown) {
  const Frame &lower = layout.output();
  std::string svg;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const PlotSeries::Kind kind = series[i].kind;
    if (kind != PlotSeries::Kind::AtUpper && kind != PlotSeries::Kind::AtLower) continue;
    const bool atUpper = kind == PlotSeries::Kind::AtUpper;
    const double lane = static_cast<double>(series[i].element) * kLane;
    const double top = layout.oneElement ? lower.top : (atUpper ? lower.top + lane : lower.bottom - lane - kLane);
    const double height = layout.oneElement ? lower.bottom - lower.top : kLane;
    const std::string fill = layout.oneElement ? (atUpper ? "#f4c7c3" : "#c6dbef") : elementColour(series[i].element);
    const char *opacity = layout.oneElement ? "0.6" : "0.9";
    for (const auto &[from, to] : flagSpans(points[i], layout.axis)) {
      (atUpper ? shown.atUpper : shown.atLower) = true;
      svg += svg::rect(lower.px(from), top, std::max(3.0, lower.px(to) - lower.px(from)), height,
                       "fill=\"" + fill + "\" fill-opacity=\"" + opacity + "\"");
    }
  }
  return svg;
}

std::string limitGuides(const Layout &layout, const PlotText &text) {
  if (!layout.showLimits) return {};
  std::string svg;
  for (const double limit : {text.outLow, text.outHigh}) {
    const double at = layout.output().py(limit);
    svg += svg::line(layout.plotLeft, layout.plotRight, at, at, "stroke=\"#555\" stroke-dasharray=\"1 3\"");
  }
  return svg;
}

// The baselines first, wide and light: where the block's output follows
// them exactly they show as a dashed halo around it.
std::string signalLines(const Layout &layout, const Points &points, const std::vector<PlotSeries> &series) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (isBaseline(series[i].kind)) order.push_back(i);
  }
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (!isBaseline(series[i].kind) && !isFlag(series[i].kind)) order.push_back(i);
  }
  std::string svg;
  for (const std::size_t i : order) {
    const Frame &frame = layout.panels[panelOf(series[i].kind)];
    std::vector<svg::Point> line;
    line.reserve(points[i].size());
    for (const PlotRecorder::Sample &sample : points[i]) {
      line.push_back({frame.px(xOf(sample, layout.axis)), frame.py(qToReal(sample.value, series[i].fractionLength))});
    }
    svg += svg::polyline(line, strokeOf(series[i], layout.oneElement));
  }
  return svg;
}

// Wrap-arounds: red marks just below the step axis.
std::string wrapMarks(const Layout &layout, const Points &points, const std::vector<PlotSeries> &series, Shown &shown) {
  const Frame &lower = layout.bottom();
  std::string svg;
  for (std::size_t i = 0; i < series.size(); ++i) {
    if (series[i].kind != PlotSeries::Kind::Wrapped) continue;
    for (const auto &[from, to] : flagSpans(points[i], layout.axis)) {
      shown.wrap = true;
      const double x0 = lower.px(from), x1 = std::max(lower.px(to), x0 + 2.0);
      svg += svg::rect(x0, lower.bottom + 1, x1 - x0, 6.0, "fill=\"#d00000\"");
    }
  }
  return svg;
}

// The legend, right of the plot, one entry below the other.
class Legend {
 public:
  Legend(double x, double y) : x_(x), y_(y) {}
  void line(const std::string &stroke, const std::string &label) {
    svg_ += svg::line(x_, x_ + 28, y_, y_, stroke);
    next(label);
  }
  void box(const char *fill, const std::string &label) {
    svg_ += svg::rect(x_, y_ - 5, 28, 10, std::string("fill=\"") + fill + "\"");
    next(label);
  }
  const std::string &text() const { return svg_; }

 private:
  void next(const std::string &label) {
    svg_ += svg::text(x_ + 36, y_ + 4, label);
    y_ += 20;
  }
  double x_, y_;
  std::string svg_;
};

// One element: each signal under its label. Several: each signal's line
// style, then each element's colour.
void signalEntries(Legend &legend, const std::vector<PlotSeries> &series, bool oneElement) {
  if (oneElement) {
    for (const PlotSeries &s : series) {
      if (!isFlag(s.kind)) legend.line(legendStrokeOf(s, true), s.label);
    }
    return;
  }
  for (const PlotSeries::Kind kind : {PlotSeries::Kind::Reference, PlotSeries::Kind::Feedback,
                                      PlotSeries::Kind::BaselineFeedback, PlotSeries::Kind::Output,
                                      PlotSeries::Kind::Baseline, PlotSeries::Kind::BaselineError}) {
    const auto first = std::find_if(series.begin(), series.end(), [kind](const PlotSeries &s) { return s.kind == kind; });
    if (first != series.end()) legend.line(legendStrokeOf(*first, false), signalName(kind));
  }
  for (const PlotSeries &s : series) {
    if (s.kind == PlotSeries::Kind::Reference) {
      legend.line(std::string("stroke=\"") + elementColour(s.element) + "\" stroke-width=\"1.5\"",
                  "element " + std::to_string(s.element));
    }
  }
}

std::string legendOf(const Layout &layout, const std::vector<PlotSeries> &series, const Shown &shown) {
  Legend legend(layout.plotRight + 16, layout.panels.front().top + 10);
  signalEntries(legend, series, layout.oneElement);
  if (layout.showLimits) legend.line("stroke=\"#555\" stroke-width=\"1.5\" stroke-dasharray=\"1 3\"", "output limits");
  if (layout.oneElement) {
    if (shown.atUpper) legend.box("#f4c7c3", "at OutHigh");
    if (shown.atLower) legend.box("#c6dbef", "at OutLow");
  } else {
    if (shown.atUpper) legend.box("#888888", "top lanes: at OutHigh");
    if (shown.atLower) legend.box("#888888", "bottom lanes: at OutLow");
  }
  if (shown.wrap) legend.box("#d00000", "wrap-around");
  return legend.text();
}

}  // namespace

std::string renderSvgPlot(const PlotRecorder &recorder, const std::vector<PlotSeries> &series, const PlotText &text,
                          const PlotAxis &axis) {
  Points points;
  for (std::size_t i = 0; i < series.size(); ++i) points.push_back(recorder.points(i));
  const Layout layout = layoutOf(points, series, text, axis);
  Shown shown;
  std::string out = svg::open(kWidth, layout.height, text.title, text.subtitle, kLeft);
  out += limitShading(layout, points, series, shown);
  for (std::size_t panel = 0; panel < layout.panels.size(); ++panel) {
    out += panelAxes(layout.panels[panel], panel + 1 == layout.panels.size(), kPanelNames[panel]);
  }
  out += svg::text((layout.plotLeft + layout.plotRight) / 2, layout.height - 14, axis.name, "middle");
  out += limitGuides(layout, text);
  out += signalLines(layout, points, series);
  out += wrapMarks(layout, points, series, shown);
  out += legendOf(layout, series, shown);
  return out + svg::kClose;
}

}  // namespace korvalin::sim
