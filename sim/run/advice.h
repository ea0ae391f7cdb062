// The fraction-length advice of a single run, found by running the same
// scenario at other fraction lengths: the largest from 1 to 29 at which it
// runs with no wrap-around (the parameters' conversion included) and keeps
// the margin of headroom. An extrapolation from the run's own ranges only
// picks where the search starts.
#pragma once

#include "sim/analysis/run_result.h"
#include "sim/run/options.h"

namespace korvalin::sim {

class ModelCache;

// Fills result.headroom's advice and its reason. result is the record of
// the run of `options`, with its headroom. The runs take their models from
// models when it is given.
void adviseByRunning(const SimOptions &options, RunResult &result, ModelCache *models = nullptr);

}  // namespace korvalin::sim
