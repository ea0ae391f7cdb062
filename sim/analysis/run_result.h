// What one run of the simulator found out about the fixed-point arithmetic:
// the parameters the block used, where its 32-bit arithmetic wrapped, how
// long the output sat at a limit, the ranges and the headroom, the
// difference from a double-precision baseline and the step metrics. One
// record per run; the JSON report, the summary tables and sweeps read it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::sim {

// The version of the JSON report's schema (README, "The report"); raised
// whenever a field changes meaning or goes away, not when one is added.
inline constexpr int kReportSchemaVersion = 3;

// Every place where a step's 32-bit arithmetic can wrap, in the order a
// step reaches them. A place wraps at a step when the exact result of its
// operation on the 32-bit operands the block holds lies outside the int32
// range; for a product, when floor(gain * term / 2^q) does.
enum class WrapPlace : std::uint8_t {
  Error,              // e = r - fb
  Proportional,       // up = qMul(kp, e)
  Sum,                // v = up + ui + ud
  Correction,         // y - v
  CorrectionProduct,  // qMul(ksat, y - v)
  IntegralProduct,    // qMul(ki, up)
  IntegralIncrement,  // qMul(ksat, y - v) + qMul(ki, up)
  Integral,           // ui + the increment
  Change,             // up - prev
  Derivative,         // ud = qMul(kd, up - prev)
};
inline constexpr std::size_t kWrapPlaceCount = 10;

// A short key ("error", "proportional", ...) and the operation as a formula.
std::string_view wrapPlaceKey(WrapPlace place);
std::string_view wrapPlaceFormula(WrapPlace place);

// The signals whose ranges are kept, each as the exact value its operation
// produced before any wrap (r, fb and y are never wrapped values), except
// prev, the proportional term as the block stores it: wrapped when up wrapped.
enum class Signal : std::uint8_t { R, Fb, E, Up, V, Y, Ui, Ud, Prev };
inline constexpr std::size_t kSignalCount = 9;
std::string_view signalKey(Signal signal);

// One dialog parameter as the block uses it.
struct EffectiveParameter {
  std::string name;      // "Kp", "Ki", "Ksat", "Kd", "OutLow", "OutHigh"
  std::string option;    // "--kp", ...
  double given = 0.0;    // as the dialog holds it
  std::int32_t value = 0;  // the Q value the block uses
  double real = 0.0;     // what that Q value stands for, value * 2^-q
  double error = 0.0;    // real - given
  bool wraps = false;    // outside the Q range: the conversion wrapped
  bool vanishes = false; // non-zero, but converts to 0 without wrapping
};

struct WrapCount {
  std::int64_t count = 0;  // steps at which the place wrapped
  std::int64_t first = -1; // -1: never
  std::int64_t last = -1;
};

// Raw values at the run's fraction length, wide enough for the exact ones,
// with the step and element at which each end was first reached.
struct ValueRange {
  std::int64_t low = std::numeric_limits<std::int64_t>::max();
  std::int64_t high = std::numeric_limits<std::int64_t>::min();
  std::int64_t lowStep = -1, highStep = -1;
  std::size_t lowElement = 0, highElement = 0;
  bool seen() const { return low <= high; }
  void add(std::int64_t value, std::int64_t step = -1, std::size_t element = 0) {
    if (value < low) {
      low = value;
      lowStep = step;
      lowElement = element;
    }
    if (value > high) {
      high = value;
      highStep = step;
      highElement = element;
    }
  }
};

// Steps the output spent at each limit (the limit chose it: v above
// OutHigh, or v below OutLow), and the longest run of consecutive ones.
struct LimitAccount {
  std::int64_t stepsAtUpper = 0;
  std::int64_t stepsAtLower = 0;
  std::int64_t longestUpperRun = 0;
  std::int64_t longestLowerRun = 0;
};

// The block's output y against the double-precision baseline's, y - yf.
// A baseline whose output or state became infinite or NaN diverged:
// divergedAt holds that step and the figures are 0, for they compare nothing.
struct FloatDifference {
  double largest = 0.0;      // the difference of largest magnitude, with its sign, real units
  double largestLsb = 0.0;   // the same in LSBs (units of 2^-q)
  std::int64_t stepOfLargest = -1;
  double rms = 0.0;          // root mean square, real units
  double rmsLsb = 0.0;
  double final = 0.0;        // at the last step, real units
  double finalLsb = 0.0;
  std::optional<std::int64_t> divergedAt = std::nullopt;  // the first step at which the baseline was not finite
};

