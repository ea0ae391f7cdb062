// The controller's example of two elements over three steps at q = 24,
// through the loaded module, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/example_q24.h"
#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

namespace example = korvalin::testing;

// Runs the loaded module through a Model and compares raw stored integers, so a difference of one
// unit in the last place fails. The dispatch mode is the test parameter, which holds both routes
// to the same numbers. One test steps the whole model against the fixture's table, the other steps
// only the block against literal results.
class ExampleQ24 : public ::testing::TestWithParam<Dispatch> {};

TEST_P(ExampleQ24, ThreeStepsGiveTheTableBitForBit) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(exampleQ24Spec());
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  ASSERT_EQ(model.outputFractionLength(block), example::kExampleQ24FractionLength);

  std::span<std::int32_t> r = model.inputSignal(block, 0);
  std::span<std::int32_t> fb = model.inputSignal(block, 1);
  // std::copy does not check the room at its destination, so the sizes must be settled before the
  // fixture's values are copied in.
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(fb.size(), 2u);
  std::copy(example::kExampleQ24Reference.begin(), example::kExampleQ24Reference.end(), r.begin());
  std::copy(example::kExampleQ24Feedback.begin(), example::kExampleQ24Feedback.end(), fb.begin());

  // Inputs are written once and the block's state carries over, so each row depends on the steps
  // before it. Steps count from 1 for the messages; step 1 reads row 0.
  for (int step = 1; step <= example::kExampleQ24Steps; ++step) {
    ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();
    for (std::size_t i = 0; i < example::kExampleQ24Elements; ++i) {
      const example::ExampleQ24Element &row = example::kExampleQ24[step - 1][i];
      const std::int32_t y = model.outputSignal(block)[i];
      const std::int32_t ui = model.workVector(block, "UI_REG3")[i];
      const std::int32_t ud = model.workVector(block, "UD_REG3")[i];
      const std::int32_t prev = model.workVector(block, "PREV_OUT")[i];
      EXPECT_EQ(y, row.y) << "step " << step << " element " << i << ": y " << showQ(y, 24);
      EXPECT_EQ(ui, row.ui) << "step " << step << " element " << i << ": UI " << showQ(ui, 24);
      EXPECT_EQ(ud, row.ud) << "step " << step << " element " << i << ": UD " << showQ(ud, 24);
      EXPECT_EQ(prev, row.prev) << "step " << step << " element " << i << ": PREV " << showQ(prev, 24);
    }
  }
  EXPECT_TRUE(model.terminate().ok()) << model.stopStatus().message();
  EXPECT_TRUE(model.warnings().empty());
}

TEST_P(ExampleQ24, SteppingTheBlockAloneIsTheSameAsSteppingTheModel) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(exampleQ24Spec());
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  // At q = 24 this is 3 * 2^24, or 3.0. After three steps the output is 2^24, or 1.0, and UI_REG3
  // is 0.81494140625.
  model.inputSignal(block, 0)[1] = 50331648;
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(model.stepBlock(block).ok()) << model.stopStatus().message();
  EXPECT_EQ(model.outputSignal(block)[1], 16777216);
  EXPECT_EQ(model.workVector(block, "UI_REG3")[1], 13672448);
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, ExampleQ24,
                         ::testing::Values(Dispatch::Direct, Dispatch::Flags), DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
