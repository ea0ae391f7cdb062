// One run of the simulator: the model built around the loaded block, the
// steps driven from CSV or around a plant, the results written out.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/analysis/run_result.h"
#include "sim/run/options.h"

namespace korvalin::sim {

// Exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitModelStopped = 1;  // the block or the host stopped the model
inline constexpr int kExitUsage = 2;         // a fault in the options or the input
inline constexpr int kExitWrapped = 3;       // with --fail-on-wrap: the 32-bit arithmetic wrapped

// How simulateOnce runs beside what the options say.
struct RunHooks {
  bool writeOutputs = true;     // the CSV, plot and report the options name
  bool printMessages = true;    // warnings, the summary and stop messages on standard error
  bool stepMetrics = false;     // gather step metrics even without --summary or --report
  // For tests of the check against the block: before this step, the analysis
  // model's integral state of element 0 is changed by one LSB.
  std::optional<std::int64_t> perturbAnalysisAt;
};

// One run from parsed options: the model built and stepped, the analysis
// beside it, the outputs written; the record of what it found, with the
// exit status the program gives. Throws UsageError for faults in the
// options or the input; files it was writing are then removed.
RunResult simulateOnce(const SimOptions &options, const RunHooks &hooks = {});

// simulateOnce with the program's hooks; returns its exit status.
int runSimulation(const SimOptions &options);

}  // namespace korvalin::sim
