// The double-precision baseline: the block's controller structure with the
// parameters as given, no quantisation and no wrap-around. At each step,
// per element:
//   up = Kp (r - fb)
//   v  = up + ui + ud          (ui and ud as the last step left them)
//   y  = OutHigh if v > OutHigh, else OutLow if v < OutLow, else v
//   ui = ui + Ksat (y - v) + Ki up
//   ud = Kd (up - prev),  prev = up
// And the comparison of the block's output with it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/analysis/run_result.h"
#include "engine/block_spec.h"

namespace korvalin::sim {

class FloatBaseline {
 public:
  FloatBaseline(const engine::PidParameters &parameters, std::size_t width);
  // One step of element i; returns its output.
  double step(std::size_t i, double r, double fb) {
    const double up = p_.kp * (r - fb);
    const double v = up + ui_[i] + ud_[i];
    const double y = v > p_.outHigh ? p_.outHigh : (v < p_.outLow ? p_.outLow : v);
    ui_[i] += p_.ksat * (y - v) + p_.ki * up;
    ud_[i] = p_.kd * (up - prev_[i]);
    prev_[i] = up;
    return y;
  }
  // Whether element i's output or state has left the finite numbers: the
  // output of a diverged baseline may still sit at a limit while its
  // integral is infinite, and NaN follows from infinity minus infinity.
  bool diverged(std::size_t i, double y) const {
    return !std::isfinite(y) || !std::isfinite(ui_[i]) || !std::isfinite(ud_[i]) || !std::isfinite(prev_[i]);
  }

 private:
  engine::PidParameters p_;
  std::vector<double> prev_, ui_, ud_;
};

// The block's output y against the baseline's yf, element by element.
class FloatComparison {
 public:
  explicit FloatComparison(std::size_t width);
  // A baseline that diverged (FloatBaseline::diverged) at step k is marked
  // so; the steps from there on are not compared, since a baseline that
  // diverged describes no controller.
  void add(std::int64_t k, std::size_t i, double y, double yf, bool diverged) {
    Sums &s = sums_[i];
    if (s.divergedAt >= 0) return;
    if (diverged) [[unlikely]] {
      s.divergedAt = k;
      return;
    }
    const double d = y - yf;
    if (s.count == 0 || std::abs(d) > std::abs(s.largest)) {
      s.largest = d;
      s.stepOfLargest = k;
    }
    s.squares += d * d;
    s.last = d;
    ++s.count;
  }
  bool divergedBefore(std::size_t i) const { return sums_[i].divergedAt >= 0; }
  // Fills each element's floatDifference; lsb is 2^-q. A diverged element
  // gets the step of its divergence and no figures.
  void finish(std::vector<ElementResult> &elements, double lsb) const;

 private:
  struct Sums {
    double largest = 0.0;
    std::int64_t stepOfLargest = -1;
    double squares = 0.0;
    double last = 0.0;
    std::int64_t count = 0;
    std::int64_t divergedAt = -1;  // -1: never
  };
  std::vector<Sums> sums_;
};

}  // namespace korvalin::sim
