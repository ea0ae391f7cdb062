// The plants of the closed loop: what --plant names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::sim {

// first-order:gain=G,tau=T        tau * dy/dt = G*u - y, tau in steps, tau >= 1
// second-order:gain=G,wn=W,zeta=Z y'' + 2*Z*W*y' + W^2*y = W^2*G*u, W in rad/step
// tf:num=[b0 b1 ..],den=[a0 a1 ..] a0*p[k] = b0*u[k] + b1*u[k-1] + .. - a1*p[k-1] - ..
// ctf:num=[..],den=[..],ts=T       N(s)/D(s), coefficients highest power first,
//                                  sampled with the input held over each step of T
// Every plant takes delay=D: the controller's output reaches it D steps late.
struct PlantSpec {
  enum class Order { First, Second, DiscreteTransfer, ContinuousTransfer };
  Order order = Order::First;
  double gain = 1.0;
  double tau = 10.0;
  double wn = 0.0;
  double zeta = 0.0;
  std::vector<double> numerator, denominator;  // tf and ctf
  double sampleTime = 1.0;                     // ctf: time units per step
  std::int64_t delay = 0;                      // dead time in whole steps
  bool operator==(const PlantSpec &) const = default;
};

// Limits that keep every plant's discretisation well defined.
inline constexpr double kMinTau = 1.0;
inline constexpr double kMaxWn = 3.141592653589793;  // beyond pi rad/step the sampled plant aliases
inline constexpr double kMaxZeta = 1000.0;
inline constexpr double kMaxGain = 1e12;
inline constexpr std::size_t kMaxTransferOrder = 10;   // coefficients per list: at most this plus one
inline constexpr std::int64_t kMaxDelay = 1000000;     // steps; each element keeps that many inputs

// The plant named by text; none with the reason in error. Items are
// separated by commas outside brackets; a coefficient list is written in
// brackets with spaces between the values: num=[0.5 0.2].
std::optional<PlantSpec> parsePlantSpec(std::string_view text, std::string &error);

// The plant as one line of text for plot subtitles and messages.
std::string plantDescription(const PlantSpec &plant);

}  // namespace korvalin::sim
