// The run's record as JSON.
#include "sim/report/json_report.h"
#include "sim/text/q_format.h"

#include <cmath>
#include <string_view>

namespace korvalin::sim {

namespace {

using Json = nlohmann::ordered_json;

// A missing figure stays in the record as null, so its key is there either way.
Json optionalNumber(const std::optional<double> &value) { return value ? Json(*value) : Json(nullptr); }

// Each inner pair starts with a string, which is what makes nlohmann-json build an object from the
// braces and not an array.
Json parameterJson(const EffectiveParameter &p) {
  return Json{{"name", p.name},   {"option", p.option}, {"given", p.given},  {"value", p.value},
              {"real", p.real},   {"error", p.error},   {"wraps", p.wraps},  {"vanishes", p.vanishes}};
}

// A signal never seen has no bounds to report, so the whole range is null. Otherwise each bound is
// given twice, raw and converted at fraction length q.
Json rangeJson(const ValueRange &range, std::int32_t q) {
  if (!range.seen()) return Json(nullptr);
  return Json{{"low_raw", range.low},
              {"high_raw", range.high},
              {"low", qToReal(range.low, q)},
              {"high", qToReal(range.high, q)}};
}

// Two nulls mean different things here: a null signal has no steady-state figures at all, while a
// null period sits beside figures of a signal for which no period was found.
Json steadyJson(const std::optional<SteadySignal> &signal) {
  if (!signal) return Json(nullptr);
  return Json{{"distinct_values", signal->distinctValues},
              {"peak_to_peak_raw", signal->peakToPeakRaw},
              {"peak_to_peak", signal->peakToPeak},
              {"period", signal->period ? Json(*signal->period) : Json(nullptr)}};
}

Json limitCycleJson(const LimitCycle &cycle) {
  return Json{{"change_step", cycle.changeStep},
              {"window_start", cycle.windowStart},
              {"window_steps", cycle.windowSteps},
              {"y", steadyJson(cycle.y)},
              {"fb", steadyJson(cycle.fb)}};
}

// Without errorRaw the side has no bound, so error is written as null too and its stored number is
// not passed on as if it were one.
Json deadZoneJson(const std::optional<DeadZone> &zone) {
  if (!zone) return Json(nullptr);
  const auto side = [](const DeadZoneSide &s) {
    return Json{{"rest_increment_raw", s.restIncrement},
                {"error_raw", s.errorRaw ? Json(*s.errorRaw) : Json(nullptr)},
                {"error", s.errorRaw ? Json(s.error) : Json(nullptr)}};
  };
  return Json{{"positive", side(zone->positive)}, {"negative", side(zone->negative)}};
}

// Each wrap place is listed, with a count of 0 where nothing wrapped, and each signal likewise,
// null if unseen. The sections for the float baseline, the metrics and the limit cycle are left
// out when the element has none, so a reader must test for those keys. They are added after the
// fixed keys, and ordered_json keeps that order.
Json elementJson(const ElementResult &element, std::size_t index, std::int32_t q) {
  Json wraps = Json::object();
  for (std::size_t p = 0; p < kWrapPlaceCount; ++p) {
    const WrapCount &w = element.wraps[p];
    wraps[std::string(wrapPlaceKey(static_cast<WrapPlace>(p)))] =
        Json{{"count", w.count}, {"first", w.first}, {"last", w.last}};
  }
  Json ranges = Json::object();
  for (std::size_t s = 0; s < kSignalCount; ++s) {
    ranges[std::string(signalKey(static_cast<Signal>(s)))] = rangeJson(element.ranges[s], q);
  }
  const LimitAccount &l = element.limits;
  Json out{{"element", index},
           {"wraps", wraps},
           {"limits",
            Json{{"steps_at_upper", l.stepsAtUpper},
                 {"steps_at_lower", l.stepsAtLower},
                 {"longest_upper_run", l.longestUpperRun},
                 {"longest_lower_run", l.longestLowerRun}}},
           {"ranges", ranges}};
  if (element.floatDifference) {
    const FloatDifference &d = *element.floatDifference;
    // A diverged baseline compares nothing: its figures are null beside the step it diverged at.
    const auto figure = [&](double value) { return d.divergedAt ? Json(nullptr) : Json(value); };
    // The keys are the same whether or not the baseline diverged; diverged says which case it is,
    // and diverged_at_step is null when it did not.
    out["float_difference"] = Json{{"largest", figure(d.largest)}, {"largest_lsb", figure(d.largestLsb)},
                                   {"step_of_largest", d.divergedAt ? Json(nullptr) : Json(d.stepOfLargest)},
                                   {"rms", figure(d.rms)}, {"rms_lsb", figure(d.rmsLsb)},
                                   {"final", figure(d.final)}, {"final_lsb", figure(d.finalLsb)},
                                   {"diverged", d.divergedAt.has_value()},
                                   {"diverged_at_step", d.divergedAt ? Json(*d.divergedAt) : Json(nullptr)}};
  }
  // An empty note becomes null, so a reader has one test for a missing note as for the missing
  // figures.
  if (element.metrics) {
    const StepMetrics &m = *element.metrics;
    out["metrics"] = Json{{"target", m.target},
                          {"target_given", m.targetGiven},
                          {"change_step", m.changeStep},
                          {"initial", m.initial},
                          {"final_value", m.finalValue},
                          {"steady_state_error", m.steadyStateError},
                          {"overshoot_percent", optionalNumber(m.overshootPercent)},
                          {"rise_time", optionalNumber(m.riseTime)},
                          {"settling_time", optionalNumber(m.settlingTime)},
                          {"iae", m.iae},
                          {"peak_output", m.peakOutput},
                          {"steps_at_limit", m.stepsAtLimit},
                          {"note", m.note.empty() ? Json(nullptr) : Json(m.note)}};
  }
  if (element.limitCycle) out["limit_cycle"] = limitCycleJson(*element.limitCycle);
  return out;
}

// Everything of the record but its elements, which come last.
Json reportHead(const RunResult &result) {
  // Started as an array so that a run without parameters gives an empty list and not null.
  Json parameters = Json::array();
  for (const EffectiveParameter &p : result.parameters) parameters.push_back(parameterJson(p));
  Json firstWrap(nullptr);
  if (result.firstWrap) {
    firstWrap = Json{{"step", result.firstWrap->step},
                     {"element", result.firstWrap->element},
                     {"place", std::string(wrapPlaceKey(result.firstWrap->place))}};
  }
  const Headroom &h = result.headroom;
  // These nulls have the same keys in the same order as the object that replaces them below, so
  // the record keeps one shape when no value was measured.
  Json headroom{{"bits", nullptr}, {"largest_raw", nullptr}, {"largest", nullptr}, {"largest_where", nullptr},
                 {"largest_step", nullptr}, {"largest_element", nullptr}};
  if (h.anyValue) {
    headroom = Json{{"bits", h.bits},
                    {"largest_raw", h.largestRaw},
                    {"largest", qToReal(h.largestRaw, result.fractionLength)},
                    {"largest_where", h.largestWhere},
                    {"largest_step", h.stepOfLargest},
                    {"largest_element", h.elementOfLargest}};
  }
  // A run stopped before its first step measured nothing to fit.
  const auto measured = [&](int value) { return result.analysed ? Json(value) : Json(nullptr); };
  // Added after the choice above, since that assignment replaces the whole object and would drop
  // keys set earlier.
  headroom["signals_fit_up_to"] = measured(h.signalsFitUpTo);
  headroom["parameters_fit_up_to"] = measured(h.parametersFitUpTo);
  headroom["margin_bits"] = h.marginBits;
  headroom["advice"] = h.advice ? Json(*h.advice) : Json(nullptr);
  headroom["advice_reason"] = h.adviceReason;
  // Elements must stay the last key and be empty here: headUpToElements cuts it off the end of the
  // text, and runResultJson fills it. A run that was not analysed reports its fraction length as
  // null.
  return Json{{"version", kReportSchemaVersion},
              {"exit_status", result.exitStatus},
              {"message", result.message},
              {"fraction_length", result.analysed ? Json(result.fractionLength) : Json(nullptr)},
              {"steps", result.steps},
              {"width", result.width},
              {"closed_loop", result.closedLoop},
              {"settling_band", result.settlingBand},
              {"parameters", parameters},
              {"warnings", result.warnings},
              {"total_wraps", result.totalWraps},
              {"first_wrap", firstWrap},
              {"headroom", headroom},
              {"dead_zone", deadZoneJson(result.deadZone)},
              {"elements", Json::array()}};
}

// The head's text before its empty list of elements: dump(2) prints that
// list last, as "[]" before the object's closing line.
std::string_view headUpToElements(const std::string &headText) {
  // Cuts four characters, leaving the text just after the elements key and its colon, ready for
  // the list. The ending is assumed and not checked, so a change of indent or of the last key must
  // be matched here. The result points into headText, which must outlive it.
  constexpr std::string_view kEmptyListAndEnd = "[]\n}";
  return std::string_view(headText).substr(0, headText.size() - kEmptyListAndEnd.size());
}

}  // namespace

// Builds the whole record in memory from the same reportHead and elementJson that writeReport
// uses, so both carry the same content.
nlohmann::ordered_json runResultJson(const RunResult &result) {
  Json record = reportHead(result);
  // ordered_json keeps its members in a vector, so adding a key to the record while this reference
  // is held could leave it dangling.
  Json &elements = record["elements"];
  for (std::size_t i = 0; i < result.elements.size(); ++i) {
    elements.push_back(elementJson(result.elements[i], i, result.fractionLength));
  }
  return record;
}

// Joined in order, the pieces are the head, the opening bracket, one piece for each element and
// the closing lines. A piece may point into a buffer that is reused for the next element, so write
// must use or copy it before it returns.
void writeReport(const RunResult &result, const std::function<void(std::string_view)> &write) {
  const std::string headText = reportHead(result).dump(2);
  write(headUpToElements(headText));
  // An empty list is printed closed on one line, as dump(2) does it, and not as a bracket pair
  // over two lines.
  if (result.elements.empty()) {
    write("[]\n}\n");
    return;
  }
  // Each element as dump(2) prints it two levels down: every line indented by four.
  write("[\n");
  std::string text;
  for (std::size_t i = 0; i < result.elements.size(); ++i) {
    const std::string element = elementJson(result.elements[i], i, result.fractionLength).dump(2);
    // assign drops the previous element but can keep its memory for the next one.
    text.assign("    ");
    // JSON escapes a newline inside a string, so each newline met here is layout, and indenting
    // after it cannot alter a value.
    for (const char c : element) {
      text += c;
      if (c == '\n') text += "    ";
    }
    // The comma follows each element but the last, as JSON allows no trailing one.
    text += i + 1 < result.elements.size() ? ",\n" : "\n";
    write(text);
  }
  write("  ]\n}\n");
}

// append copies each piece, as it must, since the view is good only during the call.
std::string reportText(const RunResult &result) {
  std::string text;
  writeReport(result, [&](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace korvalin::sim
