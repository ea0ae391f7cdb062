// The design's search: every scenario at every fraction length the block
// accepts, on the sweep's worker processes, gathered into one row per
// fraction length and the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/analysis/run_result.h"
#include "sim/design/scenarios.h"

namespace korvalin::sim::design {

// Where a fraction length's headroom is limited, or where it first fails.
struct Limit {
  std::size_t scenario = 0;  // index into the scenarios
  std::string place;         // a signal or place key ("sum", "e"), or a parameter's name ("Kp")
  std::int64_t step = -1;    // -1: none (a parameter's conversion)
  std::size_t element = 0;
};

struct FractionLengthRow {
  int fractionLength = 0;
  bool clean = false;  // no scenario wrapped, nor any parameter on conversion
  bool held = false;   // clean, and every scenario kept the margin of headroom
  std::optional<int> worstHeadroomBits;  // the least over the scenarios; none when every value was 0
  Limit limitedBy;     // clean: the scenario and value of the least headroom; else the first scenario that wraps, or short of the margin
  std::string shortfall;  // why limitedBy's scenario does not hold; empty when the row holds
  // |y - yf| in real units over every scenario and element: the largest,
  // and the RMS over all their steps; none when a baseline diverged.
  std::optional<double> floatErrorLargest, floatErrorRms;
  bool floatBaselineDiverged = false;
  // With --design-range: whether no scenario's bounds derived from its
  // declared ranges leave the int32 range; the first one whose bounds do,
  // with the place ("input": a declared range this Q format cannot hold);
  // the hull of every scenario's bounds (none when none fits the format).
  bool declaredRangesHold = true;
  Limit declaredLimitedBy;
  std::string declaredShortfall;
  std::optional<DerivedRanges> derived;
};

struct DesignResult {
  int marginBits = 1;
  std::vector<FractionLengthRow> rows;  // Q1 to Q29
  std::optional<int> scenariosHold;     // the largest fraction length whose row holds
  bool declaredRanges = false;          // some scenario gives --design-range
  std::optional<int> declaredRangesHold;  // the largest at which no declared range can wrap
  // The smaller of the two; without declared ranges, the scenarios' answer.
  std::optional<int> recommended;
  const FractionLengthRow &row(int q) const { return rows[static_cast<std::size_t>(q - 1)]; }
};

// A run the block or the host stopped, or a scenario the simulator refused
// when it ran: the design has no answer.
struct DesignFault : std::runtime_error {
  DesignFault(int status, const std::string &message) : std::runtime_error(message), exitStatus(status) {}
  int exitStatus;
};

// Runs the search. Throws DesignFault, and the workers' Interrupted or
// std::runtime_error.
DesignResult searchFractionLengths(const std::vector<Scenario> &scenarios, int marginBits, unsigned jobs);

}  // namespace korvalin::sim::design
