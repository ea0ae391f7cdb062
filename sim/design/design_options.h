// The command line of `korvalin-sim design`: the design's own options, the
// swept options (as in `sweep`, --fraction-length excepted: the design
// searches it), and every other option of a single run, which every
// scenario takes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/run/options.h"
#include "sim/sweep/grid.h"

namespace korvalin::sim::design {

struct DesignOptions {
  sweep::GridTexts grid;                    // the swept options; fractionLength never set
  std::vector<std::string> commonArguments; // the single-run options every scenario starts from
  SimOptions base;                          // those arguments parsed
  SimOptions defaults;                      // the simulator's defaults, for axes not swept
  std::string scenariosFile;                // empty: the command line is the one scenario
  std::string report;                       // JSON; empty: none
  std::string plot;                         // SVG; empty: none
  unsigned jobs = 1;                        // worker processes
};

// The options after the word "design" (argv[0] is "design"); none after
// --help has been printed to standard output. Throws UsageError naming the
// option and the value.
std::optional<DesignOptions> parseDesignOptions(int argc, const char *const *argv);

// Throws UsageError when the arguments hold an option that belongs to a
// single run's outputs or to the search itself (--fraction-length,
// --output, --plot, --report, --summary, --state); `where` starts the message.
void refuseSingleRunOptions(const std::vector<std::string> &arguments, const std::string &where);

}  // namespace korvalin::sim::design
