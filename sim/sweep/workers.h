// The runs of a sweep spread over worker processes.
//
// Why processes and not threads: the module keeps its two warning buffers in
// storage shared by every block instance of one loaded copy, and nothing
// locks them (by design, as the real host calls a module from one thread).
// Two threads stepping blocks of one loaded module could then write them at
// once. A worker process loads its own copy of the module, so nothing of it
// is shared, and a run that crashes takes only its worker down.
//
// The runs are handed out in small chunks from a counter in shared memory,
// so a slow run holds back no other worker; the results come back over one
// pipe per worker and are passed on strictly in run order, whatever order
// they finish in. Even one job runs in a worker, so that this process stays
// free to answer a signal at once. Windows has no fork: there every sweep
// runs in this process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sim/sweep/run_outcome.h"
#include "sim/sweep/shard.h"

namespace korvalin::sim::sweep {

// Computes one run; called in a worker (or here for one job). Throws
// nothing: a fault of the run is its outcome's status and message.
using RunFunction = std::function<RunOutcome(std::uint64_t run)>;
// Takes each outcome in run order; returns false to stop the sweep there.
using DeliverFunction = std::function<bool(RunOutcome &&outcome)>;
// Called about four times a second with the runs delivered so far.
using TickFunction = std::function<void(std::uint64_t delivered)>;

// Thrown when SIGINT or SIGTERM arrived: every worker has been stopped.
struct Interrupted {};

// While one lives, SIGINT and SIGTERM only set a flag that runInWorkers
// reads, and it throws Interrupted. A command holds one from before it makes
// its first output file, so that a signal at any moment after that unwinds
// the command and removes the files on the way; runInWorkers holds one too.
class InterruptScope {
 public:
  InterruptScope();   // installs the handlers (the outermost scope only)
  ~InterruptScope();  // puts the ones before back
  InterruptScope(const InterruptScope &) = delete;
  InterruptScope &operator=(const InterruptScope &) = delete;
};

// Thrown as soon as a worker ends without handing back the run it was
// computing (a crash, a signal): every worker has been stopped.
struct LostRun {
  std::uint64_t run;
  std::string why;  // "its worker process was killed by signal 6 (Aborted)"
};

// Runs `runs` on `jobs` processes (POSIX: at least one worker, even for one
// job). Throws Interrupted, LostRun, or std::runtime_error when the workers
// cannot be started. Workers end when this process ends and publish no
// output after it; they never run more than a few thousand runs ahead of
// the first one not yet delivered, so what waits here for delivery stays
// bounded whatever one worker does.
void runInWorkers(const RunRange &runs, unsigned jobs, const RunFunction &run, const DeliverFunction &deliver,
                  const TickFunction &tick);

}  // namespace korvalin::sim::sweep
