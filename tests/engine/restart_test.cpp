// A model run again: after terminate, restart with new dialog values gives
// step for step what a model built for those values gives (outputs, work
// vectors, warnings), after runs that wrapped and runs cut short; a restart
// or a new value is refused where the protocol does not allow it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

using ::testing::HasSubstr;

constexpr std::int32_t kWidth = 3;
constexpr std::int32_t kQ = 20;

BlockSpec specWith(const PidParameters &parameters) {
  BlockSpec spec;
  spec.path = "model/PID";
  spec.dialogParams = dialogParamsOf(parameters);
  spec.ports.fractionLength = kQ;
  spec.ports.inputDims = DimensionRecord::vector(kWidth);
  return spec;
}

Status setAll(Model &model, BlockId block, const PidParameters &parameters) {
  for (const ParameterRow &row : kParameterTable) {
    if (Status s = model.setDialogParameterValue(block, row.position, parameters.at(row.position)); !s.ok()) return s;
  }
  return Status();
}

// What a run leaves to compare: every output and work vector after each step.
std::vector<std::int32_t> runSteps(Model &model, BlockId block, std::uint64_t seed, int steps) {
  std::mt19937_64 rng(seed);
  std::vector<std::int32_t> seen;
  for (int k = 0; k < steps; ++k) {
    for (std::int32_t port = 0; port < 2; ++port) {
      for (std::int32_t &value : model.inputSignal(block, port)) {
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
      }
    }
    EXPECT_TRUE(model.step().ok()) << model.stopStatus().message();
    for (const std::int32_t y : model.outputSignal(block)) seen.push_back(y);
    for (const char *name : kWorkVectorNames) {
      for (const std::int32_t value : model.workVector(block, name)) seen.push_back(value);
    }
  }
  return seen;
}

std::vector<std::string> texts(const Model &model) {
  std::vector<std::string> all;
  for (const Warning &warning : model.warnings()) all.push_back(warning.text);
  return all;
}

struct PlannedRun {
  const char *why;
  PidParameters parameters;
  int steps;
};

// Inputs over the whole 32-bit range: every run here wraps. The short run
// leaves state behind that the next start must clear.
const PlannedRun kRuns[] = {
    {"gains near 1", PidParameters{1.0, 0.5, 0.1, 0.25, -8.0, 8.0}, 30},
    {"a run cut short after two steps", PidParameters{-3.0, 2.0, 0.0, 1.5, -100.0, 100.0}, 2},
    {"OutLow above OutHigh", PidParameters{0.75, 0.0, 0.0, 0.0, 4.0, -4.0}, 20},
    {"all zero", PidParameters{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 5},
};

class Restart : public ::testing::TestWithParam<Dispatch> {};

TEST_P(Restart, GivesWhatANewModelGivesRunAfterRun) {
  ModelOptions options;
  options.dataTypeOverride = DataTypeOverride::TrueDoubles;  // a warning in propagation to give again
  Model kept(modulePath(), GetParam(), options);
  const BlockId block = kept.addBlock(specWith(kRuns[0].parameters));
  ASSERT_TRUE(kept.initialize().ok()) << kept.stopStatus().message();
  std::uint64_t seed = 1;
  for (const PlannedRun &run : kRuns) {
    SCOPED_TRACE(run.why);
    if (&run != &kRuns[0]) {
      ASSERT_TRUE(setAll(kept, block, run.parameters).ok());
      ASSERT_TRUE(kept.restart().ok()) << kept.stopStatus().message();
    }
    Model fresh(modulePath(), GetParam(), options);
    const BlockId freshBlock = fresh.addBlock(specWith(run.parameters));
    ASSERT_TRUE(fresh.initialize().ok()) << fresh.stopStatus().message();
    EXPECT_EQ(texts(kept), texts(fresh));
    ASSERT_EQ(texts(kept).size(), 1u);
    EXPECT_EQ(runSteps(kept, block, seed, run.steps), runSteps(fresh, freshBlock, seed, run.steps));
    EXPECT_EQ(texts(kept), texts(fresh));
    ASSERT_TRUE(kept.terminate().ok());
    ++seed;
  }
}

TEST_P(Restart, IsRefusedOutsideTheProtocol) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(specWith(kRuns[0].parameters));
  EXPECT_THAT(model.restart().message(), HasSubstr("restart: not possible while the model is not yet registered"));
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  EXPECT_THAT(model.restart().message(), HasSubstr("restart: not possible while the model is running"));
  EXPECT_THAT(model.setDialogParameterValue(block, 0, 2.0).message(),
              HasSubstr("setDialogParameterValue: not possible while the model is running"));
  ASSERT_TRUE(model.terminate().ok());
  EXPECT_THAT(model.setDialogParameterValue(block, 6, 2.0).message(),
              HasSubstr("dialog parameter 6 of 'model/PID' is not a real double scalar"));
  EXPECT_TRUE(model.restart().ok());
}

TEST_P(Restart, NeitherAStoppedModelNorOneThatNeverStarted) {
  BlockSpec refused = specWith(kRuns[0].parameters);
  refused.ports.fractionLength = 30;
  Model stopped(modulePath(), GetParam());
  stopped.addBlock(refused);
  ASSERT_FALSE(stopped.initialize().ok());
  stopped.terminate();
  EXPECT_EQ(stopped.restart().message(), stopped.stopStatus().message()) << "the stop stands";

  Model unstarted(modulePath(), GetParam());
  unstarted.addBlock(specWith(kRuns[0].parameters));
  ASSERT_TRUE(unstarted.registerBlocks().ok());
  ASSERT_TRUE(unstarted.terminate().ok());
  EXPECT_THAT(unstarted.restart().message(), HasSubstr("restart: not possible while the model is terminated"));
}

TEST_P(Restart, ADialogParameterOfAnotherHolderIsNotWritten) {
  BlockSpec spec = specWith(kRuns[0].parameters);
  const DialogParam kp = spec.dialogParams[kParamKp];
  BlockSpec matrix = spec;
  matrix.dialogParams[kParamKi] = adoptDialogParam(mxCreateDoubleMatrix(1, 2, mxREAL));
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(spec);
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  ASSERT_TRUE(model.terminate().ok());
  ASSERT_TRUE(model.setDialogParameterValue(block, kParamKp, 7.0).ok());
  EXPECT_EQ(mxGetPr(kp.get())[0], kRuns[0].parameters.kp) << "the block description's array keeps its value";
  EXPECT_EQ(mxGetPr(getParam(&model.context(block), kParamKp))[0], 7.0) << "the block reads the new one";

  Model withMatrix(modulePath(), GetParam());
  const BlockId other = withMatrix.addBlock(matrix);
  EXPECT_THAT(withMatrix.setDialogParameterValue(other, kParamKi, 1.0).message(),
              HasSubstr("dialog parameter 1 of 'model/PID' is not a real double scalar"));
}

INSTANTIATE_TEST_SUITE_P(BothModes, Restart, ::testing::Values(Dispatch::Direct, Dispatch::Flags), DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
