// Real signal values and the block's stored integers at a fraction length.
#include "octave/host/signal_conversion.h"

#include <cmath>

namespace korvalin::octave_host {

QScale::QScale(std::int32_t fractionLength)
    : q(fractionLength),
      exact(fractionLength >= -1022 && fractionLength <= 1022),
      toStored(exact ? std::ldexp(1.0, fractionLength) : 0.0),
      toReal(exact ? std::ldexp(1.0, -fractionLength) : 0.0) {}

double QScale::scaledByLdexp(double value) const { return std::ldexp(value, q); }

double QScale::realValueByLdexp(std::int32_t stored) const { return std::ldexp(static_cast<double>(stored), -q); }

}  // namespace korvalin::octave_host
