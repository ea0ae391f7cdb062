// The plants' states, stepped.
#include "sim/scenario/plant_bank.h"

#include <algorithm>

namespace korvalin::sim {

// Each element has a ring of delay_ slots: with a delay of 3, element 2 owns slots 6 to 8. Without
// a delay both vectors stay empty, and pass() returns before it touches them.
DelayLine::DelayLine(std::int64_t delay, std::size_t count)
    : delay_(static_cast<std::size_t>(delay)), held_(delay_ * count, 0.0), position_(delay_ > 0 ? count : 0, 0) {}

PlantBank::PlantBank(const PlantSpec &spec, std::size_t count)
    : plant_(discretise(spec)),
      delay_(spec.delay, count),
      stride_(plant_.states),
      state_(stride_ * count, 0.0),
      output_(count, 0.0),
      scratch_(stride_, 0.0) {}

void PlantBank::advance(std::size_t i, double u, double load) {
  // pass() moves the element's ring on, so advance() must run exactly once per element and step.
  // The load is added after the delay and therefore acts at once.
  const double input = delay_.pass(i, u) + load;
  switch (plant_.form) {
    case DiscretePlant::Form::TwoStates: advanceTwoStates(i, input); break;
    case DiscretePlant::Form::StateSpace: advanceStateSpace(i, input); break;
    case DiscretePlant::Form::DifferenceEquation: advanceDifferenceEquation(i, input); break;
  }
}

void PlantBank::advanceTwoStates(std::size_t i, double input) {
  double *x = &state_[2 * i];
  const std::vector<double> &a = plant_.a;
  // Both old states are copied first, since the second row still needs x1 after x[0] is
  // overwritten.
  const double x1 = x[0];
  const double x2 = x[1];
  x[0] = a[0] * x1 + a[1] * x2 + plant_.b[0] * input;
  x[1] = a[2] * x1 + a[3] * x2 + plant_.b[1] * input;
  output_[i] = x[0];
}

void PlantBank::advanceStateSpace(std::size_t i, double input) {
  const std::size_t n = stride_;
  double *x = state_.data() + i * n;
  for (std::size_t row = 0; row < n; ++row) {
    double sum = 0.0;
    for (std::size_t column = 0; column < n; ++column) sum += plant_.a[row * n + column] * x[column];
    // Every row reads the old state, so the new one is gathered in scratch_, which all elements
    // share.
    scratch_[row] = sum + plant_.b[row] * input;
  }
  double out = 0.0;
  for (std::size_t row = 0; row < n; ++row) {
    x[row] = scratch_[row];
    out += plant_.c[row] * x[row];
  }
  // With no states, as for a ctf of constants, both loops are skipped and the output is just d *
  // input.
  output_[i] = out + plant_.d * input;
}

// The state holds the past inputs u[k-1], u[k-2], .. and then the past
// outputs p[k-1], p[k-2], .., newest first.
void PlantBank::advanceDifferenceEquation(std::size_t i, double input) {
  const std::vector<double> &b = plant_.numerator;
  const std::vector<double> &a = plant_.denominator;
  double *pastInputs = state_.data() + i * stride_;
  // With two num and three den coefficients, an element holds one past input followed by two past
  // outputs.
  double *pastOutputs = pastInputs + (b.size() - 1);
  double sum = b[0] * input;
  for (std::size_t j = 1; j < b.size(); ++j) sum += b[j] * pastInputs[j - 1];
  for (std::size_t j = 1; j < a.size(); ++j) sum -= a[j] * pastOutputs[j - 1];
  const double out = sum / a[0];
  // The shift runs from the back because the ranges overlap; the oldest value drops out. A single
  // coefficient has no history to shift.
  if (b.size() > 1) {
    std::copy_backward(pastInputs, pastInputs + b.size() - 2, pastInputs + b.size() - 1);
    pastInputs[0] = input;
  }
  if (a.size() > 1) {
    std::copy_backward(pastOutputs, pastOutputs + a.size() - 2, pastOutputs + a.size() - 1);
    pastOutputs[0] = out;
  }
  output_[i] = out;
}

}  // namespace korvalin::sim
