// The steady part of a run and the integrator's dead zone: the period of a
// sequence against a brute-force search, the dead zone against a scan of
// every error with the step's floors written out, and a closed loop that
// settles inside the zone, its report read against its own CSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/analysis/dead_zone.h"
#include "sim/analysis/limit_cycle.h"

namespace korvalin::sim::testing {
namespace {

// The smallest p with x[t] == x[t + p] throughout, if the sequence holds it twice.
std::optional<std::int64_t> bruteForcePeriod(const std::vector<std::int32_t> &x) {
  for (std::size_t p = 1; 2 * p <= x.size(); ++p) {
    bool repeats = true;
    for (std::size_t t = 0; t + p < x.size() && repeats; ++t) repeats = x[t] == x[t + p];
    if (repeats) return static_cast<std::int64_t>(p);
  }
  return std::nullopt;
}

TEST(LimitCycle, PeriodOfEachSequence) {
  struct Row {
    std::vector<std::int32_t> values;
    std::optional<std::int64_t> period;
    const char *why;
  };
  const std::vector<Row> rows = {
      {{}, std::nullopt, "no step"},
      {{5}, std::nullopt, "one value is not yet twice a period"},
      {{5, 5}, 1, "a constant is period 1"},
      {{1, 2, 1, 2}, 2, "two values alternating"},
      {{1, 2, 1, 2, 1}, 2, "a period need not end whole"},
      {{1, 2, 3, 1, 2}, std::nullopt, "period 3 fits less than twice in 5"},
      {{1, 2, 3, 1, 2, 3}, 3, "three values, twice"},
      {{1, 1, 2, 1, 1, 2, 1, 1}, 3, "a repeated value inside the period"},
      {{1, 2, 1, 1, 2, 1, 1, 2}, 3, "a border that is not the period: 1,2,1 overlaps"},
      {{7, 7, 7, 8}, std::nullopt, "the last step breaks the repeat"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(periodOf(row.values), row.period);
  }
}

TEST(LimitCycle, PeriodAgreesWithABruteForceSearchOnRandomSequences) {
  std::mt19937 random(23);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::int32_t> x(static_cast<std::size_t>(random() % 40));
    const std::int32_t alphabet = static_cast<std::int32_t>(1 + random() % 3);
    const std::size_t seed = 1 + random() % 6;
    // Mostly periodic sequences (a seed repeated), with a break now and then.
    for (std::size_t t = 0; t < x.size(); ++t) x[t] = t < seed ? static_cast<std::int32_t>(random()) % alphabet : x[t - seed];
    if (!x.empty() && random() % 3 == 0) x[random() % x.size()] += 1;
    ASSERT_EQ(periodOf(x), bruteForcePeriod(x)) << "trial " << trial;
  }
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Ki (x) (Kp (x) e), each product floored, written out.
std::int64_t increment(std::int64_t kp, std::int64_t ki, std::int32_t q, std::int64_t e) {
  const std::int64_t scale = std::int64_t{1} << q;
  return floorDivide(ki * floorDivide(kp * e, scale), scale);
}

TEST(DeadZone, AgreesWithAScanOfEveryErrorAtSmallFractionLengths) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 400; ++trial) {
    const std::int32_t q = static_cast<std::int32_t>(2 + random() % 7);
    const auto gain = [&] { return static_cast<std::int32_t>(random() % 401) - 200; };
    const std::int32_t kp = gain(), ki = gain();
    SCOPED_TRACE("q " + std::to_string(q) + " kp " + std::to_string(kp) + " ki " + std::to_string(ki));
    const std::optional<DeadZone> zone = deadZoneOf(kp, ki, q);
    if (kp == 0 || ki == 0) {
      EXPECT_FALSE(zone);
      continue;
    }
    ASSERT_TRUE(zone);
    for (const std::int64_t sign : {1, -1}) {
      const DeadZoneSide &side = sign > 0 ? zone->positive : zone->negative;
      EXPECT_EQ(side.restIncrement, increment(kp, ki, q, sign));
      std::int64_t first = 1;
      while (first < 1000000 && (increment(kp, ki, q, sign * first) == 0 || increment(kp, ki, q, sign * first) == -1)) {
        ++first;
      }
      ASSERT_LT(first, 1000000) << "the scan must leave the zone";
      ASSERT_TRUE(side.errorRaw) << "side " << sign;
      EXPECT_EQ(*side.errorRaw, first) << "side " << sign;
      EXPECT_EQ(side.error, std::ldexp(static_cast<double>(first), -q));
    }
  }
}

std::int64_t rawAt(double real, int q) { return std::llround(std::ldexp(real, q)); }

// The Q16 loop of a small integral gain: the integral drives the error down
// until Ki (x) up floors to 0, and the loop rests with the error left inside
// the dead zone, which the summary predicts.
TEST(DeadZone, ALoopSettlesInsideThePredictedZoneAndItsSteadyWindowMatchesItsCsv) {
  ScratchDirectory dir;
  const int q = 16;
  const std::int64_t steps = 3000;
  const ProgramResult run = runSimulator(
      {"--fraction-length", "16", "--kp", "0.2", "--ki", "0.02", "--plant", "first-order:gain=1,tau=10",
       "--reference", "1", "--steps", std::to_string(steps), "--state", "--summary", "--output",
       dir.path("run.csv").string(), "--report", dir.path("run.json").string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
  const nlohmann::json &zone = report["dead_zone"]["positive"];
  ASSERT_TRUE(zone["error_raw"].is_number()) << report["dead_zone"].dump();
  const std::int64_t edge = zone["error_raw"].get<std::int64_t>();
  EXPECT_EQ(zone["rest_increment_raw"].get<std::int64_t>(), 0);
  EXPECT_EQ(report["dead_zone"]["negative"]["rest_increment_raw"].get<std::int64_t>(), -1);
  EXPECT_NE(run.err.find("Integrator dead zone"), std::string::npos) << run.err;

  const CsvTable csv = parseCsv(readFile(dir.path("run.csv")));
  const std::vector<double> y = csv.reals("y0"), fb = csv.reals("fb0"), r = csv.reals("r0"), ui = csv.reals("ui0");
  ASSERT_EQ(y.size(), static_cast<std::size_t>(steps));
  // The window: the last fifth after the reference's change at step 0.
  const std::size_t start = static_cast<std::size_t>(steps - steps / 5);
  const nlohmann::json &cycle = report["elements"][0]["limit_cycle"];
  EXPECT_EQ(cycle["window_start"].get<std::int64_t>(), static_cast<std::int64_t>(start));
  EXPECT_EQ(cycle["window_steps"].get<std::int64_t>(), steps / 5);
  for (const auto &[name, column] : {std::pair{"y", &y}, std::pair{"fb", &fb}}) {
    SCOPED_TRACE(name);
    std::vector<std::int32_t> raw;
    for (std::size_t k = start; k < column->size(); ++k) raw.push_back(static_cast<std::int32_t>(rawAt((*column)[k], q)));
    const std::set<std::int32_t> distinct(raw.begin(), raw.end());
    const nlohmann::json &figures = cycle[name];
    EXPECT_EQ(figures["distinct_values"].get<std::int64_t>(), static_cast<std::int64_t>(distinct.size()));
    EXPECT_EQ(figures["peak_to_peak_raw"].get<std::int64_t>(), std::int64_t{*distinct.rbegin()} - *distinct.begin());
    const std::optional<std::int64_t> period = bruteForcePeriod(raw);
    EXPECT_EQ(figures["period"].is_null() ? std::nullopt : std::optional(figures["period"].get<std::int64_t>()), period);
  }
  // Settled inside the zone: the error is below its edge and the integral
  // does not move over the window.
  for (std::size_t k = start; k < y.size(); ++k) {
    const std::int64_t e = rawAt(r[k], q) - rawAt(fb[k], q);
    ASSERT_GE(e, 0) << "step " << k;
    ASSERT_LT(e, edge) << "step " << k;
    ASSERT_EQ(ui[k], ui[start]) << "step " << k;
  }
  EXPECT_GT(rawAt(r.back(), q) - rawAt(fb.back(), q), 0) << "the loop must rest with an error, or it shows nothing";
}

TEST(LimitCycle, TheSteadyWindowOptionSetsTheWindow) {
  ScratchDirectory dir;
  const ProgramResult run = runSimulator({"--steps", "50", "--steady-window", "7", "--report", dir.path("run.json").string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json cycle = nlohmann::json::parse(readFile(dir.path("run.json")))["elements"][0]["limit_cycle"];
  EXPECT_EQ(cycle["window_start"].get<std::int64_t>(), 43);
  EXPECT_EQ(cycle["window_steps"].get<std::int64_t>(), 7);
  const ProgramResult bad = runSimulator({"--steps", "5", "--steady-window", "0"});
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_NE(bad.err.find("--steady-window"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace korvalin::sim::testing
