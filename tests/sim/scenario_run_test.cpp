// Disturbances, sensor noise, the converter and reference profiles through
// the built program: the plant sees each disturbance at its step, a run
// with noise is the same bytes for its seed and the float baseline sees the
// same noise, the feedback lies on the converter's codes, a reference file
// sets the run's length and width and the metrics measure from its last
// change, and every malformed spec exits 2 naming the option, the item and
// what was expected.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "program_run.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim::testing {
namespace {

CsvTable runTable(const std::vector<std::string> &arguments) {
  const ProgramResult run = runSimulator(arguments);
  // This is EXPECT and not ASSERT because googletest's ASSERT macros need a function returning
  // void. A failed run is recorded, but its output is still parsed and handed back, so callers go
  // on with whatever table came of it.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return parseCsv(run.out);
}

// With Kp = 0 the controller's output is 0, and first-order with tau = 1
// is y[k+1] = G * (u[k] + d[k]): the feedback of step k+1 is the load of step k.
std::vector<double> loadSeen(const std::vector<std::string> &disturbances, int steps) {
  // The plant here has no memory: with tau = 1 each output depends on the previous step's input
  // alone, so the loads come back one by one and not smeared together.
  std::vector<std::string> arguments{"--kp", "0", "--plant", "first-order:gain=1,tau=1", "--steps",
                                     std::to_string(steps)};
  // Each spec gets its own --disturbance, so a list of several also tests that the option can be
  // repeated.
  for (const std::string &d : disturbances) arguments.insert(arguments.end(), {"--disturbance", d});
  const std::vector<double> fb = runTable(arguments).reals("fb0");
  // The first feedback sample comes before any load has acted, so it is dropped. A run of n steps
  // therefore shows n - 1 loads, and the table must hold at least one row for begin() + 1 to be
  // valid.
  return std::vector<double>(fb.begin() + 1, fb.end());
}

TEST(ScenarioRun, ThePlantSeesEachDisturbanceAtItsStep) {
  ScratchDirectory dir;
  // Six rows for the six steps of the run: a table with fewer rows than steps is refused. The load
  // in the last row would show only at a seventh step, so its value is not checked.
  const std::string table = dir.write("d.csv", "t,d\n0,0.5\n1,-0.25\n2,1\n3,0\n4,0.125\n5,0\n");
  struct Case {
    std::vector<std::string> specs;
    std::vector<double> loads;  // d[0..4]
    const char *why;
  };
  // In the combined case the step gives 1 throughout, the ramp 0, 0, 0, -0.5, -1 and the table its
  // own rows: step 0 is 1 + 0 + 0.5 = 1.5, step 3 is 1 - 0.5 + 0 = 0.5 and step 4 is 1 - 1 + 0.125
  // = 0.125.
  const std::vector<Case> cases{
      {{"step:0.5@2"}, {0, 0, 0.5, 0.5, 0.5}, "a step at step 2"},
      {{"ramp:0.25@1"}, {0, 0, 0.25, 0.5, 0.75}, "a ramp from step 1"},
      {{"sine:1@4"}, {0, 1, 0, -1, 0}, "a sine of period 4 (Q24 keeps 1 and -1 exactly)"},
      {{"csv:" + table}, {0.5, -0.25, 1, 0, 0.125}, "a table, row by row"},
      {{"step:1@0", "ramp:-0.5@2", "csv:" + table}, {1.5, 0.75, 2, 0.5, 0.125}, "all of them add up (the ramp is 0 at its step)"},
  };
  for (const Case &c : cases) {
    const std::vector<double> seen = loadSeen(c.specs, 6);
    // Stops the test before the loop below indexes five entries. Asking for 6 steps is what yields
    // 5 loads.
    ASSERT_EQ(seen.size(), 5u);
    // An LSB of Q24 is 2^-24, about 6e-8, so 1e-7 leaves room for rounding the feedback but not
    // for a load that is one step early or late.
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(seen[k], c.loads[k], 1e-7) << c.why << " step " << k;
  }
}

TEST(ScenarioRun, NoiseIsTheSameBytesForASeedAndTheBaselineSeesItToo) {
  const std::vector<std::string> base{"--plant", "first-order:gain=1,tau=5", "--kp", "1", "--ki", "0.1",
                                      "--steps", "300", "--noise", "gaussian:0.1", "--compare-float"};
  // Both argument lists start from the same base, so the seed is the one thing that can make the
  // outputs differ.
  std::vector<std::string> seed7 = base, seed8 = base;
  seed7.insert(seed7.end(), {"--seed", "7"});
  seed8.insert(seed8.end(), {"--seed", "8"});
  const ProgramResult first = runSimulator(seed7), again = runSimulator(seed7), other = runSimulator(seed8);
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.out, again.out);
  EXPECT_NE(first.out, other.out);
  // The block and the baseline differ only by the controller's arithmetic:
  // with noise of 0.1 a baseline of its own noise would differ by about that much.
  const CsvTable table = parseCsv(first.out);
  const std::vector<double> y = table.reals("y0"), yf = table.reals("yf0");
  for (std::size_t k = 0; k < y.size(); ++k) ASSERT_NEAR(y[k], yf[k], 1e-5) << "step " << k;
  // The noise reaches the feedback: the plant's output alone is smooth.
  const std::vector<double> fb = table.reals("fb0");
  double roughness = 0;
  // The second difference cancels a constant and a steady slope, leaving the jitter. Independent
  // noise of deviation 0.1 gives it a deviation of sqrt(1 + 4 + 1) * 0.1, about 0.245, well above
  // the 0.05 asked for. It needs two earlier samples, hence the start at step 2.
  for (std::size_t k = 2; k < fb.size(); ++k) roughness += std::fabs(fb[k] - 2 * fb[k - 1] + fb[k - 2]);
  EXPECT_GT(roughness / static_cast<double>(fb.size()), 0.05);
}

