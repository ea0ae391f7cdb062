// The sensor's noise and converter.
#include "sim/scenario/sensor.h"

#include <cmath>

#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim {

std::optional<NoiseSpec> parseNoiseSpec(std::string_view text, std::string &error) {
  const std::size_t colon = text.find(':');
  const std::string_view kind = text.substr(0, colon);
  NoiseSpec noise;
  if (kind == "gaussian") {
    noise.kind = NoiseSpec::Kind::Gaussian;
  } else if (kind == "uniform") {
    noise.kind = NoiseSpec::Kind::Uniform;
  } else {
    error = quotedInput(text) + " is not gaussian:SIGMA or uniform:A";
    return std::nullopt;
  }
  const std::optional<double> size =
      colon == std::string_view::npos ? std::nullopt : parseFiniteReal(text.substr(colon + 1));
  if (!size || *size < 0.0) {
    error = quotedInput(text) + ": " + std::string(kind) + " needs " +
            (noise.kind == NoiseSpec::Kind::Gaussian ? "a standard deviation SIGMA" : "a half-width A") +
            ", a finite real of 0 or more, as " + std::string(kind) + ":0.01";
    return std::nullopt;
  }
  noise.size = *size;
  return noise;
}

std::optional<AdcSpec> parseAdcSpec(std::string_view text, std::string &error) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  const std::string expected = quotedInput(text) + " is not BITS:LOW:HIGH with BITS from 1 to " +
                               std::to_string(kMaxAdcBits) + " and finite reals LOW < HIGH, as 12:-1:1";
  if (second == std::string_view::npos) {
    error = expected;
    return std::nullopt;
  }
  const std::optional<std::int32_t> bits = parseInt32(text.substr(0, first));
  const std::optional<double> low = parseFiniteReal(text.substr(first + 1, second - first - 1));
  const std::optional<double> high = parseFiniteReal(text.substr(second + 1));
  if (!bits || *bits < 1 || *bits > kMaxAdcBits || !low || !high || !(*low < *high) ||
      !std::isfinite(*high - *low)) {
    error = expected;
    return std::nullopt;
  }
  return AdcSpec{*bits, *low, *high};
}

double noiseSample(const NoiseSpec &noise, std::uint64_t seed, std::int64_t k, std::size_t i) {
  const auto step = static_cast<std::uint64_t>(k);
  if (noise.kind == NoiseSpec::Kind::Uniform) {
    return noise.size * symmetricUniform(randomBits(seed, RandomStream::SensorNoise, step, i, 0));
  }
  return noise.size * standardNormal(seed, RandomStream::SensorNoise, step, i);
}

double converted(const AdcSpec &adc, double x) {
  const double top = std::ldexp(1.0, adc.bits) - 1.0;  // the highest code, exact
  const double lsb = (adc.high - adc.low) / top;
  const double position = (x - adc.low) / lsb;
  if (!(position > 0.0)) return adc.low;
  if (position >= top) return adc.high;
  double code = std::floor(position);
  if (position - code >= 0.5) code += 1.0;
  return code == top ? adc.high : adc.low + code * lsb;
}

}  // namespace korvalin::sim
