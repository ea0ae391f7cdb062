// Random runs through the loaded module in both dispatch modes, step by step
// against an independent 64-bit model of the controller: widths around the
// vector lengths of the compiled loop, fraction lengths 1 to 29, gains and
// limits of either sign, inputs over the whole 32-bit range (so that the
// error, the sum and the integral term wrap) and near the limits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

struct RandomBlock {
  PidParameters parameters;
  std::int32_t fractionLength;
  std::int32_t width;
};

RandomBlock randomBlock(std::mt19937_64 &rng) {
  constexpr std::int32_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64};
  std::uniform_real_distribution<double> gain(-4.0, 4.0);
  std::uniform_int_distribution<std::size_t> widthIndex(0, std::size(kWidths) - 1);
  std::uniform_int_distribution<std::int32_t> fraction(1, 29);
  RandomBlock block;
  block.parameters = PidParameters{gain(rng), gain(rng), gain(rng), gain(rng), gain(rng),
                                   gain(rng)};
  block.fractionLength = fraction(rng);
  block.width = kWidths[widthIndex(rng)];
  return block;
}

// Half of the values anywhere in 32 bits, half within a few units of 1.0.
std::int32_t randomInput(std::mt19937_64 &rng, std::int32_t q) {
  if (rng() % 2 == 0) return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
  const std::int64_t unit = std::int64_t{1} << q;
  std::uniform_int_distribution<std::int64_t> near(-3 * unit, 3 * unit);
  const std::int64_t value = near(rng);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

TEST(RandomRun, BothDispatchModesMatchTheReferenceStepByStep) {
  constexpr std::uint64_t kSeed = 0x6b6f7276616c696eULL;
  constexpr int kBlocks = 24;
  constexpr int kSteps = 40;
  std::mt19937_64 rng(kSeed);

  for (int n = 0; n < kBlocks; ++n) {
    const RandomBlock plan = randomBlock(rng);
    const int q = plan.fractionLength;
    SCOPED_TRACE(::testing::Message() << "block " << n << " (seed " << kSeed << "): width " << plan.width
                                      << ", q " << q);
    BlockSpec spec;
    spec.path = "random/PID " + std::to_string(n);
    spec.dialogParams = dialogParamsOf(plan.parameters);
    spec.ports.fractionLength = q;
    spec.ports.inputDims = DimensionRecord::vector(plan.width);

    Model direct(modulePath(), Dispatch::Direct);
    Model flags(modulePath(), Dispatch::Flags);
    const BlockId a = direct.addBlock(spec);
    const BlockId b = flags.addBlock(spec);
    ASSERT_TRUE(direct.initialize().ok()) << direct.stopStatus().message();
    ASSERT_TRUE(flags.initialize().ok()) << flags.stopStatus().message();

    const ReferenceController::Gains gains = ReferenceController::gainsOf(plan.parameters, q);
    std::vector<ReferenceController::State> state(static_cast<std::size_t>(plan.width));
    for (int step = 1; step <= kSteps; ++step) {
      std::vector<std::int32_t> expected(state.size());
      for (std::size_t i = 0; i < state.size(); ++i) {
        const std::int32_t r = randomInput(rng, q);
        const std::int32_t fb = randomInput(rng, q);
        direct.inputSignal(a, 0)[i] = r;
        direct.inputSignal(a, 1)[i] = fb;
        flags.inputSignal(b, 0)[i] = r;
        flags.inputSignal(b, 1)[i] = fb;
        expected[i] = ReferenceController::step(gains, q, r, fb, state[i]);
      }
      ASSERT_TRUE(direct.step().ok()) << direct.stopStatus().message();
      ASSERT_TRUE(flags.step().ok()) << flags.stopStatus().message();

      for (std::size_t i = 0; i < state.size(); ++i) {
        const std::int32_t y = direct.outputSignal(a)[i];
        ASSERT_EQ(y, expected[i]) << "step " << step << " element " << i << ": y " << showQ(y, q)
                                  << ", expected " << showQ(expected[i], q);
        ASSERT_EQ(flags.outputSignal(b)[i], y) << "step " << step << " element " << i;
        const std::int32_t prev = direct.workVector(a, "PREV_OUT")[i];
        const std::int32_t ui = direct.workVector(a, "UI_REG3")[i];
        const std::int32_t ud = direct.workVector(a, "UD_REG3")[i];
        ASSERT_EQ(prev, state[i].prev) << "step " << step << " element " << i << ": PREV " << showQ(prev, q);
        ASSERT_EQ(ui, state[i].ui) << "step " << step << " element " << i << ": UI " << showQ(ui, q);
        ASSERT_EQ(ud, state[i].ud) << "step " << step << " element " << i << ": UD " << showQ(ud, q);
        ASSERT_EQ(flags.workVector(b, "PREV_OUT")[i], prev);
        ASSERT_EQ(flags.workVector(b, "UI_REG3")[i], ui);
        ASSERT_EQ(flags.workVector(b, "UD_REG3")[i], ud);
      }
    }
  }
}

}  // namespace
}  // namespace korvalin::engine::testing
