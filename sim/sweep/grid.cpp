// The grid of a sweep and the options of each of its runs.
#include "sim/sweep/grid.h"

#include <climits>
#include <string_view>
#include <utility>

#include "sim/scenario/plants.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {

namespace {

// Turns the option texts of a sweep into axes of values, and a run number back into the options of
// that run. The Grid constructor fills the axes in a fixed order, numbers the interval axes as
// dimensions of the sample draws, and multiplies axis sizes and samples into the run count. A run
// number is read as mixed-radix digits: the sample is the lowest, then the last axis, up to the
// first axis as the highest. coordinatesOf and valueOf decode it, and optionsOf writes the decoded
// values over a copy of the base options.
GridValue single(double value) { return GridValue{shortestText(value), value}; }

// One plant parameter as written: its name and its values' text.
struct PlantKey {
  std::string name;
  // Still unparsed: a single value, a list, a range or an interval. Empty when the item had no '='
  // or nothing after it.
  std::string values;
};

// "second-order:gain=1,wn=0.1,0.2,zeta=0.3:0.9:0.3": a comma-separated item
// with '=' starts a parameter, one without continues the list of the one
// before; commas inside brackets (a coefficient list) separate nothing. The
// plant's kind and the names are left to the plant's own parser.
std::pair<std::string, std::vector<PlantKey>> splitPlant(std::string_view text) {
  const std::size_t colon = text.find(':');
  std::pair<std::string, std::vector<PlantKey>> result{std::string(text.substr(0, colon)), {}};
  if (colon == std::string_view::npos) return result;
  std::string_view rest = text.substr(colon + 1);
  for (;;) {
    std::size_t comma = 0;
    // A comma ends the item only at depth 0, so an unclosed '[' takes in the rest of the text. A
    // stray ']' is not counted, since a negative depth would make a later '[' fail to protect its
    // commas.
    for (int depth = 0; comma < rest.size() && (rest[comma] != ',' || depth > 0); ++comma) {
      if (rest[comma] == '[') ++depth;
      if (rest[comma] == ']' && depth > 0) --depth;
    }
    const std::string_view item = rest.substr(0, comma);
    const std::size_t equals = item.find('=');
    // In "gain=1,wn=0.1,0.2" the item "0.2" has no '=' and joins wn as "0.1,0.2". A first item
    // without '=' has no list to join, so it becomes a name with an empty value and still reaches
    // the plant parser.
    if (equals != std::string_view::npos || result.second.empty()) {
      result.second.push_back(PlantKey{std::string(item.substr(0, equals)),
                                       equals == std::string_view::npos ? "" : std::string(item.substr(equals + 1))});
    } else {
      result.second.back().values += ',';
      result.second.back().values += item;
    }
    // Tested before the prefix is removed, because there is no comma to step over after the last
    // item. A trailing comma leaves rest empty for one more pass, so the empty item is kept and
    // not dropped.
    if (comma == rest.size()) break;
    rest.remove_prefix(comma + 1);
  }
  return result;
}

// Puts the pieces of splitPlant together again with one value per name, such as
// "second-order:gain=1,wn=0.1", so that parsePlantSpec can judge a single point of the grid.
std::string plantText(const std::string &kind, const std::vector<std::pair<std::string, std::string>> &values) {
  std::string text = kind + ":";
  for (std::size_t i = 0; i < values.size(); ++i) text += (i ? "," : "") + values[i].first + "=" + values[i].second;
  return text;
}

// The plant parameters that may take several values, in axis order; the
// coefficient lists of tf and ctf are each one value.
struct PlantAxisRule {
  std::string_view name;
  AxisField field;
  bool integer;
};
// The order of the rows is the order of the plant axes, and so part of how runs are numbered:
// moving a row renumbers the runs of sweeps over several plant parameters.
constexpr PlantAxisRule kPlantAxisRules[] = {
    {"gain", AxisField::PlantGain, false}, {"tau", AxisField::PlantTau, false},
    {"wn", AxisField::PlantWn, false},     {"zeta", AxisField::PlantZeta, false},
    {"ts", AxisField::PlantTs, false},     {"delay", AxisField::PlantDelay, true},
};

const PlantAxisRule *plantAxisRule(std::string_view name) {
  for (const PlantAxisRule &rule : kPlantAxisRules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// A real axis's values, or the two ends of its interval (for the checks;
// the grid keeps the first alone).
std::vector<GridValue> realValues(const std::string &option, std::string_view text, std::optional<Interval> &interval) {
  interval = parseInterval(option, text);
  if (interval) return {single(interval->low), single(interval->high)};
  return parseRealValues(option, text);
}

// Whole-number parameters go straight to parseIntegerValues and leave interval untouched, so a
// delay can be listed or given as a range but not drawn.
std::vector<GridValue> plantValues(const PlantAxisRule &rule, const std::string &values,
                                   std::optional<Interval> &interval) {
  const std::string option = "--plant " + std::string(rule.name);
  return rule.integer ? parseIntegerValues(option, values, 0, kMaxDelay, "a whole number of steps from 0 to 1000000")
                      : realValues(option, values, interval);
}

// The plant's axes, each value checked by the plant's parser with the other
// parameters at their first value; plant is the grid's first plant.
std::vector<GridAxis> plantAxes(std::string_view text, PlantSpec &plant) {
  const auto [kind, keys] = splitPlant(text);
  std::vector<GridAxis> axes;
  // One entry for each key, in the order of the text, so an index into keys also serves for first.
  std::vector<std::pair<std::string, std::string>> first;
  // Keys without an axis are passed over, so axis a need not belong to key a. This keeps the way
  // back from an axis to its entry in first.
  std::vector<std::size_t> keyOfAxis;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const PlantKey &key = keys[k];
    const PlantAxisRule *rule = plantAxisRule(key.name);
    // An empty or absent value, or an unknown name, is the plant parser's fault to name.
    if (key.values.empty() || rule == nullptr) {
      first.emplace_back(key.name, key.values);
      continue;
    }
    std::optional<Interval> interval;
    std::vector<GridValue> values = plantValues(*rule, key.values, interval);
    // Read before the values are moved into the axis below. front() is valid because the value
    // parsers throw rather than return an empty list.
    first.emplace_back(key.name, values.front().text);
    keyOfAxis.push_back(k);
    axes.push_back(GridAxis{rule->field, "--plant " + key.name, "plant_" + key.name, std::move(values)});
    axes.back().interval = interval;
  }
  // A plant of the grid that differs from the text as given is named in the message.
  bool onePlant = true;
  for (const PlantKey &key : keys) {
    onePlant = onePlant && key.values.find_first_of(",:") == std::string::npos && key.values.find("..") == std::string::npos;
  }
  // Throws on each path, so the code after a failed parse is not reached and *spec below holds a
  // plant.
  const auto refuse = [&](const std::string &point, const std::string &fault) {
    throw UsageError("--plant: " + (onePlant ? fault : quotedInput(point) + ", a plant of the grid: " + fault));
  };
  std::string fault;
  const std::optional<PlantSpec> spec = parsePlantSpec(plantText(kind, first), fault);
  if (!spec) refuse(plantText(kind, first), fault);
  plant = *spec;
  // Changes one axis at a time, so the number of parses grows with the sum of the axis sizes, not
  // their product: three axes of 10 values take 30 parses here instead of 1000.
  for (std::size_t a = 0; a < axes.size(); ++a) {
    for (const GridValue &value : axes[a].values) {
      std::vector<std::pair<std::string, std::string>> point = first;
      point[keyOfAxis[a]].second = value.text;
      if (!parsePlantSpec(plantText(kind, point), fault)) refuse(plantText(kind, point), fault);
    }
  }
  // The axis order is the parameters' own order, whatever the text's.
  std::vector<GridAxis> ordered;
  for (const PlantAxisRule &rule : kPlantAxisRules) {
    for (GridAxis &axis : axes) {
      // Moving an axis leaves its field readable, and a field matches just one rule, so no axis is
      // moved twice.
      if (axis.field == rule.field) ordered.push_back(std::move(axis));
    }
  }
  return ordered;
}

// Used when no --plant text is given: one value per axis, in the order of kPlantAxisRules. Sample
// time and delay get no axis and keep the values in plant_.
std::vector<GridAxis> defaultPlantAxes(const PlantSpec &plant) {
  std::vector<GridAxis> axes{{AxisField::PlantGain, "--plant gain", "plant_gain", {single(plant.gain)}}};
  if (plant.order == PlantSpec::Order::First) {
    axes.push_back({AxisField::PlantTau, "--plant tau", "plant_tau", {single(plant.tau)}});
  } else {
    axes.push_back({AxisField::PlantWn, "--plant wn", "plant_wn", {single(plant.wn)}});
    axes.push_back({AxisField::PlantZeta, "--plant zeta", "plant_zeta", {single(plant.zeta)}});
  }
  return axes;
}

// An option that was not given still gets an axis, of the single value fallback, so the six
// parameters are present whatever the command line holds.
GridAxis parameterAxis(const engine::ParameterRow &row, const std::optional<std::string> &text, double fallback) {
  std::optional<Interval> interval;
  GridAxis axis{AxisField::Parameter, row.option, row.key,
                text ? realValues(row.option, *text, interval) : std::vector<GridValue>{single(fallback)}, row.position};
  axis.interval = interval;
  return axis;
}

}  // namespace

Grid::Grid(const GridTexts &t, const SimOptions &defaults, bool closedLoop, const SamplingSpec &sampling)
    : closedLoop_(closedLoop), sampling_(sampling) {
  const engine::PidParameters &p = defaults.parameters;
  // Values are carried as doubles; a 32-bit integer fits exactly, so the cast back in optionsOf
  // loses nothing.
  axes_.push_back(GridAxis{AxisField::FractionLength, "--fraction-length", "fraction_length",
                           t.fractionLength ? parseIntegerValues("--fraction-length", *t.fractionLength, INT32_MIN,
                                                                 INT32_MAX, "a 32-bit integer")
                                            : std::vector<GridValue>{GridValue{std::to_string(defaults.fractionLength),
                                                                               static_cast<double>(defaults.fractionLength)}}});
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    const auto position = static_cast<std::size_t>(row.position);
    axes_.push_back(parameterAxis(row, t.parameters[position], p.at(row.position)));
  }
  if (closedLoop) {
    // Set first because defaultPlantAxes leaves it alone, while plantAxes replaces it with the
    // plant made of the first values.
    plant_ = defaults.plant;
    std::vector<GridAxis> plant = t.plant ? plantAxes(*t.plant, plant_) : defaultPlantAxes(defaults.plant);
    for (GridAxis &axis : plant) axes_.push_back(std::move(axis));
    axes_.push_back(GridAxis{AxisField::Width, "--width", "width",
                             t.width ? parseIntegerValues("--width", *t.width, 1, INT32_MAX, "a width of 1 or more")
                                     : std::vector<GridValue>{GridValue{std::to_string(defaults.width),
                                                                        static_cast<double>(defaults.width)}}});
  }
  std::size_t dimensions = 0;
  // Must run before the sizes are multiplied: an interval still holds its two ends here and would
  // double the run count. Dimensions are numbered in axis order, counting intervals only.
  for (GridAxis &axis : axes_) {
    if (!axis.interval) continue;
    if (sampling.samples == 0) {
      throw UsageError(axis.option + ": an interval LOW..HIGH is drawn from, once per sample: give --samples N");
    }
    axis.values.resize(1);
    axis.dimension = dimensions++;
  }
  // Built only now, since the number of dimensions is known once the axes have been walked.
  draws_ = SampleDraws(sampling, dimensions);
  std::uint64_t count = sampling.samples == 0 ? 1 : sampling.samples;
  for (const GridAxis &axis : axes_) {
    // Leaving here keeps runCount_ empty, which is how an oversized grid is reported; exactly 2^63
    // runs still pass. As an example, 2 gains, 3 values of wn and 100 samples give 600.
    if (__builtin_mul_overflow(count, axis.values.size(), &count) || count > (std::uint64_t{1} << 63)) return;
  }
  runCount_ = count;
}

