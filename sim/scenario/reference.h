// The reference of a closed loop: a constant, or a value that changes once.
#pragma once

#include <cstdint>
#include <optional>

namespace korvalin::sim {

// A reference that changes once: before step `at` it is `before`, from it on `after`.
struct StepChange {
  double before;
  double after;
  std::int64_t at;
};

// The reference at step k, as given (the block sees it quantised).
inline double referenceAt(double reference, const std::optional<StepChange> &step, std::int64_t k) {
  if (!step) return reference;
  return k < step->at ? step->before : step->after;
}

}  // namespace korvalin::sim
