// The reference of a closed loop: a constant, a value that changes once, or
// a profile per step from a file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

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
  std::optional<StepChange> step;               // --step
  std::shared_ptr<const ProfileTable> profile;  // --reference-file: column r or r0..r{n-1}
};

// The reference of element i at step k, as given (the block sees it quantised).
inline double referenceAt(const ReferenceSpec &reference, std::int64_t k, std::size_t i) {
  if (reference.profile) return reference.profile->at(k, i);
  if (!reference.step) return reference.constant;
  return k < reference.step->at ? reference.step->before : reference.step->after;
}

}  // namespace korvalin::sim
