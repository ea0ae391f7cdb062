// The analysis model on hand-made single steps (each makes exactly one place
// wrap, or none), the parameter conversion it relies on, the headroom, the
// double-precision baseline against steps computed by hand, and the step
// metrics against a second-order response of known overshoot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "sim/analysis/arithmetic_model.h"
#include "sim/analysis/effective_parameters.h"
#include "sim/analysis/float_baseline.h"
#include "sim/analysis/headroom.h"
#include "sim/analysis/step_metrics.h"

namespace korvalin::sim {
namespace {

constexpr std::int32_t kQ = 24;
constexpr std::int32_t kOne = 1 << kQ;  // 1.0 at Q24
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct OneStep {
  const char *name;
  ModelCoefficients c;  // kp, ki, ksat, kd, lo, hi
  std::int32_t r, fb;
  std::int32_t prev, ui, ud;                 // the state before the step
  std::optional<WrapPlace> wraps;            // the one place that wraps, or none
};

const OneStep kOneSteps[] = {
    {"error", {0, 0, 0, 0, kMin, kMax}, kMax, -1, 0, 0, 0, WrapPlace::Error},
    {"proportional", {127 * kOne, 0, 0, 0, kMin, kMax}, 2 * kOne, 0, 0, 0, 0, WrapPlace::Proportional},
    {"sum", {kOne, 0, 0, 0, kMin, kMax}, 100 * kOne, 0, 100 * kOne, 100 * kOne, 0, WrapPlace::Sum},
    {"correction", {kOne, 0, 0, 0, kMin, kMin}, 100, 0, 100, 0, 0, WrapPlace::Correction},
    {"correction product", {kOne, 0, 127 * kOne, 0, kMin, 0}, 20 * kOne, 0, 20 * kOne, 0, 0,
     WrapPlace::CorrectionProduct},
    {"integral product", {kOne, 127 * kOne, 0, 0, kMin, kMax}, 20 * kOne, 0, 20 * kOne, 0, 0,
     WrapPlace::IntegralProduct},
    {"integral increment", {kOne, kOne, 5 * kOne, 0, 120 * kOne, kMax}, 100 * kOne, 0, 100 * kOne, 0, 0,
     WrapPlace::IntegralIncrement},
    {"integral", {kOne, kOne, 0, 0, kMin, kMax}, 100 * kOne, 0, 100 * kOne, 100 * kOne, -100 * kOne,
     WrapPlace::Integral},
    {"change", {kOne, 0, 0, 0, kMin, kMax}, 100 * kOne, 0, -100 * kOne, 0, 0, WrapPlace::Change},
    {"derivative", {kOne, 0, 0, 127 * kOne, kMin, kMax}, 20 * kOne, 0, 0, 0, 0, WrapPlace::Derivative},
    // The first step of element 0 of the two-element example at q = 24: nothing wraps.
    {"none", {8388608, 4194304, 2097152, 1048576, -kOne, kOne}, kOne, 4194304, 0, 0, 0, std::nullopt},
};

TEST(AnalysisModel, EachHandMadeStepWrapsExactlyTheOnePlaceItAimsAt) {
  for (const OneStep &c : kOneSteps) {
    SCOPED_TRACE(c.name);
    // Step 7, so that the first and last steps tell.
    std::vector<ElementResult> results(1);
    ArithmeticModel model(c.c, kQ, results);
    model.setState(0, c.prev, c.ui, c.ud);
    const std::int32_t r[] = {c.r}, fb[] = {c.fb};
    EXPECT_EQ(model.step(7, r, fb), c.wraps.has_value());
    model.finish();
    for (std::size_t p = 0; p < kWrapPlaceCount; ++p) {
      const bool aimed = c.wraps && static_cast<std::size_t>(*c.wraps) == p;
      SCOPED_TRACE(wrapPlaceKey(static_cast<WrapPlace>(p)));
      EXPECT_EQ(results[0].wraps[p].count, aimed ? 1 : 0);
      EXPECT_EQ(results[0].wraps[p].first, aimed ? 7 : -1);
      EXPECT_EQ(results[0].wraps[p].last, aimed ? 7 : -1);
    }
    EXPECT_EQ(model.totalWraps(), c.wraps ? 1 : 0);
    if (c.wraps) {
      ASSERT_TRUE(model.firstWrap());
      EXPECT_EQ(model.firstWrap()->step, 7);
      EXPECT_EQ(model.firstWrap()->element, 0u);
      EXPECT_EQ(model.firstWrap()->place, *c.wraps);
    }
  }
}

TEST(AnalysisModel, ExampleQ24StepsAndTheirLimitAccount) {
  // Element 1 of the two-element example at q = 24 sits at the upper limit from its first step.
  std::vector<ElementResult> results(2);
  ArithmeticModel model({8388608, 4194304, 2097152, 1048576, -kOne, kOne}, kQ, results);
  const std::int32_t r[] = {kOne, 50331648}, fb[] = {4194304, 0};
  const std::int32_t expectedV[] = {6291456, 8257536, 9437184};
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(model.step(k, r, fb));
    EXPECT_EQ(model.output()[0], expectedV[k]);
    EXPECT_EQ(model.output()[1], kOne);
  }
  const std::int32_t y[] = {9437184, kOne}, prev[] = {6291456, 25165824}, ui[] = {4718592, 13672448}, ud[] = {0, 0};
  EXPECT_FALSE(model.check(y, prev, ui, ud));
  const std::int32_t otherUi[] = {4718592, 13672449};
  const std::optional<Disagreement> d = model.check(y, prev, otherUi, ud);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->element, 1u);
  EXPECT_EQ(d->what, "UI_REG3");
  model.finish();
  EXPECT_EQ(results[1].limits.stepsAtUpper, 3);
  EXPECT_EQ(results[1].limits.longestUpperRun, 3);
  EXPECT_EQ(results[0].limits.stepsAtUpper, 0);
  EXPECT_EQ(results[1].ranges[static_cast<std::size_t>(Signal::V)].high, 34799616);
}

