// The reference of a closed loop: a constant, a value that changes at given
// steps, or a profile per step from a file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/io/profile_csv.h"

namespace korvalin::sim {

// A reference that changes once: before step `at` it is `before`, from it on `after`.
struct StepChange {
  double before;
  double after;
  std::int64_t at;
};

struct ReferenceSpec {
  double constant = 1.0;                        // without step and profile
  std::vector<StepChange> steps;                // --step: in the order of their steps, each from where the one before ends
  std::shared_ptr<const ProfileTable> profile;  // --reference-file: column r or r0..r{n-1}
};

// The reference of element i at step k, as given (the block sees it quantised).
inline double referenceAt(const ReferenceSpec &reference, std::int64_t k, std::size_t i) {
  if (reference.profile) return reference.profile->at(k, i);
  if (reference.steps.empty()) return reference.constant;
  double value = reference.steps.front().before;
  for (const StepChange &change : reference.steps) {
    if (k < change.at) break;
    value = change.after;
  }
  return value;
}

}  // namespace korvalin::sim
