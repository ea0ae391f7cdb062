// Signals between numpy and a session's ports.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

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

// Conversions between real values and the stored integers of Q format q,
// by multiplication with 2^q and 2^-q, which is exact (and as ldexp) for
// the fraction lengths a port can have; others take ldexp.
class QScale {
 public:
  explicit QScale(std::int32_t q)
      : q_(q), exact_(q >= -64 && q <= 64), up_(std::ldexp(1.0, q)), down_(std::ldexp(1.0, -q)) {}
  // As engine::storedIntegerOf: rounded to nearest, half away from zero;
  // none outside the int32 range or for NaN.
  std::optional<std::int32_t> stored(double value) const {
    const double rounded = std::round(exact_ ? value * up_ : std::ldexp(value, q_));
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) [[unlikely]] return std::nullopt;
    return static_cast<std::int32_t>(rounded);
  }
  double real(std::int32_t stored) const {
    return exact_ ? static_cast<double>(stored) * down_ : std::ldexp(static_cast<double>(stored), -q_);
  }

 private:
  std::int32_t q_;
  bool exact_;
  double up_, down_;
};

// The stored integer as the real value it stands for.
inline double realOf(std::int32_t stored, std::int32_t q) { return std::ldexp(static_cast<double>(stored), -q); }

}  // namespace korvalin::python
