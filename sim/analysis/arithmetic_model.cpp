// The analysis model: the controller step in exact wide arithmetic.
#include "sim/analysis/arithmetic_model.h"

#include "sim/analysis/effective_parameters.h"
#include "sim/analysis/wide_arithmetic.h"
#include "sfun/contract/block_contract.h"

namespace korvalin::sim {

// Carries each element's output and state from one call of step() to the next, so steps must come
// in order with none skipped. step() picks one of four instantiations of stepAll(), which forms
// every intermediate in 64 bits, passes only its low 32 bits onward, and books wraps and time at
// the limits in the caller's results. closeRun() and finish() turn open runs at a limit into
// longest-run figures, and firstDifference() names where the block's arrays part from the model's.
ModelCoefficients coefficientsOf(const std::vector<EffectiveParameter> &p) {
  return ModelCoefficients{p[kParamKp].value,   p[kParamKi].value,     p[kParamKsat].value,
                           p[kParamKd].value,   p[kParamOutLow].value, p[kParamOutHigh].value};
}

// The model keeps a reference to results, which must outlive it and keep its length: the state
// vectors are sized once here, while the loops run to results_.size().
ArithmeticModel::ArithmeticModel(const ModelCoefficients &c, std::int32_t q, std::vector<ElementResult> &results,
                                 bool keepRanges)
    : c_(c),
      q_(q),
      keepRanges_(keepRanges),
      results_(results),
      y_(results.size()),
      prev_(results.size()),
      ui_(results.size()),
      ud_(results.size()),
      limit_(results.size()),
      run_(results.size()) {}

namespace {

// Whether an exact value lies outside the int32 range: one add and a shift,
// cheap enough to test every place of every step without a branch.
inline std::uint64_t outside(std::int64_t exact) {
  // The offset maps the int32 range onto 0 to 2^32 - 1, so the shift leaves 0 inside it. 2^31
  // becomes 2^32 and gives 1; -2^31 - 1 wraps to 2^64 - 1 and also gives a nonzero result.
  return (static_cast<std::uint64_t>(exact) + 0x80000000u) >> 32;
}

// Widens a range only when a value leaves it: two compares in the common
// case; the step and element of a new end are kept with it.
inline void widen(ValueRange &range, std::int64_t value, std::int64_t k, std::size_t i) {
  // The strict comparison keeps the first step and element that reached an end; a later equal
  // value changes nothing.
  if (value < range.low) [[unlikely]] {
    range.low = value;
    range.lowStep = k;
    range.lowElement = i;
  }
  if (value > range.high) [[unlikely]] {
    range.high = value;
    range.highStep = k;
    range.highElement = i;
  }
}

}  // namespace

bool ArithmeticModel::step(std::int64_t k, std::span<const std::int32_t> r, std::span<const std::int32_t> fb) {
  // A 64-bit shift is defined only for counts 0 to 63; any other q goes through wide::qProduct.
  const bool shiftRight = q_ >= 0 && q_ <= 63;
  if (keepRanges_) return shiftRight ? stepAll<true, true>(k, r, fb) : stepAll<false, true>(k, r, fb);
  return shiftRight ? stepAll<true, false>(k, r, fb) : stepAll<false, false>(k, r, fb);
}

template <bool ShiftRight, bool KeepRanges>
bool ArithmeticModel::stepAll(std::int64_t k, std::span<const std::int32_t> r, std::span<const std::int32_t> fb) {
  using wide::low32;
  // The fraction lengths of every run, 0 to 63, shift right; the test on q
  // is made once per step instead of once per product.
  const auto qProduct = [q = q_](std::int32_t gain, std::int32_t term) {
    if constexpr (ShiftRight) {
      // The product of two int32 values is at most 2^62 in magnitude, so it cannot overflow. The
      // shift rounds down: -3 * 1 at q = 1 gives -2, not -1.
      const std::int64_t quotient = (std::int64_t{gain} * std::int64_t{term}) >> q;
      return wide::Product{quotient, low32(quotient)};
    } else {
      return wide::qProduct(gain, term, q);
    }
  };
  bool anyWrap = false;
  const std::size_t width = results_.size();
  for (std::size_t i = 0; i < width; ++i) {
    ElementResult &result = results_[i];
    // The exact value of every place, then the 32-bit value the block keeps.
    const std::int64_t error = std::int64_t{r[i]} - fb[i];
    const wide::Product up = qProduct(c_.kp, low32(error));
    // One wide sum stands for the block's two wrapping additions, since both agree modulo 2^32. A
    // partial sum that leaves the range and comes back is therefore not counted as a wrap.
    const std::int64_t sum = std::int64_t{up.value} + ui_[i] + ud_[i];
    const std::int32_t v = low32(sum);
    // The upper limit is tested first: when lo > hi it wins.
    const int limit = v > c_.hi ? 1 : (v < c_.lo ? -1 : 0);
    const std::int32_t y = limit > 0 ? c_.hi : (limit < 0 ? c_.lo : v);
    // Zero unless a limit acts: v = 1200 with hi = 1000 gives -200, which ksat feeds back into the
    // integral.
    const std::int64_t correction = std::int64_t{y} - v;
    const wide::Product correctionProduct = qProduct(c_.ksat, low32(correction));
    const wide::Product integralProduct = qProduct(c_.ki, up.value);
    const std::int64_t increment = std::int64_t{correctionProduct.value} + integralProduct.value;
    // The increment is narrowed before it is added, so a wrap there and a wrap of the integral are
    // told apart.
    const std::int64_t integral = std::int64_t{ui_[i]} + low32(increment);
    const std::int64_t change = std::int64_t{up.value} - prev_[i];
    const wide::Product derivative = qProduct(c_.kd, low32(change));

    if constexpr (KeepRanges) {
    auto &ranges = result.ranges;
    widen(ranges[static_cast<std::size_t>(Signal::R)], r[i], k, i);
    widen(ranges[static_cast<std::size_t>(Signal::Fb)], fb[i], k, i);
    widen(ranges[static_cast<std::size_t>(Signal::E)], error, k, i);
    widen(ranges[static_cast<std::size_t>(Signal::Up)], up.exact, k, i);
    widen(ranges[static_cast<std::size_t>(Signal::V)], sum, k, i);
    widen(ranges[static_cast<std::size_t>(Signal::Y)], y, k, i);
    // The exact new integral is recorded, not the kept one, so an end beyond int32 shows how far
    // it went.
    widen(ranges[static_cast<std::size_t>(Signal::Ui)], integral, k, i);
    widen(ranges[static_cast<std::size_t>(Signal::Ud)], derivative.exact, k, i);
    widen(ranges[static_cast<std::size_t>(Signal::Prev)], up.value, k, i);
    // These ranges are shared by all elements, unlike result.ranges.
    widen(placeRanges_[static_cast<std::size_t>(WrapPlace::Correction)], correction, k, i);
    widen(placeRanges_[static_cast<std::size_t>(WrapPlace::CorrectionProduct)], correctionProduct.exact, k, i);
    widen(placeRanges_[static_cast<std::size_t>(WrapPlace::IntegralProduct)], integralProduct.exact, k, i);
    widen(placeRanges_[static_cast<std::size_t>(WrapPlace::IntegralIncrement)], increment, k, i);
    widen(placeRanges_[static_cast<std::size_t>(WrapPlace::Change)], change, k, i);
    }

    const std::uint64_t wrapped = outside(error) | outside(up.exact) | outside(sum) | outside(correction) |
                                  outside(correctionProduct.exact) | outside(integralProduct.exact) |
                                  outside(increment) | outside(integral) | outside(change) | outside(derivative.exact);
    if (wrapped != 0) [[unlikely]] {
      anyWrap = true;
      // The index into this array is cast to WrapPlace below, so its order must follow the
      // enumerators.
      const std::int64_t exact[kWrapPlaceCount] = {error,     up.exact,  sum,       correction,
                                                   correctionProduct.exact, integralProduct.exact,
                                                   increment, integral,  change,    derivative.exact};
      for (std::size_t p = 0; p < kWrapPlaceCount; ++p) {
        if (!wide::outsideInt32(exact[p])) continue;
        WrapCount &count = result.wraps[p];
        if (count.count++ == 0) count.first = k;
        count.last = k;
        // With steps in order, this holds the earliest step, then the lowest element, then the
        // lowest place.
        if (totalWraps_++ == 0) firstWrap_ = WrapEvent{k, i, static_cast<WrapPlace>(p)};
      }
    }

    // The old run must be closed before limit_ changes, because closeRun() reads limit_ to choose
    // the side. For limits 1, 1, -1 the third step books an upper run of 2 and starts a lower run
    // of 1.
    if (limit != limit_[i]) [[unlikely]] {
      closeRun(i);
      limit_[i] = static_cast<std::int8_t>(limit);
    }
    if (limit != 0) [[unlikely]] {
      ++run_[i];
      ++(limit > 0 ? result.limits.stepsAtUpper : result.limits.stepsAtLower);
    }

    // State is stored last: the integral and the change above need the previous step's ui_ and
    // prev_.
    y_[i] = y;
    ui_[i] = low32(integral);
    ud_[i] = derivative.value;
    prev_[i] = up.value;
  }
  return anyWrap;
}

void ArithmeticModel::closeRun(std::size_t i) {
  LimitAccount &limits = results_[i].limits;
  std::int64_t &longest = limit_[i] > 0 ? limits.longestUpperRun : limits.longestLowerRun;
  // With limit_ at 0 the reference above names the lower run, so this test keeps it untouched.
  if (limit_[i] != 0 && run_[i] > longest) longest = run_[i];
  run_[i] = 0;
}

void ArithmeticModel::finish() {
  for (std::size_t i = 0; i < results_.size(); ++i) {
    closeRun(i);
    // Clearing the limit makes limitAt() return 0 from here on.
    limit_[i] = 0;
  }
}

std::optional<Disagreement> ArithmeticModel::firstDifference(std::span<const std::int32_t> y,
                                                             std::span<const std::int32_t> prev,
                                                             std::span<const std::int32_t> ui,
                                                             std::span<const std::int32_t> ud) const {
  for (std::size_t i = 0; i < results_.size(); ++i) {
    if (y[i] != y_[i]) return Disagreement{i, "the output y", y[i], y_[i]};
    if (ui[i] != ui_[i]) return Disagreement{i, kWorkVectorNames[kWorkIntegral], ui[i], ui_[i]};
    if (ud[i] != ud_[i]) return Disagreement{i, kWorkVectorNames[kWorkDerivative], ud[i], ud_[i]};
    if (prev[i] != prev_[i]) return Disagreement{i, kWorkVectorNames[kWorkPrevOut], prev[i], prev_[i]};
  }
  return std::nullopt;
}

}  // namespace korvalin::sim
