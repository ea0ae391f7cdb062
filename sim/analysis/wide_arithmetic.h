// Exact arithmetic on the block's 32-bit operands, held in 64 bits, and the
// 32-bit value the block keeps of each result. Written apart from the
// module's own arithmetic, so that the analysis checks the block rather
// than repeating it.
#pragma once

#include <cstdint>
#include <limits>

namespace korvalin::sim::wide {

inline constexpr std::int64_t kInt32Low = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kInt32High = std::numeric_limits<std::int32_t>::max();

inline bool outsideInt32(std::int64_t exact) { return exact < kInt32Low || exact > kInt32High; }

// The low 32 bits read as two's complement: the result modulo 2^32.
inline std::int32_t low32(std::int64_t exact) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(exact)));
}

// A Q-format product: the exact quotient floor(gain * term / 2^q) it stands
// for (the product of two int32 values fits in 63 bits), and the 32-bit
// value kept of it, that quotient modulo 2^32. A negative q scales up; an
// exact value beyond the int64 range is held at its nearest end, which lies
// outside the int32 range all the same.
struct Product {
  std::int64_t exact;
  std::int32_t value;
};

inline Product qProduct(std::int32_t gain, std::int32_t term, std::int32_t q) {
  const std::int64_t product = std::int64_t{gain} * std::int64_t{term};
  if (q >= 0) {
    const std::int64_t quotient = q > 63 ? (product < 0 ? -1 : 0) : product >> q;  // >> rounds toward minus infinity
    return Product{quotient, low32(quotient)};
  }
  const std::int32_t up = -q;
  // Bits shifted beyond bit 63 leave the low word alone; from 32 on, it is 0.
  const std::int32_t value = up >= 32 ? 0 : low32(static_cast<std::int64_t>(static_cast<std::uint64_t>(product) << up));
  if (product == 0) return Product{0, 0};
  const std::int64_t bound = up >= 62 ? 0 : std::numeric_limits<std::int64_t>::max() >> up;
  if (product > bound || product < -bound) {
    return Product{product < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max(), value};
  }
  return Product{product * (std::int64_t{1} << up), value};
}

}  // namespace korvalin::sim::wide
