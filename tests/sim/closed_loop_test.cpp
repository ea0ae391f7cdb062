// Closed loops as a control engineer checks them: the step response settles
// at the reference within the output limits, and with the output held at its
// limit the saturation correction keeps the integral from winding up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

CsvTable runLoop(const std::vector<std::string> &arguments) {
  const ProgramResult run = runSimulator(arguments);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return parseCsv(run.out);
}

struct Settling {
  const char *plant;
  const char *kp, *ki, *kd;
  double reference;
};

TEST(ClosedLoop, StepResponseSettlesAtTheReferenceWithinTheOutputLimits) {
  const std::vector<Settling> loops{
      {"first-order:gain=1,tau=10", "0.5", "0.2", "0", 1.0},
      {"first-order:gain=2.5,tau=40", "1", "0.05", "0.5", -0.6},
      {"second-order:gain=1,wn=0.15,zeta=0.4", "1", "0.12", "2", 1.0},
      {"second-order:gain=0.5,wn=0.3,zeta=1.5", "2", "0.1", "0", 0.4},
  };
  for (const Settling &loop : loops) {
    const double low = -1.25;
    const double high = 1.5;
    const CsvTable table =
        runLoop({"--plant", loop.plant, "--kp", loop.kp, "--ki", loop.ki, "--kd", loop.kd, "--ksat", "0.1",
                 "--out-low", "-1.25", "--out-high", "1.5", "--reference", std::to_string(loop.reference),
                 "--steps", "600"});
    const std::vector<double> y = table.reals("y0");
    const std::vector<double> fb = table.reals("fb0");
    ASSERT_EQ(fb.size(), 600u) << loop.plant;
    for (std::size_t k = 0; k < y.size(); ++k) {
      ASSERT_GE(y[k], low) << loop.plant << " step " << k;
      ASSERT_LE(y[k], high) << loop.plant << " step " << k;
    }
    // The last 100 steps within a few LSB of Q24 of the reference: the
    // integral removes the steady-state error.
    for (std::size_t k = 500; k < fb.size(); ++k) {
      ASSERT_NEAR(fb[k], loop.reference, 1e-5) << loop.plant << " step " << k;
    }
  }
}

TEST(ClosedLoop, TheFirstKickIsCutAtTheUpperLimit) {
  // Kd = 2 doubles the first proportional term a step later: 1 + 2 exceeds 2.
  const CsvTable table = runLoop({"--plant", "second-order:gain=1,wn=0.15,zeta=0.4", "--kp", "1", "--ki", "0.12",
                                  "--kd", "2", "--out-low", "-2", "--out-high", "2", "--steps", "50"});
  const std::vector<double> y = table.reals("y0");
  EXPECT_EQ(*std::max_element(y.begin(), y.end()), 2.0);
  EXPECT_EQ(y[1], 2.0);
}

// The reference 1.5 lies beyond what an output limited to 1 can reach
// through a plant of gain 1: the output stays at the limit, the error at 0.5.
TEST(ClosedLoop, SaturationCorrectionStopsTheIntegralWindingUp) {
  const std::vector<std::string> base{"--plant", "first-order:gain=1,tau=5", "--kp",        "1",
                                      "--ki",    "0.1",                     "--out-high", "1",
                                      "--reference", "1.5",                 "--steps",    "400",
                                      "--state"};
  std::vector<std::string> corrected = base;
  corrected.insert(corrected.end(), {"--ksat", "0.5"});
  const CsvTable free = runLoop(base);
  const CsvTable held = runLoop(corrected);
  const std::vector<double> uiFree = free.reals("ui0");
  const std::vector<double> uiHeld = held.reals("ui0");
  const std::vector<double> yHeld = held.reals("y0");
  const std::vector<double> yFree = free.reals("y0");
  ASSERT_EQ(uiFree.size(), 400u);

  // Both outputs sit at the limit at the end.
  EXPECT_EQ(yFree.back(), 1.0);
  EXPECT_EQ(yHeld.back(), 1.0);
  // Without correction the integral grows by Ki * Kp * e = 0.05 every step.
  EXPECT_NEAR(uiFree[399] - uiFree[299], 100 * 0.05, 1e-4);
  // With it the integral settles where Ksat * (limit - v) balances Ki * up:
  // ui = limit - up + Ki * up / Ksat = 1 - 0.5 + 0.1 = 0.6.
  EXPECT_NEAR(uiHeld[399], 0.6, 1e-5);
  EXPECT_NEAR(uiHeld[399], uiHeld[300], 1e-6);
  EXPECT_LT(uiHeld[399], uiFree[399] / 20);
}

