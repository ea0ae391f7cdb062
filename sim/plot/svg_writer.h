// The one SVG writer under every plot of the simulator: text escaped for
// XML, numbers in one format, axis ticks on linear and logarithmic scales.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvalin::sim::svg {

// Text for an XML element or attribute: &, <, > and " as entities, and the
// bytes a message would escape (control bytes, DEL, bytes outside valid
// UTF-8) shown as the messages show them, \n, \t, \r or \xNN, since XML 1.0
// allows no control characters and a plot should show what the text held.
std::string escaped(std::string_view text);

// A pixel coordinate: one decimal.
std::string at(double value);

// A value for a tick label or a point's caption: four significant digits.
std::string number(double value);

// printf-style text with up to two numbers, sized so nothing is cut.
std::string format(const char *pattern, double a, double b = 0.0);

// Ticks at 1, 2 or 5 times a power of ten between low and high, about
// `wanted` of them; each with its label, printed with the decimals the step
// needs (and 0 rather than -0).
struct Tick {
  double value;
  std::string label;
};
std::vector<Tick> linearTicks(double low, double high, int wanted);

// Ticks at the powers of ten from low to high (both > 0), labelled "1e-5";
// every second or third power when there are many.
std::vector<Tick> logTicks(double low, double high);

// <text> at (x, y) with the anchor (start, middle, end), the size and any
// extra attributes, the content escaped.
std::string text(double x, double y, std::string_view content, const char *anchor = "start", int size = 12,
                 std::string_view extra = "");

// <text> turned to run upwards, centred on (x, y): a value axis' name.
std::string sideText(double x, double y, std::string_view content, int size = 12);

// A line from (x1, y1) to (x2, y2); extra holds its stroke attributes.
std::string line(double x1, double x2, double y1, double y2, std::string_view extra = "");

// A rectangle; extra holds its fill and stroke attributes.
std::string rect(double x, double y, double width, double height, std::string_view extra);

// An open line through the points; attributes hold its stroke.
struct Point {
  double x, y;
};
std::string polyline(const std::vector<Point> &points, std::string_view attributes);

// Two strokes crossing at (x, y), r from the centre each way: a wrap's mark.
std::string cross(double x, double y, double r, std::string_view colour);

// A panel's frame and grid in pixels: light lines across at the value
// ticks, labelled left of the frame, and up at the position ticks,
// labelled below it unless labelColumns is false; then the frame.
struct GridLine {
  double at;  // pixel row (rows) or column (columns)
  std::string label;
};
struct PanelGrid {
  double left, right, top, bottom;
  std::vector<GridLine> rows;
  std::vector<GridLine> columns;
  bool labelColumns = true;
  const char *frameStroke = "#222";
};
std::string panelGrid(const PanelGrid &grid);

// The svg element (12-point sans-serif) and a white background.
std::string document(double width, double height);

// The document's opening: the svg element, a white background, and the
// title and subtitle at the left margin.
std::string open(double width, double height, std::string_view title, std::string_view subtitle, double left);
inline constexpr const char *kClose = "</svg>\n";

}  // namespace korvalin::sim::svg
