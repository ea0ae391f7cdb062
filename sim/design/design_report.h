// What the design tells: the table of fraction lengths with the
// recommendation on standard output, and the same as a JSON report.
#pragma once

#include <string>
#include <vector>

#include "sim/design/scenarios.h"
#include "sim/design/search.h"

namespace korvalin::sim::design {

// The table, one row per fraction length from Q29 down, then the answer.
std::string designText(const std::vector<Scenario> &scenarios, const DesignResult &result);

// The answer alone: the recommendation and why the next finer fraction
// length fails, or why none holds.
std::string answerText(const std::vector<Scenario> &scenarios, const DesignResult &result);

// The JSON report (README, "Choosing a fraction length").
std::string designReportText(const std::vector<Scenario> &scenarios, const DesignResult &result);

}  // namespace korvalin::sim::design
