// The step metrics and the report through the loaded module: metrics against
// the reference as the block sees it, what a run says when it has no step to
// measure or ends too soon, several --step changes in one run, the block's
// own warnings in the report, and the report of a run the block or a signal
// stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "sim/run/options.h"
#include "sim/run/simulation.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace korvalin::sim::testing {
namespace {

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

nlohmann::json reportOf(const std::vector<std::string> &arguments, ProgramResult &run) {
  ScratchDirectory dir;
  run = runSimulator(with(arguments, {"--output", dir.path("run.csv").string(), "--report",
                                      dir.path("run.json").string(), "--summary"}));
  return nlohmann::json::parse(readFile(dir.path("run.json")));
}

struct MetricsCase {
  const char *why;
  std::vector<std::string> arguments;
  double target, targetGiven;
  std::int64_t changeStep;
  bool settles;                // a settling time is given
  bool measured;               // overshoot, rise and settling are measured at all (a change that is not 0)
  const char *note;            // part of the metrics' note; empty: no note
  const char *warning;         // part of a warning line of the run; empty: none expected
};

TEST(StepMetricsRun, AreMeasuredAgainstTheReferenceAsTheBlockSeesIt) {
  const std::vector<std::string> loop{"--kp", "1", "--ki", "0.1", "--out-low", "-3", "--out-high", "3"};
  const std::vector<MetricsCase> cases{
      {"Q4 holds 0.1 as 0.125 and the loop settles on 0.125: no steady-state error (against 0.1 it would be "
       "-0.025), the given value beside",
       with(loop, {"--fraction-length", "4", "--ki", "0.5", "--reference", "0.1", "--steps", "300"}), 0.125, 0.1, 0,
       true, true, "", ""},
      {"a reference Q24 holds exactly: the two are the same",
       with(loop, {"--reference", "0.5", "--steps", "300"}), 0.5, 0.5, 0, true, true, "", ""},
      {"a reference of 0 from rest is no step: no overshoot, rise or settling, and the note says why",
       with(loop, {"--reference", "0", "--steps", "50"}), 0.0, 0.0, 0, false, false, "(a change of 0)", ""},
      {"a run that ends before the step's change never sees it: a warning names the change and the steps it needs",
       with(loop, {"--step", "0:1@25", "--steps", "20"}), 0.0, 0.0, 0, false, false, "(a change of 0)",
       "--step 0:1@25 changes the reference at step 25, but the run's 20 steps end at step 19: the run never sees "
       "the change; give --steps 26 or more"},
      {"a run that ends five steps after the change is too short to settle, and says so",
       with(loop, {"--step", "0:1@15", "--steps", "20"}), 1.0, 1.0, 15, false, true,
       "did not settle within the band in the 5 steps from the reference's change at step 15 to the end of the run",
       ""},
      {"two --step changes: measured from the later one, whichever order they are given in",
       with(loop, {"--step", "1:-1@60", "--step", "0:1@10", "--steps", "300"}), -1.0, -1.0, 60, true, true, "", ""},
  };
  for (const MetricsCase &c : cases) {
    ProgramResult run;
    const nlohmann::json report = reportOf(c.arguments, run);
    ASSERT_EQ(run.exitStatus, 0) << c.why << "\n" << run.err;
    EXPECT_EQ(report["version"], 3) << c.why;
    const nlohmann::json &m = report["elements"][0]["metrics"];
    EXPECT_EQ(m["target"].get<double>(), c.target) << c.why;
    EXPECT_EQ(m["target_given"].get<double>(), c.targetGiven) << c.why;
    EXPECT_EQ(m["change_step"].get<std::int64_t>(), c.changeStep) << c.why;
    EXPECT_EQ(m["steady_state_error"].get<double>(), c.target - m["final_value"].get<double>()) << c.why;
    EXPECT_EQ(m["settling_time"].is_number(), c.settles) << c.why << "\n" << m.dump();
    EXPECT_EQ(m["overshoot_percent"].is_number(), c.measured) << c.why;
    if (!c.measured) {
      EXPECT_TRUE(m["rise_time"].is_null()) << c.why;
    }
    if (c.settles) {
      // Settled within 2 % of the change around the block's target.
      EXPECT_LE(std::abs(m["steady_state_error"].get<double>()), 0.02 * std::abs(c.target - m["initial"].get<double>()))
          << c.why;
    }
    if (*c.note == '\0') {
      EXPECT_TRUE(m["note"].is_null()) << c.why << ": " << m["note"];
    } else {
      ASSERT_TRUE(m["note"].is_string()) << c.why;
      EXPECT_TRUE(contains(m["note"].get<std::string>(), c.note)) << c.why << ": " << m["note"];
      EXPECT_TRUE(contains(run.err, "element 0: " + m["note"].get<std::string>() + "\n")) << c.why << "\n" << run.err;
    }
    // The warning of a change the run never sees, in the report as on standard error.
    bool unseen = false, named = false;
    for (const nlohmann::json &line : report["warnings"]) {
      unseen = unseen || contains(line.get<std::string>(), "never sees the change");
      named = named || (*c.warning != '\0' && contains(line.get<std::string>(), c.warning));
    }
    EXPECT_EQ(unseen, *c.warning != '\0') << c.why << "\n" << report["warnings"];
    EXPECT_EQ(named, *c.warning != '\0') << c.why << "\n" << report["warnings"];
    if (*c.warning != '\0') {
      EXPECT_TRUE(contains(run.err, c.warning)) << c.why << "\n" << run.err;
    }
    if (c.target != c.targetGiven) {
      EXPECT_TRUE(contains(run.err, "element 0: the reference as given, 0.1, is 0.125 as the block sees it\n"))
          << c.why << "\n" << run.err;
    }
  }
}

// The reference the block gets at each step, from several --step changes.
TEST(RepeatedStep, ChangesFollowEachOtherInTheOrderOfTheirSteps) {
  const ProgramResult run =
      runSimulator({"--step", "2:-0.5@7", "--step", "0:2@3", "--step", "-0.5:1@8", "--steps", "10"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<double> expected{0, 0, 0, 2, 2, 2, 2, -0.5, 1, 1};
  EXPECT_EQ(parseCsv(run.out).reals("r0"), expected);
}

TEST(RepeatedStep, ChangesThatDoNotMeetOrShareAStepAreRefused) {
  struct Refusal {
    const char *why;
    std::vector<std::string> arguments;
    const char *message;
  };
  const std::vector<Refusal> cases{
      {"the second change starts from 2, but the first ends at 1: the value between is not one value",
       {"--step", "0:1@10", "--step", "2:-1@50"},
       "korvalin-sim: --step: '0:1@10' and '2:-1@50' do not meet: the reference is 1 from step 10 on, but the "
       "change at step 50 starts from 2\n"},
      {"two changes at one step", {"--step", "0:1@10", "--step", "1:-1@10"},
       "korvalin-sim: --step: '0:1@10' and '1:-1@10' both change the reference at step 10\n"},
      {"sorted by step before they are checked: the later one given first still names the order of the steps",
       {"--step", "3:4@20", "--step", "0:1@10"},
       "korvalin-sim: --step: '0:1@10' and '3:4@20' do not meet: the reference is 1 from step 10 on, but the "
       "change at step 20 starts from 3\n"},
  };
  for (const Refusal &c : cases) {
    const ProgramResult run = runSimulator(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.why;
    EXPECT_EQ(run.err, c.message) << c.why;
    EXPECT_EQ(run.out, "") << c.why;
  }
}

TEST(ReportWarnings, HoldTheBlocksOwnWarningAsPrinted) {
  ProgramResult run;
  const nlohmann::json report = reportOf({"--data-type-override", "true-doubles", "--steps", "5"}, run);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_EQ(report["warnings"].size(), 1u) << report["warnings"];
  const std::string line = report["warnings"][0].get<std::string>();
  EXPECT_EQ(line.rfind("warning in 'untitled/PID Controller': ", 0), 0u) << line;
  EXPECT_TRUE(contains(line, "Data Type Override")) << line;
  EXPECT_TRUE(contains(run.err, line + "\n")) << run.err;
}

// The block refuses the model as it starts: the report says so, with the
// block's message; the CSV and the plot are written whole or not at all, so
// neither is written and an old CSV stays as it was.
TEST(StoppedRunReport, TheBlocksRefusalAtTheStartIsReportedAndNothingElseIsWritten) {
  ScratchDirectory dir;
  dir.write("run.csv", "old results\n");
  const ProgramResult run =
      runSimulator({"--width", "40000", "--steps", "3", "--summary", "--output", dir.path("run.csv").string(),
                    "--plot", dir.path("run.svg").string(), "--report", dir.path("run.json").string()});
  EXPECT_EQ(run.exitStatus, 1);
  const std::string message = "error in 'untitled/PID Controller' (mdlSetWorkWidths): The block handles at most "
                              "32767 elements per port; its ports have width 40000.";
  EXPECT_TRUE(contains(run.err, message + "\n")) << run.err;
  EXPECT_TRUE(contains(run.err, "Summary: the run stopped before its first step; nothing was measured.")) << run.err;
  const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
  EXPECT_EQ(report["exit_status"], 1);
  EXPECT_EQ(report["message"], message);
  EXPECT_EQ(report["steps"], 0);
  EXPECT_EQ(report["width"], 40000);
  EXPECT_TRUE(report["fraction_length"].is_null());
  EXPECT_TRUE(report["headroom"]["advice"].is_null());
  EXPECT_EQ(report["headroom"]["advice_reason"], "the run stopped before its first step");
  EXPECT_EQ(readFile(dir.path("run.csv")), "old results\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"run.csv", "run.json"}));
}

// A run stopped at step 6 (the analysis made to differ from the block there):
// the report holds what the six steps before found, with the reason.
TEST(StoppedRunReport, ARunStoppedMidwayReportsTheStepsBeforeTheStop) {
  ScratchDirectory dir;
  SimOptions options = defaultOptions();
  options.modulePath = KORVALIN_MODULE_PATH;
  options.steps = 20;
  options.output = dir.path("run.csv").string();
  options.plot = dir.path("run.svg").string();
  options.report = dir.path("run.json").string();
  RunHooks hooks;
  hooks.printMessages = false;
  hooks.perturbAnalysisAt = 6;
  const RunResult result = simulateOnce(options, hooks);
  ASSERT_EQ(result.exitStatus, kExitModelStopped);
  const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
  EXPECT_EQ(report["exit_status"], 1);
  EXPECT_EQ(report["message"], result.message);
  EXPECT_TRUE(contains(result.message, "(analysis): at step 6, element 0")) << result.message;
  EXPECT_EQ(report["steps"], 6);
  EXPECT_EQ(report["fraction_length"], 24);
  EXPECT_EQ(report["parameters"].size(), 6u);
  EXPECT_EQ(report["elements"][0]["ranges"]["r"]["high"], 1.0) << "the steps before the stop were measured";
  EXPECT_EQ(report["headroom"]["advice_reason"], "the run stopped before its end");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"run.json"});
}

#ifndef _WIN32
// Ctrl-C or SIGTERM in a long run with a report: the run stops between two
// steps, the report says so with the steps it ran, the CSV and the plot are
// not written (the old CSV stays), and the process ends by the signal.
TEST(StoppedRunReport, AnInterruptedRunReportsWhyAndEndsByTheSignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    ScratchDirectory dir;
    dir.write("out.csv", "old results\n");
    const int process = startSimulator({"--steps", "2000000000", "--output", dir.path("out.csv").string(), "--plot",
                                        dir.path("run.svg").string(), "--report", dir.path("run.json").string()});
    // Until the three temporary files exist beside the old CSV, and a little more for the run to be under way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dir.names().size() < 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(dir.names().size(), 4u) << "signal " << signal;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(process, signal);
    int exitStatus = 0;
    EXPECT_EQ(awaitEnd(process, exitStatus), signal);
    ASSERT_EQ(dir.names(), (std::vector<std::string>{"out.csv", "run.json"})) << "signal " << signal;
    EXPECT_EQ(readFile(dir.path("out.csv")), "old results\n");
    const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
    EXPECT_EQ(report["exit_status"], 128 + signal);
    const std::int64_t steps = report["steps"].get<std::int64_t>();
    EXPECT_GT(steps, 0);
    EXPECT_EQ(report["message"], std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                     " (signal " + std::to_string(signal) + ") before step " + std::to_string(steps));
    EXPECT_EQ(report["elements"][0]["ranges"]["r"]["high"], 1.0) << "the steps before the signal were measured";
    EXPECT_EQ(report["headroom"]["advice_reason"], "the run stopped before its end");
  }
}
#endif

}  // namespace
}  // namespace korvalin::sim::testing
