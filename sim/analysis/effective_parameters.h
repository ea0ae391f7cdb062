// The six dialog parameters as the block uses them at fraction length q:
// narrowed to single precision, scaled by 2^q, truncated toward zero and
// kept modulo 2^32. Computed here on its own, and the warnings a designer
// needs when a value does not survive the conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/analysis/run_result.h"
#include "engine/block_spec.h"

namespace korvalin::sim {

// The Q value of x at fraction length q, with whether the conversion wrapped
// (the truncated value lies outside the int32 range, or beyond the 64-bit
// range the block converts through, where it becomes 0).
struct QConversion {
  std::int32_t value;
  bool wraps;
};
QConversion parameterToQ(double x, std::int32_t q);

// Kp, Ki, Ksat, Kd, OutLow, OutHigh, in that order.
std::vector<EffectiveParameter> effectiveParameters(const engine::PidParameters &given, std::int32_t q);

// The parameters' indices in effectiveParameters' result: their dialog positions.
inline constexpr std::size_t kParamKp = korvalin::kParamKp, kParamKi = korvalin::kParamKi,
                             kParamKsat = korvalin::kParamKsat, kParamKd = korvalin::kParamKd,
                             kParamOutLow = korvalin::kParamOutLow, kParamOutHigh = korvalin::kParamOutHigh;

// One line for each parameter outside the Q range or lost to 0, and one when
// OutLow lies above OutHigh as the block uses them; none when all is well.
std::vector<std::string> parameterWarnings(const std::vector<EffectiveParameter> &parameters, std::int32_t q);

// The Q range's ends at q as text with as many decimals as one LSB needs
// ("127.99999994" at Q24): the shortest form would print 127.99999994039536.
std::string qRangeText(std::int32_t q);
std::string decimalsForQ(double value, std::int32_t q);

// The largest fraction length, from 30 down, at which no parameter wraps; 0
// when they wrap at every one.
int largestFractionLengthForParameters(const engine::PidParameters &given);

}  // namespace korvalin::sim
