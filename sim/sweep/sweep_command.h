// `korvalin-sim sweep`: many runs of the simulator over a grid of
// parameters, on every core, written as one table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "sim/sweep/sweep_options.h"

namespace korvalin::sim::sweep {

// Exit status when SIGINT or SIGTERM stopped the sweep (128 + SIGINT, as shells report it).
inline constexpr int kExitInterrupted = 130;

// A run that failed; the sweep stopped there and wrote no table. The
// message names the run and its point in the grid: "run 3 (kp=2): ...".
class RunFailed : public std::runtime_error {
 public:
  RunFailed(int status, const std::string &message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }  // the run's exit status

 private:
  int status_;
};

// The grid of parsed options and the runs of it this process makes,
// checked as the sweep checks them before it opens a file or starts a run.
// Throws UsageError.
struct SweepPlan {
  Grid grid;
  std::uint64_t runs;  // the grid's
  RunRange range;      // this shard's
};
SweepPlan planSweep(const SweepOptions &options);

// The sweep of parsed options, as the command runs it: planned, then the
// table (and the plot) written, the ranking and the advice printed to
// `reports` (standard error for the command; null: not printed). Returns
// the exit status: 0, or kExitWrapped with --fail-on-wrap when a run
// wrapped. Throws UsageError, RunFailed, Interrupted, or std::runtime_error
// when a worker crashed.
int runSweep(const SweepOptions &options, std::FILE *reports);

// argv[0] is "sweep". Returns the program's exit status; prints its messages.
int sweepMain(int argc, const char *const *argv);

}  // namespace korvalin::sim::sweep
