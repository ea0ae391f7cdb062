// The grid's runs in their documented order, the options of each run, the
// plant's lists, and the shards as contiguous slices that cover the grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/run/options.h"
#include "sim/sweep/grid.h"
#include "sim/sweep/shard.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {
namespace {

// Parsing a command line that holds the program's name alone gives every option its default. The
// result is dereferenced unchecked, so such a command line must go on yielding options.
SimOptions defaults() {
  const char *argv[] = {"korvalin-sim"};
  return *parseOptions(1, argv);
}

TEST(Grid, RunsAreNestedLoopsInAxisOrderWhateverTheCommandLineOrder) {
  GridTexts texts;
  texts.parameters[kParamKd] = "0,1";                  // given first, but its axis comes after --kp
  texts.parameters[kParamKp] = "0.5,1,2";
  texts.fractionLength = "20,24";
  const Grid grid(texts, defaults(), true);
  // Two fraction lengths, three values of kp and two of kd give 2 * 3 * 2 = 12 runs; the axes left
  // alone count as one value each.
  ASSERT_EQ(grid.runCount(), 12u);
  // fraction length slowest, then kp, then kd fastest.
  std::vector<std::string> seen;
  // A run's number splits into positions on the axes as 6 * fraction length + 2 * kp + kd. Run 9
  // is 6 + 2 + 1, the second value of each: 24/1/1.
  for (std::uint64_t run = 0; run < 12; ++run) {
    const SimOptions o = grid.optionsOf(run, defaults());
    // std::to_string prints a double with six decimals, hence the 0.500000 in the expected texts.
    seen.push_back(std::to_string(o.fractionLength) + "/" + std::to_string(o.parameters.kp) + "/" +
                   std::to_string(o.parameters.kd));
  }
  const std::vector<std::string> expected{
      "20/0.500000/0.000000", "20/0.500000/1.000000", "20/1.000000/0.000000", "20/1.000000/1.000000",
      "20/2.000000/0.000000", "20/2.000000/1.000000", "24/0.500000/0.000000", "24/0.500000/1.000000",
      "24/1.000000/0.000000", "24/1.000000/1.000000", "24/2.000000/0.000000", "24/2.000000/1.000000"};
  EXPECT_EQ(seen, expected);
  // sweptAxes gives indices into axes(), and the expected names show that it leaves out the axes
  // holding a single value, such as ki.
  std::vector<std::string> swept;
  for (const std::size_t k : grid.sweptAxes()) swept.push_back(grid.axes()[k].column);
  EXPECT_EQ(swept, (std::vector<std::string>{"fraction_length", "kp", "kd"}));
}

TEST(Grid, AxesNotSweptKeepTheSimulatorsDefaults) {
  const Grid grid(GridTexts{}, defaults(), true);
  // With no texts each axis holds just its default, so the product of their lengths is one run and
  // not zero.
  ASSERT_EQ(grid.runCount(), 1u);
  const SimOptions o = grid.optionsOf(0, defaults());
  EXPECT_EQ(o.fractionLength, 24);
  EXPECT_EQ(o.parameters.kp, 1.0);
  EXPECT_EQ(o.parameters.outLow, -1.0);
  EXPECT_EQ(o.plant.order, PlantSpec::Order::First);
  EXPECT_EQ(o.plant.tau, 10.0);
  std::vector<std::string> columns;
  // The order of the columns is the order of the nesting, slowest first. A new axis put between
  // these renumbers the runs of grids that sweep it.
  for (const GridAxis &axis : grid.axes()) columns.push_back(axis.column);
  EXPECT_EQ(columns, (std::vector<std::string>{"fraction_length", "kp", "ki", "ksat", "kd", "out_low", "out_high",
                                               "plant_gain", "plant_tau", "width"}));
  // Over recorded signals there is no plant and no width to sweep.
  EXPECT_EQ(Grid(GridTexts{}, defaults(), false).axes().size(), 7u);
}

TEST(Grid, PlantParametersTakeListsAndRangesInTheirOwnOrder) {
  GridTexts texts;
  // A comma separates both the values of a list and the parameters of the plant. The 0.5 after
  // zeta=0.2 has no name of its own and so continues zeta's list, while gain=1 begins the next
  // parameter. One gain, three values of wn and two of zeta make six runs.
  texts.plant = "second-order:zeta=0.2,0.5,gain=1,wn=0.1:0.3:0.1";
  const Grid grid(texts, defaults(), true);
  ASSERT_EQ(grid.runCount(), 6u);
  const SimOptions last = grid.optionsOf(5, defaults());
  EXPECT_EQ(last.plant.order, PlantSpec::Order::Second);
  EXPECT_EQ(last.plant.gain, 1.0);
  // Exact equality holds only if the range gives the double nearest to 0.3; adding 0.1 three times
  // gives 0.30000000000000004.
  EXPECT_EQ(last.plant.wn, 0.3);
  EXPECT_EQ(last.plant.zeta, 0.5);
  // wn comes after zeta in the text, but its axis is before: zeta varies fastest.
  EXPECT_EQ(grid.optionsOf(1, defaults()).plant.wn, 0.1);
  EXPECT_EQ(grid.optionsOf(1, defaults()).plant.zeta, 0.5);
  EXPECT_EQ(grid.optionsOf(2, defaults()).plant.wn, 0.2);
  EXPECT_EQ(grid.optionsOf(2, defaults()).plant.zeta, 0.2);
}

TEST(Grid, TransferFunctionPlantsSweepTheirDelayAndSampleTime) {
  GridTexts texts;
  // The coefficient lists keep their brackets through the comma lists.
  texts.plant = "ctf:delay=0,3,num=[1 0.5],den=[2 3 1],ts=0.5,1";
  const Grid grid(texts, defaults(), true);
  // Two sample times by two delays. The coefficients are fixed for the whole grid and add no axis.
  ASSERT_EQ(grid.runCount(), 4u);
  std::vector<std::string> columns;
  for (const GridAxis &axis : grid.axes()) columns.push_back(axis.column);
  // The first seven columns belong to the axes before the plant's, which are there for any plant,
  // so the comparison starts after them.
  EXPECT_EQ(std::vector<std::string>(columns.begin() + 7, columns.end()),
            (std::vector<std::string>{"plant_ts", "plant_delay", "width"}));
  // The delay varies faster than the sample time, although it comes first in the text: run 1 is ts
  // 0.5 with delay 3, and run 3 has the second value of both.
  const SimOptions last = grid.optionsOf(3, defaults());
  EXPECT_EQ(last.plant.order, PlantSpec::Order::ContinuousTransfer);
  EXPECT_EQ(last.plant.numerator, (std::vector<double>{1, 0.5}));
  EXPECT_EQ(last.plant.denominator, (std::vector<double>{2, 3, 1}));
  EXPECT_EQ(last.plant.sampleTime, 1.0);
  EXPECT_EQ(last.plant.delay, 3);
  EXPECT_EQ(grid.optionsOf(1, defaults()).plant.delay, 3);
  EXPECT_EQ(grid.optionsOf(1, defaults()).plant.sampleTime, 0.5);
}

TEST(Grid, PlantFaultsNameThePlantOfTheGrid) {
  // A fault in one value is named with its parameter, as '--plant tau'. A fault that shows only in
  // a complete plant quotes that one plant instead of the lists: of wn=0.1,4 the message quotes
  // wn=4, since 0.1 is allowed and 4 is above pi.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"first-order:gain=1,tau=0.5,10", "--plant: 'first-order:gain=1,tau=0.5', a plant of the grid: tau must be at least 1 (steps)"},
      {"first-order:gain=1,tau=1:3:0", "--plant tau: '1:3:0' has a step of zero"},
      {"first-order:gain=1", "--plant: first-order needs the parameter 'tau'"},
      {"third-order:gain=1", "--plant: unknown plant 'third-order'; the plants are first-order:gain=1,tau=10, "
                             "second-order:gain=1,wn=0.2,zeta=0.5, tf:num=[0.5 0.2],den=[1 -1.2 0.36], "
                             "ctf:num=[1],den=[10 1],ts=1 (each also takes delay=D)"},
      {"tf:num=[1],den=[1 -0.5],delay=0,-2", "--plant delay: '-2' is not a whole number of steps from 0 to 1000000"},
      {"ctf:num=[1 2 3],den=[1 1],ts=1,2", "--plant: 'ctf:num=[1 2 3],den=[1 1],ts=1', a plant of the grid: the "
                                           "transfer function is improper: num's degree exceeds den's (leading zeros "
                                           "of num do not count)"},
      {"second-order:gain=1,wn=0.1,4,zeta=0.5",
       "--plant: 'second-order:gain=1,wn=4,zeta=0.5', a plant of the grid: wn must be above 0 and at most pi (rad/step)"},
  };
  for (const auto &[text, message] : cases) {
    GridTexts texts;
    texts.plant = text;
    try {
      // The constructor itself must throw, so that a bad plant anywhere in the grid is found
      // before any run is made.
      Grid grid(texts, defaults(), true);
      ADD_FAILURE() << text << " was accepted";
    } catch (const UsageError &error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

TEST(Grid, RunCountBeyondTwoToTheSixtyThreeIsNone) {
  GridTexts texts;
  // Each of the four axes has 100000 values. Their product is beyond even an unsigned 64-bit
  // integer, so a plain multiplication would wrap to some smaller count that looks valid. The grid
  // can still be built; only its count is empty.
  const std::string big = "1:100000:1";  // 10^20 runs
  texts.parameters[kParamKp] = texts.parameters[kParamKi] = texts.parameters[kParamKsat] = texts.parameters[kParamKd] = big;
  EXPECT_FALSE(Grid(texts, defaults(), true).runCount().has_value());
}

TEST(Shard, SlicesAreContiguousInOrderAndCoverTheGrid) {
  // The pairs include an empty grid and grids with fewer runs than shards: 7 runs in 200 shards
  // leave 193 shards with nothing to do, which must be empty ranges and not faults.
  for (const std::uint64_t runs : {0ull, 1ull, 7ull, 100ull, 101ull, 1000003ull}) {
    for (const std::uint64_t n : {1ull, 2ull, 3ull, 8ull, 16ull, 200ull}) {
      std::uint64_t next = 0;
      for (std::uint64_t k = 1; k <= n; ++k) {
        // Shards count from 1 and runs from 0. A range ends one past its last run, so its end must
        // be the first run of the next shard.
        const RunRange range = shardRuns(Shard{k, n}, runs);
        EXPECT_EQ(range.first, next) << runs << " runs, shard " << k << "/" << n;
        // Together these two bounds keep the sizes within one run of each other: 100 runs in 8
        // shards give slices of 12 or 13.
        EXPECT_LE(range.size(), runs / n + 1);
        EXPECT_GE(range.size(), runs / n);
        next = range.end;
      }
      // Starting at 0, joining without gaps and ending at the run count means that each run falls
      // in exactly one shard.
      EXPECT_EQ(next, runs) << runs << " runs in " << n << " shards";
    }
  }
  // The bounds above would allow the larger slice anywhere; this one fixes the spare run to the
  // first shard, so the second begins at run 4.
  EXPECT_EQ(shardRuns(Shard{2, 3}, 10).first, 4u);  // 4 + 3 + 3
}

TEST(Shard, MalformedShardsAreRefused) {
  // Both ends of 1 <= K <= N are passed by one, with 0/4 and 5/4. The others have a part missing,
  // a part too many, a sign, a letter or a blank, none of which may be read as the number beside
  // it.
  for (const char *text : {"", "1", "0/4", "5/4", "1/0", "a/b", "1/4/2", "-1/4", "1 /4"}) {
    try {
      parseShard(text);
      ADD_FAILURE() << text << " was accepted";
    } catch (const UsageError &error) {
      EXPECT_EQ(std::string(error.what()),
                "--shard: '" + std::string(text) + "' is not K/N with whole numbers 1 <= K <= N, as 2/8");
    }
  }
  // The index stays counted from 1 as it was written.
  EXPECT_EQ(parseShard("3/8").index, 3u);
  EXPECT_EQ(parseShard("3/8").count, 8u);
}

}  // namespace
}  // namespace korvalin::sim::sweep
