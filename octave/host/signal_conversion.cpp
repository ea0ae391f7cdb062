// Real signal values and the block's stored integers at a fraction length.
#include "octave/host/signal_conversion.h"

#include <cmath>

namespace korvalin::octave_host {

QScale::QScale(std::int32_t fractionLength)
    : q(fractionLength),
      exact(fractionLength >= -1022 && fractionLength <= 1022),
      toStored(exact ? std::ldexp(1.0, fractionLength) : 0.0),
      toReal(exact ? std::ldexp(1.0, -fractionLength) : 0.0) {}

double QScale::scaled(double value) const { return exact ? value * toStored : std::ldexp(value, q); }

double QScale::realValue(std::int32_t stored) const {
  return exact ? static_cast<double>(stored) * toReal : std::ldexp(static_cast<double>(stored), -q);
}

}  // namespace korvalin::octave_host
