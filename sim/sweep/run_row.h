// One run's row of the sweep's table. The row holds the run's number, the
// value of every axis, and what the run's record found, each figure over all
// elements reduced to its worst element:
//   final_value, steady_state_error   of the element farthest from its target
//   overshoot_percent, rise_time, settling_time, iae, peak_output,
//   steps_at_limit                    the largest (a rise or settling time
//                                     that never came counts as the largest;
//                                     an element whose reference did not
//                                     change from its response counts in
//                                     neither, nor in the overshoot)
//   wraps                             of the element that wrapped most (each
//                                     place and step counted)
//   total_wraps                       over every element, a column of its own
//   parameter_wraps                   over every parameter (they are shared)
//   first_wrap_step, _element, _place where the first one was
//   headroom_bits, advice_q           of the run's largest internal value
//   float_largest(_lsb), float_rms(_lsb) of the element with the largest
//                                     difference (with --compare-float);
//                                     empty when a baseline diverged
//   float_diverged, _step             1 when an element's baseline became
//                                     infinite or NaN, and the earliest step
//   steady_y_distinct, _peak_to_peak(_lsb), _period
//                                     y over the steady window, of the
//                                     element whose y spans most there
//   warnings                          warning lines the run printed alone
// An empty CSV field (null in JSON) is a figure the run has none of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/analysis/run_result.h"
#include "sim/sweep/grid.h"
#include "sim/sweep/run_outcome.h"
#include "sim/sweep/sweep_options.h"

namespace korvalin::sim::sweep {

// The header line of the CSV table (with its line end).
std::string csvHeader(const Grid &grid);

// The run's row in the format, with its line end, and its figures.
RunOutcome outcomeOf(std::uint64_t run, const Grid &grid, const RunResult &result, TableFormat format);

}  // namespace korvalin::sim::sweep
