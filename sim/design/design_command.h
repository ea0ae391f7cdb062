// `korvalin-sim design`: the fraction length chosen by running every
// scenario at every fraction length the block accepts.
#pragma once

#include <string>

#include "sim/design/design_options.h"

namespace korvalin::sim::design {

// Exit status when no fraction length holds every scenario.
inline constexpr int kExitNoAnswer = 3;

// What the design hands a program that runs it in-process: the table the
// command prints and the JSON report.
struct DesignTexts {
  std::string table;
  std::string report;
};

// The design of parsed options, as the command runs it: the report and the
// plot written where the options name them; the table printed on standard
// output, or with `texts` given, handed there with the report instead.
// Returns the exit status (kExitNoAnswer when no fraction length holds).
// Throws UsageError, DesignFault, the workers' Interrupted or
// std::runtime_error.
int runDesign(const DesignOptions &options, DesignTexts *texts = nullptr);

// argv[0] is "design". Returns the program's exit status; prints its table
// on standard output and its faults on standard error.
int designMain(int argc, const char *const *argv);

}  // namespace korvalin::sim::design
