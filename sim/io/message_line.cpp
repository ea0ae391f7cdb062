// A message on standard error, every line of it escaped.
#include "sim/io/message_line.h"

#include <cstdio>
#include <string>

#include "sim/text/quoted_text.h"

namespace korvalin::sim {

void printMessageLine(std::string_view text) {
  const std::string shown = printableLines(text) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
}

}  // namespace korvalin::sim
