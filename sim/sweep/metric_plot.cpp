// The sweep's plot: a metric over one swept axis as a curve, over two as a heatmap.
#include "sim/sweep/metric_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "sim/plot/svg_writer.h"
#include "sim/text/number_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {

namespace {

// Draws the best run for each value, or pair of values, of the swept options as one SVG text.
// renderMetricPlot picks the first one or two swept axes and writes the titles, then hands over to
// curve or heatmap. Both first let bestCells reduce the runs to one cell per plotted position,
// then let valueScale fit a scale to those cells, and place or colour every mark through that
// scale. A NaN cell value means nothing to show there, and both drawings must test for it before
// they use the scale.
constexpr double kWidth = 960;
constexpr double kHeight = 600;
constexpr double kLeft = 110;
constexpr double kRight = 190;  // room for the legend
constexpr double kTop = 96;
constexpr double kBottom = 70;
// With the margins above, the plot area is 660 wide and 434 high; the size limits for cell labels
// in heatmap work against these numbers.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;

using svg::at;
using svg::escaped;
using svg::number;

// The text is escaped, but extra goes into the tag as it is, so it must be valid attribute text
// that begins with a space.
std::string textAt(double x, double y, const std::string &text, const char *anchor, int size,
                   const char *extra = "") {
  return "<text x=\"" + at(x) + "\" y=\"" + at(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
         std::to_string(size) + "\"" + extra + ">" + escaped(text) + "</text>\n";
}

std::string cross(double x, double y, double r) { return svg::cross(x, y, r, "#d00000"); }

// A value axis, linear or (for the float error, which spans decades)
// logarithmic: where a value sits between the axis' ends, and its ticks.
struct ValueScale {
  bool logarithmic = false;
  double low = 0.0, high = 1.0;  // the ends, in the scale's own units (log10 for a log axis)
  double share(double value) const {
    // A log axis lifts values below its lower end up to that end, so an error of 0 gives a share
    // of 0 and not minus infinity. A linear share may fall outside 0 to 1. The division needs high
    // above low, which valueScale provides.
    const double v = logarithmic ? std::log10(std::max(value, std::pow(10.0, low))) : value;
    return (v - low) / (high - low);
  }
  std::vector<svg::Tick> ticks(int wanted) const {
    // The ends are exponents here, so they are turned back into values first; wanted counts only
    // for a linear axis.
    if (logarithmic) return svg::logTicks(std::pow(10.0, low), std::pow(10.0, high));
    return svg::linearTicks(low, high, wanted);
  }
};

// The metrics drawn on a logarithmic scale, by curve and heatmap alike.
bool isFloatError(Metric metric) {
  return metric == Metric::FloatError || metric == Metric::FloatRms || metric == Metric::FloatErrorLsb ||
         metric == Metric::FloatRmsLsb;
}

// A perceptually even scale from dark purple (low, best) to yellow (high).
std::string colourAt(double share) {
  static constexpr std::array<std::array<double, 3>, 5> kStops{{
      {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
  // Spreads the share over the four gaps between the five stops: 0.6 becomes 2.4, which is 0.4 of
  // the way from the third stop to the fourth, "#39a77b". The index below is capped at 3, so that
  // a share of 1 ends on the last stop and does not read past it.
  share = std::clamp(share, 0.0, 1.0) * (kStops.size() - 1);
  const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(share), kStops.size() - 2);
  const double f = share - static_cast<double>(i);
  // Exactly "#", six hex digits and the closing null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(kStops[i][0] + f * (kStops[i + 1][0] - kStops[i][0])),
                static_cast<int>(kStops[i][1] + f * (kStops[i + 1][1] - kStops[i][1])),
                static_cast<int>(kStops[i][2] + f * (kStops[i + 1][2] - kStops[i][2])));
  return text;
}

// The best run at each combination of the plotted axes' values.
struct Cell {
  // Set once a run has taken the cell, even if that run's metric is NaN. A cell no run reached
  // keeps a NaN value as well, so both are drawn as having no value.
  bool any = false;
  double value = std::numeric_limits<double>::quiet_NaN();
  bool wrapped = false;
};

std::vector<Cell> bestCells(const Grid &grid, const std::vector<RankedRun> &runs, Metric metric,
                            const std::vector<std::size_t> &axes, std::size_t columns) {
  std::size_t rows = axes.size() > 1 ? grid.axes()[axes[0]].values.size() : 1;
  std::vector<Cell> cells(rows * columns);
  for (const std::size_t i : rankOrder(runs, metric)) {
    const std::vector<std::size_t> c = grid.coordinatesOf(runs[i].run);
    // Coordinates cover every axis of the grid, so they are picked by axis number. With two axes
    // the first gives the row: row 1, column 2 of 3 columns is cell 5.
    const std::size_t index = axes.size() > 1 ? c[axes[0]] * columns + c[axes[1]] : c[axes[0]];
    Cell &cell = cells[index];
    // Runs come in rank order, so the first to reach a cell is its best one and later runs must
    // not replace it.
    if (cell.any) continue;
    cell = Cell{true, runs[i].facts.metrics[static_cast<std::size_t>(metric)], runs[i].facts.wrapped != 0};
  }
  return cells;
}

std::string header(const std::string &title, const std::string &subtitle) {
  return svg::document(kWidth, kHeight) + textAt(kWidth / 2, 30, title, "middle", 18, " font-weight=\"bold\"") +
         textAt(kWidth / 2, 52, subtitle, "middle", 13, " fill=\"#444\"");
}

// The scale that holds every cell's value: for the float error the decades
// of its positive values (a 0, an exact match, sits at the bottom), else
// the values' span. The text says why there is nothing to show, if so.
std::string valueScale(const std::vector<Cell> &cells, bool logarithmic, double padding, ValueScale &scale) {
  scale = ValueScale{logarithmic, 0.0, 1.0};
  // Starting from crossed ends leaves low above high when no cell counts, which is the test for an
  // empty plot below.
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (const Cell &cell : cells) {
    if (!cell.any || std::isnan(cell.value) || (logarithmic && !(cell.value > 0.0))) continue;
    low = std::min(low, cell.value);
    high = std::max(high, cell.value);
  }
  if (low > high) {
    // The linear default of 0 to 1 would mean 1 to 10 here; this gives 0.1 to 1. The scale stays
    // usable, so the axes can still be drawn.
    if (logarithmic) scale = ValueScale{true, -1.0, 0.0};
    return "no run has a value of this metric";
  }
  if (logarithmic) {
    // Rounds outwards to whole decades: values from 0.00003 to 0.02 give the exponents -5 and -1.
    // If all are exactly 0.01, both ends would be -2, so the upper one is raised to -1 to keep the
    // span above zero.
    scale.low = std::floor(std::log10(low));
    scale.high = std::max(std::ceil(std::log10(high)), scale.low + 1.0);
    return {};
  }
  // A single value would leave no span to divide by: 5 is widened to 4.5 and 5.5, and 0 to -1 and
  // 1.
  if (low == high) {
    low -= low == 0 ? 1 : std::fabs(low) * 0.1;
    high += high == 0 ? 1 : std::fabs(high) * 0.1;
  }
  const double margin = (high - low) * padding;
  scale.low = low - margin;
  scale.high = high + margin;
  return {};
}

std::string curve(const Grid &grid, const std::vector<RankedRun> &runs, Metric metric, std::size_t axisIndex,
                  const std::string &metricLabel) {
  const GridAxis &axis = grid.axes()[axisIndex];
  const std::vector<Cell> cells = bestCells(grid, runs, metric, {axisIndex}, axis.values.size());
  ValueScale scale;
  const std::string empty = valueScale(cells, isFloatError(metric), 0.05, scale);
  double x0 = axis.values.front().value, x1 = x0;
  for (const GridValue &v : axis.values) {
    x0 = std::min(x0, v.value);
    x1 = std::max(x1, v.value);
  }
  // Repeated values such as "2,2" give an axis without width, which px would divide by; it becomes
  // 1 to 3.
  if (x0 == x1) {
    x0 -= 1;
    x1 += 1;
  }
  const auto px = [&](double x) { return kLeft + (x - x0) / (x1 - x0) * kPlotWidth; };
  // SVG counts y downwards, so the share is taken off the bottom edge.
  const auto py = [&](double y) { return kTop + kPlotHeight - scale.share(y) * kPlotHeight; };
  svg::PanelGrid frame{kLeft, kLeft + kPlotWidth, kTop, kTop + kPlotHeight, {}, {}, true, "#888"};
  for (const svg::Tick &t : scale.ticks(6)) frame.rows.push_back({py(t.value), t.label});
  for (const svg::Tick &t : svg::linearTicks(x0, x1, 8)) frame.columns.push_back({px(t.value), t.label});
  std::string svg = svg::panelGrid(frame);
  std::string path;
  bool anyWrapped = false;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (std::isnan(cells[i].value)) {
      path += " ";  // a gap: the next point starts a new line
      continue;
    }
    // A point's text ends in its y number, so a space at the end can only be a gap. Point, gap,
    // point, point therefore gives M, M, L. The points join in the order the axis lists its
    // values, not by size.
    path += path.empty() || path.back() == ' ' ? 'M' : 'L';
    path += at(px(axis.values[i].value));
    path += ' ';
    path += at(py(cells[i].value));
  }
  svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"2\"/>\n";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (std::isnan(cells[i].value)) continue;
    const double x = px(axis.values[i].value), y = py(cells[i].value);
    svg += "<circle cx=\"" + at(x) + "\" cy=\"" + at(y) + "\" r=\"3.5\" fill=\"#1f77b4\"/>\n";
    if (cells[i].wrapped) {
      svg += cross(x, y, 6);
      anyWrapped = true;
    }
  }
  svg += textAt(kLeft + kPlotWidth / 2, kHeight - 24, axis.option, "middle", 14);
  svg += svg::sideText(30, kTop + kPlotHeight / 2, metricLabel, 14);
  const double lx = kLeft + kPlotWidth + 20;
  svg += "<line x1=\"" + at(lx) + "\" x2=\"" + at(lx + 24) + "\" y1=\"" + at(kTop + 10) + "\" y2=\"" + at(kTop + 10) +
         "\" stroke=\"#1f77b4\" stroke-width=\"2\"/>\n" + textAt(lx + 32, kTop + 14, "best run", "start", 12);
  if (anyWrapped) svg += cross(lx + 12, kTop + 34, 6) + textAt(lx + 32, kTop + 38, "something wrapped", "start", 12);
  // Written last, so it lies on top of the empty frame.
  if (!empty.empty()) svg += textAt(kLeft + kPlotWidth / 2, kTop + kPlotHeight / 2, empty, "middle", 16);
  return svg;
}

std::string heatmap(const Grid &grid, const std::vector<RankedRun> &runs, Metric metric,
                    const std::vector<std::size_t> &axes) {
  const GridAxis &down = grid.axes()[axes[0]];
  const GridAxis &across = grid.axes()[axes[1]];
  const std::size_t rows = down.values.size(), columns = across.values.size();
  const std::vector<Cell> cells = bestCells(grid, runs, metric, axes, columns);
  ValueScale scale;
  // The returned text is not needed, since without values every cell is grey and the legend says
  // so. No padding is asked for, so on a linear scale the lowest value gets the first colour and
  // the highest the last.
  valueScale(cells, isFloatError(metric), 0.0, scale);
  const double w = kPlotWidth / static_cast<double>(columns), h = kPlotHeight / static_cast<double>(rows);
  // The pattern's id is what the fill "url(#wrapped)" refers to, in the cells and in the legend.
  std::string svg =
      "<defs><pattern id=\"wrapped\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
      "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#f6c6c2\"/>"
      "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"8\" stroke=\"#d00000\" stroke-width=\"3\"/></pattern></defs>\n";
  bool anyWrapped = false, anyMissing = false;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const Cell &cell = cells[r * columns + c];
      const double x = kLeft + static_cast<double>(c) * w, y = kTop + static_cast<double>(r) * h;
      // Missing comes before wrapped in the choice of fill: a wrapped run without a value is grey,
      // but still gets its cross.
      const bool missing = std::isnan(cell.value);
      anyMissing = anyMissing || missing;
      // A wrapped cell is hatched in red, off the colour scale, so that its
      // value is never read as a good one.
      const std::string fill = missing ? std::string("#c8c8c8")
                                       : cell.wrapped ? std::string("url(#wrapped)") : colourAt(scale.share(cell.value));
      // Half a unit is added to each side so that neighbours overlap and no thin line of
      // background shows between them.
      svg += "<rect x=\"" + at(x) + "\" y=\"" + at(y) + "\" width=\"" + at(w + 0.5) + "\" height=\"" + at(h + 0.5) +
             "\" fill=\"" + fill + "\"/>\n";
      // Values are written only where they fit: up to 15 columns (660 / 15 = 44) and 24 rows (434
      // / 24 is just over 18). One more of either and no cell has a label.
      if (w >= 44 && h >= 18 && !missing) {
        // The upper part of the colour scale and the pale hatching need dark text; the darker
        // colours get white.
        const bool light = cell.wrapped || scale.share(cell.value) > 0.6;
        svg += textAt(x + w / 2, y + h / 2 + 4, number(cell.value), "middle", 11, light ? "" : " fill=\"white\"");
      }
      if (cell.wrapped) {
        // In the corner when the cell shows its value, so that both stay readable.
        const double size = std::min({w, h, 24.0}) * 0.3;
        const bool labelled = w >= 44 && h >= 18 && !missing;
        svg += labelled ? cross(x + w - size - 4, y + size + 4, size) : cross(x + w / 2, y + h / 2, size);
        anyWrapped = true;
      }
    }
  }
  // Axis labels: every value when they fit, else about twelve of them.
  const std::size_t everyColumn = std::max<std::size_t>(1, columns / 12);
  for (std::size_t c = 0; c < columns; c += everyColumn) {
    svg += textAt(kLeft + (static_cast<double>(c) + 0.5) * w, kTop + kPlotHeight + 18, across.values[c].text, "middle", 12);
  }
  const std::size_t everyRow = std::max<std::size_t>(1, rows / 16);
  for (std::size_t r = 0; r < rows; r += everyRow) {
    svg += textAt(kLeft - 8, kTop + (static_cast<double>(r) + 0.5) * h + 4, down.values[r].text, "end", 12);
  }
  svg += textAt(kLeft + kPlotWidth / 2, kHeight - 24, across.option, "middle", 14);
  svg += svg::sideText(30, kTop + kPlotHeight / 2, down.option, 14);
  // The legend: the colour scale with its values, then the marks.
  const double lx = kLeft + kPlotWidth + 30, barHeight = kPlotHeight * 0.6;
  svg += textAt(lx, kTop - 38, std::string(metricName(metric).option), "start", 12, " font-weight=\"bold\"") +
         textAt(lx, kTop - 24, "(" + std::string(metricName(metric).unit) + ")", "start", 11) +
         textAt(lx, kTop - 10, "lower is better", "start", 11);
  for (int i = 0; i < 50; ++i) {
    // Fifty strips stacked from the bottom up, the last one ending at kTop. Dividing the colour's
    // share by 49 lets the first and last strip show the exact end colours.
    svg += "<rect x=\"" + at(lx) + "\" y=\"" + at(kTop + barHeight * (1 - (i + 1) / 50.0)) + "\" width=\"20\" height=\"" +
           at(barHeight / 50 + 0.5) + "\" fill=\"" + colourAt(i / 49.0) + "\"/>\n";
  }
  for (const svg::Tick &t : scale.ticks(5)) {
    const double share = scale.share(t.value);
    // A tick beyond the ends would be written off the bar; the small tolerance keeps an end tick
    // that rounding has pushed just outside.
    if (share < -1e-9 || share > 1 + 1e-9) continue;
    svg += textAt(lx + 26, kTop + barHeight * (1 - share) + 4, t.label, "start", 11);
  }
  double ly = kTop + barHeight + 30;
  if (anyWrapped) {
    svg += "<rect x=\"" + at(lx) + "\" y=\"" + at(ly - 12) + "\" width=\"20\" height=\"14\" fill=\"url(#wrapped)\"/>\n" +
           cross(lx + 10, ly - 5, 5) + textAt(lx + 26, ly, "wrapped (off scale)", "start", 12);
    // Makes room for the next mark; when nothing wrapped, "no value" takes this place instead.
    ly += 22;
  }
  if (anyMissing) {
    svg += "<rect x=\"" + at(lx) + "\" y=\"" + at(ly - 12) + "\" width=\"20\" height=\"14\" fill=\"#c8c8c8\"/>\n" +
           textAt(lx + 26, ly, "no value", "start", 12);
  }
  return svg;
}

}  // namespace

