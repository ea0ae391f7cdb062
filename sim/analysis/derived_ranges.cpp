// Interval arithmetic over the controller step, operation by operation as
// the analysis model computes it.
#include "sim/analysis/derived_ranges.h"

#include <algorithm>
#include <array>

#include "sim/analysis/wide_arithmetic.h"
#include "sim/text/number_text.h"
#include "sim/text/q_format.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

constexpr const char *kOption = "--design-range";
constexpr std::array<std::string_view, 4> kSignals{"r", "fb", "ui", "ud"};

[[noreturn]] void refuseItem(std::string_view item, const std::string &why) {
  throw UsageError(std::string(kOption) + ": item " + quotedInput(std::string(item)) + ": " + why);
}

RealInterval intervalOf(std::string_view item, std::string_view bounds) {
  const std::size_t colon = bounds.find(':');
  if (colon == std::string_view::npos || bounds.find(':', colon + 1) != std::string_view::npos) {
    refuseItem(item, "the range is not LOW:HIGH (two real numbers, e.g. r=-1.5:2)");
  }
  RealInterval interval;
  double *ends[2] = {&interval.low, &interval.high};
  const std::string_view texts[2] = {bounds.substr(0, colon), bounds.substr(colon + 1)};
  for (int end = 0; end < 2; ++end) {
    const std::optional<double> value = parseFiniteReal(texts[end]);
    if (!value) refuseItem(item, quotedInput(std::string(texts[end])) + " is not a finite real number");
    *ends[end] = *value;
  }
  if (interval.low > interval.high) {
    refuseItem(item, "LOW " + shortestText(interval.low) + " is above HIGH " + shortestText(interval.high));
  }
  return interval;
}

}  // namespace

DeclaredRanges parseDesignRanges(std::string_view text) {
  std::array<std::optional<RealInterval>, kSignals.size()> given;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    start = comma + 1;
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) refuseItem(item, "it is not SIGNAL=LOW:HIGH (e.g. r=-1.5:2)");
    const std::string_view name = item.substr(0, equals);
    const auto known = std::find(kSignals.begin(), kSignals.end(), name);
    if (known == kSignals.end()) {
      refuseItem(item, "unknown signal " + quotedInput(std::string(name)) + "; the signals are r, fb, ui and ud");
    }
    std::optional<RealInterval> &slot = given[static_cast<std::size_t>(known - kSignals.begin())];
    if (slot) refuseItem(item, std::string(name) + " is given twice");
    slot = intervalOf(item, item.substr(equals + 1));
  }
  for (std::size_t s = 0; s < 2; ++s) {
    if (!given[s]) {
      throw UsageError(std::string(kOption) + ": " + quotedInput(std::string(text)) + " gives no range of " +
                       std::string(kSignals[s]) + "; r and fb are both needed (e.g. r=-1:1,fb=-1.2:1.2)");
    }
  }
  return DeclaredRanges{*given[0], *given[1], given[2], given[3]};
}

namespace {

using wide::kInt32High;
using wide::kInt32Low;

bool fits(const RawInterval &x) { return x.low >= kInt32Low && x.high <= kInt32High; }
RawInterval hull(const RawInterval &a, const RawInterval &b) {
  return RawInterval{std::min(a.low, b.low), std::max(a.high, b.high)};
}
// The 32-bit values the block keeps of a result in x: x itself when it
// fits, else any int32 value may come of the wrap.
RawInterval kept(const RawInterval &x) { return fits(x) ? x : RawInterval{kInt32Low, kInt32High}; }
// Sums and differences of kept (int32) values: exact in 64 bits.
RawInterval plus(const RawInterval &a, const RawInterval &b) { return RawInterval{a.low + b.low, a.high + b.high}; }
RawInterval minus(const RawInterval &a, const RawInterval &b) { return RawInterval{a.low - b.high, a.high - b.low}; }

// floor(gain * term / 2^q) is monotonic in term: its ends come from the term's ends.
RawInterval product(std::int32_t gain, const RawInterval &term, std::int32_t q) {
  const std::int64_t a = wide::qProduct(gain, wide::low32(term.low), q).exact;
  const std::int64_t b = wide::qProduct(gain, wide::low32(term.high), q).exact;
  return RawInterval{std::min(a, b), std::max(a, b)};
}

// The limited output y and the correction y - v over every v in [v.low, v.high]
// (int32 values): both are piecewise linear in v, so their extremes lie at
// the ends of the interval or at the limits' edges inside it.
void limitOver(const RawInterval &v, const ModelCoefficients &c, RawInterval &y, RawInterval &correction) {
  const std::int64_t candidates[] = {v.low, v.high, c.hi, std::int64_t{c.hi} + 1, std::int64_t{c.lo} - 1, c.lo};
  bool first = true;
  for (const std::int64_t value : candidates) {
    if (value < v.low || value > v.high) continue;
    // The upper limit is tested first, as the block does: when lo > hi it wins.
    const std::int64_t out = value > c.hi ? c.hi : (value < c.lo ? c.lo : value);
    const RawInterval yPoint{out, out}, correctionPoint{out - value, out - value};
    y = first ? yPoint : hull(y, yPoint);
    correction = first ? correctionPoint : hull(correction, correctionPoint);
    first = false;
  }
}

std::string rangeItem(std::string_view name, const RealInterval &x) {
  return std::string(name) + "=" + shortestText(x.low) + ":" + shortestText(x.high);
}

// The declared range in Q format, or none (with why) when q cannot hold it.
std::optional<RawInterval> rawOf(std::string_view name, const RealInterval &x, std::int32_t q, std::string &why) {
  const std::optional<std::int32_t> low = realToQ(x.low, q), high = realToQ(x.high, q);
  if (low && high) return RawInterval{*low, *high};
  const double outside = low ? x.high : x.low;
  why = std::string(kOption) + ": item '" + rangeItem(name, x) + "': " + shortestText(outside) +
        " lies outside the range of Q" + std::to_string(q) + ", " + shortestText(lowestReal(q)) + " to " +
        shortestText(highestReal(q));
  return std::nullopt;
}

RawInterval &at(DerivedRanges &d, WrapPlace place) { return d.places[static_cast<std::size_t>(place)]; }

}  // namespace

