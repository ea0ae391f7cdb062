// Real signal values and the block's stored integers at a fraction length.
#pragma once

#include <cstdint>

namespace korvalin::octave_host {

// The factors between a real value and its stored integer at fraction
// length q. Multiplying by a power of two gives the correctly rounded
// product, as ldexp does, so the two agree wherever 2^q and 2^-q are doubles
// (q from -1022 to 1022); elsewhere the conversions take ldexp.
struct QScale {
  explicit QScale(std::int32_t fractionLength);

  std::int32_t q;
  bool exact;       // 2^q and 2^-q are doubles
  double toStored;  // 2^q
  double toReal;    // 2^-q

  // value * 2^q
  double scaled(double value) const { return exact ? value * toStored : scaledByLdexp(value); }
  // stored * 2^-q
  double realValue(std::int32_t stored) const {
    return exact ? static_cast<double>(stored) * toReal : realValueByLdexp(stored);
  }

 private:
  double scaledByLdexp(double value) const;
  double realValueByLdexp(std::int32_t stored) const;
};

// round(scaled), half away from zero, when it lies in the int32 range;
// false for every other scaled value, NaN and the infinities included. No
// call into the maths library: the rounding is a truncation and a test.
inline bool roundedToInt32(double scaled, std::int32_t &out) {
  if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) return false;
  const auto whole = static_cast<std::int64_t>(scaled);       // toward zero, in range
  const double rest = scaled - static_cast<double>(whole);   // exact: |scaled| < 2^32
  const std::int64_t rounded = whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
  if (rounded < -2147483648LL || rounded > 2147483647LL) return false;
  out = static_cast<std::int32_t>(rounded);
  return true;
}

}  // namespace korvalin::octave_host
