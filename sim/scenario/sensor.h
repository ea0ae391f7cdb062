// The sensor in front of the controller: noise added to the plant's output,
// then the converter that quantises the sum, before the feedback port's
// conversion to the Q format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/scenario/counter_random.h"

namespace korvalin::sim {

// --noise gaussian:SIGMA (a normal of standard deviation SIGMA) or
// uniform:A (uniform over -A..A); the sample of step k and element i comes
// from the counter-based generator at (seed, step k, element i).
struct NoiseSpec {
  enum class Kind { None, Gaussian, Uniform };
  Kind kind = Kind::None;
  double size = 0.0;  // SIGMA or A, finite and >= 0
};

// --adc BITS:LOW:HIGH: a BITS-bit converter over LOW..HIGH. Its 2^BITS codes
// stand for LOW + c * (HIGH - LOW) / (2^BITS - 1), c = 0 .. 2^BITS - 1, so
// both ends are codes; a value is clamped to LOW..HIGH and rounded to the
// nearest code (a value half-way between two codes to the upper one).
struct AdcSpec {
  int bits = 12;
  double low = -1.0, high = 1.0;
};

inline constexpr int kMaxAdcBits = 32;

struct SensorSpec {
  NoiseSpec noise;
  std::uint64_t seed = 1;
  std::optional<AdcSpec> adc;
};

// The texts of --noise and --adc; none with the reason in error.
std::optional<NoiseSpec> parseNoiseSpec(std::string_view text, std::string &error);
std::optional<AdcSpec> parseAdcSpec(std::string_view text, std::string &error);

// The noise sample of step k, element i.
double noiseSample(const NoiseSpec &noise, std::uint64_t seed, std::int64_t k, std::size_t i);
// The converter's value for x.
double converted(const AdcSpec &adc, double x);

// The measurement of step k, element i, of the plant output p.
inline double measured(const SensorSpec &sensor, std::int64_t k, std::size_t i, double p) {
  double value = p;
  if (sensor.noise.kind != NoiseSpec::Kind::None) value += noiseSample(sensor.noise, sensor.seed, k, i);
  if (sensor.adc) value = converted(*sensor.adc, value);
  return value;
}

}  // namespace korvalin::sim
