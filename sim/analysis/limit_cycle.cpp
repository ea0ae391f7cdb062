// The steady part of a run: distinct values, peak-to-peak and period.
#include "sim/analysis/limit_cycle.h"

#include <algorithm>

#include "sim/text/q_format.h"

namespace korvalin::sim {

LimitCycleTracker::LimitCycleTracker(std::size_t width, std::optional<std::int64_t> window)
    : elements_(width), window_(window) {}

void LimitCycleTracker::add(std::int64_t k, std::size_t i, std::int32_t r, std::int32_t fb, std::int32_t y) {
  Element &e = elements_[i];
  if (e.r && *e.r != r) {
    e.changeAt = k;
    e.since = 0;
    e.y.clear();
    e.fb.clear();
  }
  e.r = r;
  e.y.push_back(y);
  e.fb.push_back(fb);
  ++e.since;
  // Only the window's steps are kept: the window's start never moves back
  // (since - since / 5 never falls), so the steps before it are dropped,
  // a block at a time.
  const auto needed = static_cast<std::size_t>(window_ ? std::min(*window_, e.since) : e.since / 5 + 1);
  if (e.y.size() > 2 * needed + 1024) {
    const auto drop = static_cast<std::ptrdiff_t>(e.y.size() - needed);
    e.y.erase(e.y.begin(), e.y.begin() + drop);
    e.fb.erase(e.fb.begin(), e.fb.begin() + drop);
  }
}

std::optional<std::int64_t> periodOf(std::span<const std::int32_t> values) {
  const std::size_t n = values.size();
  if (n < 2) return std::nullopt;
  // The prefix function: border[t] is the length of the longest proper
  // prefix of values[0..t] that is also its suffix; the smallest period of
  // the whole is n minus the border of the whole.
  std::vector<std::size_t> border(n, 0);
  for (std::size_t t = 1; t < n; ++t) {
    std::size_t b = border[t - 1];
    while (b > 0 && values[t] != values[b]) b = border[b - 1];
    if (values[t] == values[b]) ++b;
    border[t] = b;
  }
  const std::size_t period = n - border[n - 1];
  if (2 * period > n) return std::nullopt;
  return static_cast<std::int64_t>(period);
}

namespace {

SteadySignal steadySignalOf(std::span<const std::int32_t> values, std::int32_t q) {
  SteadySignal s;
  std::vector<std::int32_t> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  s.distinctValues = static_cast<std::int64_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  s.peakToPeakRaw = std::int64_t{sorted.back()} - sorted.front();
  s.peakToPeak = qToReal(s.peakToPeakRaw, q);
  s.period = periodOf(values);
  return s;
}

}  // namespace

void LimitCycleTracker::finish(std::vector<ElementResult> &elements, std::int32_t q, std::int32_t feedbackQ) const {
  for (std::size_t i = 0; i < elements.size() && i < elements_.size(); ++i) {
    const Element &e = elements_[i];
    const std::int64_t length = std::min(e.since, window_ ? *window_ : e.since / 5);
    LimitCycle cycle;
    cycle.changeStep = e.changeAt;
    cycle.windowSteps = length;
    cycle.windowStart = e.changeAt + e.since - length;
    if (length > 0) {
      const std::size_t from = e.y.size() - static_cast<std::size_t>(length);
      const std::span<const std::int32_t> y(e.y.data() + from, static_cast<std::size_t>(length));
      const std::span<const std::int32_t> fb(e.fb.data() + from, static_cast<std::size_t>(length));
      cycle.y = steadySignalOf(y, q);
      cycle.fb = steadySignalOf(fb, feedbackQ);
    }
    elements[i].limitCycle = cycle;
  }
}

}  // namespace korvalin::sim
