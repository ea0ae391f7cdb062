// The run's plot as the program writes it: its panels, the difference from
// the float baseline, the styles that tell elements and signals apart, the
// window of steps and the time axis; read as SVG structure, not pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

// An attribute's value within one element's text; empty when it has none.
std::string attribute(const std::string &element, const std::string &name) {
  const std::size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 3;
  return element.substr(from, element.find('"', from) - from);
}

// Every element of a kind, as its text up to the closing bracket.
std::vector<std::string> elements(const std::string &svg, const std::string &kind) {
  std::vector<std::string> found;
  for (std::size_t at = svg.find("<" + kind + " "); at != std::string::npos; at = svg.find("<" + kind + " ", at + 1)) {
    found.push_back(svg.substr(at, svg.find('>', at) - at + 1));
  }
  return found;
}

std::vector<std::pair<double, double>> pointsOf(const std::string &polyline) {
  std::vector<std::pair<double, double>> points;
  const std::string text = attribute(polyline, "points");
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t comma = text.find(',', at), space = text.find(' ', comma);
    points.emplace_back(std::stod(text.substr(at, comma - at)), std::stod(text.substr(comma + 1, space - comma - 1)));
    at = space + 1;
  }
  return points;
}

struct Plotted {
  ProgramResult run;
  std::string svg;
  std::string csv;
};

Plotted plotOf(const ScratchDirectory &dir, std::vector<std::string> arguments) {
  for (const std::string &extra :
       std::vector<std::string>{"--plot", dir.path("p.svg").string(), "--output", dir.path("o.csv").string()}) {
    arguments.push_back(extra);
  }
  Plotted plotted{runSimulator(arguments), "", ""};
  if (plotted.run.exitStatus == 0) {
    plotted.svg = readFile(dir.path("p.svg"));
    plotted.csv = readFile(dir.path("o.csv"));
  }
  return plotted;
}

// The frames of the panels (fill="none" rectangles), top to bottom: top and bottom pixel rows.
std::vector<std::pair<double, double>> panelsOf(const std::string &svg) {
  std::vector<std::pair<double, double>> panels;
  for (const std::string &rect : elements(svg, "rect")) {
    if (attribute(rect, "fill") != "none") continue;
    const double top = std::stod(attribute(rect, "y"));
    panels.emplace_back(top, top + std::stod(attribute(rect, "height")));
  }
  return panels;
}

