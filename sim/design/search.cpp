// The design's search over scenarios and fraction lengths.
#include "sim/design/search.h"

#include <cmath>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>

#include "sim/analysis/headroom.h"
#include "sim/run/simulation.h"
#include "sim/sweep/workers.h"
#include "sim/text/usage_error.h"
#include "engine/module_library.h"

namespace korvalin::sim::design {

namespace {

using Json = nlohmann::json;

// What one run tells the search, as it crosses the pipe from a worker.
struct ScenarioRun {
  bool clean = false;
  bool held = false;
  std::optional<int> headroomBits;
  Limit limit;
  std::string shortfall;
  double floatLargest = 0.0;  // |y - yf|, real units
  double floatSquares = 0.0;  // sum of (y - yf)^2 over every element's steps
  double floatSamples = 0.0;
  bool floatDiverged = false;
};

ScenarioRun scenarioRunOf(const RunResult &result, std::size_t scenario, int margin) {
  ScenarioRun run;
  run.clean = !anythingWrapped(result);
  const std::optional<std::string> shortfall = shortfallOf(result, margin);
  run.held = !shortfall;
  run.shortfall = shortfall.value_or("");
  const Headroom &h = result.headroom;
  if (h.anyValue) run.headroomBits = h.bits;
  // A parameter's conversion comes first, as in the shortfall; then the first wrap.
  run.limit = Limit{scenario, h.largestWhere, h.stepOfLargest, h.elementOfLargest};
  if (result.firstWrap) {
    run.limit = Limit{scenario, std::string(wrapPlaceKey(result.firstWrap->place)), result.firstWrap->step,
                      result.firstWrap->element};
  }
  for (const EffectiveParameter &p : result.parameters) {
    if (!p.wraps) continue;
    run.limit = Limit{scenario, p.name, -1, 0};
    break;
  }
  for (const ElementResult &element : result.elements) {
    if (!element.floatDifference) continue;
    const FloatDifference &d = *element.floatDifference;
    if (d.divergedAt) {
      run.floatDiverged = true;
      continue;
    }
    run.floatLargest = std::max(run.floatLargest, std::fabs(d.largest));
    run.floatSquares += d.rms * d.rms * static_cast<double>(result.steps);
    run.floatSamples += static_cast<double>(result.steps);
  }
  return run;
}

std::string encoded(const ScenarioRun &run) {
  return Json{{"clean", run.clean},
              {"held", run.held},
              {"bits", run.headroomBits ? Json(*run.headroomBits) : Json(nullptr)},
              {"place", run.limit.place},
              {"step", run.limit.step},
              {"element", run.limit.element},
              {"shortfall", run.shortfall},
              {"largest", run.floatLargest},
              {"squares", run.floatSquares},
              {"samples", run.floatSamples},
              {"diverged", run.floatDiverged}}
      .dump();
}

ScenarioRun decoded(const std::string &text, std::size_t scenario) {
  const Json j = Json::parse(text);
  ScenarioRun run;
  run.clean = j["clean"];
  run.held = j["held"];
  if (!j["bits"].is_null()) run.headroomBits = j["bits"].get<int>();
  run.limit = Limit{scenario, j["place"], j["step"], j["element"]};
  run.shortfall = j["shortfall"];
  run.floatLargest = j["largest"];
  run.floatSquares = j["squares"];
  run.floatSamples = j["samples"];
  run.floatDiverged = j["diverged"];
  return run;
}

// How badly a run fails: 2 it wraps, 1 it is clean but short of the margin, 0 it holds.
int severity(bool clean, bool held) { return !clean ? 2 : (!held ? 1 : 0); }

// Folds a scenario's run into its fraction length's row, scenario by scenario in order.
void addToRow(FractionLengthRow &row, const ScenarioRun &run, bool first, double &squares, double &samples) {
  if (first) {
    row.clean = true;
    row.held = true;
  }
  // The row's limit is the first scenario that fails worst; while every
  // one holds, the one of least headroom.
  const int mine = severity(run.clean, run.held);
  const int kept = severity(row.clean, row.held);
  const bool lessHeadroom = run.headroomBits && (!row.worstHeadroomBits || *run.headroomBits < *row.worstHeadroomBits);
  if (first || mine > kept || (mine == 0 && kept == 0 && lessHeadroom)) {
    row.limitedBy = run.limit;
    row.shortfall = run.shortfall;
  }
  row.clean = row.clean && run.clean;
  row.held = row.held && run.held;
  if (lessHeadroom) row.worstHeadroomBits = run.headroomBits;
  row.floatBaselineDiverged = row.floatBaselineDiverged || run.floatDiverged;
  row.floatErrorLargest = std::max(row.floatErrorLargest.value_or(0.0), run.floatLargest);
  squares += run.floatSquares;
  samples += run.floatSamples;
}

}  // namespace

DesignResult searchFractionLengths(const std::vector<Scenario> &scenarios, int marginBits, unsigned jobs) {
  constexpr int kFractionLengths = kHighestAcceptedQ - kLowestAcceptedQ + 1;
  const std::uint64_t count = scenarios.size();
  // Each process keeps one hold on the module, as the sweep's workers do.
  std::unique_ptr<engine::ModuleLibrary> heldModule;
  const sweep::RunFunction run = [&](std::uint64_t r) -> sweep::RunOutcome {
    const std::size_t s = static_cast<std::size_t>(r % count);
    SimOptions one = scenarios[s].run;
    if (!heldModule) {
      std::string ignored;  // a module that does not load is the run's own fault to report
      heldModule = engine::openModuleLibrary(one.modulePath, ignored);
    }
    one.fractionLength = kLowestAcceptedQ + static_cast<int>(r / count);
    one.compareFloat = true;
    one.output = "-";
    RunHooks hooks;
    hooks.writeOutputs = false;
    hooks.printMessages = false;
    hooks.stepMetrics = true;
    hooks.checkAdvice = false;
    try {
      const RunResult result = simulateOnce(one, hooks);
      if (result.exitStatus == kExitModelStopped) return sweep::RunOutcome{r, result.exitStatus, result.message, {}};
      return sweep::RunOutcome{r, 0, encoded(scenarioRunOf(result, s, marginBits)), {}};
    } catch (const UsageError &error) {
      return sweep::RunOutcome{r, kExitUsage, error.what(), {}};
    } catch (const std::bad_alloc &) {
      return sweep::RunOutcome{r, kExitUsage, "out of memory", {}};
    } catch (const std::exception &error) {
      return sweep::RunOutcome{r, kExitModelStopped, error.what(), {}};
    }
  };

  DesignResult result;
  result.marginBits = marginBits;
  result.rows.resize(kFractionLengths);
  std::vector<double> squares(kFractionLengths, 0.0), samples(kFractionLengths, 0.0);
  std::optional<sweep::RunOutcome> failure;
  const sweep::DeliverFunction deliver = [&](sweep::RunOutcome &&outcome) {
    const std::size_t s = static_cast<std::size_t>(outcome.run % count);
    const std::size_t qIndex = static_cast<std::size_t>(outcome.run / count);
    // Q1 has the widest range: a scenario refused there is a fault of the
    // scenario. Refused at a finer fraction length, its inputs (a reference,
    // a recorded value) do not fit there: the scenario fails there.
    if (outcome.status == kExitUsage && qIndex > 0) {
      ScenarioRun refused;
      refused.limit = Limit{s, "input", -1, 0};
      refused.shortfall = "the run is refused: " + outcome.text;
      refused.floatDiverged = false;
      addToRow(result.rows[qIndex], refused, s == 0, squares[qIndex], samples[qIndex]);
      return true;
    }
    if (outcome.status != 0) {
      failure = std::move(outcome);
      return false;
    }
    addToRow(result.rows[qIndex], decoded(outcome.text, s), s == 0, squares[qIndex], samples[qIndex]);
    return true;
  };
  sweep::runInWorkers(sweep::RunRange{0, count * kFractionLengths}, jobs, run, deliver, [](std::uint64_t) {});
  if (failure) {
    const std::size_t s = static_cast<std::size_t>(failure->run % count);
    const int q = kLowestAcceptedQ + static_cast<int>(failure->run / count);
    throw DesignFault(failure->status, "scenario " + scenarios[s].name + " at Q" + std::to_string(q) + ": " + failure->text);
  }
  for (std::size_t k = 0; k < result.rows.size(); ++k) {
    FractionLengthRow &row = result.rows[k];
    row.fractionLength = kLowestAcceptedQ + static_cast<int>(k);
    if (row.floatBaselineDiverged) {
      row.floatErrorLargest.reset();
    } else if (samples[k] > 0) {
      row.floatErrorRms = std::sqrt(squares[k] / samples[k]);
    } else {
      row.floatErrorLargest.reset();
    }
    if (row.held) result.recommended = row.fractionLength;
  }
  return result;
}

}  // namespace korvalin::sim::design