TEST(ScenarioRun, TheFeedbackLiesOnTheConvertersCodes) {
  const CsvTable table = runTable({"--plant", "first-order:gain=1,tau=20", "--kp", "1", "--ki", "0.05", "--steps",
                                   "200", "--adc", "6:0:2", "--noise", "uniform:0.01", "--compare-float"});
  const std::vector<double> fb = table.reals("fb0");
  // 6 bits make 64 codes, so 63 gaps span 0 to 2 and a gap is about 0.0317. The range starts at 0,
  // which lets the loop divide by the gap without taking off an offset first.
  const double lsb = 2.0 / 63.0;
  for (std::size_t k = 0; k < fb.size(); ++k) {
    const double code = fb[k] / lsb;
    // Rounded to Q24 after the converter: within an LSB of Q24 of a code.
    ASSERT_NEAR(code, std::round(code), 0x1p-24 / lsb) << "step " << k << " fb " << fb[k];
  }
  const std::vector<double> y = table.reals("y0"), yf = table.reals("yf0");
  // With Kp = 1, a baseline whose feedback was not quantised could be off by up to half a code,
  // about 0.016, which is far more than 1e-5.
  for (std::size_t k = 0; k < y.size(); ++k) ASSERT_NEAR(y[k], yf[k], 1e-5) << "the baseline has the same converter";
}

TEST(ScenarioRun, AReferenceFileSetsTheLengthAndWidthAndTheMetricsFollowItsLastChange) {
  ScratchDirectory dir;
  std::string profile = "time,r0,r1\n";
  // r0 changes twice, at steps 30 and 200, so a metric taken from the first change would show a
  // target of 1 and not 0.5. r1 holds 0.25 throughout, the case without a change.
  for (int k = 0; k < 400; ++k) profile += std::to_string(k) + "," + (k < 30 ? "0" : k < 200 ? "1" : "0.5") + ",0.25\n";
  const std::string file = dir.write("r.csv", profile);
  const std::string report = dir.path("run.json").string();
  // Neither --steps nor --width is given, so the 400 rows and two elements checked below can only
  // come from the file.
  const ProgramResult run = runSimulator({"--reference-file", file, "--kp", "0.5", "--ki", "0.2", "--out-low", "-2",
                                          "--out-high", "2", "--report", report});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const CsvTable table = parseCsv(run.out);
  EXPECT_EQ(table.rows.size(), 400u) << "the run lasts the file's rows";
  EXPECT_EQ(table.reals("r0")[29], 0.0);
  EXPECT_EQ(table.reals("r0")[30], 1.0);
  EXPECT_EQ(table.reals("r0")[399], 0.5);
  EXPECT_EQ(table.reals("r1")[0], 0.25) << "a column per element: the width is 2";
  const nlohmann::json json = nlohmann::json::parse(readFile(report));
  const nlohmann::json &m0 = json["elements"][0]["metrics"];
  EXPECT_EQ(m0["target"], 0.5) << "measured from the last change, at step 200";
  EXPECT_NEAR(m0["initial"].get<double>(), 1.0, 1e-3) << "the response had settled at 1 by then";
  // The type is asserted first because get<double>() throws on a JSON null. Only 200 steps remain
  // after the change at step 200, so a settling time below 190 means the response settled before
  // the run ended.
  ASSERT_TRUE(m0["settling_time"].is_number());
  EXPECT_LT(m0["settling_time"].get<double>(), 190.0);
  EXPECT_EQ(json["elements"][1]["metrics"]["target"], 0.25) << "element 1's reference never changed: from step 0";

  // --steps may cut the file short but not outrun it: 50 of the 400 rows are accepted, while 401,
  // a single step too many, is refused.
  const ProgramResult fewer = runSimulator({"--reference-file", file, "--steps", "50"});
  EXPECT_EQ(parseCsv(fewer.out).rows.size(), 50u);
  const ProgramResult more = runSimulator({"--reference-file", file, "--steps", "401"});
  EXPECT_EQ(more.exitStatus, 2);
  EXPECT_NE(more.err.find("--reference-file: " + quotedFileName(file) + " has 400 rows, fewer than the 401 steps of --steps"),
            std::string::npos)
      << more.err;
}

