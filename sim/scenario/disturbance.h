// Load disturbances at the plant's input, in real units, per element; the
// ones given add up, in the order given. At step k:
//   step:A@K   A from step K on (0 before)
//   ramp:S@K   S * (k - K) from step K on: slope S per step
//   sine:A@P   A * sin(2 pi k / P): amplitude A, period P steps
//   csv:FILE   the value of row k of FILE's column d (every element) or
//              d0..d{n-1} (one per element)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/io/profile_csv.h"

namespace korvalin::sim {

struct DisturbanceSpec {
  enum class Kind { Step, Ramp, Sine, Table };
  Kind kind = Kind::Step;
  double size = 0.0;         // A or S
  std::int64_t start = 0;    // K
  double period = 1.0;       // P
  std::shared_ptr<const ProfileTable> table;
  std::string text;          // as given, for messages
};

// One --disturbance text; a csv file is read here. None with the reason in
// error for a malformed text; throws UsageError for a fault in the file.
std::optional<DisturbanceSpec> parseDisturbanceSpec(std::string_view text, std::string &error);

// The sum of the disturbances at step k for element i.
double disturbanceAt(const std::vector<DisturbanceSpec> &disturbances, std::int64_t k, std::size_t i);

// Throws UsageError when a csv disturbance has fewer rows than steps or
// per-element columns for another width than the run's.
void checkDisturbanceTables(const std::vector<DisturbanceSpec> &disturbances, std::int64_t steps, std::size_t width);

}  // namespace korvalin::sim
