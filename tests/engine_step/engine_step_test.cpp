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
  BlockSpec spec = exampleQ24Spec();
  spec.path = path;
  return spec;
}

std::vector<std::int32_t> outputOf(const Model &model, BlockId block) {
  const std::span<const std::int32_t> y = model.outputSignal(block);
  return {y.begin(), y.end()};
}

namespace example = korvalin::testing;

// The inputs of the two-element example at q = 24.
void feed(Model &model, BlockId block) {
  std::copy(example::kExampleQ24Reference.begin(), example::kExampleQ24Reference.end(),
            model.inputSignal(block, 0).begin());
  std::copy(example::kExampleQ24Feedback.begin(), example::kExampleQ24Feedback.end(),
            model.inputSignal(block, 1).begin());
}

// Its outputs at steps 1 to 3.
std::vector<std::int32_t> exampleOutputsAt(std::size_t step) {
  return {example::kExampleQ24[step][0].y, example::kExampleQ24[step][1].y};
}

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

  for (std::size_t step = 0; step < static_cast<std::size_t>(example::kExampleQ24Steps); ++step) {
    ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();
    EXPECT_EQ(outputOf(model, intact), exampleOutputsAt(step)) << "step " << step + 1;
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
  EXPECT_EQ(outputOf(model, first), exampleOutputsAt(0)) << "the first block ran before the second failed";
  EXPECT_EQ(model.step().message(), status.message()) << "a stopped model calls no block";
  EXPECT_EQ(outputOf(model, first), exampleOutputsAt(0));
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, EngineStep, ::testing::Values(Dispatch::Direct, Dispatch::Flags),
                         DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
