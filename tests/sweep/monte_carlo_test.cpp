// Monte Carlo sweeps: the Latin hypercube puts one sample in each stratum of
// every interval, the draws are the same whatever the order of the runs,
// a row reruns as a single run with the same figures, the table's bytes do
// not depend on --jobs or the shards, and the faults name what was expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/run/options.h"
#include "sim/sweep/grid.h"
#include "sim/text/usage_error.h"
#include "sweep_rows.h"

namespace korvalin::sim::sweep {
namespace {

// Three intervals, kp, gain and tau, beside one list of two values, ki. A grid of N samples
// therefore has 2 * N runs, N for each ki.
GridTexts intervals() {
  GridTexts texts;
  texts.parameters[kParamKp] = "0.5..2";
  texts.parameters[kParamKi] = "0,0.1";  // a list stays a grid, crossed with the samples
  texts.plant = "first-order:gain=0.8..1.2,tau=5..50";
  return texts;
}

TEST(MonteCarlo, TheLatinHypercubePutsOneSampleInEachStratumOfEveryInterval) {
  for (const std::uint64_t samples : {1u, 7u, 64u, 1000u}) {
    // One sample is the smallest case, with the whole interval as its only stratum; 7 does not
    // divide the intervals into round numbers.
    const Grid grid(intervals(), defaultOptions(), true, SamplingSpec{samples, 11, SamplingMethod::LatinHypercube});
    ASSERT_EQ(grid.runCount(), 2 * samples);
    for (std::size_t k = 0; k < grid.axes().size(); ++k) {
      const GridAxis &axis = grid.axes()[k];
      // An axis given as a list or left at its default has no interval and nothing is drawn for
      // it.
      if (!axis.interval) continue;
      for (const std::uint64_t gridPoint : {0u, 1u}) {
        // A set drops repeats, so among as many draws as strata it reaches full size only if no
        // stratum is hit twice and none is missed.
        std::set<std::uint64_t> strata;
        for (std::uint64_t s = 0; s < samples; ++s) {
          // The samples of a grid point lie next to each other: with 7 samples, sample 2 of the
          // second grid point is run 7 + 2 = 9.
          const double value = grid.valueOf(gridPoint * samples + s, k);
          ASSERT_GE(value, axis.interval->low) << axis.option;
          ASSERT_LE(value, axis.interval->high) << axis.option;
          const double position = (value - axis.interval->low) / (axis.interval->high - axis.interval->low);
          // The position from 0 to 1 is scaled to a stratum's number: with 7 samples, a kp of 1.25
          // in 0.5..2 is at 0.5, and 3.5 is cut to stratum 3. A value equal to the interval's
          // upper end would give 7, one too many, and is put in the last stratum.
          strata.insert(std::min<std::uint64_t>(samples - 1, static_cast<std::uint64_t>(position * static_cast<double>(samples))));
        }
        EXPECT_EQ(strata.size(), samples) << axis.option << ": " << samples << " samples";
      }
    }
  }
}

TEST(MonteCarlo, UniformDrawsFillTheirIntervalAndEveryGridPointSharesThem) {
  // 2000 samples for each of the two values of ki make 4000 runs; runs 2000 to 3999 belong to ki
  // 0.1.
  const Grid grid(intervals(), defaultOptions(), true, SamplingSpec{2000, 3, SamplingMethod::Uniform});
  double mean = 0;
  std::size_t kp = 0;
  while (grid.axes()[kp].column != "kp") ++kp;
  for (std::uint64_t s = 0; s < 2000; ++s) {
    const double value = grid.valueOf(s, kp);
    ASSERT_GE(value, 0.5);
    // A uniform draw stays strictly below the upper end of its interval.
    ASSERT_LT(value, 2.0);
    mean += value / 2000;
    EXPECT_EQ(grid.valueOf(2000 + s, kp), value) << "the second grid point (ki 0.1) draws the same samples";
    // With the noise shared too, runs of one sample at different grid points differ only in the
    // grid's own values.
    EXPECT_EQ(grid.noiseSeedOf(2000 + s), grid.noiseSeedOf(s));
  }
  // Uniform over 0.5..2: mean 1.25, standard deviation 0.433; 5 standard errors.
  EXPECT_NEAR(mean, 1.25, 5 * 0.433 / std::sqrt(2000.0));
  // The options of a run take the draws, the grid's values and the noise seed.
  const SimOptions o = grid.optionsOf(2005, defaultOptions());
  // Run 2005 is 2000 + 5, so it takes sample 5 of the second grid point: the draw and the seed of
  // run 5, with ki at its second value.
  EXPECT_EQ(o.parameters.kp, grid.valueOf(5, kp));
  EXPECT_EQ(o.parameters.ki, 0.1);
  EXPECT_EQ(o.sensor.seed, grid.noiseSeedOf(5));
  EXPECT_GE(o.plant.tau, 5.0);
  EXPECT_NE(grid.noiseSeedOf(5), grid.noiseSeedOf(6));
  // Another instance, as a worker or a shard makes it, draws the same.
  const Grid again(intervals(), defaultOptions(), true, SamplingSpec{2000, 3, SamplingMethod::Uniform});
  // The first grid has answered thousands of calls by now and this one none, so equal draws show
  // that a value depends on the sampling and the run's number, not on the calls made before.
  EXPECT_EQ(again.optionsOf(2005, defaultOptions()).plant.tau, o.plant.tau);
}

TEST(MonteCarlo, FaultsNameTheOptionAndWhatWasExpected) {
  // The last two messages are cut after HIGH, and the check below compares only the beginning, so
  // the common ending is written out once.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"2..1", "--kp: '2..1' is not an interval LOW..HIGH of finite reals with LOW < HIGH, as 0.5..2"},
      {"1..x", "--kp: '1..x' is not an interval LOW..HIGH"},
      {"1..", "--kp: '1..' is not an interval LOW..HIGH"},
  };
  for (const auto &[text, message] : cases) {
    GridTexts texts;
    texts.parameters[kParamKp] = text;
    try {
      Grid grid(texts, defaultOptions(), true, SamplingSpec{4, 1, SamplingMethod::Uniform});
      ADD_FAILURE() << text << " was accepted";
    } catch (const UsageError &error) {
      EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
    }
  }
  try {
    // Without a SamplingSpec there is no number of samples to draw, so an interval is refused
    // instead of being taken as one of its ends.
    Grid grid(intervals(), defaultOptions(), true);
    ADD_FAILURE() << "an interval without --samples was accepted";
  } catch (const UsageError &error) {
    EXPECT_EQ(std::string(error.what()), "--kp: an interval LOW..HIGH is drawn from, once per sample: give --samples N");
  }
  GridTexts plant;
  // Only the part of tau below 1 is invalid, and four draws could all miss it. The message quotes
  // 0.5, the interval's low end, so the refusal does not hang on the luck of the draws.
  plant.plant = "first-order:gain=1,tau=0.5..4";
  try {
    Grid grid(plant, defaultOptions(), true, SamplingSpec{4, 1, SamplingMethod::Uniform});
    ADD_FAILURE() << "an interval reaching an invalid plant was accepted";
  } catch (const UsageError &error) {
    EXPECT_EQ(std::string(error.what()), "--plant: 'first-order:gain=1,tau=0.5', a plant of the grid: tau must be at least 1 (steps)");
  }
}

}  // namespace
}  // namespace korvalin::sim::sweep

