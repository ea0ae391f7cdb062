// The SVG writer under every plot: escaping, ticks and the panel grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/plot/svg_writer.h"

namespace korvalin::sim::svg {
namespace {

// The search resumes one character after each hit, so overlapping hits would count separately; the
// tags counted below cannot overlap themselves.
std::size_t occurrences(const std::string &text, const std::string &part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(SvgWriter, EscapesMarkupAndShowsControlBytesAsTheMessagesDo) {
  struct Case {
    std::string text;
    std::string shown;
    const char *why;
  };
  // The row with a zero byte gives its length, 8, because a string built from the bare literal
  // would end at that byte.
  const Case cases[] = {
      {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;", "markup as entities"},
      {"line\nnext\ttab\rret", "line\\nnext\\ttab\\rret", "XML 1.0 allows no control characters: shown as escapes"},
      {std::string("nul\0bel\x07", 8), "nul\\x00bel\\x07", "other control bytes as \\xNN"},
      {"del\x7f", "del\\x7f", "DEL"},
      {"caf\xc3\xa9", "caf\xc3\xa9", "valid UTF-8 stays as it is"},
      {"bad\xc3", "bad\\xc3", "a cut UTF-8 sequence"},
      {"\x1b[2J<", "\\x1b[2J&lt;", "a terminal's escape, then markup"},
  };
  for (const Case &c : cases) EXPECT_EQ(escaped(c.text), c.shown) << c.why;
  // Coordinates carry one decimal and the extra attributes go in unescaped after the font size;
  // only the content is escaped.
  EXPECT_EQ(text(1, 2, "<&>", "middle", 14, "fill=\"#444\""),
            "<text x=\"1.0\" y=\"2.0\" text-anchor=\"middle\" font-size=\"14\" fill=\"#444\">&lt;&amp;&gt;</text>\n");
  // 30.25 is an exact tie at one decimal and is expected as 30.2, rounded to even.
  EXPECT_EQ(sideText(20, 30.25, "a\nb"),
            "<text transform=\"translate(20.0 30.2) rotate(-90)\" text-anchor=\"middle\">a\\nb</text>\n");
}

std::vector<std::string> labelsOf(const std::vector<Tick> &ticks) {
  std::vector<std::string> labels;
  for (const Tick &tick : ticks) labels.push_back(tick.label);
  return labels;
}

TEST(SvgWriter, LinearTicksAreRoundMultiplesWithTheDecimalsTheStepNeeds) {
  // The count is a target, not a promise: a span of 1 with 5 asked gives steps of 0.2 and six
  // ticks, both ends included. Below, 300 / 10 = 30 is taken up to a step of 50.
  EXPECT_EQ(labelsOf(linearTicks(0, 1, 5)), (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
  EXPECT_EQ(labelsOf(linearTicks(0, 300, 10)),
            (std::vector<std::string>{"0", "50", "100", "150", "200", "250", "300"}));
  // -0.3 + 3 * 0.1 is 5.6e-17, not 0: labelled and placed as 0, never -0.
  const std::vector<Tick> around = linearTicks(-0.3, 0.3, 6);
  EXPECT_EQ(labelsOf(around), (std::vector<std::string>{"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2", "0.3"}));
  // -0.0 == 0.0 holds, so this line checks the value alone; a negative zero would show in the
  // label above.
  EXPECT_EQ(around[3].value, 0.0);
  EXPECT_TRUE(linearTicks(1, 1, 5).empty()) << "no span, no ticks";
  EXPECT_TRUE(linearTicks(2, 1, 5).empty());
}

TEST(SvgWriter, LogTicksArePowersOfTenThinnedWhenMany) {
  EXPECT_EQ(labelsOf(logTicks(1e-3, 1)), (std::vector<std::string>{"1e-3", "1e-2", "1e-1", "1e0"}));
  // The 13 powers from -12 to 0 taken by twos leave 7 labels, and the 21 of the next line taken by
  // threes leave 7 as well.
  EXPECT_EQ(labelsOf(logTicks(1e-12, 1)).size(), 7u) << "13 decades: every second";
  EXPECT_EQ(labelsOf(logTicks(1e-20, 1)).size(), 7u) << "21 decades: every third";
  EXPECT_TRUE(logTicks(0, 1).empty());
}

TEST(SvgWriter, APanelGridHasALineAndALabelPerTickThenItsFrame) {
  // Two row ticks and three column ticks make the five lines and five labels counted below.
  PanelGrid grid{80, 700, 60, 300, {{100, "1<2"}, {200, "b"}}, {{90, "0"}, {300, "10"}, {500, "20"}}, true};
  const std::string svg = panelGrid(grid);
  EXPECT_EQ(occurrences(svg, "<line "), 5u);
  EXPECT_EQ(occurrences(svg, "<text "), 5u);
  EXPECT_NE(svg.find(">1&lt;2</text>"), std::string::npos);
  // The column labels sit 18 below the panel's lower edge, 300 + 18 = 318.
  EXPECT_NE(svg.find("<text x=\"300.0\" y=\"318.0\" text-anchor=\"middle\">10</text>"), std::string::npos);
  // The frame last, over the grid lines.
  EXPECT_EQ(svg.rfind("<rect x=\"80.0\" y=\"60.0\" width=\"620.0\" height=\"240.0\" fill=\"none\" stroke=\"#222\"/>\n"),
            svg.size() - std::string("<rect x=\"80.0\" y=\"60.0\" width=\"620.0\" height=\"240.0\" fill=\"none\" stroke=\"#222\"/>\n").size());
  grid.labelColumns = false;
  // Only the two row labels remain.
  EXPECT_EQ(occurrences(panelGrid(grid), "<text "), 2u) << "an upper panel leaves the axis labels to the one below";
}

}  // namespace
}  // namespace korvalin::sim::svg
