// The one SVG writer under every plot: escaping, numbers, ticks.
#include "sim/plot/svg_writer.h"

#include <cmath>
#include <cstdio>

#include "sim/text/quoted_text.h"

namespace korvalin::sim::svg {

// The bytes go through printableText first and only then through the entity table, so an entity
// made here is never itself rewritten. Each character is replaced on its own: a<b comes out as
// a&lt;b. An apostrophe passes unchanged, so an attribute value built from this must stand in
// double quotes.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : printableText(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string at(double value) { return format("%.1f", value); }

std::string number(double value) { return format("%.4g", value); }

// Measures with a null buffer first, then prints into a string of that length. Both numbers are
// passed each time; a pattern with one conversion leaves b unread, which C allows. The pattern may
// hold at most two conversions, both for doubles.
std::string format(const char *pattern, double a, double b) {
  const int length = std::snprintf(nullptr, 0, pattern, a, b);
  // A negative length is snprintf's error result; returning here keeps it out of the unsigned size
  // below.
  if (length <= 0) return std::string();
  // The extra byte is for the terminator snprintf writes, and pop_back takes it off again.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, a, b);
  text.pop_back();
  return text;
}

// Takes the first step of 1, 2, 5 or 10 times a power of ten that reaches the rough spacing. For 0
// to 10 with 4 wanted, rough is 2.5 and power 1, so the step goes 1, 2, 5 and the ticks are 0, 5
// and 10. The negated test also turns away NaN limits.
std::vector<Tick> linearTicks(double low, double high, int wanted) {
  std::vector<Tick> ticks;
  if (!(high > low) || wanted < 1) return ticks;
  const double rough = (high - low) / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {2.0, 5.0, 10.0}) {
    if (step >= rough) break;
    step = power * factor;
  }
  // A step of 0.5 has a floored logarithm of -1 and so gets one decimal; steps of 1 and more get
  // none. The 1e-9 keeps a power of ten from falling one decade low through rounding.
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  for (int k = 0;; ++k) {
    // Computed from k each time, so rounding errors do not add up along the axis. The slack here
    // and in the next test keeps a tick that lies on an end of the range.
    const double value = std::ceil(low / step - 1e-9) * step + k * step;
    if (value > high + 1e-9 * step) break;
    // A value that is zero but for rounding would otherwise be labelled -0 or -0.0.
    const double shown = std::fabs(value) < 1e-9 * step ? 0.0 : value;
    char label[64];
    std::snprintf(label, sizeof label, "%.*f", decimals, shown);
    ticks.push_back(Tick{shown, label});
  }
  return ticks;
}

// Equal limits are allowed and give one tick if they are a power of ten. With no power between
// them, as from 2 to 5, first is 1 and last 0, and the list stays empty.
std::vector<Tick> logTicks(double low, double high) {
  std::vector<Tick> ticks;
  if (!(low > 0.0) || !(high >= low)) return ticks;
  const int first = static_cast<int>(std::ceil(std::log10(low) - 1e-9));
  const int last = static_cast<int>(std::floor(std::log10(high) + 1e-9));
  // From 1e-5 to 1e5 the span is 10, so every second power is kept: -5, -3, -1, 1, 3 and 5.
  const int every = last - first > 16 ? 3 : (last - first > 8 ? 2 : 1);
  for (int p = first; p <= last; ++p) {
    if ((p - first) % every != 0) continue;
    ticks.push_back(Tick{std::pow(10.0, p), "1e" + std::to_string(p)});
  }
  return ticks;
}

// The anchor and size are left out when they equal what applies anyway: SVG's own default start
// and the 12 that document() sets. Only content is escaped; extra goes in as markup.
std::string text(double x, double y, std::string_view content, const char *anchor, int size, std::string_view extra) {
  std::string svg = "<text x=\"" + at(x) + "\" y=\"" + at(y) + "\"";
  if (std::string_view(anchor) != "start") svg += std::string(" text-anchor=\"") + anchor + "\"";
  if (size != 12) svg += " font-size=\"" + std::to_string(size) + "\"";
  if (!extra.empty()) {
    svg += ' ';
    svg += extra;
  }
  return svg + ">" + escaped(content) + "</text>\n";
}

std::string sideText(double x, double y, std::string_view content, int size) {
  return "<text transform=\"translate(" + at(x) + " " + at(y) + ") rotate(-90)\" text-anchor=\"middle\"" +
         (size != 12 ? " font-size=\"" + std::to_string(size) + "\"" : std::string()) + ">" + escaped(content) +
         "</text>\n";
}

// Both x values come before both y values, so a level line passes the same y twice at the end.
std::string line(double x1, double x2, double y1, double y2, std::string_view extra) {
  return "<line x1=\"" + at(x1) + "\" x2=\"" + at(x2) + "\" y1=\"" + at(y1) + "\" y2=\"" + at(y2) + "\"" +
         (extra.empty() ? "" : " ") + std::string(extra) + "/>\n";
}

std::string rect(double x, double y, double width, double height, std::string_view extra) {
  return "<rect x=\"" + at(x) + "\" y=\"" + at(y) + "\" width=\"" + at(width) + "\" height=\"" + at(height) + "\" " +
         std::string(extra) + "/>\n";
}

std::string polyline(const std::vector<Point> &points, std::string_view attributes) {
  std::string svg = "<polyline fill=\"none\" " + std::string(attributes) + " points=\"";
  for (const Point &point : points) svg += at(point.x) + "," + at(point.y) + " ";
  return svg + "\"/>\n";
}

std::string cross(double x, double y, double r, std::string_view colour) {
  return "<path d=\"M" + at(x - r) + " " + at(y - r) + "L" + at(x + r) + " " + at(y + r) + "M" + at(x - r) + " " +
         at(y + r) + "L" + at(x + r) + " " + at(y - r) + "\" stroke=\"" + std::string(colour) +
         "\" stroke-width=\"2.5\"/>\n";
}

// One pass over each set of ticks fills two strings, since lines and labels go into separate
// groups that carry the shared stroke and fill. The frame is written last and so paints over the
// ends of the grid lines. Right must exceed left and bottom exceed top, as a rectangle cannot have
// a negative size.
std::string panelGrid(const PanelGrid &grid) {
  std::string lines = "<g stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
  std::string labels;
  for (const GridLine &row : grid.rows) {
    lines += line(grid.left, grid.right, row.at, row.at);
    labels += text(grid.left - 8, row.at + 4, row.label, "end");
  }
  for (const GridLine &column : grid.columns) {
    lines += line(column.at, column.at, grid.top, grid.bottom);
    if (grid.labelColumns) labels += text(column.at, grid.bottom + 18, column.label, "middle");
  }
  return lines + "</g>\n<g fill=\"#222\">\n" + labels + "</g>\n" +
         rect(grid.left, grid.top, grid.right - grid.left, grid.bottom - grid.top,
              std::string("fill=\"none\" stroke=\"") + grid.frameStroke + "\"");
}

// The element is left open: the caller appends its content and then kClose. The opening tag takes
// two format calls because each carries two numbers at most.
std::string document(double width, double height) {
  std::string svg = format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\"", width, height);
  svg += format(" viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n", width, height);
  return svg + "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

std::string open(double width, double height, std::string_view title, std::string_view subtitle, double left) {
  std::string svg = document(width, height);
  svg += text(left, 24, title, "start", 16, "font-weight=\"bold\"");
  svg += text(left, 44, subtitle, "start", 12, "fill=\"#444\"");
  return svg;
}

}  // namespace korvalin::sim::svg