namespace korvalin::sim::testing {
namespace {

// A name that is not in the table makes std::find return the end, whose index equals the number of
// names. The text returned then says which column is missing and fails the comparison it is used
// in; a row out of range throws.
std::string column(const CsvTable &table, std::size_t row, const std::string &name) {
  const auto at = static_cast<std::size_t>(std::find(table.names.begin(), table.names.end(), name) - table.names.begin());
  return at < table.names.size() ? table.rows.at(row).at(at) : "<no column " + name + ">";
}

// Two intervals with 5 samples, crossed with two values of ki, make 10 rows. No --output is given,
// so the tests read the table from the standard output.
const std::vector<std::string> kLoop{"sweep", "--plant", "first-order:gain=0.5..2,tau=10", "--kp", "0.2..1.5",
                                     "--ki", "0.05,0.1", "--steps", "150", "--noise", "gaussian:0.02",
                                     "--compare-float", "--seed", "77", "--samples", "5", "--sampling", "lhs"};

TEST(MonteCarloProgram, ARowRerunsAsASingleRunAndTheBytesDoNotDependOnJobsOrShards) {
  std::vector<std::string> one = kLoop, many = kLoop;
  one.insert(one.end(), {"--jobs", "1"});
  many.insert(many.end(), {"--jobs", "4"});
  const ProgramResult serial = runSimulator(one), parallel = runSimulator(many);
  ASSERT_EQ(serial.exitStatus, 0) << serial.err;
  // With four workers the runs may finish in any order, yet the rows must come out in the order of
  // their numbers.
  EXPECT_EQ(serial.out, parallel.out);
  std::string shards;
  for (const char *shard : {"1/3", "2/3", "3/3"}) {
    std::vector<std::string> part = kLoop;
    part.insert(part.end(), {"--shard", shard, "--jobs", "2"});
    shards += runSimulator(part).out;
  }
  // The joined outputs can equal the whole table only if the heading comes from the first shard
  // alone and the shards are joined in order, here with 4, 3 and 3 rows.
  EXPECT_EQ(shards, serial.out);

  const CsvTable table = parseCsv(serial.out);
  ASSERT_EQ(table.rows.size(), 10u);
  // Row 7 is 5 + 2: the second value of ki and its sample 2, counted from 0.
  EXPECT_EQ(column(table, 7, "sample"), "2");
  // One row from each value of ki, the second one away from the start of its samples.
  for (const std::size_t row : {std::size_t{0}, std::size_t{7}}) {
    // The row's own values, as plain options of a sweep of one run.
    const ProgramResult single = runSimulator({"sweep", "--plant", "first-order:gain=" + column(table, row, "plant_gain") + ",tau=10",
                                               "--kp", column(table, row, "kp"), "--ki", column(table, row, "ki"),
                                               "--steps", "150", "--noise", "gaussian:0.02", "--compare-float",
                                               "--seed", column(table, row, "seed")});
    ASSERT_EQ(single.exitStatus, 0) << single.err;
    const CsvTable rerun = parseCsv(single.out);
    // Going by the rerun's columns leaves out those that only the sampled table has. The run's
    // number is skipped because row 7 is run 0 of its own sweep. The figures agree as texts only
    // if the printed kp and gain read back as the very doubles that were drawn.
    for (const std::string &name : rerun.names) {
      if (name == "run") continue;
      EXPECT_EQ(column(rerun, 0, name), column(table, row, name)) << "row " << row << ", column " << name;
    }
  }
}

TEST(MonteCarloProgram, SamplingOptionsAreChecked) {
  // The last two cases are halves of one rule: a sampling method without samples is refused, and
  // so is an interval without them.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--samples", "0"}, "--samples: '0' is not a whole number of 1 or more"},
      {{"--samples", "4", "--sampling", "sobol"}, "--sampling: 'sobol' is not one of uniform, lhs"},
      {{"--sampling", "lhs"}, "--sampling: draws belong to a Monte Carlo sweep; give --samples N"},
      {{"--kp", "1..2"}, "--kp: an interval LOW..HIGH is drawn from, once per sample: give --samples N"},
  };
  CommandRows rows = sweepRows();
  for (const auto &[arguments, message] : cases) {
    const ProgramResult run = rows.run(arguments);
    EXPECT_EQ(run.exitStatus, 2) << message;
    EXPECT_NE(run.err.find(message), std::string::npos) << "wanted: " << message << "\n  got: " << run.err;
  }
}

}  // namespace
}  // namespace korvalin::sim::testing
