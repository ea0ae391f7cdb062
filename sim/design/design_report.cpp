// The design's table, answer and report.
#include "sim/design/design_report.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/analysis/headroom.h"
#include "sim/analysis/run_result.h"
#include "sim/report/json_report.h"

namespace korvalin::sim::design {

namespace {

using Json = nlohmann::ordered_json;

// Puts a finished search into words, once as a text table with its answer and once as JSON. Both
// forms take their prose from answerText, so the recommendation reads the same in each. The rows
// refer to scenarios by index, so the scenario list passed in has to be the one the search ran, in
// the same order. Declared ranges are optional, and their column, sentences and JSON keys appear
// together or not at all.
std::string bitsText(int bits) { return std::to_string(bits) + (bits == 1 || bits == -1 ? " bit" : " bits"); }

std::string realText(double value) {
  char text[32];
  // Three significant digits: 0.000123456 gives "0.000123" and 1234.5 gives "1.23e+03". The
  // longest such text fits well within the 32 bytes.
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string floatText(const FractionLengthRow &row, const std::optional<double> &value) {
  // Divergence is tested first, so it hides a value that may be present as well.
  if (row.floatBaselineDiverged) return "diverged";
  return value ? realText(*value) : "-";
}

// Columns sized to their widest cell, left-aligned.
std::string tableText(const std::vector<std::vector<std::string>> &rows) {
  // The widths need a full pass before any line is written, since the widest cell may be in the
  // last row. Rows may differ in length, and the resize grows the list to the longest.
  std::vector<std::size_t> widths;
  for (const auto &row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto &row : rows) {
    std::string line = " ";
    // The width is at least the cell's size after the first pass, so the unsigned subtraction for
    // the padding cannot wrap.
    for (std::size_t c = 0; c < row.size(); ++c) line += " " + row[c] + std::string(widths[c] - row[c].size(), ' ');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// A negative step stands for no step at all; the JSON report writes null for it.
std::string stepText(std::int64_t step) { return step < 0 ? "-" : std::to_string(step); }

}  // namespace

namespace {

std::string scenariosAnswer(const std::vector<Scenario> &scenarios, const DesignResult &result) {
  const std::string margin = bitsText(result.marginBits);
  if (!result.scenariosHold) {
    // The coarsest fraction length is the row to quote: its shortfall says why even that one
    // fails.
    const FractionLengthRow &first = result.row(kLowestAcceptedQ);
    return "No fraction length from Q" + std::to_string(kLowestAcceptedQ) + " to Q" + std::to_string(kHighestAcceptedQ) +
           " holds every scenario with " + margin + " of headroom: even at Q1, scenario " +
           scenarios[first.limitedBy.scenario].name + " fails: " + first.shortfall + ".\n";
  }
  const int q = *result.scenariosHold;
  // With declared ranges this is only one of two limits, so the word "Recommended" is left to
  // answerText, which compares them.
  std::string text = (result.declaredRanges ? "The scenarios hold up to Q" : "Recommended: Q") + std::to_string(q) +
                     ", the largest fraction length at which every scenario ran with no wrap-around and kept " +
                     margin + " of headroom.\n";
  // The next finer row exists only below the highest fraction length. With an answer of Q18 the
  // reason comes from the row of Q19; at the top there is no finer row to look up.
  if (q < kHighestAcceptedQ) {
    const FractionLengthRow &finer = result.row(q + 1);
    text += "At Q" + std::to_string(q + 1) + ", scenario " + scenarios[finer.limitedBy.scenario].name + " fails: " +
            finer.shortfall + ".\n";
  } else {
    text += "Q" + std::to_string(kHighestAcceptedQ) + " is the largest fraction length the block accepts.\n";
  }
  return text;
}

std::string declaredAnswer(const std::vector<Scenario> &scenarios, const DesignResult &result) {
  // Called only when ranges were declared. Without that condition, an empty declaredRangesHold
  // would read as a failure of the ranges when none were given.
  if (!result.declaredRangesHold) {
    const FractionLengthRow &first = result.row(kLowestAcceptedQ);
    return "No fraction length from Q" + std::to_string(kLowestAcceptedQ) + " to Q" + std::to_string(kHighestAcceptedQ) +
           " keeps the declared ranges from wrapping: even at Q1, scenario " +
           scenarios[first.declaredLimitedBy.scenario].name + ": " + first.declaredShortfall + ".\n";
  }
  const int q = *result.declaredRangesHold;
  std::string text = "The declared ranges cannot wrap up to Q" + std::to_string(q) +
                     ", the largest fraction length at which every place's derived bound fits the int32 range.\n";
  // At the highest fraction length nothing is added here, because there is no finer row whose
  // shortfall could be told.
  if (q < kHighestAcceptedQ) {
    const FractionLengthRow &finer = result.row(q + 1);
    text += "At Q" + std::to_string(q + 1) + " they can (potential overflow), scenario " +
            scenarios[finer.declaredLimitedBy.scenario].name + ": " + finer.declaredShortfall + ".\n";
  }
  return text;
}

// Where the bounds' state ranges came from, when not declared.
std::string stateNote(const DesignResult &result) {
  // The flags gather over all rows first, so each note appears at most once however many fraction
  // lengths it applies to. Rows without derived bounds say nothing about the sources.
  bool reached = false, derived = false;
  for (const FractionLengthRow &row : result.rows) {
    if (!row.derived) continue;
    reached = reached || row.derived->uiSource == StateSource::Reached;
    derived = derived || row.derived->udSource == StateSource::Derived;
  }
  std::string text;
  if (reached) text += "ui is not declared: its bounds are the range the scenarios' integral reached at each fraction length.\n";
  if (derived) text += "ud is not declared: its bounds are the derivative term's own, derived from r and fb.\n";
  return text;
}

}  // namespace

std::string answerText(const std::vector<Scenario> &scenarios, const DesignResult &result) {
  if (!result.declaredRanges) return scenariosAnswer(scenarios, result);
  std::string text = scenariosAnswer(scenarios, result) + declaredAnswer(scenarios, result) + stateNote(result);
  // Either limit may be missing here, and the sentences already in the text say which. Past this
  // point a recommendation exists, and the code relies on both limits being present when it reads
  // them.
  if (!result.recommended) return text + "No recommendation: both must hold.\n";
  const int q = *result.recommended;
  // If the scenarios hold up to Q20 and the declared ranges up to Q17, the recommendation is Q17
  // and the declared ranges limit it. When both are Q17, both limit it.
  const bool byScenarios = *result.scenariosHold == q, byDeclared = *result.declaredRangesHold == q;
  const std::string which = byScenarios && byDeclared ? "both limit it"
                            : byScenarios            ? "the scenarios limit it"
                                                     : "the declared ranges limit it";
  return text + "Recommended: Q" + std::to_string(q) + ", the smaller of the two (" + which + ").\n";
}

std::string designText(const std::vector<Scenario> &scenarios, const DesignResult &result) {
  std::string text = "korvalin-sim design: " + std::to_string(scenarios.size()) +
                     (scenarios.size() == 1 ? " scenario" : " scenarios") + " at every fraction length from Q" +
                     std::to_string(kLowestAcceptedQ) + " to Q" + std::to_string(kHighestAcceptedQ) + ", margin " +
                     bitsText(result.marginBits) + " of headroom\n";
  std::vector<std::vector<std::string>> rows{{"Q", "clean", "headroom", "limited by", "place", "step", "element",
                                              "float error: largest", "RMS"}};
  // The heading and the rows test the same condition, which keeps the extra column under its
  // title.
  if (result.declaredRanges) rows.front().push_back("declared ranges");
  // Walks the rows backwards to print the finest fraction length first, which relies on the search
  // storing them in ascending order.
  for (auto row = result.rows.rbegin(); row != result.rows.rend(); ++row) {
    // Wrapping outranks the margin: a row that is not clean reads WRAPS whatever its headroom, and
    // MARGIN is left for a clean row that was not held.
    const std::string verdict = !row->clean ? "WRAPS" : (row->held ? "yes" : "MARGIN");
    rows.push_back({std::to_string(row->fractionLength), verdict,
                    row->worstHeadroomBits ? std::to_string(*row->worstHeadroomBits) : "-",
                    scenarios[row->limitedBy.scenario].name, row->limitedBy.place.empty() ? "-" : row->limitedBy.place,
                    stepText(row->limitedBy.step), std::to_string(row->limitedBy.element),
                    floatText(*row, row->floatErrorLargest), floatText(*row, row->floatErrorRms)});
    if (result.declaredRanges) {
      rows.back().push_back(row->declaredRangesHold ? "hold"
                                                    : "CAN WRAP: " + scenarios[row->declaredLimitedBy.scenario].name +
                                                          ", " + row->declaredLimitedBy.place);
    }
  }
  text += tableText(rows);
  text += "  (clean: no wrap-around in any scenario, nor in a parameter's conversion; MARGIN: clean, with less "
          "headroom than the margin; headroom in bits, the least over the scenarios; float error |y - yf| in real "
          "units over every scenario)\n";
  return text + answerText(scenarios, result);
}

std::string designReportText(const std::vector<Scenario> &scenarios, const DesignResult &result) {
  // The ordered JSON type keeps keys in the order they are inserted, so the order of the lines
  // below is the order in the report.
  Json list = Json::array();
  for (const Scenario &scenario : scenarios) list.push_back(Json{{"name", scenario.name}, {"options", scenario.options}});
  Json rows = Json::array();
  for (const FractionLengthRow &row : result.rows) {
    // A missing value becomes null and keeps its key, so readers find the same keys in each row.
    // The library also writes NaN and infinity as null.
    const auto optional = [](const std::optional<double> &value) { return value ? Json(*value) : Json(nullptr); };
    rows.push_back(Json{
        {"fraction_length", row.fractionLength},
        {"clean", row.clean},
        {"held", row.held},
        {"worst_headroom_bits", row.worstHeadroomBits ? Json(*row.worstHeadroomBits) : Json(nullptr)},
        {"limited_by", Json{{"scenario", scenarios[row.limitedBy.scenario].name},
                            {"place", row.limitedBy.place.empty() ? Json(nullptr) : Json(row.limitedBy.place)},
                            {"step", row.limitedBy.step < 0 ? Json(nullptr) : Json(row.limitedBy.step)},
                            {"element", row.limitedBy.element}}},
        {"shortfall", row.shortfall.empty() ? Json(nullptr) : Json(row.shortfall)},
        {"float_error_largest", optional(row.floatErrorLargest)},
        {"float_error_rms", optional(row.floatErrorRms)},
        {"float_baseline_diverged", row.floatBaselineDiverged}});
    // Without declared ranges the three keys below are absent from the row, which is different
    // from being null.
    if (!result.declaredRanges) continue;
    // The reference is to the row just appended; a later push_back may move the array's elements,
    // so it must not be kept beyond this iteration.
    Json &last = rows.back();
    last["declared_ranges_hold"] = row.declaredRangesHold;
    last["declared_limited_by"] =
        row.declaredRangesHold ? Json(nullptr)
                               : Json{{"scenario", scenarios[row.declaredLimitedBy.scenario].name},
                                      {"place", row.declaredLimitedBy.place},
                                      {"shortfall", row.declaredShortfall}};
    last["derived_ranges"] = row.derived ? derivedRangesJson(*row.derived, row.fractionLength) : Json(nullptr);
  }
  // Which answer the recommendation is: the scenarios', the declared ranges', or both.
  Json limitedBy(nullptr);
  if (result.recommended) {
    // These compare the optionals themselves, so no value is read from an empty one. Without
    // declared ranges byDeclared is false, and the result is "scenarios".
    const bool byScenarios = result.scenariosHold == result.recommended;
    const bool byDeclared = result.declaredRanges && result.declaredRangesHold == result.recommended;
    limitedBy = byScenarios && byDeclared ? "both" : (byScenarios ? "scenarios" : "declared_ranges");
  }
  // The search's three answers are written separately, so with no recommendation a reader can
  // still see which of the two limits was found.
  const Json report{{"version", kReportSchemaVersion},
                    {"command", "design"},
                    {"recommended_fraction_length", result.recommended ? Json(*result.recommended) : Json(nullptr)},
                    {"margin_bits", result.marginBits},
                    {"scenarios_fraction_length", result.scenariosHold ? Json(*result.scenariosHold) : Json(nullptr)},
                    {"declared_ranges_fraction_length",
                     result.declaredRangesHold ? Json(*result.declaredRangesHold) : Json(nullptr)},
                    {"recommendation_limited_by", limitedBy},
                    {"answer", answerText(scenarios, result)},
                    {"scenarios", list},
                    {"fraction_lengths", rows}};
  return report.dump(2) + "\n";
}

}  // namespace korvalin::sim::design
