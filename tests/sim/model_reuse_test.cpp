// Runs that take their model from a cache, restarted from the run before,
// give what runs with a model of their own give: the whole record (as its
// JSON report) with the advice checked by running, the warnings, the stop
// message and the exit status, run after run, also after a run that
// wrapped, one the analysis stopped, one refused after its block started,
// and one the block itself stopped.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/report/json_report.h"
#include "sim/run/model_cache.h"
#include "sim/run/options.h"
#include "sim/run/simulation.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::testing {
namespace {

struct PlannedRun {
  const char *why;
  std::function<void(SimOptions &)> change;
  std::optional<std::int64_t> perturbAnalysisAt;
};

// Everything a run gives that a table row, a report or a message is made of.
std::string outcomeText(const SimOptions &options, const PlannedRun &plan, ModelCache *models) {
  RunHooks hooks;
  hooks.writeOutputs = false;
  hooks.printMessages = false;
  hooks.stepMetrics = true;  // with the advice, checked by running at other fraction lengths
  hooks.perturbAnalysisAt = plan.perturbAnalysisAt;
  hooks.models = models;
  try {
    const RunResult result = simulateOnce(options, hooks);
    std::string text = "exit " + std::to_string(result.exitStatus) + ": " + result.message + "\n";
    for (const std::string &warning : result.warnings) text += warning + "\n";
    writeReport(result, [&](std::string_view piece) { text += piece; });
    return text;
  } catch (const UsageError &error) {
    return std::string("refused: ") + error.what();
  }
}

SimOptions optionsOf(const PlannedRun &plan) {
  SimOptions options = defaultOptions();
  options.modulePath = KORVALIN_MODULE_PATH;
  options.steps = 60;
  options.compareFloat = true;
  options.parameters.ki = 0.05;
  options.parameters.ksat = 0.1;
  plan.change(options);
  return options;
}

const PlannedRun kRuns[] = {
    {"a first run", [](SimOptions &) {}, std::nullopt},
    {"another gain on the same block set-up", [](SimOptions &o) { o.parameters.kp = 0.5; }, std::nullopt},
    {"a run whose arithmetic wraps", [](SimOptions &o) { o.parameters.kp = 100.0; o.reference = 100.0; },
     std::nullopt},
    {"the first run again, after the wraps", [](SimOptions &) {}, std::nullopt},
    {"a run the analysis stops at step 5", [](SimOptions &o) { o.parameters.kd = 0.25; }, 5},
    {"the first run again, after the stop", [](SimOptions &) {}, std::nullopt},
    {"a reference the inputs' Q format cannot hold, refused after the block started",
     [](SimOptions &o) { o.reference = 1000.0; }, std::nullopt},
    {"the first run again, after the refusal", [](SimOptions &) {}, std::nullopt},
    {"another fraction length and width, whose Data Type Override gives a warning",
     [](SimOptions &o) {
       o.fractionLength = 20;
       o.width = 3;
       o.dataTypeOverride = engine::DataTypeOverride::TrueDoubles;
     },
     std::nullopt},
    {"the same block set-up again, with its warning", [](SimOptions &o) {
       o.fractionLength = 20;
       o.width = 3;
       o.dataTypeOverride = engine::DataTypeOverride::TrueDoubles;
       o.parameters.kp = 2.0;
     },
     std::nullopt},
    {"a run the block stops: more elements than it handles", [](SimOptions &o) { o.width = 40000; }, std::nullopt},
    {"the first run again, after the block's stop", [](SimOptions &) {}, std::nullopt},
};

TEST(ModelReuse, RunsOnKeptModelsGiveWhatRunsOnTheirOwnGive) {
  ModelCache models;
  for (const PlannedRun &plan : kRuns) {
    SCOPED_TRACE(plan.why);
    const SimOptions options = optionsOf(plan);
    const std::string fresh = outcomeText(options, plan, nullptr);
    const std::string kept = outcomeText(options, plan, &models);
    EXPECT_EQ(kept, fresh);
  }
}

// The rows above do what they say: the wraps, the stops, the refusal, the
// warning, and the advice checked by running at the next fraction length,
// whose model is kept beside the run's.
TEST(ModelReuse, ThePlannedRunsDoWhatTheySay) {
  const auto text = [](std::size_t n) { return outcomeText(optionsOf(kRuns[n]), kRuns[n], nullptr); };
  const auto has = [](const std::string &whole, const std::string &part) {
    return whole.find(part) != std::string::npos;
  };
  EXPECT_TRUE(has(text(0), "\"advice\": 2")) << text(0);
  EXPECT_TRUE(has(text(2), "the 32-bit arithmetic wrapped")) << text(2);
  EXPECT_TRUE(has(text(4), "exit 1: error in 'untitled/PID Controller' (analysis): at step 5")) << text(4);
  EXPECT_TRUE(has(text(6), "refused: --reference: 1000 lies outside the range of Q24")) << text(6);
  EXPECT_TRUE(has(text(8), "warning in 'untitled/PID Controller': Blocks in the Oberlane")) << text(8);
  EXPECT_TRUE(has(text(10), "exit 1: error in 'untitled/PID Controller' (mdlSetWorkWidths)")) << text(10);

  ModelCache models;
  outcomeText(optionsOf(kRuns[0]), kRuns[0], &models);
  EXPECT_EQ(models.size(), 2u) << "the run's model and its advice's";
}

}  // namespace
}  // namespace korvalin::sim::testing
