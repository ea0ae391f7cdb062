// The design's plot, through the simulator's SVG writer.
#include "sim/design/design_plot.h"

#include <algorithm>
#include <cmath>

#include "sim/analysis/headroom.h"
#include "sim/plot/svg_writer.h"

namespace korvalin::sim::design {

namespace {

// Draws the search result as one SVG string, with fraction lengths across and the error on a log
// axis upwards. A Frame, fitted to the positive finite errors, maps both axes to drawing units,
// and the bands, grid, curves and marks share it so that they line up. SVG paints in document
// order, so the bands are appended first and the marks after the curves.
constexpr double kWidth = 900;
constexpr double kHeight = 520;
constexpr double kLeft = 80;
constexpr double kRight = 200;  // room for the legend
constexpr double kTop = 70;
constexpr double kBottom = 56;

struct Frame {
  double logLow, logHigh;  // log10 of the value axis' ends
  double px(double q) const {
    // Each fraction length owns a column of equal width with its value at the centre, hence the
    // half steps. For Q1 to Q29 the plot area of 620 units gives columns of about 21.4, so px(0.5)
    // is 80, px(1) about 90.7 and px(29.5) is 700.
    return kLeft + (q - (kLowestAcceptedQ - 0.5)) / (kHighestAcceptedQ - kLowestAcceptedQ + 1) * (kWidth - kLeft - kRight);
  }
  double py(double value) const {
    // Clamping keeps a value outside the decades on the plot's edge. The division below needs
    // logHigh above logLow, which frameOf ensures.
    const double at = std::clamp(std::log10(value), logLow, logHigh);
    return kHeight - kBottom - (at - logLow) / (logHigh - logLow) * (kHeight - kTop - kBottom);
  }
};

// The decades that hold every positive value, with a little room; 1e-9 to 1 when there is none.
Frame frameOf(const DesignResult &result) {
  double low = INFINITY, high = -INFINITY;
  for (const FractionLengthRow &row : result.rows) {
    for (const std::optional<double> &v : {row.floatErrorLargest, row.floatErrorRms}) {
      // Zero has no logarithm and an infinite value would stretch the axis without limit, so
      // neither takes part in the fit.
      if (!v || !(*v > 0.0) || !std::isfinite(*v)) continue;
      low = std::min(low, *v);
      high = std::max(high, *v);
    }
  }
  // With no usable value, low is still infinity and high minus infinity, so the comparison fails
  // and the fixed range is used.
  if (!(low <= high)) return Frame{-9.0, 0.0};
  // Errors from 3e-6 to 2e-3 give -6 to -2. The upper end is at least one decade above the lower:
  // a lone value of 100 would give 2 to 2, and becomes 2 to 3.
  return Frame{std::floor(std::log10(low)), std::max(std::ceil(std::log10(high)), std::floor(std::log10(low)) + 1)};
}

std::string polyline(const Frame &frame, const DesignResult &result, bool largest, const char *colour, const char *dash) {
  std::vector<svg::Point> points;
  for (const FractionLengthRow &row : result.rows) {
    const std::optional<double> &v = largest ? row.floatErrorLargest : row.floatErrorRms;
    // A row without a positive value is left out, so the line joins its neighbours directly. An
    // infinite value does pass here, and py pins it to the top edge.
    if (!v || !(*v > 0.0)) continue;
    points.push_back({frame.px(row.fractionLength), frame.py(*v)});
  }
  return svg::polyline(points, std::string("stroke=\"") + colour + "\" stroke-width=\"1.8\"" + dash);
}

}  // namespace

std::string renderDesignPlot(const DesignResult &result, const std::string &subtitle) {
  const Frame frame = frameOf(result);
  const double top = kTop, bottom = kHeight - kBottom;
  const double left = frame.px(kLowestAcceptedQ - 0.5), right = frame.px(kHighestAcceptedQ + 0.5);
  std::string out = svg::open(kWidth, kHeight, "Fraction length by search: the float error over Q", subtitle, kLeft);

  // Behind everything, the fraction lengths at which some scenario wrapped
  // (red) or kept less than the margin (amber).
  for (const FractionLengthRow &row : result.rows) {
    if (row.held) continue;
    const char *fill = row.clean ? "#fde5b8" : "#f6c6c2";
    // The mapping is linear, so the width of one column, taken at the left end, fits all bands.
    out += svg::rect(frame.px(row.fractionLength - 0.5), top, frame.px(1.5) - frame.px(0.5), bottom - top,
                     std::string("fill=\"") + fill + "\"");
  }
  // The grid, the ticks and the frame.
  svg::PanelGrid grid{left, right, top, bottom, {}, {}, true};
  // The frame holds exponents while logTicks is given values, so the ends are raised back to
  // powers of ten.
  for (const svg::Tick &tick : svg::logTicks(std::pow(10.0, frame.logLow), std::pow(10.0, frame.logHigh))) {
    grid.rows.push_back({frame.py(tick.value), tick.label});
  }
  for (int q = kLowestAcceptedQ; q <= kHighestAcceptedQ; q += 4) grid.columns.push_back({frame.px(q), "Q" + std::to_string(q)});
  out += svg::panelGrid(grid);
  out += svg::text((left + right) / 2, kHeight - 14, "fraction length", "middle");
  out += svg::sideText(22, (top + bottom) / 2, "|y - yf|, real units (log)");

  // The margin's limit: the answer and the first fraction length past it.
  if (result.recommended) {
    // Half a step past the answer is the border between two columns: for Q20 the line stands at
    // 20.5, so Q20 lies to its left and Q21 to its right.
    const double x = frame.px(*result.recommended + 0.5);
    out += svg::line(x, x, top, bottom, "stroke=\"#333\" stroke-width=\"1.5\" stroke-dasharray=\"6 3\"");
    out += svg::text(x - 4, top + 14, "Q" + std::to_string(*result.recommended) + ", margin " +
                                          std::to_string(result.marginBits) + " bit" + (result.marginBits == 1 ? "" : "s"),
                     "end", 12, "font-weight=\"bold\"");
  }
  out += polyline(frame, result, true, "#1f77b4", "");
  out += polyline(frame, result, false, "#2ca02c", " stroke-dasharray=\"5 3\"");
  // Each fraction length's mark on the largest error: a dot when it holds, a cross when it wraps.
  for (const FractionLengthRow &row : result.rows) {
    const double x = frame.px(row.fractionLength);
    // With no positive error to place it by, the mark goes just below the top edge, so the row
    // still shows its verdict.
    const double y = row.floatErrorLargest && *row.floatErrorLargest > 0.0 ? frame.py(*row.floatErrorLargest) : top + 8;
    if (!row.clean) {
      out += svg::cross(x, y, 5, "#c00000");
    } else {
      out += "<circle cx=\"" + svg::at(x) + "\" cy=\"" + svg::at(y) + "\" r=\"4\" fill=\"" +
             (row.held ? "#1f77b4" : "#e08a00") + "\"/>\n";
    }
  }

  // The legend.
  const double lx = right + 16;
  double ly = top + 10;
  // The mark is built from ly before the call, and the call then moves ly down by 22, so each
  // entry is drawn on its own line in the order of the calls.
  const auto entry = [&](const std::string &mark, const std::string &label) {
    out += mark + svg::text(lx + 28, ly + 4, label);
    ly += 22;
  };
  entry("<line x1=\"" + svg::at(lx) + "\" x2=\"" + svg::at(lx + 20) + "\" y1=\"" + svg::at(ly) + "\" y2=\"" + svg::at(ly) +
            "\" stroke=\"#1f77b4\" stroke-width=\"1.8\"/>\n",
        "largest |y - yf|");
  entry("<line x1=\"" + svg::at(lx) + "\" x2=\"" + svg::at(lx + 20) + "\" y1=\"" + svg::at(ly) + "\" y2=\"" + svg::at(ly) +
            "\" stroke=\"#2ca02c\" stroke-width=\"1.8\" stroke-dasharray=\"5 3\"/>\n",
        "RMS of y - yf");
  entry("<circle cx=\"" + svg::at(lx + 10) + "\" cy=\"" + svg::at(ly) + "\" r=\"4\" fill=\"#1f77b4\"/>\n", "holds, with the margin");
  entry("<rect x=\"" + svg::at(lx) + "\" y=\"" + svg::at(ly - 6) + "\" width=\"20\" height=\"12\" fill=\"#fde5b8\"/>\n" +
            "<circle cx=\"" + svg::at(lx + 10) + "\" cy=\"" + svg::at(ly) + "\" r=\"4\" fill=\"#e08a00\"/>\n",
        "clean, short of the margin");
  entry("<rect x=\"" + svg::at(lx) + "\" y=\"" + svg::at(ly - 6) + "\" width=\"20\" height=\"12\" fill=\"#f6c6c2\"/>\n" +
            svg::cross(lx + 10, ly, 5, "#c00000"),
        "wraps in some scenario");
  // Follows the same condition as the limit line, so the legend explains that line only when it is
  // drawn.
  if (result.recommended) {
    entry("<line x1=\"" + svg::at(lx + 10) + "\" x2=\"" + svg::at(lx + 10) + "\" y1=\"" + svg::at(ly - 8) + "\" y2=\"" +
              svg::at(ly + 8) + "\" stroke=\"#333\" stroke-width=\"1.5\" stroke-dasharray=\"6 3\"/>\n",
          "the answer");
  }
  return out + svg::kClose;
}

}  // namespace korvalin::sim::design
