// Real values to and from the block's signed 32-bit Q values, as the
// simulator reads inputs, quantises plant outputs and prints results.
#pragma once

#include <cstdint>
#include <optional>

namespace korvalin::sim {

// The Q value nearest x * 2^q, ties away from zero (0.5 LSB rounds up in
// magnitude, so 2^-(q+1) gives 1 and -2^-(q+1) gives -1); none when the
// rounded value lies outside the int32 range. x must be finite.
std::optional<std::int32_t> realToQ(double x, std::int32_t q);

// The same rounding, saturating instead of refusing: beyond the int32 range
// the value becomes the nearest end of it, and NaN becomes 0. Used for the
// plant's output, which a diverging loop may drive anywhere.
std::int32_t realToQSaturating(double x, std::int32_t q);
// The same for a value already scaled by 2^q.
std::int32_t roundSaturating(double scaled);

// v * 2^-q, exact for every int32 v while q lies within -990 to 990.
double qToReal(std::int32_t v, std::int32_t q);
// The same for a wide value of the exact arithmetic (a range before any
// wrap): v rounded to the nearest double, then scaled exactly.
double qToReal(std::int64_t v, std::int32_t q);

// The real values that the int32 range spans at fraction length q.
double lowestReal(std::int32_t q);
double highestReal(std::int32_t q);

}  // namespace korvalin::sim
