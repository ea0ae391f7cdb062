// The grid of a sweep: every swept option with its values, and the runs as
// their Cartesian product in a stable order. The axes always come in this
// order, whichever order the command line gives them:
//   --fraction-length, --kp, --ki, --ksat, --kd, --out-low, --out-high,
//   the plant's parameters (gain, then tau or wn and zeta, ts, delay), --width
// and the runs are numbered as nested loops written in that order: the first
// axis varies slowest, the last fastest. Run 0 takes every axis's first value.
// A Monte Carlo sweep crosses them with its samples, innermost.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/run/options.h"
#include "sim/sweep/grid_values.h"
#include "sim/sweep/sampling.h"

namespace korvalin::sim::sweep {

// Parameter: one of the six dialog parameters, the axis's `parameter` says which.
enum class AxisField { FractionLength, Parameter, PlantGain, PlantTau, PlantWn, PlantZeta, PlantTs, PlantDelay, Width };

struct GridAxis {
  AxisField field;
  std::string option;  // "--kp", "--plant wn": names the axis in messages and plots
  std::string column;  // "kp", "plant_wn": names it in the results
  std::vector<GridValue> values;
  std::int32_t parameter = -1;  // the dialog position, for AxisField::Parameter
  // LOW..HIGH: drawn once per sample (values holds LOW alone), the
  // dimension-th interval of the grid.
  std::optional<Interval> interval = std::nullopt;
  std::size_t dimension = 0;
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
  // width take part (with --input they do not). With sampling.samples N
  // the grid's runs are crossed with N samples (the sample varies fastest)
  // and its intervals are drawn. Throws UsageError naming the option and
  // its value for a bad list, range, interval or plant.
  Grid(const GridTexts &texts, const SimOptions &defaults, bool closedLoop, const SamplingSpec &sampling = {});

  const std::vector<GridAxis> &axes() const { return axes_; }
  // The number of runs, or none when it exceeds 2^63.
  std::optional<std::uint64_t> runCount() const { return runCount_; }
  // Each axis's value index for run `run` (< runCount()).
  std::vector<std::size_t> coordinatesOf(std::uint64_t run) const;
  // Axis k's value in run `run`: drawn for an interval.
  double valueOf(std::uint64_t run, std::size_t k) const;
  // Monte Carlo: the samples per grid point (0 without), a run's sample and its noise seed.
  std::uint64_t samples() const { return sampling_.samples; }
  std::uint64_t sampleOf(std::uint64_t run) const { return sampling_.samples == 0 ? 0 : run % sampling_.samples; }
  std::uint64_t noiseSeedOf(std::uint64_t run) const { return draws_.noiseSeed(sampleOf(run)); }
  // The simulator's options of run `run`: base with every axis set, or
  // only the swept ones (those of more than one value, or drawn).
  SimOptions optionsOf(std::uint64_t run, const SimOptions &base, bool sweptOnly = false) const;
  // The axes with more than one value, in axis order.
  std::vector<std::size_t> sweptAxes() const;

 private:
  std::vector<GridAxis> axes_;
  bool closedLoop_;
  PlantSpec plant_;  // every run's plant before the plant's axes are set
  std::optional<std::uint64_t> runCount_;
  SamplingSpec sampling_;
  SampleDraws draws_;
};

}  // namespace korvalin::sim::sweep
