// What every benchmark steps: one controller's parameters at q = 24 and
// signal and state arrays of a given width, and the bit-exact comparison
// with the reference step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sfun/pid_kernel.h"

namespace korvalin::bench {

inline constexpr int kFractionLength = 24;

// Dialog values: a loop that saturates on some elements, not on others.
struct DialogValues {
  double kp = 0.5, ki = 0.25, ksat = 0.125, kd = 0.0625, outLow = -1.0, outHigh = 1.0;
};

// The gains and limits as the block converts them at q.
PidCoefficients coefficientsOf(const DialogValues &values, int q);

// Inputs and state of one block; the inputs stay as made, the state starts at 0.
struct StepArrays {
  StepArrays(std::int32_t width, std::uint64_t seed);

  std::int32_t width;
  std::vector<std::int32_t> r, fb, y, prev, ui, ud;

  void clearState();
};

// Inputs within +-2.0 at q = 24 and a few corner values, from a fixed seed,
// so that some elements saturate and the limit stage takes both ways.
void fillInputs(std::vector<std::int32_t> &r, std::vector<std::int32_t> &fb, std::uint64_t seed);

// Steps a benchmark takes from zero state, and compares with the reference,
// before it times anything.
inline constexpr std::int64_t kCheckedSteps = 20;

// The state the reference step leaves after steps steps from zero state on
// the same inputs.
StepArrays referenceAfter(const StepArrays &inputs, const PidCoefficients &k, int q, std::int64_t steps);

// Stops the whole benchmark run with a message naming what differs and the
// first element where it does, unless the two agree bit for bit.
void requireSameAsReference(const std::string &what, const StepArrays &expected,
                            const std::vector<std::int32_t> &y, const std::vector<std::int32_t> &prev,
                            const std::vector<std::int32_t> &ui, const std::vector<std::int32_t> &ud);

}  // namespace korvalin::bench
