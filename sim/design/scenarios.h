// The scenarios a design must hold: the lines of --scenarios FILE (or the
// command line alone) times the points of the grid of swept options, each a
// single run's options without its fraction length.
#pragma once

#include <string>
#include <vector>

#include "sim/design/design_options.h"
#include "sim/run/options.h"

namespace korvalin::sim::design {

struct Scenario {
  std::string name;     // "cases.txt:3", "cases.txt:3, kp=2.5" or "the command line"
  std::string options;  // the line's options as written (empty for the command line)
  SimOptions run;       // every option of the run but its fraction length
};

// One line's words: split at blanks, with '...' and "..." quoting (a
// backslash escapes the next character outside single quotes) and # to the
// line's end a comment. Throws UsageError for an unterminated quote.
std::vector<std::string> scenarioWords(const std::string &line);

// Every scenario, in order: line by line, and within a line the grid's
// points in the sweep's order. Throws UsageError for a file that cannot be
// read, and "FILE:LINE: ..." for a fault in a line.
std::vector<Scenario> designScenarios(const DesignOptions &options);

}  // namespace korvalin::sim::design
