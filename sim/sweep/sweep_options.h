// The command line of `korvalin-sim sweep`: the swept options, the sweep's
// own options, and every other option of the simulator, which applies to
// every run as it does to a single one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/run/options.h"
#include "sim/sweep/grid.h"
#include "sim/sweep/sampling.h"
#include "sim/sweep/metrics_table.h"
#include "sim/sweep/shard.h"

namespace korvalin::sim::sweep {

enum class TableFormat { Csv, JsonLines };

struct SweepOptions {
  GridTexts grid;
  SimOptions base;            // every run's options before the grid sets its axes
  SimOptions defaults;        // the simulator's defaults, for axes not swept
  std::string output = "-";   // the table of runs
  TableFormat format = TableFormat::Csv;
  unsigned jobs = 1;          // worker processes
  Shard shard;
  std::string runsDir;        // empty: no per-step results
  bool goldenHeaders = false; // with runsDir: each run's golden header beside its CSV
  bool rank = false;          // --rank-by or --top given
  Metric rankBy = Metric::Iae;
  std::uint64_t top = 10;
  std::string plot;           // empty: no plot
  bool yes = false;
  std::uint64_t maxRuns = 1000000;
  SamplingSpec sampling;      // --samples, --sampling; its seed is --seed
  std::string journal;        // --journal: empty, none
  bool resume = false;        // --resume: go on from the journal
  std::vector<std::string> journalIdentity;  // the options that decide the table
};

// The options after the word "sweep" (argv[0] is "sweep"); none after
// --help has been printed to standard output. Throws UsageError naming the
// option and the value.
std::optional<SweepOptions> parseSweepOptions(int argc, const char *const *argv);

}  // namespace korvalin::sim::sweep
