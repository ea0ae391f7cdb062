// The grid of a sweep: every swept option with its values, and the runs as
// their Cartesian product in a stable order. The axes always come in this
// order, whichever order the command line gives them:
//   --fraction-length, --kp, --ki, --ksat, --kd, --out-low, --out-high,
//   the plant's parameters (gain, then tau or wn and zeta, ts, delay), --width
// and the runs are numbered as nested loops written in that order: the first
// axis varies slowest, the last fastest. Run 0 takes every axis's first value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/run/options.h"
#include "sim/sweep/grid_values.h"

namespace korvalin::sim::sweep {

// Parameter: one of the six dialog parameters, the axis's `parameter` says which.
enum class AxisField { FractionLength, Parameter, PlantGain, PlantTau, PlantWn, PlantZeta, PlantTs, PlantDelay, Width };

struct GridAxis {
  AxisField field;
  std::string option;  // "--kp", "--plant wn": names the axis in messages and plots
  std::string column;  // "kp", "plant_wn": names it in the results
  std::vector<GridValue> values;
  std::int32_t parameter = -1;  // the dialog position, for AxisField::Parameter
};

// The texts of the swept options as given (none: the simulator's default).
struct GridTexts {
  std::optional<std::string> fractionLength;
  std::array<std::optional<std::string>, kNumDialogParams> parameters;  // in dialog order
  std::optional<std::string> plant, width;
};

class Grid {
 public:
  // Parses every swept option; closedLoop says whether the plant and the
  // width take part (with --input they do not). Throws UsageError naming
  // the option and its value for a bad list, range or plant.
  Grid(const GridTexts &texts, const SimOptions &defaults, bool closedLoop);

  const std::vector<GridAxis> &axes() const { return axes_; }
  // The number of runs, or none when it exceeds 2^63.
  std::optional<std::uint64_t> runCount() const { return runCount_; }
  // Each axis's value index for run `run` (< runCount()).
  std::vector<std::size_t> coordinatesOf(std::uint64_t run) const;
  // The simulator's options of run `run`: base with every axis set.
  SimOptions optionsOf(std::uint64_t run, const SimOptions &base) const;
  // The axes with more than one value, in axis order.
  std::vector<std::size_t> sweptAxes() const;

 private:
  std::vector<GridAxis> axes_;
  bool closedLoop_;
  PlantSpec plant_;  // every run's plant before the plant's axes are set
  std::optional<std::uint64_t> runCount_;
};

}  // namespace korvalin::sim::sweep
