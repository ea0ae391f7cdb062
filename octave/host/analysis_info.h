// korvalin_run's info.Analysis: the simulator's own analysis beside the
// block (sim/analysis), as the simulator's JSON report records it, turned
// into Octave values field by field.
#pragma once

#include <mex.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/block_spec.h"
#include "engine/pid_parameters.h"

namespace korvalin::octave_host {

// The six parameters as numbers, when each is a real double scalar (the
// analysis models the block from them); none otherwise.
std::optional<engine::PidParameters> parameterNumbersOf(const std::vector<engine::DialogParam> &params);

// A JSON value as an Octave value: an object a 1x1 struct, an array of
// objects with the same keys a 1xN struct array, an array of numbers a row
// of doubles, any other array a 1xN cell ({} when empty), a string a char
// row, true or false a logical, a number a double, null [].
mxArray *octaveValueOf(const nlohmann::ordered_json &value);

}  // namespace korvalin::octave_host
