// `korvalin-sim sweep`: many runs of the simulator over a grid of
// parameters, on every core, written as one table.
#pragma once

namespace korvalin::sim::sweep {

// Exit status when SIGINT or SIGTERM stopped the sweep (128 + SIGINT, as shells report it).
inline constexpr int kExitInterrupted = 130;

// argv[0] is "sweep". Returns the program's exit status; prints its messages.
int sweepMain(int argc, const char *const *argv);

}  // namespace korvalin::sim::sweep
