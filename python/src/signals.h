// Signals between numpy and a session's ports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "engine/q_scale.h"

namespace korvalin::python {

// The signal as a C-contiguous array of float64 (real values) or int32
// (stored integers, raw), of at most 2 dimensions, checked and converted
// (a copy when needed) by korvalin._signals.as_signal; a fault names the
// argument (TypeError, ValueError).
pybind11::array signalArrayOf(pybind11::handle value, const char *argumentName, bool raw);

// A real value outside the Q range met while loading a port.
struct OutOfRange {
  std::size_t row, column;
  double value;
};

// The text of the ValueError for it: "r[3, 0] = 200 lies outside the range
// of Q24, -128 to 127.99999994039536" (no row for a one-step signal).
std::string outOfRangeText(const char *argumentName, const OutOfRange &fault, std::int32_t q, bool oneStep);

using engine::QScale;

}  // namespace korvalin::python
