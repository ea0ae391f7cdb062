// One run's row of the sweep's table, as CSV or as a JSON line.
#include "sim/sweep/run_row.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "sim/text/number_text.h"

namespace korvalin::sim::sweep {

namespace {

// A field's text is one of the row's own constants; its name the grid's or a constant.
struct Field {
  // The kind says which one of the members below holds the value. None stands for a figure the run
  // lacks.
  enum class Kind { None, Integer, Real, Text } kind = Kind::None;
  std::int64_t integer = 0;
  double real = 0.0;
  // A view that owns nothing, so the text must outlive the field.
  std::string_view text;
};

Field integerField(std::int64_t value) { return Field{Field::Kind::Integer, value, 0.0, {}}; }
Field realField(double value) { return Field{Field::Kind::Real, 0, value, {}}; }
// An absent figure becomes a None field, which lets visitFields pass optional figures without
// testing each one.
Field realField(const std::optional<double> &value) { return value ? realField(*value) : Field{}; }
Field textField(std::string_view value) { return Field{Field::Kind::Text, 0, 0.0, value}; }


// The grid gives every axis value as a double; these axes are written as integers in the row.
bool integerAxis(AxisField field) {
  return field == AxisField::FractionLength || field == AxisField::Width || field == AxisField::PlantDelay;
}

// The figures of a run, each reduced over its elements as run_row.h says.
struct Reduced {
  std::optional<double> finalValue, steadyStateError, overshoot, riseTime, settlingTime, iae, peakOutput;
  std::int64_t stepsAtLimit = 0;
  std::int64_t wraps = 0;  // of the element that wrapped most
  std::int64_t parameterWraps = 0;
  std::optional<double> floatLargest, floatLargestLsb, floatRms, floatRmsLsb;
  std::optional<std::int64_t> floatDivergedAt;  // the earliest step at which an element's baseline diverged
  std::optional<SteadySignal> steadyY;  // of the element whose y spans most in the steady window
};

// Compares signed values. Where the magnitude decides, as for the steady-state error, reduce()
// compares with fabs itself.
void keepLargest(std::optional<double> &kept, double value) {
  if (!kept || value > *kept) kept = value;
}

// Each figure finds its own worst element, so one row can mix figures from several elements. Only
// figures that belong together, such as the final value and its steady-state error, are taken from
// the same one.
Reduced reduce(const RunResult &result) {
  Reduced r;
  bool anyMetrics = false;
  // An element that never rose or settled is worse than any number, so these flags discard the
  // maximum at the end. Rise times of 10 and never give no rise time, not 10.
  bool riseNever = false;
  bool settlingNever = false;
  std::optional<double> rise, settling;
  for (const ElementResult &element : result.elements) {
    r.stepsAtLimit = std::max(r.stepsAtLimit, element.limits.stepsAtUpper + element.limits.stepsAtLower);
    // Wraps are summed over the element's places first, and only the sums compete. Elements with 2
    // + 3 and 4 wraps give 5.
    std::int64_t wraps = 0;
    for (const WrapCount &place : element.wraps) wraps += place.count;
    r.wraps = std::max(r.wraps, wraps);
    if (element.metrics) {
      const StepMetrics &m = *element.metrics;
      // The magnitude decides but the sign is kept: -0.5 replaces 0.3 and is stored as -0.5.
      // anyMetrics guards the dereference, as r.steadyStateError is empty until the first element
      // with metrics.
      if (!anyMetrics || std::fabs(m.steadyStateError) > std::fabs(*r.steadyStateError)) {
        r.steadyStateError = m.steadyStateError;
        r.finalValue = m.finalValue;
      }
      anyMetrics = true;
      keepLargest(r.iae, m.iae);
      keepLargest(r.peakOutput, m.peakOutput);
      // An element whose reference did not change from its response has no
      // overshoot, rise or settling to count.
      if (m.overshootPercent) {
        keepLargest(r.overshoot, *m.overshootPercent);
        if (m.riseTime) keepLargest(rise, *m.riseTime); else riseNever = true;
        if (m.settlingTime) keepLargest(settling, *m.settlingTime); else settlingNever = true;
      }
    }
    if (element.limitCycle && element.limitCycle->y) {
      const SteadySignal &y = *element.limitCycle->y;
      // The strict comparison keeps the earlier element when two span equally.
      if (!r.steadyY || y.peakToPeakRaw > r.steadyY->peakToPeakRaw) r.steadyY = y;
    }
    if (element.floatDifference) {
      const FloatDifference &d = *element.floatDifference;
      if (d.divergedAt) {
        // value_or makes the first divergence compare with itself; later ones can only lower the
        // step.
        r.floatDivergedAt = std::min(r.floatDivergedAt.value_or(*d.divergedAt), *d.divergedAt);
        // This skips the rest of the loop body for the element, so per-element work added after
        // this block would be missed when a baseline diverged.
        continue;
      }
      // The real and LSB figures move together so that both describe one element. The RMS figures
      // below keep maxima of their own.
      if (!r.floatLargest || std::fabs(d.largest) > std::fabs(*r.floatLargest)) {
        r.floatLargest = d.largest;
        r.floatLargestLsb = d.largestLsb;
      }
      keepLargest(r.floatRms, d.rms);
      keepLargest(r.floatRmsLsb, d.rmsLsb);
    }
  }
  // A run with a diverged baseline has no float difference to rank by.
  if (r.floatDivergedAt) r.floatLargest = r.floatLargestLsb = r.floatRms = r.floatRmsLsb = std::nullopt;
  if (!riseNever) r.riseTime = rise;
  if (!settlingNever) r.settlingTime = settling;
  // Adds one for each parameter that wrapped.
  for (const EffectiveParameter &parameter : result.parameters) r.parameterWraps += parameter.wraps ? 1 : 0;
  return r;
}

// Gives visit(name, field) for each field of the row, in the table's order.
template <typename Visit>
void visitFields(std::uint64_t run, const Grid &grid, const RunResult &result, const Reduced &r, Visit &&visit) {
  visit("run", integerField(static_cast<std::int64_t>(run)));
  // These columns depend on the grid alone, never on the run, so the header and all rows agree on
  // whether they exist.
  if (grid.samples() > 0) {
    // What reruns the row as a single run: its sample, its noise seed and its drawn values.
    visit("sample", integerField(static_cast<std::int64_t>(grid.sampleOf(run))));
    visit("seed", integerField(static_cast<std::int64_t>(grid.noiseSeedOf(run))));
  }
  for (std::size_t k = 0; k < grid.axes().size(); ++k) {
    const GridAxis &axis = grid.axes()[k];
    const double value = grid.valueOf(run, k);
    visit(axis.column,
                        integerAxis(axis.field) ? integerField(static_cast<std::int64_t>(value)) : realField(value));
  }
  visit("final_value", realField(r.finalValue));
  visit("steady_state_error", realField(r.steadyStateError));
  visit("overshoot_percent", realField(r.overshoot));
  visit("rise_time", realField(r.riseTime));
  visit("settling_time", realField(r.settlingTime));
  visit("iae", realField(r.iae));
  visit("peak_output", realField(r.peakOutput));
  visit("steps_at_limit", integerField(r.stepsAtLimit));
  visit("wraps", integerField(r.wraps));
  visit("total_wraps", integerField(result.totalWraps));
  visit("parameter_wraps", integerField(r.parameterWraps));
  if (result.firstWrap) {
    visit("first_wrap_step", integerField(result.firstWrap->step));
    visit("first_wrap_element", integerField(static_cast<std::int64_t>(result.firstWrap->element)));
    visit("first_wrap_place", textField(wrapPlaceKey(result.firstWrap->place)));
  } else {
    // The three columns are visited even when nothing wrapped. Leaving them out would shift the
    // later CSV fields against the header.
    visit("first_wrap_step", Field{});
    visit("first_wrap_element", Field{});
    visit("first_wrap_place", Field{});
  }
  const bool headroom = result.headroom.anyValue;
  visit("headroom_bits", headroom ? integerField(result.headroom.bits) : Field{});
  visit("advice_q", result.headroom.advice ? integerField(*result.headroom.advice) : Field{});
  visit("float_largest", realField(r.floatLargest));
  visit("float_largest_lsb", realField(r.floatLargestLsb));
  visit("float_rms", realField(r.floatRms));
  visit("float_rms_lsb", realField(r.floatRmsLsb));
  // This is 0 both when no baseline diverged and when there was no float comparison; the empty
  // float figures do not tell those apart from divergence, but a 1 here does.
  visit("float_diverged", integerField(r.floatDivergedAt ? 1 : 0));
  visit("float_diverged_step", r.floatDivergedAt ? integerField(*r.floatDivergedAt) : Field{});
  const std::optional<SteadySignal> &steady = r.steadyY;
  visit("steady_y_distinct", steady ? integerField(steady->distinctValues) : Field{});
  visit("steady_y_peak_to_peak", steady ? realField(steady->peakToPeak) : Field{});
  visit("steady_y_peak_to_peak_lsb", steady ? integerField(steady->peakToPeakRaw) : Field{});
  visit("steady_y_period", steady && steady->period ? integerField(*steady->period) : Field{});
  visit("warnings", integerField(static_cast<std::int64_t>(result.warnings.size())));
}

// The field as the table's CSV gives it, appended to text.
void appendCsv(std::string &text, const Field &field) {
  char number[32];  // a shortest double takes at most 24 characters, an int64 at most 20
  switch (field.kind) {
    // Nothing is appended, so the field is empty between its commas.
    case Field::Kind::None: return;
    case Field::Kind::Integer:
      // to_chars writes no terminating null, so the append is bounded by the end pointer it
      // returns.
      text.append(number, std::to_chars(number, number + sizeof number, field.integer).ptr);
      return;
    case Field::Kind::Real:
      // shortestText's form.
      text.append(number, std::to_chars(number, number + sizeof number, field.real).ptr);
      return;
    case Field::Kind::Text: break;
  }
  // Only text holding a comma, quote or line break needs quoting. Inside the quotes each quote is
  // doubled, so a"b becomes "a""b".
  if (field.text.find_first_of(",\"\r\n") == std::string_view::npos) {
    text += field.text;
    return;
  }
  text += '"';
  for (const char c : field.text) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

nlohmann::ordered_json jsonValue(const Field &field) {
  switch (field.kind) {
    case Field::Kind::None: return nullptr;
    case Field::Kind::Integer: return field.integer;
    // An infinite or NaN value is dumped as null by the JSON library, whereas to_chars writes it
    // as inf or nan in the CSV.
    case Field::Kind::Real: return field.real;
    case Field::Kind::Text: break;
  }
  return std::string(field.text);
}

// Turns the reduced figures into numbers where lower is better, as the ranking expects. The Wraps
// metric adds the parameter wraps to those of the worst element, so it can exceed the row's wraps
// column: 3 and 1 give 4.
RunFacts factsOf(const RunResult &result, const Reduced &r) {
  RunFacts facts{};
  // Every metric starts as NaN and set() writes only figures that exist, so an absent one ranks
  // last instead of counting as a perfect 0.
  facts.metrics.fill(kNoValue);
  const auto set = [&](Metric metric, const std::optional<double> &value) {
    if (value) facts.metrics[static_cast<std::size_t>(metric)] = *value;
  };
  set(Metric::SettlingTime, r.settlingTime);
  set(Metric::RiseTime, r.riseTime);
  set(Metric::Overshoot, r.overshoot);
  set(Metric::Iae, r.iae);
  // Signed errors are ranked by magnitude; otherwise -0.5 would come ahead of 0.1.
  if (r.steadyStateError) set(Metric::SteadyStateError, std::fabs(*r.steadyStateError));
  set(Metric::PeakOutput, r.peakOutput);
  set(Metric::StepsAtLimit, static_cast<double>(r.stepsAtLimit));
  set(Metric::Wraps, static_cast<double>(r.wraps + r.parameterWraps));
  if (r.floatLargest) set(Metric::FloatError, std::fabs(*r.floatLargest));
  set(Metric::FloatRms, r.floatRms);
  if (r.floatLargestLsb) set(Metric::FloatErrorLsb, std::fabs(*r.floatLargestLsb));
  set(Metric::FloatRmsLsb, r.floatRmsLsb);
  // A wrapped parameter flags the run even when no arithmetic wrapped.
  facts.wrapped = result.totalWraps > 0 || r.parameterWraps > 0 ? 1 : 0;
  facts.fractionLength = result.fractionLength;
  facts.elementSteps = result.steps * static_cast<std::int64_t>(result.width);
  return facts;
}

}  // namespace

// Takes the names from the same visit that fills the rows, which keeps header and rows in step.
// Run 0 and empty results will do, because the names do not depend on the run.
std::string csvHeader(const Grid &grid) {
  std::string header;
  visitFields(0, grid, RunResult{}, Reduced{}, [&](std::string_view name, const Field &) {
    if (!header.empty()) header += ',';
    header += name;
  });
  return header + "\n";
}

// Reduces the result once and builds both the text and the facts from it, so the table and the
// ranking rest on the same figures.
RunOutcome outcomeOf(std::uint64_t run, const Grid &grid, const RunResult &result, TableFormat format) {
  const Reduced reduced = reduce(result);
  std::string text;
  if (format == TableFormat::Csv) {
    text.reserve(512);
    // A flag decides on the comma because an empty field leaves the text unchanged, so its length
    // cannot show whether a field came before.
    bool first = true;
    visitFields(run, grid, result, reduced, [&](std::string_view, const Field &field) {
      if (!first) text += ',';
      first = false;
      appendCsv(text, field);
    });
  } else {
    // The ordered object keeps keys in the order they are inserted, which is the table's column
    // order. Two columns of the same name would share one key.
    nlohmann::ordered_json object;
    visitFields(run, grid, result, reduced,
                [&](std::string_view name, const Field &field) { object[std::string(name)] = jsonValue(field); });
    text = object.dump();
  }
  text += '\n';
  return RunOutcome{run, 0, std::move(text), factsOf(result, reduced)};
}

}  // namespace korvalin::sim::sweep
