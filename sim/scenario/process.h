// What the controller of a closed loop drives and measures, per element:
// its output reaches the plant through the dead time, the load disturbance
// adds to it at the plant's input, and the sensor's noise and converter
// stand between the plant's output and the feedback. The block's loop and
// the float baseline each drive a copy of their own; the noise of a step
// and element is a function of the seed alone, so both copies see the same.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/scenario/disturbance.h"
#include "sim/scenario/plant_bank.h"
#include "sim/scenario/plants.h"
#include "sim/scenario/sensor.h"

namespace korvalin::sim {

struct ProcessSpec {
  PlantSpec plant;
  std::vector<DisturbanceSpec> disturbances;
  SensorSpec sensor;
};

class Process {
 public:
  Process(const ProcessSpec &spec, std::size_t width) : plants_(spec.plant, width), loads_(spec.disturbances), sensor_(spec.sensor) {}

  // What the sensor gives at step k: the plant's output after step k-1.
  double measurement(std::int64_t k, std::size_t i) const { return measured(sensor_, k, i, plants_.output(i)); }
  double plantOutput(std::size_t i) const { return plants_.output(i); }
  // Step k of element i under the controller's output u.
  void advance(std::int64_t k, std::size_t i, double u) {
    plants_.advance(i, u, loads_.empty() ? 0.0 : disturbanceAt(loads_, k, i));
  }

 private:
  PlantBank plants_;
  std::vector<DisturbanceSpec> loads_;
  SensorSpec sensor_;
};

}  // namespace korvalin::sim
