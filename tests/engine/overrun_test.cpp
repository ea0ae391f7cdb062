// The guard check after every block call, through a running model: a write
// one element outside a host array stops the model with an error that names
// the array and the method that was called.
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

constexpr std::int32_t kWidth = 3;

struct OverrunCase {
  const char *text;
  // Writes outside one array of the context, as a faulty block would.
  std::function<void(SimStruct &)> damage;
};

// The arrays are the host's own, with their guards inside the same
// allocation, so these writes stay in memory the host owns.
const OverrunCase kOverruns[] = {
    {"wrote past the end of work vector \"UI_REG3\"", [](SimStruct &S) { getDWork(&S, 1)[kWidth] = 1; }},
    {"wrote past the end of work vector \"PREV_OUT\"", [](SimStruct &S) { getDWork(&S, 0)[kWidth + 2] = -1; }},
    {"wrote before the start of work vector \"UD_REG3\"", [](SimStruct &S) { getDWork(&S, 2)[-1] = 0; }},
    {"wrote past the end of output port 0", [](SimStruct &S) { getOutputPortSignal(&S, 0)[kWidth] = 0; }},
    {"wrote before the start of output port 0", [](SimStruct &S) { getOutputPortSignal(&S, 0)[-1] = 7; }},
    {"wrote past the end of input port 1",
     [](SimStruct &S) { const_cast<std::int32_t *>(getInputPortSignal(&S, 1))[kWidth] = 0; }},
};

class Overrun : public ::testing::TestWithParam<Dispatch> {};

BlockSpec threeWide() {
  BlockSpec spec = exampleQ24Spec();
  spec.ports.inputDims = DimensionRecord::vector(kWidth);
  return spec;
}

TEST_P(Overrun, StopsTheModelNamingTheArray) {
  for (const OverrunCase &c : kOverruns) {
    Model model(modulePath(), GetParam());
    const BlockId block = model.addBlock(threeWide());
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    ASSERT_TRUE(model.step().ok()) << "an intact model runs: " << model.stopStatus().message();
    c.damage(model.context(block));
    const std::string expected = std::string("error in 'model/PID' (mdlOutputs): ") + c.text;
    EXPECT_EQ(model.step().message(), expected);
    EXPECT_EQ(model.stopStatus().message(), expected);
    // Reported once: the guards are put back, so terminating does not repeat it.
    EXPECT_TRUE(model.terminate().ok()) << model.stopStatus().message();
  }
}

TEST_P(Overrun, StopsTheModelEvenWhenTheHostIgnoresBlockErrors) {
  ModelOptions options;
  options.ignoreBlockErrors = true;
  Model model(modulePath(), GetParam(), options);
  const BlockId block = model.addBlock(threeWide());
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  getDWork(&model.context(block), 1)[kWidth] = 1;
  EXPECT_EQ(model.stepBlock(block).message(),
            "error in 'model/PID' (mdlOutputs): wrote past the end of work vector \"UI_REG3\"");
  EXPECT_TRUE(model.ignoredErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, Overrun, ::testing::Values(Dispatch::Direct, Dispatch::Flags),
                         DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
