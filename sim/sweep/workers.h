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
// they finish in. One job runs in this process, without workers. Windows
// has no fork: there every sweep runs in this process.
#pragma once

#include <functional>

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

// Runs `runs` on `jobs` processes. Throws Interrupted, or std::runtime_error
// when a worker ended without handing back all its runs (a crash).
void runInWorkers(const RunRange &runs, unsigned jobs, const RunFunction &run, const DeliverFunction &deliver,
                  const TickFunction &tick);

}  // namespace korvalin::sim::sweep
