// The run's record as readable tables, for --summary on standard error.
#pragma once

#include <string>

#include "sim/analysis/run_result.h"

namespace korvalin::sim {

std::string summaryTables(const RunResult &result);

// The line a run in which anything wrapped prints at its end.
std::string wrapWarning(const RunResult &result);

// The advice in one sentence, as the summary and the README state it.
std::string adviceText(const RunResult &result);

}  // namespace korvalin::sim
