// Operands where 16-bit halves, carries and the sign meet, and random operand draws.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace korvalin::test {

// Each value with its neighbours: 0, +-1, +-2^15, +-2^16, 0x7FFF, 0xFFFF,
// +-2^30, INT32_MIN, INT32_MAX, and patterns whose halves are all ones or alternate.
inline std::vector<std::int32_t> cornerOperands() {
  const std::int64_t centres[] = {0,          1,          0x7FFF,     0x8000,     0xFFFF,
                                  0x10000,    0x40000000, 0x7FFFFFFF, 0x55555555, 0x2AAAAAAA,
                                  0x7FFF0000, 0x0000FFFF, 0x7FFF8000};
  std::vector<std::int32_t> operands;
  for (const std::int64_t centre : centres) {
    for (std::int64_t step = -1; step <= 1; ++step) {
      for (const std::int64_t value : {centre + step, -(centre + step)}) {
        if (value >= std::numeric_limits<std::int32_t>::min() &&
            value <= std::numeric_limits<std::int32_t>::max()) {
          operands.push_back(static_cast<std::int32_t>(value));
        }
      }
    }
  }
  operands.push_back(std::numeric_limits<std::int32_t>::min());
  return operands;
}

// Half the draws are uniform words; the other half keep a random number of low
// bits with a random sign, so small magnitudes and short products occur often.
inline std::int32_t drawOperand(std::mt19937_64 &random) {
  const auto bits = static_cast<std::uint32_t>(random());
  const auto choice = random();
  if ((choice & 1u) == 0) {
    return static_cast<std::int32_t>(bits);
  }
  const auto width = static_cast<unsigned>((choice >> 1) % 32u);
  const std::uint32_t magnitude = bits & ((1u << width) - 1u);
  const std::uint32_t word = ((choice >> 8) & 1u) != 0 ? 0u - magnitude : magnitude;
  return static_cast<std::int32_t>(word);
}

}  // namespace korvalin::test