TEST(ScenarioRun, RecordedSignalsGetStepMetricsFromTheirLastChange) {
  ScratchDirectory dir;
  std::string signals = "r,fb\n";
  for (int k = 0; k < 100; ++k) {
    // The response starts at the step where r changes: at k = 40 the power is 0.9^0 = 1 and fb is
    // still 0, which makes the initial value exactly 0. In the bounds below, n is k - 40.
    const double fb = k < 40 ? 0.0 : 1.0 - std::pow(0.9, k - 40);
    signals += std::string(k < 40 ? "0" : "1") + "," + std::to_string(fb) + "\n";
  }
  const std::string report = dir.path("open.json").string();
  const ProgramResult run = runSimulator({"--input", dir.write("in.csv", signals), "--report", report});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json m = nlohmann::json::parse(readFile(report))["elements"][0]["metrics"];
  EXPECT_EQ(m["target"], 1.0);
  EXPECT_EQ(m["initial"], 0.0);
  // 1 - 0.9^n reaches 0.1 at n = 1 and 0.9 at n = 22.
  EXPECT_EQ(m["rise_time"], 21.0);
  // It stays within 2 % from 0.9^n <= 0.02, n = 38.
  EXPECT_EQ(m["settling_time"], 38.0);
}

TEST(ScenarioRun, MalformedSpecsExitWithStatus2NamingOptionItemAndExpectation) {
  ScratchDirectory dir;
  const std::string shortTable = dir.write("short.csv", "d\n1\n2\n");
  // One row is enough because its case runs a single step, leaving the column count as the only
  // mismatch.
  const std::string wide = dir.write("wide.csv", "d0,d1,d2\n1,2,3\n");
  const std::string profile = dir.write("r.csv", "r\n1\n300\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Messages are matched as substrings, so some entries give just the part that identifies the
  // fault. In the case 8:-1e308:1e308 both limits are finite and in order, but their difference,
  // 2e308, overflows a double.
  const std::vector<Case> cases{
      {{"--disturbance", "impulse:1@3"}, "--disturbance: 'impulse:1@3' is not one of step:A@K, ramp:S@K, sine:A@P or csv:FILE"},
      {{"--disturbance", "step:1@x"}, "--disturbance: 'step:1@x': step:A@K needs a finite real A and a step K of 0 or more"},
      {{"--disturbance", "sine:1@-5"}, "--disturbance: 'sine:1@-5': sine:A@P needs a finite real amplitude A and a period P above 0"},
      {{"--disturbance", "csv:/nonexistent.csv"}, "--disturbance: cannot open input " + quotedFileName("/nonexistent.csv")},
      {{"--disturbance", "csv:" + shortTable, "--steps", "5"},
       "--disturbance: " + quotedFileName("csv:" + shortTable) + " has 2 rows, fewer than the run's 5 steps"},
      {{"--disturbance", "csv:" + wide, "--width", "2", "--steps", "1"},
       "--disturbance: " + quotedFileName("csv:" + wide) + " has the columns d0..d2 for 3 elements, but the run has 2"},
      {{"--noise", "pink:0.1"}, "--noise: 'pink:0.1' is not gaussian:SIGMA or uniform:A"},
      {{"--noise", "gaussian:-1"}, "--noise: 'gaussian:-1': gaussian needs a standard deviation SIGMA, a finite real of 0 or more"},
      {{"--noise", "uniform"}, "--noise: 'uniform': uniform needs a half-width A"},
      {{"--seed", "-1"}, "--seed: '-1' is not a seed from 0 to 2^63-1"},
      {{"--adc", "12"}, "--adc: '12' is not BITS:LOW:HIGH with BITS from 1 to 32 and finite reals LOW < HIGH, as 12:-1:1"},
      {{"--adc", "0:-1:1"}, "--adc: '0:-1:1' is not BITS:LOW:HIGH"},
      {{"--adc", "33:-1:1"}, "--adc: '33:-1:1' is not BITS:LOW:HIGH"},
      {{"--adc", "8:1:1"}, "--adc: '8:1:1' is not BITS:LOW:HIGH"},
      {{"--adc", "8:-1e308:1e308"}, "--adc: '8:-1e308:1e308' is not BITS:LOW:HIGH"},
      {{"--reference-file", "-"}, "--reference-file: give the name of a file ('-' is none)"},
      {{"--reference-file", profile, "--reference", "1"}, "--reference excludes --reference-file"},
      {{"--reference-file", profile}, "--reference-file: " + quotedFileName(profile) + ", row 2 after the header (step 1): 300 lies outside the range of Q24"},
      {{"--reference-file", dir.write("two.csv", "r0,r1\n1,2\n"), "--width", "3"},
       "has the columns r0..r1 for 2 elements, but --width is 3"},
      {{"--input", profile, "--noise", "gaussian:1"}, "--input excludes --noise"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run of the test reports every message that
  // has changed, each with the text the program gave.
  for (const Case &c : cases) {
    const ProgramResult run = runSimulator(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.message << "\n  got: " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "wanted: " << c.message << "\n  got: " << run.err;
  }
}

}  // namespace
}  // namespace korvalin::sim::testing