double Grid::valueOf(std::uint64_t run, std::size_t k) const {
  const GridAxis &axis = axes_[k];
  // The draw depends on the sample and the dimension, not on the grid point, so sample 5 has the
  // same drawn values at each point of the grid.
  if (axis.interval) return draws_.draw(sampleOf(run), axis.dimension, *axis.interval);
  // Axis k's coordinate alone, as coordinatesOf gives it: the axes after it vary faster.
  if (sampling_.samples > 0) run /= sampling_.samples;
  // With axis sizes 2, 3, 4 and no samples, run 17 and k = 1 give 17 / 4 = 4, then 4 % 3 = 1.
  for (std::size_t j = axes_.size(); j-- > k + 1;) run /= axes_[j].values.size();
  return axis.values[static_cast<std::size_t>(run % axis.values.size())].value;
}

std::vector<std::size_t> Grid::coordinatesOf(std::uint64_t run) const {
  if (sampling_.samples > 0) run /= sampling_.samples;
  std::vector<std::size_t> coordinates(axes_.size());
  // Peels digits off from the fastest axis: for sizes 2, 3, 4, run 17 gives 17 % 4 = 1, 4 % 3 = 1
  // and 1 % 2 = 1. An interval axis has size 1, so its coordinate is 0.
  for (std::size_t k = axes_.size(); k-- > 0;) {
    const std::uint64_t size = axes_[k].values.size();
    coordinates[k] = static_cast<std::size_t>(run % size);
    run /= size;
  }
  return coordinates;
}

