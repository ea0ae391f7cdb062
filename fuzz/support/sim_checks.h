// Checks the simulator's fuzz targets make of what its parsers give: the
// message of a usage fault, and the promises of a parsed command line.
#pragma once

#include <string>

#include "sim/run/options.h"

namespace korvalin::fuzz {

// A message a terminal shows as it is: not empty, short, and each of its
// lines (a line break only between a fault and its hint) printable by the
// simulator's own rule, sim::isPrintableText.
void expectPlainMessage(const std::string &message);

// What a parsed command line promises the rest of the program: finite
// dialog values and reference, a width of 1 or more, a plant within its
// limits that discretises to finite coefficients and has a printable
// description.
void expectSaneOptions(const sim::SimOptions &options);

}  // namespace korvalin::fuzz
