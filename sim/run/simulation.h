// One run of the simulator: the model built around the loaded block, the
// steps driven from CSV or around a plant, the results written out.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/analysis/run_result.h"
#include "sim/io/csv_output.h"
#include "sim/run/options.h"

namespace korvalin::sim {

class ModelCache;

// Exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitModelStopped = 1;  // the block or the host stopped the model
inline constexpr int kExitUsage = 2;         // a fault in the options or the input
inline constexpr int kExitWrapped = 3;       // with --fail-on-wrap: the 32-bit arithmetic wrapped

// Takes every step's values, for a program that keeps them in memory.
class StepRecorder {
 public:
  virtual ~StepRecorder() = default;
  // Before the first step: the width and the fraction lengths of the
  // reference, the feedback and the output (also of the state).
  virtual void start(std::size_t width, std::int32_t referenceQ, std::int32_t feedbackQ, std::int32_t outputQ) = 0;
  // After each step, with the state, the inputs and (with --compare-float) the baseline's output.
  virtual void record(const StepRecord &step) = 0;
};

// How simulateOnce runs beside what the options say.
struct RunHooks {
  bool writeOutputs = true;     // the CSV, plot and report the options name
  bool printMessages = true;    // warnings, the summary and stop messages on standard error
  bool stepMetrics = false;     // gather step metrics even without --summary or --report
  // The advice's check: the record holds the parameters, the wraps, the
  // ranges and the headroom, and nothing else (no warnings of the program's
  // own, no step metrics, no double-precision baseline).
  bool headroomOnly = false;
  // The record's dead zone and the step metrics' notes, which only the
  // report and the summary give (a sweep's table has no column for them).
  bool reportDetails = true;
  // For tests of the check against the block: before this step, the analysis
  // model's integral state of element 0 is changed by one LSB.
  std::optional<std::int64_t> perturbAnalysisAt;
  // With writeOutputs: the CSV too (standard output unless --output names a file).
  bool writeCsv = true;
  StepRecorder *recorder = nullptr;
  // Takes each warning of the block, "in '<block path>': <text>", as it is
  // given, whether or not messages are printed.
  std::function<void(const std::string &)> blockWarning;
  bool checkAdvice = true;      // with the run's ranges: find the advice by running the scenario again
  // With --design-range: a declared range the run's Q format cannot hold is
  // refused (UsageError); without, the derived ranges say so ("input").
  bool refuseUnfitDesignRanges = true;
  // When it points to a signal number that is not 0, the run stops before
  // its next step, with the exit status the signal gives (128 + signal).
  const volatile std::sig_atomic_t *interrupt = nullptr;
  // Where the run takes its model from and gives it back to (the advice's
  // runs too); none: a model made for the run alone.
  ModelCache *models = nullptr;
};

// One run from parsed options: the model built and stepped, the analysis
// beside it, the outputs written; the record of what it found, with the
// exit status the program gives. Throws UsageError for faults in the
// options or the input; files it was writing are then removed.
RunResult simulateOnce(const SimOptions &options, const RunHooks &hooks = {});

// simulateOnce with the program's hooks; returns its exit status. With a
// report or a summary to give, Ctrl-C or SIGTERM stops the run between two
// steps, the report is written and the summary printed, and the process
// then ends by that signal.
int runSimulation(const SimOptions &options);

}  // namespace korvalin::sim
