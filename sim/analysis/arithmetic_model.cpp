// The analysis model: the controller step in exact wide arithmetic.
#include "sim/analysis/arithmetic_model.h"

#include "sim/analysis/effective_parameters.h"
#include "sim/analysis/wide_arithmetic.h"

namespace korvalin::sim {

ModelCoefficients coefficientsOf(const std::vector<EffectiveParameter> &p) {
  return ModelCoefficients{p[kParamKp].value,   p[kParamKi].value,     p[kParamKsat].value,
                           p[kParamKd].value,   p[kParamOutLow].value, p[kParamOutHigh].value};
}

ArithmeticModel::ArithmeticModel(const ModelCoefficients &c, std::int32_t q, std::vector<ElementResult> &results)
    : c_(c),
      q_(q),
      results_(results),
      y_(results.size()),
      prev_(results.size()),
      ui_(results.size()),
      ud_(results.size()),
      limit_(results.size()),
      run_(results.size()) {}

bool ArithmeticModel::step(std::int64_t k, std::span<const std::int32_t> r, std::span<const std::int32_t> fb) {
  using wide::low32;
  bool anyWrap = false;
  for (std::size_t i = 0; i < results_.size(); ++i) {
    ElementResult &result = results_[i];
    // One exact value per place; a place wraps when its value leaves the int32 range.
    std::array<std::int64_t, kWrapPlaceCount> exact;
    const auto place = [&exact](WrapPlace p) -> std::int64_t & { return exact[static_cast<std::size_t>(p)]; };

    place(WrapPlace::Error) = std::int64_t{r[i]} - fb[i];
    const std::int32_t e = low32(place(WrapPlace::Error));
    const wide::Product up = wide::qProduct(c_.kp, e, q_);
    place(WrapPlace::Proportional) = up.exact;
    place(WrapPlace::Sum) = std::int64_t{up.value} + ui_[i] + ud_[i];
    const std::int32_t v = low32(place(WrapPlace::Sum));
    // The upper limit is tested first: when lo > hi it wins.
    const int limit = v > c_.hi ? 1 : (v < c_.lo ? -1 : 0);
    const std::int32_t y = limit > 0 ? c_.hi : (limit < 0 ? c_.lo : v);
    place(WrapPlace::Correction) = std::int64_t{y} - v;
    const wide::Product correction = wide::qProduct(c_.ksat, low32(place(WrapPlace::Correction)), q_);
    place(WrapPlace::CorrectionProduct) = correction.exact;
    const wide::Product integral = wide::qProduct(c_.ki, up.value, q_);
    place(WrapPlace::IntegralProduct) = integral.exact;
    place(WrapPlace::IntegralIncrement) = std::int64_t{correction.value} + integral.value;
    place(WrapPlace::Integral) = std::int64_t{ui_[i]} + low32(place(WrapPlace::IntegralIncrement));
    place(WrapPlace::Change) = std::int64_t{up.value} - prev_[i];
    const wide::Product derivative = wide::qProduct(c_.kd, low32(place(WrapPlace::Change)), q_);
    place(WrapPlace::Derivative) = derivative.exact;

    result.ranges[static_cast<std::size_t>(Signal::R)].add(r[i]);
    result.ranges[static_cast<std::size_t>(Signal::Fb)].add(fb[i]);
    result.ranges[static_cast<std::size_t>(Signal::E)].add(place(WrapPlace::Error));
    result.ranges[static_cast<std::size_t>(Signal::Up)].add(up.exact);
    result.ranges[static_cast<std::size_t>(Signal::V)].add(place(WrapPlace::Sum));
    result.ranges[static_cast<std::size_t>(Signal::Y)].add(y);
    result.ranges[static_cast<std::size_t>(Signal::Ui)].add(place(WrapPlace::Integral));
    result.ranges[static_cast<std::size_t>(Signal::Ud)].add(derivative.exact);
    result.ranges[static_cast<std::size_t>(Signal::Prev)].add(up.value);
    for (const WrapPlace p : {WrapPlace::Correction, WrapPlace::CorrectionProduct, WrapPlace::IntegralProduct,
                              WrapPlace::IntegralIncrement, WrapPlace::Change}) {
      placeRanges_[static_cast<std::size_t>(p)].add(place(p));
    }

    bool wrapped = false;
    for (std::size_t p = 0; p < kWrapPlaceCount; ++p) wrapped |= wide::outsideInt32(exact[p]);
    if (wrapped) [[unlikely]] {
      anyWrap = true;
      for (std::size_t p = 0; p < kWrapPlaceCount; ++p) {
        if (!wide::outsideInt32(exact[p])) continue;
        WrapCount &count = result.wraps[p];
        if (count.count++ == 0) count.first = k;
        count.last = k;
        if (totalWraps_++ == 0) firstWrap_ = WrapEvent{k, i, static_cast<WrapPlace>(p)};
      }
    }

    if (limit != limit_[i]) closeRun(i);
    limit_[i] = static_cast<std::int8_t>(limit);
    if (limit > 0) ++result.limits.stepsAtUpper;
    if (limit < 0) ++result.limits.stepsAtLower;
    if (limit != 0) ++run_[i];

    y_[i] = y;
    ui_[i] = low32(place(WrapPlace::Integral));
    ud_[i] = derivative.value;
    prev_[i] = up.value;
  }
  return anyWrap;
}

void ArithmeticModel::closeRun(std::size_t i) {
  LimitAccount &limits = results_[i].limits;
  std::int64_t &longest = limit_[i] > 0 ? limits.longestUpperRun : limits.longestLowerRun;
  if (limit_[i] != 0 && run_[i] > longest) longest = run_[i];
  run_[i] = 0;
}

void ArithmeticModel::finish() {
  for (std::size_t i = 0; i < results_.size(); ++i) {
    closeRun(i);
    limit_[i] = 0;
  }
}

std::optional<Disagreement> ArithmeticModel::check(std::span<const std::int32_t> y, std::span<const std::int32_t> prev,
                                                   std::span<const std::int32_t> ui,
                                                   std::span<const std::int32_t> ud) const {
  for (std::size_t i = 0; i < results_.size(); ++i) {
    if (y[i] != y_[i]) return Disagreement{i, "the output y", y[i], y_[i]};
    if (ui[i] != ui_[i]) return Disagreement{i, "UI_REG3", ui[i], ui_[i]};
    if (ud[i] != ud_[i]) return Disagreement{i, "UD_REG3", ud[i], ud_[i]};
    if (prev[i] != prev_[i]) return Disagreement{i, "PREV_OUT", prev[i], prev_[i]};
  }
  return std::nullopt;
}

}  // namespace korvalin::sim