// The response to the reference, measured on the feedback the block saw
// against the reference as the block saw it, quantised to its port's Q
// format (steps count from the reference's last change; times in steps).
struct StepMetrics {
  double target = 0.0;             // the reference after the change, as the block saw it
  double targetGiven = 0.0;        // the same reference as given (over recorded signals, the block's)
  std::int64_t changeStep = 0;     // the step at which the reference took that value
  double initial = 0.0;            // the response when it changed
  double finalValue = 0.0;         // the response at the last step
  double steadyStateError = 0.0;   // target - finalValue
  std::optional<double> overshootPercent;  // beyond the target, in % of the change; none for a change of 0
  std::optional<double> riseTime;      // 10 % to 90 % of the change; none if never reached
  std::optional<double> settlingTime;  // from the change until it stays within the band; none if never
  double iae = 0.0;                // sum of |r - fb| over the steps, real units times steps
  double peakOutput = 0.0;         // largest |y|, real units
  std::int64_t stepsAtLimit = 0;
  std::string note;                // why a figure above is none; empty when every one is there
};

// One signal over the steady window: its distinct values, their spread
// and the period with which the sequence repeats (none: it does not, within
// the window, twice over).
struct SteadySignal {
  std::int64_t distinctValues = 0;
  std::int64_t peakToPeakRaw = 0;  // at the signal's port
  double peakToPeak = 0.0;         // real units
  std::optional<std::int64_t> period;
};

// The steady part of a run (limit_cycle.h): the window's steps, and y and fb
// over them; y and fb are none when the window holds no step.
struct LimitCycle {
  std::int64_t changeStep = 0;   // the reference's last change
  std::int64_t windowStart = 0;  // the first step of the window
  std::int64_t windowSteps = 0;
  std::optional<SteadySignal> y, fb;
};

struct ElementResult {
  std::array<WrapCount, kWrapPlaceCount> wraps{};
  LimitAccount limits;
  std::array<ValueRange, kSignalCount> ranges{};
  std::optional<FloatDifference> floatDifference;  // with --compare-float
  std::optional<StepMetrics> metrics;              // closed-loop runs
  std::optional<LimitCycle> limitCycle;            // closed-loop runs
};

struct WrapEvent {
  std::int64_t step = 0;
  std::size_t element = 0;
  WrapPlace place = WrapPlace::Error;
};

// How far the run's largest magnitudes are from the int32 range, and the
// fraction length the run advises.
struct Headroom {
  bool anyValue = false;        // false: no step ran, or every value was 0
  std::int64_t largestRaw = 0;  // the exact value that leaves the least headroom (the largest magnitude of those), raw
  std::string largestWhere;     // the signal or place it came from
  std::int64_t stepOfLargest = -1;  // the step and element at which it first occurred
  std::size_t elementOfLargest = 0;
  int bits = 0;                 // 2^bits times every value still fits; negative after a wrap
  int signalsFitUpTo = 0;       // q + bits
  int parametersFitUpTo = 0;    // the largest fraction length at which no parameter wraps
  int marginBits = 1;           // the headroom the advice keeps
  // The largest fraction length, 1 to 29, at which this scenario ran with no
  // wrap-around and at least marginBits of headroom, found by running it
  // there; none when no fraction length holds it or it could not be rerun.
  std::optional<int> advice;
  std::string adviceReason;     // what the check found, or why there is no advice
};

// One side of the integrator's dead zone (dead_zone.h): the increment for
// the smallest errors on this side, 0 or -1 LSB, and the smallest |e|
// (raw at the run's fraction length, and real) at which it is neither;
// none when no error the step holds leaves the zone.
struct DeadZoneSide {
  std::int64_t restIncrement = 0;
  std::optional<std::int64_t> errorRaw;
  double error = 0.0;
};
struct DeadZone {
  DeadZoneSide positive, negative;  // e > 0, e < 0
};

struct RunResult {
  int exitStatus = 0;           // the program's exit status for this run
  std::string message;          // why the run stopped; empty when it did not
  // The analysis ran beside the block; false when the run stopped before
  // its first step (the fraction length and the parameters are then unknown).
  bool analysed = false;
  std::int32_t fractionLength = 0;  // q of the block's arithmetic (its output port)
  std::int64_t steps = 0;       // steps run
  std::size_t width = 0;
  bool closedLoop = false;
  double settlingBand = 0.02;
  std::vector<EffectiveParameter> parameters;  // Kp, Ki, Ksat, Kd, OutLow, OutHigh
  std::vector<std::string> warnings;           // every warning line of the run, as printed
  std::vector<ElementResult> elements;
  std::int64_t totalWraps = 0;  // over every place, step and element
  std::optional<WrapEvent> firstWrap;
  Headroom headroom;
  std::optional<DeadZone> deadZone;  // with the ranges; none when Kp or Ki is 0
};

// Whether the arithmetic wrapped anywhere or a parameter wrapped on conversion.
bool anythingWrapped(const RunResult &result);

}  // namespace korvalin::sim
