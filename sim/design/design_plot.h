// The design's plot: the difference from the float baseline over the
// fraction length on a log axis, each fraction length marked clean, short
// of the margin or wrapping, and the margin's limit drawn at the answer.
#pragma once

#include <string>

#include "sim/design/search.h"

namespace korvalin::sim::design {

std::string renderDesignPlot(const DesignResult &result, const std::string &subtitle);

}  // namespace korvalin::sim::design
