// A message on standard error, every line of it as a terminal may show it:
// whatever a block, a module or the command line put into the text, no
// control byte reaches the terminal.
#pragma once

#include <string_view>

namespace korvalin::sim {

// The text and a line break on standard error, each line escaped (printableLines).
void printMessageLine(std::string_view text);

}  // namespace korvalin::sim