SimOptions Grid::optionsOf(std::uint64_t run, const SimOptions &base, bool sweptOnly) const {
  SimOptions options = base;
  const std::vector<std::size_t> at = coordinatesOf(run);
  // A swept plant parameter brings the whole plant of the grid with it.
  const auto isPlant = [](AxisField f) {
    return f == AxisField::PlantGain || f == AxisField::PlantTau || f == AxisField::PlantWn || f == AxisField::PlantZeta ||
           f == AxisField::PlantTs || f == AxisField::PlantDelay;
  };
  bool plantSwept = false;
  for (const std::size_t k : sweptAxes()) plantSwept = plantSwept || isPlant(axes_[k].field);
  // Comes before the loop because it replaces the plant whole and would wipe out axis values
  // already written.
  if (closedLoop_ && (!sweptOnly || plantSwept)) options.plant = plant_;
  // Set even with sweptOnly, since the seed changes with the sample and not with an axis.
  if (sampling_.samples > 0) options.sensor.seed = noiseSeedOf(run);
  for (std::size_t k = 0; k < axes_.size(); ++k) {
    // Leaves base's own value in place for an axis that does not vary.
    if (sweptOnly && axes_[k].values.size() < 2 && !axes_[k].interval) continue;
    const double value = axes_[k].interval ? valueOf(run, k) : axes_[k].values[at[k]].value;
    switch (axes_[k].field) {
      case AxisField::FractionLength: options.fractionLength = static_cast<std::int32_t>(value); break;
      case AxisField::Parameter: options.parameters.at(axes_[k].parameter) = value; break;
      case AxisField::PlantGain: options.plant.gain = value; break;
      case AxisField::PlantTau: options.plant.tau = value; break;
      case AxisField::PlantWn: options.plant.wn = value; break;
      case AxisField::PlantZeta: options.plant.zeta = value; break;
      case AxisField::PlantTs: options.plant.sampleTime = value; break;
      case AxisField::PlantDelay: options.plant.delay = static_cast<std::int64_t>(value); break;
      case AxisField::Width: options.width = static_cast<std::int32_t>(value); break;
    }
  }
  return options;
}

std::vector<std::size_t> Grid::sweptAxes() const {
  std::vector<std::size_t> swept;
  for (std::size_t k = 0; k < axes_.size(); ++k) {
    // Drawn axes hold LOW alone after construction and so are not listed.
    if (axes_[k].values.size() > 1) swept.push_back(k);
  }
  return swept;
}

}  // namespace korvalin::sim::sweep