DerivedRanges deriveRanges(const DeclaredRanges &declared, const ModelCoefficients &c, std::int32_t q,
                           std::int32_t referenceQ, std::int32_t feedbackQ,
                           const std::optional<RawInterval> &uiReached) {
  DerivedRanges d;
  std::string why;
  const std::optional<RawInterval> r = rawOf("r", declared.r, referenceQ, why);
  const std::optional<RawInterval> fb = r ? rawOf("fb", declared.fb, feedbackQ, why) : std::nullopt;
  std::optional<RawInterval> ui, ud;
  if (fb && declared.ui) ui = rawOf("ui", *declared.ui, q, why);
  if (fb && (!declared.ui || ui) && declared.ud) ud = rawOf("ud", *declared.ud, q, why);
  if (!why.empty()) {
    d.canWrapAt = "input";
    d.inputUnfit = why;
    return d;
  }
  d.r = *r;
  d.fb = *fb;
  // The state: ui as declared, or as the run reached it (from 0, its start).
  d.uiSource = declared.ui ? StateSource::Declared : StateSource::Reached;
  d.ui = ui ? *ui : kept(hull(uiReached.value_or(RawInterval{}), RawInterval{}));

  const RawInterval error = minus(d.r, d.fb);
  const RawInterval up = product(c.kp, kept(error), q);
  // prev is the kept up of the step before, 0 before the first.
  d.prev = hull(kept(up), RawInterval{});
  const RawInterval change = minus(kept(up), d.prev);
  const RawInterval derivative = product(c.kd, kept(change), q);
  // ud is the kept derivative term of the step before, 0 before the first.
  d.udSource = declared.ud ? StateSource::Declared : StateSource::Derived;
  d.ud = ud ? *ud : hull(kept(derivative), RawInterval{});

  const RawInterval sum = plus(plus(kept(up), d.ui), d.ud);
  RawInterval y, correction;
  limitOver(kept(sum), c, y, correction);
  const RawInterval correctionProduct = product(c.ksat, kept(correction), q);
  const RawInterval integralProduct = product(c.ki, kept(up), q);
  const RawInterval increment = plus(kept(correctionProduct), kept(integralProduct));
  const RawInterval integral = plus(d.ui, kept(increment));

  at(d, WrapPlace::Error) = error;
  at(d, WrapPlace::Proportional) = up;
  at(d, WrapPlace::Sum) = sum;
  at(d, WrapPlace::Correction) = correction;
  at(d, WrapPlace::CorrectionProduct) = correctionProduct;
  at(d, WrapPlace::IntegralProduct) = integralProduct;
  at(d, WrapPlace::IntegralIncrement) = increment;
  at(d, WrapPlace::Integral) = integral;
  at(d, WrapPlace::Change) = change;
  at(d, WrapPlace::Derivative) = derivative;
  for (std::size_t p = 0; p < kWrapPlaceCount; ++p) {
    if (fits(d.places[p])) continue;
    d.canWrapAt = std::string(wrapPlaceKey(static_cast<WrapPlace>(p)));
    break;
  }
  return d;
}

std::optional<RawInterval> reachedIntegral(const RunResult &result) {
  std::optional<RawInterval> reached;
  for (const ElementResult &element : result.elements) {
    const ValueRange &range = element.ranges[static_cast<std::size_t>(Signal::Ui)];
    if (!range.seen()) continue;
    const RawInterval x{range.low, range.high};
    reached = reached ? hull(*reached, x) : x;
  }
  return reached;
}

}  // namespace korvalin::sim
