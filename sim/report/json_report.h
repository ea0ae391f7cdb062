// The run's record as JSON (nlohmann-json), the --report file's content.
// The schema is described in the README, "The report"; kReportSchemaVersion
// is its "version".
#pragma once

#include <nlohmann/json.hpp>
#include <functional>
#include <string>
#include <string_view>

#include "sim/analysis/run_result.h"

namespace korvalin::sim {

// The record as a JSON object, keys in a fixed order.
nlohmann::ordered_json runResultJson(const RunResult &result);

// The bounds derived from --design-range, keyed by place (the inputs r and
// fb, the state ui, ud and prev, then the step's places by wrapPlaceKey),
// each low_raw, high_raw, low, high at fraction length q; ui and ud say
// where their range came from. Null when a declared range does not fit.
nlohmann::ordered_json derivedRangesJson(const DerivedRanges &ranges, std::int32_t q);

// The report file's text: the object above, indented, with a final newline,
// handed to write in pieces as it is made, an element at a time, so that
// the whole text of a wide run is never held.
void writeReport(const RunResult &result, const std::function<void(std::string_view)> &write);

// The same text whole.
std::string reportText(const RunResult &result);

}  // namespace korvalin::sim
