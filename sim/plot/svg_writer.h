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

// The document's opening: the svg element, a white background, and the
// title and subtitle at the left margin.
std::string open(double width, double height, std::string_view title, std::string_view subtitle, double left);
inline constexpr const char *kClose = "</svg>\n";

}  // namespace korvalin::sim::svg
