// What a worker hands back for one run: the run's row of the table, ready
// to be written, and the few figures the sweep ranks, plots and advises by.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "sim/sweep/metrics_table.h"

namespace korvalin::sim::sweep {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Plain data, copied byte for byte through a pipe between processes.
struct RunFacts {
  std::array<double, kMetricCount> metrics;  // kNoValue where a run has none (never settled, no baseline)
  std::uint8_t wrapped;                      // 1: some arithmetic or parameter wrapped
  std::int32_t fractionLength;
  std::int64_t elementSteps;                 // steps times elements
};
static_assert(std::is_trivially_copyable_v<RunFacts>, "RunFacts crosses a pipe as bytes");

struct RunOutcome {
  std::uint64_t run = 0;
  int status = 0;    // the run's exit status; 0 ran to its end
  std::string text;  // the row (with its line end) when status is 0, else the message
  RunFacts facts{};
};

}  // namespace korvalin::sim::sweep
