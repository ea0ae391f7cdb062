// A double-precision baseline that diverges: the step it diverged at,
// found by an independent model of the baseline's equations, in the
// report, the CSV (empty fields from there on), the summary and the
// sweep's row, never a printed NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

// The baseline's equations over constant inputs r, fb with Ksat 0, Kd 0
// and limits -1, 1: the first step at which its output or integral is not
// finite, or -1.
std::int64_t firstNonFiniteStep(double kp, double ki, double r, double fb, std::int64_t steps) {
  double ui = 0.0;
  for (std::int64_t k = 0; k < steps; ++k) {
    const double up = kp * (r - fb);
    const double v = up + ui;
    const double y = v > 1.0 ? 1.0 : (v < -1.0 ? -1.0 : v);
    ui += 0.0 * (y - v) + ki * up;
    if (!std::isfinite(y) || !std::isfinite(ui)) return k;
  }
  return -1;
}

constexpr double kKi = 1e308;
constexpr std::int64_t kSteps = 6;

// Element 0 drives the integral to infinity at step 1 while its output sits
// at the upper limit (only the state shows it); element 1 at half the error
// two steps later; element 2 never (no error).
const std::vector<double> kReference{1.0, 0.5, 0.0};

std::string inputText() {
  std::string text = "r0,r1,r2,fb0,fb1,fb2\n";
  for (std::int64_t k = 0; k < kSteps; ++k) text += "1,0.5,0,0,0,0\n";
  return text;
}

std::vector<std::string> runOptions(const ScratchDirectory &dir) {
  return {"--input", dir.write("in.csv", inputText()), "--ki", "1e308", "--ksat", "0", "--compare-float"};
}

TEST(DivergedBaseline, TheStepItDivergedAtIsReportedAndTheCsvLeavesItsOutputsEmpty) {
  ScratchDirectory dir;
  std::vector<std::int64_t> expected;
  for (const double r : kReference) expected.push_back(firstNonFiniteStep(1.0, kKi, r, 0.0, kSteps));
  ASSERT_EQ(expected, (std::vector<std::int64_t>{1, 3, -1})) << "the scenario must diverge in two elements, at different steps";

  std::vector<std::string> arguments = runOptions(dir);
  arguments.insert(arguments.end(), {"--summary", "--output", dir.path("run.csv").string(), "--report",
                                     dir.path("run.json").string()});
  const ProgramResult run = runSimulator(arguments);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.find("nan"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("diverged at step 1"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("diverged at step 3"), std::string::npos) << run.err;

  const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
  for (std::size_t i = 0; i < kReference.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const nlohmann::json &d = report["elements"][i]["float_difference"];
    EXPECT_EQ(d["diverged"].get<bool>(), expected[i] >= 0);
    if (expected[i] >= 0) {
      EXPECT_EQ(d["diverged_at_step"].get<std::int64_t>(), expected[i]);
      EXPECT_TRUE(d["largest"].is_null() && d["rms"].is_null() && d["final_lsb"].is_null()) << d.dump();
    } else {
      EXPECT_TRUE(d["diverged_at_step"].is_null());
      EXPECT_EQ(d["largest"].get<double>(), 0.0) << "no error: the block and the baseline both hold 0";
    }
  }

  const std::string csv = readFile(dir.path("run.csv"));
  EXPECT_EQ(csv.find("nan"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("inf"), std::string::npos) << csv;
  const CsvTable table = parseCsv(csv);
  ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(kSteps));
  for (std::size_t i = 0; i < kReference.size(); ++i) {
    const auto column = static_cast<std::size_t>(
        std::find(table.names.begin(), table.names.end(), "yf" + std::to_string(i)) - table.names.begin());
    ASSERT_LT(column, table.names.size());
    for (std::int64_t k = 0; k < kSteps; ++k) {
      const bool diverged = expected[i] >= 0 && k >= expected[i];
      EXPECT_EQ(table.rows[static_cast<std::size_t>(k)][column].empty(), diverged) << "yf" << i << " at step " << k;
    }
  }
}

TEST(DivergedBaseline, TheSweepRowFlagsItWithTheEarliestStepAndHasNoFloatErrorToRank) {
  ScratchDirectory dir;
  std::vector<std::string> arguments{"sweep"};
  for (const std::string &option : runOptions(dir)) arguments.push_back(option);
  // Ki 1e308 diverges; Ki 0.5 is a finite baseline beside it.
  *std::find(arguments.begin(), arguments.end(), "1e308") = "1e308,0.5";
  arguments.insert(arguments.end(), {"--output", dir.path("table.csv").string(), "--rank-by", "float-error"});
  const ProgramResult sweep = runSimulator(arguments);
  ASSERT_EQ(sweep.exitStatus, 0) << sweep.err;
  EXPECT_EQ(sweep.err.find("nan"), std::string::npos) << sweep.err;
  const std::string text = readFile(dir.path("table.csv"));
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
  const CsvTable table = parseCsv(text);
  ASSERT_EQ(table.rows.size(), 2u);
  const auto cell = [&](std::size_t row, const std::string &name) {
    const auto at = static_cast<std::size_t>(std::find(table.names.begin(), table.names.end(), name) - table.names.begin());
    return at < table.names.size() ? table.rows[row][at] : std::string("no column ") + name;
  };
  EXPECT_EQ(cell(0, "float_diverged"), "1");
  EXPECT_EQ(cell(0, "float_diverged_step"), "1") << "the earliest of its elements";
  EXPECT_EQ(cell(0, "float_largest"), "");
  EXPECT_EQ(cell(0, "float_rms_lsb"), "");
  EXPECT_EQ(cell(1, "float_diverged"), "0");
  EXPECT_EQ(cell(1, "float_diverged_step"), "");
  EXPECT_NE(cell(1, "float_largest"), "");
}

}  // namespace
}  // namespace korvalin::sim::testing
