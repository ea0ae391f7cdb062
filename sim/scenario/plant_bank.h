// n copies of one plant, each with its own state and its own dead time,
// all starting at rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/scenario/discrete_plant.h"
#include "sim/scenario/plants.h"

namespace korvalin::sim {

// The controller's outputs on their way to the plant: each element's last
// `delay` inputs, 0 before the first of them.
class DelayLine {
 public:
  DelayLine(std::int64_t delay, std::size_t count);
  // Takes element i's input of this step and gives the one of `delay` steps ago.
  double pass(std::size_t i, double u) {
    if (delay_ == 0) return u;
    const std::size_t at = i * delay_ + position_[i];
    const double out = held_[at];
    held_[at] = u;
    position_[i] = position_[i] + 1 == delay_ ? 0 : position_[i] + 1;
    return out;
  }

 private:
  std::size_t delay_;
  std::vector<double> held_;
  std::vector<std::size_t> position_;
};

class PlantBank {
 public:
  PlantBank(const PlantSpec &spec, std::size_t count);

  // Element i's output after its last step (0 at rest).
  double output(std::size_t i) const { return output_[i]; }
  // One step of element i: the controller's output u reaches it through
  // the dead time, and the load disturbance adds to it at the plant's input.
  void advance(std::size_t i, double u, double load = 0.0);
  const DiscretePlant &discrete() const { return plant_; }

 private:
  void advanceTwoStates(std::size_t i, double input);
  void advanceStateSpace(std::size_t i, double input);
  void advanceDifferenceEquation(std::size_t i, double input);

  DiscretePlant plant_;
  DelayLine delay_;
  std::size_t stride_;         // state values per element
  std::vector<double> state_;  // element i's at [i * stride_, (i + 1) * stride_)
  std::vector<double> output_;
  std::vector<double> scratch_;
};

}  // namespace korvalin::sim
