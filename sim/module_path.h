// Where the simulator finds the module when --module is not given.
#pragma once

#include <string>

namespace korvalin::sim {

// The module built beside the program: the directory of the running
// executable and korvalin.mexa64 (korvalin.mexw32 on Windows). When the
// executable's path cannot be read, the name alone (looked up where the loader looks).
std::string defaultModulePath();

}  // namespace korvalin::sim
