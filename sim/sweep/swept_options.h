// The swept options of a command's option table: the six parameters, the
// fraction length (where the command sweeps it), the plant and the width,
// with one wording for every command that sweeps them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/sweep/grid.h"

namespace CLI {
class App;
}

namespace korvalin::sim::sweep {

// The swept options' texts as the command line gives them.
struct SweptOptionTexts {
  std::string fractionLength;
  std::array<std::string, kNumDialogParams> parameters;  // in dialog order
  std::string plant, width;
};

// Whether the command takes --fraction-length as a swept option (`sweep`)
// or leaves it out of its table (`design`, which searches it).
enum class FractionLengthOption { Swept, Omitted };

// Adds the swept options to the command's option table, each reading into
// its text, in a group of their own.
void addSweptOptions(CLI::App &app, SweptOptionTexts &texts, FractionLengthOption fractionLength);

// The swept options the command line gave (none: not given).
GridTexts givenSweptOptions(const CLI::App &app, const SweptOptionTexts &texts,
                            FractionLengthOption fractionLength);

// Every long name of the command's own options ("--jobs"), which it keeps
// from the simulator's parser when it forwards the rest of its command line.
std::vector<std::string> ownOptionNames(const CLI::App &app);

}  // namespace korvalin::sim::sweep