TEST(EffectiveParameters, ConversionWarningsNameTheValueTheRangeAndWhatTheBlockUses) {
  const std::vector<EffectiveParameter> p =
      effectiveParameters(engine::PidParameters{129, 1e-9, 0, 0.1, 0.5, 256}, 24);
  EXPECT_EQ(p[kParamKp].value, -2130706432);
  EXPECT_TRUE(p[kParamKp].wraps);
  EXPECT_TRUE(p[kParamKi].vanishes);
  EXPECT_EQ(p[kParamKd].value, 1677721);  // 0.1 narrowed to single, times 2^24, truncated
  EXPECT_NEAR(p[kParamKd].error, 1677721.0 / (1 << 24) - 0.1, 1e-18);
  EXPECT_EQ(p[kParamOutHigh].value, 0);
  const std::vector<std::string> lines = parameterWarnings(p, 24);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "korvalin-sim: warning: --kp 129 lies outside Q24's range -128 to 127.99999994: it wraps when "
                      "converted, and the block uses -127 (raw -2130706432)");
  EXPECT_EQ(lines[1], "korvalin-sim: warning: --ki 1e-09 is smaller than Q24's resolution 5.960464477539063e-08: it "
                      "converts to 0, and the block uses 0");
  EXPECT_EQ(lines[2], "korvalin-sim: warning: --out-high 256 lies outside Q24's range -128 to 127.99999994: it wraps "
                      "when converted, and the block uses 0 (raw 0)");
  EXPECT_EQ(lines[3], "korvalin-sim: warning: --out-low 0.5 (the block uses 0.5) lies above --out-high 256 (the "
                      "block uses 0): the output takes only the two limit values, 0 whenever the sum exceeds it and "
                      "0.5 otherwise");
  EXPECT_TRUE(parameterWarnings(effectiveParameters(engine::PidParameters{}, 24), 24).empty());
}

TEST(Headroom, BitsAreTheLargestShiftThatStillFits) {
  EXPECT_EQ(headroomBits(kMax), 0);
  EXPECT_EQ(headroomBits(kMin), 0);
  EXPECT_EQ(headroomBits(std::int64_t{kMax} + 1), -1);  // 2^31 / 2 fits
  // Beyond the range the real value must shrink into it, not its integer part:
  // (2^32 - 1) / 2 = 2^31 - 0.5 lies above 2^31 - 1, so one bit is not enough.
  EXPECT_EQ(headroomBits((std::int64_t{1} << 32) - 1), -2);
  EXPECT_EQ(headroomBits(std::int64_t{kMax} * 2), -1);        // exactly 2^31 - 1 after one bit
  EXPECT_EQ(headroomBits(std::int64_t{kMax} * 2 + 1), -2);
  EXPECT_EQ(headroomBits(-(std::int64_t{1} << 32)), -1);      // -2^31 after one bit
  EXPECT_EQ(headroomBits(-(std::int64_t{1} << 32) - 1), -2);
  EXPECT_EQ(headroomBits(std::numeric_limits<std::int64_t>::min()), -32);
  EXPECT_EQ(headroomBits(std::numeric_limits<std::int64_t>::max()), -33);
  EXPECT_EQ(headroomBits(-(std::int64_t{1} << 29)), 2);  // -2^29 * 4 = -2^31 still fits
  EXPECT_EQ(headroomBits((std::int64_t{1} << 29)), 1);   // 2^29 * 4 = 2^31 does not
  EXPECT_EQ(headroomBits(1), 30);
  EXPECT_EQ(headroomBits(0), 63);
  // 3.0 at Q24 is the largest value: 3 * 2^26 fits, 3 * 2^27 does not.
  std::vector<ElementResult> elements(1);
  elements[0].ranges[0].add(3 * kOne);
  elements[0].ranges[1].add(-kOne);
  const Headroom h = headroomOf(elements, {}, engine::PidParameters{}, 24);
  EXPECT_EQ(h.bits, 5);
  EXPECT_EQ(h.signalsFitUpTo, 29);
  EXPECT_EQ(h.parametersFitUpTo, 30);
  EXPECT_FALSE(h.advice);  // found by running the scenario, not from these ranges
  EXPECT_EQ(h.largestWhere, "r");
}

