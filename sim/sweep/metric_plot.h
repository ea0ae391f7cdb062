// The sweep's plot as a self-contained SVG file: a metric over the swept
// axes. With one swept axis it is a curve over that axis's values; with two
// or more, a heatmap over the first two swept axes (the first down, the
// second across) with a colour legend. Where more axes are swept, each
// point or cell shows the best run over the others, ranked as the ranking
// ranks. Runs where anything wrapped are marked with a red cross; runs
// without a value of the metric are grey cells, or gaps in the curve.
#pragma once

#include <string>
#include <vector>

#include "sim/sweep/grid.h"
#include "sim/sweep/ranking.h"

namespace korvalin::sim::sweep {

// Throws UsageError when the grid sweeps no axis.
void checkPlottable(const Grid &grid);

std::string renderMetricPlot(const Grid &grid, const std::vector<RankedRun> &runs, Metric metric,
                             const std::string &subtitle);

}  // namespace korvalin::sim::sweep
