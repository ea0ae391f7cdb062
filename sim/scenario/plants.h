// The plants of the closed loop: what --plant names, and the discrete
// linear system each one becomes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::sim {

// first-order:gain=G,tau=T       tau * dy/dt = G*u - y, tau in steps, tau >= 1
// second-order:gain=G,wn=W,zeta=Z y'' + 2*Z*W*y' + W^2*y = W^2*G*u, W in rad/step
struct PlantSpec {
  enum class Order { First, Second };
  Order order = Order::First;
  double gain = 1.0;
  double tau = 10.0;
  double wn = 0.0;
  double zeta = 0.0;
};

// Limits that keep every plant stable and its discretisation well defined.
inline constexpr double kMinTau = 1.0;
inline constexpr double kMaxWn = 3.141592653589793;  // beyond pi rad/step the sampled plant aliases
inline constexpr double kMaxZeta = 1000.0;
inline constexpr double kMaxGain = 1e12;

// The plant named by text; none with the reason in error.
std::optional<PlantSpec> parsePlantSpec(std::string_view text, std::string &error);

// x[k+1] = A x[k] + B u[k], y[k] = x1[k]; x = (y, dy/dt) for the second
// order, (y, unused) for the first.
struct DiscretePlant {
  double a11, a12, a21, a22;
  double b1, b2;
};

// First order: forward Euler with a step of 1, y[k+1] = y[k] + (G*u[k] - y[k])/tau;
// its pole 1 - 1/tau lies in [0, 1) for tau >= 1, so it never oscillates.
// Second order: exact zero-order hold over one step (the continuous plant
// sampled at the steps, its input held between them): A_d = e^A and
// B_d = integral of e^(A s) B over [0, 1], with A = [0 1; -W^2 -2ZW] and
// B = (0, W^2 G).
DiscretePlant discretise(const PlantSpec &spec);

// n copies of one plant, each with its own state, all starting at rest.
class PlantBank {
 public:
  PlantBank(const DiscretePlant &plant, std::size_t count);

  double output(std::size_t i) const { return x1_[i]; }
  void advance(std::size_t i, double u) {
    const double x1 = x1_[i];
    const double x2 = x2_[i];
    x1_[i] = plant_.a11 * x1 + plant_.a12 * x2 + plant_.b1 * u;
    x2_[i] = plant_.a21 * x1 + plant_.a22 * x2 + plant_.b2 * u;
  }

 private:
  DiscretePlant plant_;
  std::vector<double> x1_;
  std::vector<double> x2_;
};

}  // namespace korvalin::sim
