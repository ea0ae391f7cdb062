// `korvalin-sim design`: the fraction length chosen by running every
// scenario at every fraction length the block accepts.
#pragma once

namespace korvalin::sim::design {

// Exit status when no fraction length holds every scenario.
inline constexpr int kExitNoAnswer = 3;

// argv[0] is "design". Returns the program's exit status; prints its table
// on standard output and its faults on standard error.
int designMain(int argc, const char *const *argv);

}  // namespace korvalin::sim::design
