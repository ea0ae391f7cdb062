// Random scenarios, open and closed loop, widths 1 to 8, fraction lengths 1
// to 29, aggressive gains: a single run's advice, rerun at its fraction
// length, holds with the margin; the design's answer, rerun, holds with the
// margin and the next finer fraction length fails. KORVALIN_RANDOM_SCENARIOS
// sets how many (default 16); the figures are printed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

std::string text(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// One random scenario's options, without its fraction length.
std::vector<std::string> randomScenario(std::mt19937_64 &rng, const ScratchDirectory &dir, int n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto gain = [&](double largest) { return largest * std::pow(unit(rng), 2.0); };
  const int width = 1 + static_cast<int>(rng() % 8);
  const double limit = 0.5 + 20.0 * unit(rng);
  std::vector<std::string> options{"--kp", text(gain(40)), "--ki", text(gain(2)), "--ksat", text(gain(1)),
                                   "--kd", text(gain(60)), "--out-low", text(-limit), "--out-high", text(limit)};
  if (rng() % 2 == 0) {
    // Closed loop: a step of random size and direction on a random plant.
    const double from = 40.0 * (unit(rng) - 0.5), to = 40.0 * (unit(rng) - 0.5);
    const std::string plant = rng() % 2 == 0 ? "first-order:gain=" + text(0.2 + 3 * unit(rng)) + ",tau=" + text(1 + 30 * unit(rng))
                                             : "second-order:gain=" + text(0.2 + 3 * unit(rng)) + ",wn=" +
                                                   text(0.02 + 0.5 * unit(rng)) + ",zeta=" + text(0.05 + unit(rng));
    return with(options, {"--plant", plant, "--step", text(from) + ":" + text(to) + "@" + std::to_string(rng() % 50),
                          "--steps", "200", "--width", std::to_string(width)});
  }
  // Open loop: recorded signals of random size, as real values.
  const double scale = std::pow(10.0, 4.0 * unit(rng) - 1.0);
  std::string csv;
  for (int i = 0; i < width; ++i) csv += (i ? ",r" : "r") + std::to_string(i) + ",fb" + std::to_string(i);
  csv += "\n";
  for (int k = 0; k < 100; ++k) {
    for (int i = 0; i < 2 * width; ++i) csv += (i ? "," : "") + text(scale * (2.0 * unit(rng) - 1.0));
    csv += "\n";
  }
  return with(options, {"--input", dir.write("in" + std::to_string(n) + ".csv", csv)});
}

// The run at q holds with one bit of headroom: nothing wrapped, no parameter wrapped.
bool holdsAt(const ScratchDirectory &dir, const std::vector<std::string> &scenario, int q) {
  const std::string report = dir.path("rerun.json").string();
  const ProgramResult run = runSimulator(with(scenario, {"--fraction-length", std::to_string(q), "--output",
                                                         dir.path("rerun.csv").string(), "--report", report}));
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json r = nlohmann::json::parse(readFile(report));
  for (const nlohmann::json &parameter : r["parameters"]) {
    if (parameter["wraps"].get<bool>()) return false;
  }
  return r["total_wraps"] == 0 && (r["headroom"]["bits"].is_null() || r["headroom"]["bits"].get<int>() >= 1);
}

TEST(RandomScenarios, TheAdviceAndTheDesignsAnswerHoldWhenRerunAndTheNextFinerFails) {
  const char *asked = std::getenv("KORVALIN_RANDOM_SCENARIOS");
  const int count = asked != nullptr ? std::atoi(asked) : 16;
  std::mt19937_64 rng(2323);
  ScratchDirectory dir;
  int refused = 0, advised = 0, adviceHeld = 0, noAdvice = 0, answered = 0, answerHeld = 0, finerFailed = 0, atTop = 0, noAnswer = 0;
  for (int n = 0; n < count; ++n) {
    const std::vector<std::string> scenario = randomScenario(rng, dir, n);
    const int q = 1 + static_cast<int>(rng() % 29);
    SCOPED_TRACE("scenario " + std::to_string(n) + " at Q" + std::to_string(q));
    // The single run's advice.
    const std::string report = dir.path("single.json").string();
    const ProgramResult single = runSimulator(with(scenario, {"--fraction-length", std::to_string(q), "--output",
                                                              dir.path("single.csv").string(), "--report", report}));
    // A reference or a recorded value beyond Q's range is refused at that Q.
    ASSERT_TRUE(single.exitStatus == 0 || single.exitStatus == 2) << single.err;
    nlohmann::json headroom{{"advice", nullptr}, {"advice_reason", "refused"}};
    if (single.exitStatus == 2) {
      EXPECT_NE(single.err.find("range of Q"), std::string::npos) << single.err;
      ++refused;
    } else {
      headroom = nlohmann::json::parse(readFile(report))["headroom"];
    }
    if (single.exitStatus == 2) {
      // No advice to check.
    } else if (headroom["advice"].is_null()) {
      ++noAdvice;
      EXPECT_FALSE(headroom["advice_reason"].get<std::string>().empty());
    } else {
      ++advised;
      const int advice = headroom["advice"];
      EXPECT_GE(advice, 1);
      EXPECT_LE(advice, 29);
      const bool held = holdsAt(dir, scenario, advice);
      EXPECT_TRUE(held) << "advice Q" << advice;
      adviceHeld += held ? 1 : 0;
    }
    // The design's answer over this one scenario.
    const std::string design = dir.path("design.json").string();
    const ProgramResult search = runSimulator(with(with({"design"}, scenario), {"--jobs", "4", "--report", design}));
    ASSERT_TRUE(search.exitStatus == 0 || search.exitStatus == 3) << search.err;
    const nlohmann::json answer = nlohmann::json::parse(readFile(design))["recommended_fraction_length"];
    if (answer.is_null()) {
      ++noAnswer;
      if (single.exitStatus == 0) {
        EXPECT_TRUE(headroom["advice"].is_null());
      }
      continue;
    }
    ++answered;
    const int best = answer;
    if (single.exitStatus == 0) {
      EXPECT_EQ(headroom["advice"], best) << "one scenario: the advice is the design's answer";
    }
    const bool held = holdsAt(dir, scenario, best);
    EXPECT_TRUE(held) << "answer Q" << best;
    answerHeld += held ? 1 : 0;
    if (best == 29) {
      ++atTop;
    } else {
      const bool failed = !holdsAt(dir, scenario, best + 1);
      EXPECT_TRUE(failed) << "Q" << best + 1 << " holds too";
      finerFailed += failed ? 1 : 0;
    }
  }
  std::printf("%d scenarios (%d refused at their own Q): advice given %d, held when rerun %d, none %d; design answered %d, held when rerun %d, "
              "next finer failed %d of %d below Q29, no answer %d\n",
              count, refused, advised, adviceHeld, noAdvice, answered, answerHeld, finerFailed, answered - atTop, noAnswer);
}

}  // namespace
}  // namespace korvalin::sim::testing
