// Ranking and fraction-length advice over runs whose answer is known.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/run/options.h"
#include "sim/sweep/ranking.h"

namespace korvalin::sim::sweep {
namespace {

// Checks the order, table and advice sentences computed from hand-made runs, with no simulation
// involved. The helper blanks every metric before it sets settling time and float error, so a run
// holds a metric value only where a test gave one. The ranking tests turn such runs into an order
// of indices and then into the printed table, which also needs a grid to name the swept options.
// The advice tests first reduce the runs to a summary, then turn that summary into text.
RankedRun runOf(std::uint64_t run, double settling, bool wrapped, std::int32_t q, double floatError = kNoValue) {
  RankedRun r{run, {}};
  r.facts.metrics.fill(kNoValue);
  r.facts.metrics[static_cast<std::size_t>(Metric::SettlingTime)] = settling;
  r.facts.metrics[static_cast<std::size_t>(Metric::FloatErrorLsb)] = floatError;
  r.facts.wrapped = wrapped ? 1 : 0;
  r.facts.fractionLength = q;
  return r;
}

TEST(Ranking, WrappedRunsLastThenRunsWithoutAValueThenLowestFirst) {
  const std::vector<RankedRun> runs{
      runOf(0, 30, false, 24), runOf(1, 10, true, 24),     runOf(2, 20, false, 24),
      runOf(3, kNoValue, false, 24), runOf(4, 20, false, 24), runOf(5, 5, true, 24),
  };
  // The result holds indices into runs. By value alone run 5, at 5, would lead; it comes after run
  // 3, which has no value at all, because having wrapped counts before the metric does.
  const std::vector<std::size_t> order = rankOrder(runs, Metric::SettlingTime);
  EXPECT_EQ(order, (std::vector<std::size_t>{2, 4, 0, 3, 5, 1}));  // ties in run order
}

TEST(Ranking, TheTableShowsTheSweptAxesAndFlagsWrappedRuns) {
  const char *argv[] = {"korvalin-sim"};
  const SimOptions defaults = *parseOptions(1, argv);
  GridTexts texts;
  // Kp is the one option given several values, so the table gets a single axis column, and runs 0,
  // 1 and 2 stand for kp 1, 2 and 3.
  texts.parameters[kParamKp] = "1,2,3";
  const Grid grid(texts, defaults, true);
  const std::vector<RankedRun> runs{runOf(0, 12, false, 24), runOf(1, 3, true, 24), runOf(2, 7.5, false, 24)};
  // The limit of 10 exceeds the number of runs, so the heading says 3 of 3.
  EXPECT_EQ(rankingText(grid, runs, Metric::SettlingTime, 10),
            "korvalin-sim sweep: the best 3 of 3 runs by settling-time (lower is better; runs where anything wrapped "
            "come last, flagged WRAPPED):\n"
            "  rank  run  kp  settling_time\n"
            "     1    2   3            7.5\n"
            "     2    0   1             12\n"
            "     3    1   2              3  WRAPPED\n");
  EXPECT_NE(rankingText(grid, runs, Metric::SettlingTime, 1).find("the best 1 of 3"), std::string::npos);
}

TEST(Advice, TheLargestFractionLengthAtWhichNoRunWrapped) {
  // Q20 and Q24 are clean; at Q26 one of two runs wrapped; Q28 wrapped everywhere.
  const std::vector<RankedRun> runs{
      runOf(0, 1, false, 20, 0.5), runOf(1, 1, false, 20, 0.7), runOf(2, 1, false, 24, 3),
      runOf(3, 1, false, 24, 9),   runOf(4, 1, false, 26, 1),   runOf(5, 1, true, 26, 40),
      runOf(6, 1, true, 28, 2),
  };
  const FractionLengthAdvice advice = adviseFractionLength(runs);
  EXPECT_EQ(advice.fractionLength, 24);
  // The larger error of Q24's own two runs, 3 and 9; the 40 at Q26 plays no part. One LSB at Q24
  // is 2^-24, so the text below gives 9 / 16777216, about 5.36e-07.
  EXPECT_EQ(advice.floatErrorLsb, 9.0);
  EXPECT_EQ(advice.lowestTried, 20);
  EXPECT_EQ(advice.highestTried, 28);
  EXPECT_EQ(adviceText(advice, true),
            "korvalin-sim sweep: fraction-length advice: Q24 is the largest fraction length at which no run of the "
            "grid wrapped; there the largest difference from the float baseline is 9 LSB (5.364418029785156e-07 in "
            "real units). It covers the signals of these runs only.\n");
}

TEST(Advice, WithoutABaselineAndWhenEverythingWrapped) {
  // The run carries no float error, so the sentence points to --compare-float instead of giving a
  // difference, and the false argument turns "the grid" into "this shard".
  EXPECT_EQ(adviceText(adviseFractionLength({runOf(0, 1, false, 16)}), false),
            "korvalin-sim sweep: fraction-length advice: Q16 is the largest fraction length at which no run of this "
            "shard wrapped (--compare-float adds the float error it gives). It covers the signals of these runs only.\n");
  // With a wrap at both lengths the optional stays empty, while the lowest and highest lengths
  // tried are still known and appear in the text.
  const FractionLengthAdvice none = adviseFractionLength({runOf(0, 1, true, 16), runOf(1, 1, true, 30)});
  EXPECT_FALSE(none.fractionLength.has_value());
  EXPECT_EQ(adviceText(none, true),
            "korvalin-sim sweep: fraction-length advice: some run wrapped at every fraction length tried (Q16 to Q30); "
            "smaller fraction lengths, gains or limits avoid it. It covers the signals of these runs only.\n");
}

}  // namespace
}  // namespace korvalin::sim::sweep
