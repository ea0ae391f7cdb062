// Where the simulator finds the module when --module is not given.
#pragma once

#include <string>

namespace korvalin::sim {

// The module beside the program, as in the build tree (korvalin.mexa64, or
// korvalin.mexw64 / korvalin.mexw32 on Windows); failing that, the module
// of an installed tree, ../lib/korvalin/ from the program's directory. When
// neither exists, the path beside the program, so that the error names it.
// When the executable's path cannot be read, the name alone (looked up
// where the loader looks).
std::string defaultModulePath();

}  // namespace korvalin::sim