void checkPlottable(const Grid &grid) {
  if (grid.sweptAxes().empty()) {
    throw UsageError("--plot: the grid sweeps no option; give one option two or more values to plot over");
  }
}

std::string renderMetricPlot(const Grid &grid, const std::vector<RankedRun> &runs, Metric metric,
                             const std::string &subtitle) {
  const std::vector<std::size_t> swept = grid.sweptAxes();
  const MetricName &name = metricName(metric);
  const std::string label = std::string(name.option) + " (" + std::string(name.unit) + ", lower is better)";
  // With three or more swept options only the first two are plotted, and each cell shows the best
  // run over the others. At least one swept axis is required, as swept[0] is read below without a
  // test; checkPlottable refuses a grid that has none.
  const std::size_t plotted = swept.size() == 1 ? 1 : 2;
  std::string rest;
  for (std::size_t i = plotted; i < swept.size(); ++i) {
    // Joins the names as a sentence would: one gives "c", two "c and d", three "c, d and e".
    rest += (i == plotted ? "" : i + 1 == swept.size() ? " and " : ", ") + grid.axes()[swept[i]].option;
  }
  std::string svg = header(std::string(name.option) + " over " +
                               (plotted == 1 ? grid.axes()[swept[0]].option
                                             : grid.axes()[swept[0]].option + " and " + grid.axes()[swept[1]].option),
                           subtitle + (rest.empty() ? "" : "; each " + std::string(plotted == 1 ? "point" : "cell") +
                                                               " the best run over " + rest));
  svg += swept.size() == 1 ? curve(grid, runs, metric, swept[0], label)
                           : heatmap(grid, runs, metric, {swept[0], swept[1]});
  // Neither drawing closes the document that header began, so it is closed once here.
  return svg + "</svg>\n";
}

}  // namespace korvalin::sim::sweep
