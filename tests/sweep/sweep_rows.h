// The sweep's rows of a table of command lines, in process where its checks
// before any run refuse them: its option parser and its plan of the grid,
// the shard and the limits.
#pragma once

#include <optional>

#include "command_rows.h"
#include "sim/sweep/sweep_command.h"
#include "sim/sweep/sweep_options.h"

namespace korvalin::sim::testing {

inline CommandRows sweepRows() {
  return CommandRows("sweep", [](int argc, const char *const *argv) {
    const std::optional<sweep::SweepOptions> options = sweep::parseSweepOptions(argc, argv);
    if (options) sweep::planSweep(*options);
  });
}

}  // namespace korvalin::sim::testing
