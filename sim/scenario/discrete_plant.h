// The discrete linear system each plant becomes, stepped once per step of
// the loop with the input held over the step.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/scenario/plants.h"

namespace korvalin::sim {

struct DiscretePlant {
  enum class Form {
    // x = (x1, x2): x1' = a11 x1 + a12 x2 + b1 u, x2' = a21 x1 + a22 x2 + b2 u;
    // the output is x1'. a = {a11, a12, a21, a22}, b = {b1, b2}.
    TwoStates,
    // x' = A x + B u with A row-major in a; the output C x' + D u: the
    // state at the end of the held step and the input held over it.
    StateSpace,
    // a0 p[k] = b0 u[k] + b1 u[k-1] + .. - a1 p[k-1] - .., b in numerator,
    // a in denominator; the output p[k].
    DifferenceEquation,
  };
  Form form = Form::TwoStates;
  std::size_t states = 2;
  std::vector<double> a, b, c;
  double d = 0.0;
  std::vector<double> numerator, denominator;
};

// First order: forward Euler with a step of 1, y[k+1] = y[k] + (G*u[k] - y[k])/tau;
// its pole 1 - 1/tau lies in [0, 1) for tau >= 1, so it never oscillates.
// Second order: exact zero-order hold over one step (the continuous plant
// sampled at the steps, its input held between them): A_d = e^A and
// B_d = integral of e^(A s) B over [0, 1], with A = [0 1; -W^2 -2ZW] and
// B = (0, W^2 G).
// tf: the difference equation as written.
// ctf: the controllable canonical form of N(s)/D(s) sampled exactly with a
// zero-order hold over ts: [A_d B_d; 0 1] = e^([A B; 0 0] ts), the matrix
// exponential Eigen computes; a biproper N/D keeps its direct term D.
// parsePlantSpec refuses a plant whose coefficients are not all finite (a
// ctf whose sampling overflows).
DiscretePlant discretise(const PlantSpec &spec);

// Every coefficient of the discrete plant, for checks.
std::vector<double> coefficientsOf(const DiscretePlant &plant);

// The largest magnitude of a pole of the discrete plant: at most 1 for a
// plant whose output stays bounded under a bounded input (apart from
// repeated poles on the unit circle, as a double integrator has).
double largestPoleMagnitude(const DiscretePlant &plant);


// Poles beyond this magnitude make a plant unstable; the margin above 1
// keeps the rounding of a repeated pole on the unit circle (an integrator
// in series with another) from counting.
inline constexpr double kUnstablePoleMagnitude = 1.0 + 1e-6;

// The warning for a plant with a pole outside the unit circle; empty for
// every other.
std::string instabilityWarning(const PlantSpec &spec);

}  // namespace korvalin::sim