TEST(ClosedLoop, EveryElementFollowsItsOwnCopyOfThePlant) {
  const CsvTable table = runLoop({"--width", "3", "--steps", "80", "--ki", "0.1", "--step", "0.25:-0.5@30"});
  for (const char *name : {"y", "r", "fb"}) {
    const std::vector<double> first = table.reals(std::string(name) + "0");
    EXPECT_EQ(table.reals(std::string(name) + "1"), first) << name;
    EXPECT_EQ(table.reals(std::string(name) + "2"), first) << name;
  }
  const std::vector<double> r = table.reals("r0");
  EXPECT_EQ(r[29], 0.25);
  EXPECT_EQ(r[30], -0.5);
  // The plant starts at rest: the feedback of step 0 is 0.
  EXPECT_EQ(table.reals("fb0")[0], 0.0);
}

// The loop's convention holds for every plant: the block at step k sees the
// plant's output after step k-1, and with delay=D the plant sees 0 for its
// first D steps, so the feedback stays 0 until step D+1.
TEST(ClosedLoop, DeadTimeHoldsTheFeedbackAtRestForItsSteps) {
  struct Case {
    const char *plant;
    double firstFeedback;  // fb at step D+1: the plant's first response to u[0] = Kp * r = 1
    const char *why;
  };
  const Case cases[] = {
      {"first-order:gain=2,tau=4,delay=5", 0.5, "Euler step: G/tau * u"},
      {"tf:num=[0.25 0.5],den=[1 -0.5],delay=3", 0.25, "b0 * u reaches the output at once"},
      {"tf:num=[0 0.5],den=[1 -0.5],delay=2", 0.0, "b0 = 0: one step more"},
  };
  for (const Case &c : cases) {
    const CsvTable table = runLoop({"--plant", c.plant, "--steps", "40", "--compare-float"});
    const std::vector<double> fb = table.reals("fb0");
    const std::string text = c.plant;
    const int delay = std::stoi(text.substr(text.rfind('=') + 1));
    for (int k = 0; k <= delay; ++k) ASSERT_EQ(fb[static_cast<std::size_t>(k)], 0.0) << c.why << " step " << k;
    EXPECT_EQ(fb[static_cast<std::size_t>(delay) + 1], c.firstFeedback) << c.why;
  }
}

TEST(ClosedLoop, TransferFunctionPlantsSettleAndTheBaselineFollowsThem) {
  const std::vector<std::string> plants{"tf:num=[0.5 0.2],den=[1 -1.2 0.36]",
                                        "ctf:num=[1],den=[20 1],ts=2,delay=2",
                                        "ctf:num=[0.0225],den=[1 0.12 0.0225]"};
  for (const std::string &plant : plants) {
    const ProgramResult run = runSimulator({"--plant", plant, "--kp", "0.3", "--ki", "0.05", "--ksat", "0.1",
                                            "--out-low", "-3", "--out-high", "3", "--reference", "0.5", "--steps",
                                            "800", "--compare-float", "--summary"});
    ASSERT_EQ(run.exitStatus, 0) << plant << ": " << run.err;
    const CsvTable table = parseCsv(run.out);
    const std::vector<double> fb = table.reals("fb0");
    EXPECT_NEAR(fb.back(), 0.5, 1e-3) << plant;
    const std::vector<double> y = table.reals("y0");
    const std::vector<double> yf = table.reals("yf0");
    for (std::size_t k = 0; k < y.size(); ++k) ASSERT_NEAR(y[k], yf[k], 1e-4) << plant << " step " << k;
    EXPECT_EQ(run.err.find("unstable"), std::string::npos) << plant;
  }
}

TEST(ClosedLoop, AnUnstablePlantRunsWithAWarning) {
  const ProgramResult run = runSimulator({"--plant", "tf:num=[1],den=[1 -1.5]", "--kp", "0", "--steps", "3"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("korvalin-sim: warning: --plant: the plant is unstable: a pole of its discrete form has "
                         "magnitude 1.5"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace korvalin::sim::testing