TEST(RunPlot, WithTheFloatBaselineAThirdPanelShowsYMinusYfInLsb) {
  ScratchDirectory dir;
  // Q8 and a gain that does not divide evenly: y differs from yf by a fraction of an LSB, varying.
  const Plotted plotted = plotOf(dir, {"--steps", "30", "--fraction-length", "8", "--kp", "0.7", "--ki", "0.13",
                                       "--step", "0:1@3", "--compare-float"});
  ASSERT_EQ(plotted.run.exitStatus, 0) << plotted.run.err;
  const std::string &svg = plotted.svg;
  EXPECT_NE(svg.find("height=\"840\""), std::string::npos);
  const auto panels = panelsOf(svg);
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_NE(svg.find(">y - yf (LSB)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">y0 - yf0 (LSB)</text>"), std::string::npos) << "the legend names it";

  const CsvTable table = parseCsv(plotted.csv);
  const std::vector<double> y = table.reals("y0"), yf = table.reals("yf0");
  std::vector<double> lsb;
  // In LSB of Q8, to the plot's 1/256 LSB.
  for (std::size_t k = 0; k < y.size(); ++k) lsb.push_back(std::round((y[k] - yf[k]) * 65536.0) / 256.0);
  const double low = *std::min_element(lsb.begin(), lsb.end()), high = *std::max_element(lsb.begin(), lsb.end());
  ASSERT_GT(high - low, 0.05) << "the scenario must give a difference that varies";

  // The difference's line: one point per step, each at its value on the
  // panel's scale (the range plus 5 % each way), within the rounding of the
  // point and of the frame read back (0.05 pixel each).
  std::vector<std::string> lines;
  for (const std::string &line : elements(svg, "polyline")) {
    if (attribute(line, "stroke") == "#9467bd") lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u);
  const auto points = pointsOf(lines[0]);
  ASSERT_EQ(points.size(), lsb.size());
  const double y0 = low - 0.05 * (high - low), y1 = high + 0.05 * (high - low);
  const auto [top, bottom] = panels[2];
  for (std::size_t k = 0; k < points.size(); ++k) {
    EXPECT_NEAR(points[k].second, bottom - (lsb[k] - y0) / (y1 - y0) * (bottom - top), 0.151) << "step " << k;
    EXPECT_GT(points[k].second, top);
  }
  // The labels of the panel's value axis lie in that range: the scale is LSB.
  std::size_t labels = 0;
  for (const std::string &text : elements(svg, "text")) {
    const double at = std::stod(attribute(text, "y").empty() ? "0" : attribute(text, "y"));
    if (attribute(text, "text-anchor") != "end" || at < top || at > bottom + 5) continue;
    const std::size_t from = svg.find(text) + text.size();
    const double value = std::stod(svg.substr(from, svg.find('<', from) - from));
    EXPECT_GE(value, y0 - 1e-9);
    EXPECT_LE(value, y1 + 1e-9);
    ++labels;
  }
  EXPECT_GE(labels, 3u);
}

TEST(RunPlot, WithoutTheFloatBaselineThereAreTwoPanels) {
  ScratchDirectory dir;
  const Plotted plotted = plotOf(dir, {"--steps", "30"});
  ASSERT_EQ(plotted.run.exitStatus, 0) << plotted.run.err;
  EXPECT_EQ(panelsOf(plotted.svg).size(), 2u);
  EXPECT_NE(plotted.svg.find("height=\"680\""), std::string::npos);
  EXPECT_EQ(plotted.svg.find("yf"), std::string::npos);
}

TEST(RunPlot, SeveralElementsGetAColourEachAndEverySignalItsOwnStyle) {
  ScratchDirectory dir;
  const Plotted plotted = plotOf(dir, {"--steps", "40", "--width", "3", "--step", "0:1@5", "--compare-float"});
  ASSERT_EQ(plotted.run.exitStatus, 0) << plotted.run.err;
  // r, fb, y, yf, the baseline's fb and y - yf of 3 elements.
  const std::vector<std::string> lines = elements(plotted.svg, "polyline");
  ASSERT_EQ(lines.size(), 18u);
  std::set<std::pair<std::string, std::string>> styles;
  std::map<std::string, std::set<std::string>> dashesByColour, coloursByDash;
  for (const std::string &line : lines) {
    const std::string colour = attribute(line, "stroke"), dash = attribute(line, "stroke-dasharray") +
                                                                 "/" + attribute(line, "stroke-width");
    EXPECT_TRUE(styles.emplace(colour, dash).second) << "two lines look alike: " << line;
    dashesByColour[colour].insert(dash);
    coloursByDash[dash].insert(colour);
  }
  EXPECT_EQ(dashesByColour.size(), 3u) << "a colour per element";
  for (const auto &[colour, dashes] : dashesByColour) EXPECT_EQ(dashes.size(), 6u) << colour;
  for (const auto &[dash, colours] : coloursByDash) EXPECT_EQ(colours.size(), 3u) << dash;
  // No two signals share a style: the legend's samples differ.
  std::set<std::string> legend;
  for (const std::string &line : elements(plotted.svg, "line")) {
    if (attribute(line, "stroke") == "#222") {
      EXPECT_TRUE(legend.insert(attribute(line, "stroke-dasharray")).second) << line;
    }
  }
  EXPECT_EQ(legend.size(), 6u);
}

TEST(RunPlot, PlotStepsDrawsTheWindowOnly) {
  ScratchDirectory dir;
  const Plotted plotted = plotOf(dir, {"--steps", "300", "--step", "0:1@120", "--plot-steps", "100:199"});
  ASSERT_EQ(plotted.run.exitStatus, 0) << plotted.run.err;
  EXPECT_EQ(parseCsv(plotted.csv).rows.size(), 300u) << "the CSV keeps every step";
  for (const std::string &line : elements(plotted.svg, "polyline")) {
    const auto points = pointsOf(line);
    ASSERT_EQ(points.size(), 100u);
    // Steps 100 and 199 at the axis' left end and one step short of its right end.
    EXPECT_DOUBLE_EQ(points.front().first, 80.0);
    EXPECT_NEAR(points.back().first, 80.0 + 99.0 / 100.0 * 670.0, 0.051);
  }
  EXPECT_NE(plotted.svg.find(">100</text>"), std::string::npos);
  EXPECT_NE(plotted.svg.find(">200</text>"), std::string::npos);
  EXPECT_EQ(plotted.svg.find(">50</text>"), std::string::npos);
  // A window past the run's end ends with it.
  const Plotted past = plotOf(dir, {"--steps", "300", "--plot-steps", "250:1000"});
  ASSERT_EQ(past.run.exitStatus, 0) << past.run.err;
  EXPECT_EQ(pointsOf(elements(past.svg, "polyline")[0]).size(), 50u);
}

TEST(RunPlot, AnInputsTimeColumnIsTheAxisWhenItIncreases) {
  ScratchDirectory dir;
  std::string rising = "time,r,fb\n", falling = "t,r,fb\n";
  for (int k = 0; k < 40; ++k) {
    rising += std::to_string(2.5 + 0.25 * k) + ",1," + std::to_string(0.02 * k) + "\n";
    falling += std::to_string(10 - k) + ",1,0\n";
  }
  const Plotted timed = plotOf(dir, {"--input", dir.write("rising.csv", rising), "--plot-steps", "4:39"});
  ASSERT_EQ(timed.run.exitStatus, 0) << timed.run.err;
  EXPECT_NE(timed.svg.find(">time</text>"), std::string::npos);
  EXPECT_EQ(timed.svg.find(">step</text>"), std::string::npos);
  // Steps 4 to 39 at times 3.5 to 12.25, a step 0.25 wide: the axis runs from 3.5 to 12.5.
  for (const char *label : {">4</text>", ">6</text>", ">12</text>"}) EXPECT_NE(timed.svg.find(label), std::string::npos) << label;
  const auto points = pointsOf(elements(timed.svg, "polyline")[0]);
  ASSERT_EQ(points.size(), 36u);
  EXPECT_DOUBLE_EQ(points.front().first, 80.0);
  EXPECT_NEAR(points.back().first, 80.0 + (12.25 - 3.5) / 9.0 * 670.0, 0.051);

  const Plotted untimed = plotOf(dir, {"--input", dir.write("falling.csv", falling)});
  ASSERT_EQ(untimed.run.exitStatus, 0) << untimed.run.err;
  EXPECT_NE(untimed.svg.find(">step (the time column t does not increase)</text>"), std::string::npos);
}

TEST(RunPlot, PlotStepsFaultsExitWithStatus2AndWriteNothing) {
  ScratchDirectory dir;
  const std::string input = dir.write("in.csv", "r,fb\n1,0\n1,0.5\n1,1\n");
  struct Case {
    std::vector<std::string> arguments;
    const char *message;
  };
  const Case cases[] = {
      {{"--plot-steps", "1:5"}, "--plot-steps: it picks the steps of the plot; give --plot FILE.svg as well"},
      {{"--plot-steps", "5", "--plot", "p.svg"}, "--plot-steps: '5' is not of the form A:B with whole steps"},
      {{"--plot-steps", "1:", "--plot", "p.svg"}, "--plot-steps: '1:' is not of the form A:B"},
      {{"--plot-steps", "-1:5", "--plot", "p.svg"}, "--plot-steps: '-1:5' is not of the form A:B"},
      {{"--plot-steps", "1.5:5", "--plot", "p.svg"}, "--plot-steps: '1.5:5' is not of the form A:B"},
      {{"--plot-steps", "1:2:3", "--plot", "p.svg"}, "--plot-steps: '1:2:3' is not of the form A:B"},
      {{"--plot-steps", "9:3", "--plot", "p.svg"}, "--plot-steps: '9:3' starts after it ends"},
      {{"--plot-steps", "1:5\x1b[2J", "--plot", "p.svg"}, "--plot-steps: '1:5\\x1b[2J' is not of the form A:B"},
      // A closed loop's length is known before the run; an input's only after it.
      {{"--plot-steps", "200:300", "--plot", "p.svg"},
       "--plot-steps: '200:300' starts at step 200, past the run's last step 199"},
      {{"--plot-steps", "3:4", "--plot", dir.path("late.svg").string(), "--input", input, "--output",
        dir.path("late.csv").string()},
       "--plot-steps: '3:4' starts at step 3, past the run's last step 2"},
  };
  for (const Case &c : cases) {
    const ProgramResult run = runSimulator(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "wanted: " << c.message << "\n  got: " << run.err;
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.csv"})) << "all or nothing: no CSV beside the refused plot";
}

}  // namespace
}  // namespace korvalin::sim::testing
