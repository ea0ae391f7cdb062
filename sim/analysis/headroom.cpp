// Headroom and whether a run holds with a margin.
#include "sim/analysis/headroom.h"

#include <algorithm>
#include <bit>
#include <string>
#include <string_view>
#include <utility>

#include "sim/analysis/effective_parameters.h"

namespace korvalin::sim {

namespace {

constexpr std::int64_t kInt32Low = -2147483647 - 1;
constexpr std::int64_t kInt32High = 2147483647;

// What a signal or place key stands for, for the sentences of the advice.
std::string placeName(const std::string &key) {
  for (std::size_t p = 0; p < kWrapPlaceCount; ++p) {
    if (wrapPlaceKey(static_cast<WrapPlace>(p)) == key) return std::string(wrapPlaceFormula(static_cast<WrapPlace>(p)));
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, kSignalCount> kSignals{{
      {"r", "the reference r"}, {"fb", "the feedback fb"}, {"e", "the error e"},
      {"up", "the proportional term up"}, {"v", "the sum v"}, {"y", "the output y"},
      {"ui", "the integral ui"}, {"ud", "the derivative term ud"}, {"prev", "the stored proportional term prev"}}};
  for (const auto &[signal, name] : kSignals) {
    if (signal == key) return std::string(name);
  }
  return key;
}

}  // namespace

int headroomBits(std::int64_t value) {
  if (value == 0) return 63;
  const std::uint64_t magnitude = value > 0 ? static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(-(value + 1)) + 1;
  if (value >= kInt32Low && value <= kInt32High) {
    // x > 0 fits while x * 2^n <= 2^31 - 1, that is while x has at most 31 - n
    // bits; x < 0 while |x| * 2^n <= 2^31, that is while |x| - 1 has at most 31 - n.
    return 31 - static_cast<int>(std::bit_width(value > 0 ? magnitude : magnitude - 1));
  }
  // Beyond the range the value must shrink: the smallest m with
  // |x| * 2^-m <= 2^31 - 1 (x > 0) or <= 2^31 (x < 0), compared as
  // ceil(|x| / 2^m), which for |x| <= 2^63 and m <= 32 cannot overflow.
  const std::uint64_t limit = value > 0 ? 2147483647u : 2147483648u;
  for (int m = 1; m <= 32; ++m) {
    const std::uint64_t scaled = (magnitude >> m) + ((magnitude & ((std::uint64_t{1} << m) - 1)) != 0 ? 1 : 0);
    if (scaled <= limit) return -m;
  }
  return -33;
}

Headroom headroomOf(const std::vector<ElementResult> &elements, const std::array<ValueRange, kWrapPlaceCount> &placeRanges,
                    const engine::PidParameters &given, std::int32_t q) {
  Headroom h;
  h.bits = 63;
  const auto magnitude = [](std::int64_t v) { return v < 0 ? -static_cast<double>(v) : static_cast<double>(v); };
  // The value leaving the least headroom; of those, the largest magnitude,
  // so that the one named is the largest that occurred.
  const auto consider = [&](std::int64_t value, std::int64_t step, std::size_t element, std::string_view where) {
    if (value == 0) return;
    const int bits = headroomBits(value);
    if (h.anyValue && (bits > h.bits || (bits == h.bits && magnitude(value) <= magnitude(h.largestRaw)))) return;
    h.anyValue = true;
    h.bits = bits;
    h.largestRaw = value;
    h.largestWhere = std::string(where);
    h.stepOfLargest = step;
    h.elementOfLargest = element;
  };
  const auto considerRange = [&](const ValueRange &range, std::string_view where) {
    if (!range.seen()) return;
    consider(range.low, range.lowStep, range.lowElement, where);
    consider(range.high, range.highStep, range.highElement, where);
  };
  for (const ElementResult &element : elements) {
    for (std::size_t s = 0; s < kSignalCount; ++s) considerRange(element.ranges[s], signalKey(static_cast<Signal>(s)));
  }
  for (std::size_t p = 0; p < kWrapPlaceCount; ++p) considerRange(placeRanges[p], wrapPlaceKey(static_cast<WrapPlace>(p)));
  if (!h.anyValue) h.bits = 63;
  h.signalsFitUpTo = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{q} + h.bits, -1000, 1000));
  h.parametersFitUpTo = largestFractionLengthForParameters(given);
  return h;
}

std::string limitingPlaceText(const RunResult &result) {
  const Headroom &h = result.headroom;
  if (!h.anyValue) return "no value but 0";
  std::string text = placeName(h.largestWhere);
  if (h.stepOfLargest >= 0) text += ", step " + std::to_string(h.stepOfLargest);
  return text + ", element " + std::to_string(h.elementOfLargest);
}

std::optional<std::string> shortfallOf(const RunResult &result, int marginBits) {
  for (const EffectiveParameter &p : result.parameters) {
    if (p.wraps) return p.name + " (" + p.option + ") wraps on conversion";
  }
  if (result.totalWraps > 0 && result.firstWrap) {
    return "the arithmetic wraps " + std::to_string(result.totalWraps) + (result.totalWraps == 1 ? " time" : " times") +
           ", first at step " + std::to_string(result.firstWrap->step) + ", element " +
           std::to_string(result.firstWrap->element) + ", in " + std::string(wrapPlaceFormula(result.firstWrap->place));
  }
  const Headroom &h = result.headroom;
  if (h.anyValue && h.bits < marginBits) {
    return "only " + std::to_string(h.bits) + (h.bits == 1 ? " bit" : " bits") + " of headroom are left (" +
           limitingPlaceText(result) + "), less than the margin of " + std::to_string(marginBits);
  }
  return std::nullopt;
}

}  // namespace korvalin::sim
