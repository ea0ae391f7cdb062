// The controller's worked example through the loaded module, bit for bit:
// q = 24, two elements, the same inputs at three steps.
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

struct ExampleRow {
  int step;
  std::size_t element;
  std::int32_t y, ui, ud, prev;
};

// Element 1 is above the upper limit at every step, so its integral term
// carries the saturation correction; the derivative term falls to 0 once
// the proportional term stops changing.
const ExampleRow kExample[] = {
    {1, 0, 6291456, 1572864, 393216, 6291456},   {1, 1, 16777216, 5242880, 1572864, 25165824},
    {2, 0, 8257536, 3145728, 0, 6291456},        {2, 1, 16777216, 9633792, 0, 25165824},
    {3, 0, 9437184, 4718592, 0, 6291456},        {3, 1, 16777216, 13672448, 0, 25165824},
};

class WorkedExample : public ::testing::TestWithParam<Dispatch> {};

TEST_P(WorkedExample, ThreeStepsGiveTheTableBitForBit) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(workedExampleSpec());
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  ASSERT_EQ(model.outputFractionLength(block), 24);

  std::span<std::int32_t> r = model.inputSignal(block, 0);
  std::span<std::int32_t> fb = model.inputSignal(block, 1);
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(fb.size(), 2u);
  r[0] = 16777216;  // 1.0
  r[1] = 50331648;  // 3.0
  fb[0] = 4194304;  // 0.25
  fb[1] = 0;

  int step = 0;
  for (const ExampleRow &row : kExample) {
    if (row.step != step) {
      ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();
      step = row.step;
    }
    const std::size_t i = row.element;
    const std::int32_t y = model.outputSignal(block)[i];
    const std::int32_t ui = model.workVector(block, "UI_REG3")[i];
    const std::int32_t ud = model.workVector(block, "UD_REG3")[i];
    const std::int32_t prev = model.workVector(block, "PREV_OUT")[i];
    EXPECT_EQ(y, row.y) << "step " << step << " element " << i << ": y " << showQ(y, 24);
    EXPECT_EQ(ui, row.ui) << "step " << step << " element " << i << ": UI " << showQ(ui, 24);
    EXPECT_EQ(ud, row.ud) << "step " << step << " element " << i << ": UD " << showQ(ud, 24);
    EXPECT_EQ(prev, row.prev) << "step " << step << " element " << i << ": PREV " << showQ(prev, 24);
  }
  EXPECT_TRUE(model.terminate().ok()) << model.stopStatus().message();
  EXPECT_TRUE(model.warnings().empty());
}

TEST_P(WorkedExample, SteppingTheBlockAloneIsTheSameAsSteppingTheModel) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(workedExampleSpec());
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  model.inputSignal(block, 0)[1] = 50331648;
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(model.stepBlock(block).ok()) << model.stopStatus().message();
  EXPECT_EQ(model.outputSignal(block)[1], 16777216);
  EXPECT_EQ(model.workVector(block, "UI_REG3")[1], 13672448);
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, WorkedExample,
                         ::testing::Values(Dispatch::Direct, Dispatch::Flags), DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
