// Worst-case bounds of every place of the controller step, derived by
// interval arithmetic from declared ranges of the inputs (and, optionally,
// of the state): the operations are those of the analysis model, exact on
// the block's 32-bit operands, so a bound is reached wherever the operands
// of a place are independent of each other (e, up and the sum v).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/analysis/arithmetic_model.h"
#include "sim/analysis/run_result.h"

namespace korvalin::sim {

// Real values, low <= high.
struct RealInterval {
  double low = 0.0, high = 0.0;
};

// The ranges given with --design-range: r and fb always; ui and ud when given.
struct DeclaredRanges {
  RealInterval r, fb;
  std::optional<RealInterval> ui, ud;
};

// Reads "r=LOW:HIGH,fb=LOW:HIGH[,ui=LOW:HIGH][,ud=LOW:HIGH]". Throws
// UsageError naming the option and the item at fault.
DeclaredRanges parseDesignRanges(std::string_view text);

// The declared ranges as raw values (the inputs at referenceQ and feedbackQ,
// the state at q), with the reached range of the integral for ui when ui is
// not declared. The result's canWrapAt is "input" with inputUnfit saying
// which range a Q format cannot hold; then no place is derived.
// uiReached: the exact integral's range over the run, none when no step ran.
DerivedRanges deriveRanges(const DeclaredRanges &declared, const ModelCoefficients &c, std::int32_t q,
                           std::int32_t referenceQ, std::int32_t feedbackQ,
                           const std::optional<RawInterval> &uiReached);

// The run's reached integral over every element: the hull of their ranges.
std::optional<RawInterval> reachedIntegral(const RunResult &result);

}  // namespace korvalin::sim