TEST(FloatBaseline, FollowsStepsComputedByHand) {
  // Kp 0.5, Ki 0.25, Ksat 0.125, Kd 0.0625, limits -1 to 1; r = 3, fb = 0.
  FloatBaseline baseline(engine::PidParameters{0.5, 0.25, 0.125, 0.0625, -1.0, 1.0}, 1);
  // Step 0: up 1.5, v 1.5, y 1; ui = 0.125 * -0.5 + 0.25 * 1.5 = 0.3125; ud = 0.09375.
  EXPECT_EQ(baseline.step(0, 3.0, 0.0), 1.0);
  // Step 1: v = 1.5 + 0.3125 + 0.09375 = 1.90625, y 1; ui = 0.3125 - 0.11328125 + 0.375; ud 0.
  EXPECT_EQ(baseline.step(0, 3.0, 0.0), 1.0);
  // Step 2, fb 2.5: up 0.25, v = 0.25 + 0.57421875 + 0 = 0.82421875, within the limits.
  EXPECT_EQ(baseline.step(0, 3.0, 2.5), 0.82421875);
  // Step 3, fb 3: up 0; ui = 0.57421875 + 0.25 * 0.25 and ud = 0.0625 * (0.25 - 1.5), both from step 2.
  EXPECT_EQ(baseline.step(0, 3.0, 3.0), 0.63671875 - 0.078125);
  // The lower limit, and OutLow above OutHigh: the upper limit wins.
  FloatBaseline crossed(engine::PidParameters{1.0, 0, 0, 0, 0.5, -0.5}, 1);
  EXPECT_EQ(crossed.step(0, 1.0, 0.0), -0.5);
  EXPECT_EQ(crossed.step(0, -1.0, 0.0), 0.5);
}

TEST(StepMetrics, SecondOrderResponseGivesItsClosedFormOvershoot) {
  // y(t) = 1 - e^(-zeta wn t) (cos(wd t) + zeta / sqrt(1 - zeta^2) sin(wd t)),
  // sampled once a step, the reference 1 from step 5 on.
  const double zeta = 0.3, wn = 0.02, wd = wn * std::sqrt(1 - zeta * zeta);
  const auto response = [&](double t) {
    return t <= 0 ? 0.0 : 1 - std::exp(-zeta * wn * t) * (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
  };
  constexpr std::int64_t kAt = 5, kSteps = 3000;
  StepMetricsTracker tracker(1, 0.02);
  for (std::int64_t k = 0; k < kSteps; ++k) {
    const double r = k < kAt ? 0.0 : 1.0;
    tracker.add(k, 0, r, r, response(static_cast<double>(k - kAt)), 0.5, k == 100);
  }
  std::vector<ElementResult> elements(1);
  tracker.finish(elements);
  ASSERT_TRUE(elements[0].metrics);
  const StepMetrics &m = *elements[0].metrics;
  const double overshoot = 100 * std::exp(-zeta * std::numbers::pi / std::sqrt(1 - zeta * zeta));  // 37.23 %
  ASSERT_TRUE(m.overshootPercent);
  EXPECT_NEAR(*m.overshootPercent, overshoot, 0.01);
  // The 10 % and 90 % crossings and the last exit from the 2 % band, by bisection on y(t).
  const auto crossing = [&](double level, double from, double to) {
    for (int n = 0; n < 100; ++n) {
      const double mid = (from + to) / 2;
      (response(mid) < level ? from : to) = mid;
    }
    return to;
  };
  const double peak = std::numbers::pi / wd;  // the first maximum; y rises monotonically before it
  const double t10 = std::ceil(crossing(0.1, 0, peak)), t90 = std::ceil(crossing(0.9, 0, peak));
  ASSERT_TRUE(m.riseTime);
  EXPECT_EQ(*m.riseTime, t90 - t10);
  ASSERT_TRUE(m.settlingTime);
  // Settled within 2 %: the envelope e^(-zeta wn t) sqrt(1 / (1 - zeta^2)) falls below 0.02 about here.
  const double envelope = std::log(0.02 * std::sqrt(1 - zeta * zeta)) / (-zeta * wn);
  EXPECT_LE(*m.settlingTime, envelope);
  EXPECT_GT(*m.settlingTime, 0.7 * envelope);
  EXPECT_NEAR(m.finalValue, 1.0, 1e-6);
  EXPECT_EQ(m.stepsAtLimit, 1);
  EXPECT_EQ(m.peakOutput, 0.5);
  EXPECT_GT(m.iae, 0.0);
}

}  // namespace
}  // namespace korvalin::sim
