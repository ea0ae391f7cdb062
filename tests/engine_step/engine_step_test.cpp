// A model step calls every block in turn inside one warning channel: an
// error belongs to the block that set it, an error the host ignores lets
// the later blocks of the same step run, and one it does not ignore stops
// the step after the earlier blocks ran.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

constexpr char kNoServiceText[] =
    "Error occurred querying whether data type is fixed-point, possibly due to an invalid data type or a "
    "missing fixed-point license.";

BlockSpec pidAt(const char *path) {
  BlockSpec spec = workedExampleSpec();
  spec.path = path;
  return spec;
}

std::vector<std::int32_t> outputOf(const Model &model, BlockId block) {
  const std::span<const std::int32_t> y = model.outputSignal(block);
  return {y.begin(), y.end()};
}

// The worked example's inputs: 1.0 and 3.0 against 0.25 and 0.
void feed(Model &model, BlockId block) {
  const std::int32_t r[] = {16777216, 50331648};
  const std::int32_t fb[] = {4194304, 0};
  std::copy(std::begin(r), std::end(r), model.inputSignal(block, 0).begin());
  std::copy(std::begin(fb), std::end(fb), model.inputSignal(block, 1).begin());
}

// The worked example's outputs at steps 1 to 3 (q = 24).
const std::vector<std::int32_t> kWorkedOutputs[] = {
    {6291456, 16777216}, {8257536, 16777216}, {9437184, 16777216}};

class EngineStep : public ::testing::TestWithParam<Dispatch> {};

TEST_P(EngineStep, AnIgnoredErrorOfOneBlockLetsTheNextBlockOfTheStepRun) {
  ModelOptions options;
  options.ignoreBlockErrors = true;
  Model model(modulePath(), GetParam(), options);
  const BlockId failing = model.addBlock(pidAt("model/failing"));
  const BlockId intact = model.addBlock(pidAt("model/intact"));
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  feed(model, failing);
  feed(model, intact);
  // Without the data type service the first block's fraction-length query fails at every step.
  model.context(failing).dataTypeAccess = nullptr;

  for (std::size_t step = 0; step < std::size(kWorkedOutputs); ++step) {
    ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();
    EXPECT_EQ(outputOf(model, intact), kWorkedOutputs[step]) << "step " << step + 1;
    ASSERT_EQ(model.ignoredErrors().size(), step + 1);
    const ErrorReport *report = model.ignoredErrors().back().error();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->blockPath, "model/failing");
    EXPECT_EQ(report->method, "mdlOutputs");
    EXPECT_EQ(report->text, kNoServiceText);
  }
  EXPECT_TRUE(model.warnings().empty());
}

TEST_P(EngineStep, AnErrorOfALaterBlockNamesItAndStopsTheStepAfterTheEarlierBlocksRan) {
  Model model(modulePath(), GetParam());
  const BlockId first = model.addBlock(pidAt("model/first"));
  const BlockId second = model.addBlock(pidAt("model/second"));
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  feed(model, first);
  feed(model, second);
  model.context(second).dataTypeAccess = nullptr;

  const Status status = model.step();
  EXPECT_EQ(status.message(), std::string("error in 'model/second' (mdlOutputs): ") + kNoServiceText);
  EXPECT_EQ(outputOf(model, first), kWorkedOutputs[0]) << "the first block ran before the second failed";
  EXPECT_EQ(model.step().message(), status.message()) << "a stopped model calls no block";
  EXPECT_EQ(outputOf(model, first), kWorkedOutputs[0]);
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, EngineStep, ::testing::Values(Dispatch::Direct, Dispatch::Flags),
                         DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
