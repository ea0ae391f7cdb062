// Headroom and the fraction-length advice.
#include "sim/analysis/headroom.h"

#include <algorithm>
#include <bit>
#include <string>

#include "sim/analysis/effective_parameters.h"

namespace korvalin::sim {

int headroomBits(std::int64_t value) {
  if (value == 0) return 63;
  // x > 0 fits while x * 2^n <= 2^31 - 1, that is while x has at most 31 - n
  // bits; x < 0 while |x| * 2^n <= 2^31, that is while |x| - 1 has at most 31 - n.
  const std::uint64_t magnitude = value > 0 ? static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(-(value + 1));
  return 31 - static_cast<int>(std::bit_width(magnitude));
}

Headroom headroomOf(const std::vector<ElementResult> &elements, const std::array<ValueRange, kWrapPlaceCount> &placeRanges,
                    const engine::PidParameters &given, std::int32_t q) {
  Headroom h;
  h.bits = 63;
  const auto consider = [&h](const ValueRange &range, std::string_view where) {
    if (!range.seen()) return;
    for (const std::int64_t value : {range.low, range.high}) {
      const int bits = headroomBits(value);
      if (value != 0 && (!h.anyValue || bits < h.bits)) {
        h.anyValue = true;
        h.bits = bits;
        h.largestRaw = value;
        h.largestWhere = std::string(where);
      }
    }
  };
  for (const ElementResult &element : elements) {
    for (std::size_t s = 0; s < kSignalCount; ++s) consider(element.ranges[s], signalKey(static_cast<Signal>(s)));
  }
  for (std::size_t p = 0; p < kWrapPlaceCount; ++p) consider(placeRanges[p], wrapPlaceKey(static_cast<WrapPlace>(p)));
  if (!h.anyValue) h.bits = 63;
  h.signalsFitUpTo = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{q} + h.bits, -1000, 1000));
  h.parametersFitUpTo = largestFractionLengthForParameters(given);
  h.advice = std::min({h.signalsFitUpTo, h.parametersFitUpTo, kHighestAcceptedQ});
  return h;
}

}  // namespace korvalin::sim
