// The design's rows of a table of command lines, in process where its
// checks before any run refuse them: its option parser and its scenarios.
#pragma once

#include <optional>

#include "command_rows.h"
#include "sim/design/design_options.h"
#include "sim/design/scenarios.h"

namespace korvalin::sim::testing {

inline CommandRows designRows() {
  return CommandRows("design", [](int argc, const char *const *argv) {
    const std::optional<design::DesignOptions> options = design::parseDesignOptions(argc, argv);
    if (options) design::designScenarios(*options);
  });
}

}  // namespace korvalin::sim::testing
