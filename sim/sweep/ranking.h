// What a sweep tells at its end on standard error: the best runs by a metric,
// and the fraction-length advice across the sweep's runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/sweep/grid.h"
#include "sim/sweep/metrics_table.h"
#include "sim/sweep/run_outcome.h"

namespace korvalin::sim::sweep {

struct RankedRun {
  std::uint64_t run;
  RunFacts facts;
};

// Positions into runs, best first: every run where nothing wrapped before
// every run where something did; within each, lower values of the metric
// first, runs without a value (never settled, no baseline) after those with
// one, and equal values in run order.
std::vector<std::size_t> rankOrder(const std::vector<RankedRun> &runs, Metric metric);

// The table of the best `top` runs: rank, run, every swept axis, the metric,
// and "WRAPPED" on the runs where something wrapped.
std::string rankingText(const Grid &grid, const std::vector<RankedRun> &runs, Metric metric, std::uint64_t top);

// The largest fraction length at which no run wrapped, and over the runs at
// that fraction length the largest difference from the float baseline (in
// LSB; none without --compare-float).
struct FractionLengthAdvice {
  std::optional<std::int32_t> fractionLength;
  std::optional<double> floatErrorLsb;
  std::int32_t lowestTried = 0;   // the fraction lengths of the runs
  std::int32_t highestTried = 0;
};
FractionLengthAdvice adviseFractionLength(const std::vector<RankedRun> &runs);
std::string adviceText(const FractionLengthAdvice &advice, bool wholeGrid);

}  // namespace korvalin::sim::sweep
