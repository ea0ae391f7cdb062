// One run of the simulator: the model built around the loaded block, the
// steps driven from CSV or around a plant, the results written out.
#pragma once

#include "sim/options.h"

namespace korvalin::sim {

// Exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitModelStopped = 1;  // the block or the host stopped the model
inline constexpr int kExitUsage = 2;         // a fault in the options or the input

// Runs the model and writes the results; returns kExitSuccess or
// kExitModelStopped, with the engine's message on standard error. Throws
// UsageError for faults in the options or the input; files it was writing
// are then removed.
int runSimulation(const SimOptions &options);

}  // namespace korvalin::sim
