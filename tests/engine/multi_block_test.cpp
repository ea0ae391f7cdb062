// Several block instances in one model: each has its own context, ports and
// state, and runs exactly as it runs alone.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

BlockSpec blockSpec(const char *path, PidParameters parameters, std::int32_t q, std::int32_t width) {
  BlockSpec spec;
  spec.path = path;
  spec.dialogParams = dialogParamsOf(parameters);
  spec.ports.fractionLength = q;
  spec.ports.inputDims = DimensionRecord::vector(width);
  return spec;
}

const BlockSpec kSpecs[] = {
    blockSpec("model/PID A", {0.5, 0.25, 0.125, 0.0625, -1.0, 1.0}, 24, 4),
    blockSpec("model/PID B", {2.0, -0.5, 1.0, 0.75, -3.0, 2.5}, 12, 2),
    blockSpec("model/PID C", {0.1, 0.01, 0.3, 1.5, -0.25, 0.25}, 29, 9),
};

void expectSameState(Model &a, BlockId x, Model &b, BlockId y, int step) {
  for (const char *name : {"PREV_OUT", "UI_REG3", "UD_REG3"}) {
    const std::span<const std::int32_t> left = a.workVector(x, name);
    const std::span<const std::int32_t> right = b.workVector(y, name);
    ASSERT_EQ(std::vector<std::int32_t>(left.begin(), left.end()),
              std::vector<std::int32_t>(right.begin(), right.end()))
        << name << " of " << a.blockPath(x) << " at step " << step;
  }
}

class MultiBlock : public ::testing::TestWithParam<Dispatch> {};

TEST_P(MultiBlock, InterleavedBlocksRunAsEachRunsAlone) {
  Model together(modulePath(), GetParam());
  std::vector<BlockId> ids;
  std::vector<std::unique_ptr<Model>> alone;
  for (const BlockSpec &spec : kSpecs) {
    ids.push_back(together.addBlock(spec));
    alone.push_back(std::make_unique<Model>(modulePath(), GetParam()));
    alone.back()->addBlock(spec);
    ASSERT_TRUE(alone.back()->initialize().ok()) << alone.back()->stopStatus().message();
  }
  ASSERT_TRUE(together.initialize().ok()) << together.stopStatus().message();

  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::int32_t> input(-(1 << 26), 1 << 26);
  const BlockId only{0};
  for (int step = 1; step <= 25; ++step) {
    for (std::size_t k = 0; k < ids.size(); ++k) {
      for (std::int32_t port : {0, 1}) {
        const std::span<std::int32_t> mine = together.inputSignal(ids[k], port);
        const std::span<std::int32_t> theirs = alone[k]->inputSignal(only, port);
        ASSERT_EQ(mine.size(), theirs.size());
        for (std::size_t i = 0; i < mine.size(); ++i) mine[i] = theirs[i] = input(rng);
      }
    }
    ASSERT_TRUE(together.step().ok()) << together.stopStatus().message();
    for (std::size_t k = 0; k < ids.size(); ++k) {
      ASSERT_TRUE(alone[k]->step().ok()) << alone[k]->stopStatus().message();
      const std::span<const std::int32_t> y = together.outputSignal(ids[k]);
      const std::span<const std::int32_t> expected = alone[k]->outputSignal(only);
      ASSERT_EQ(std::vector<std::int32_t>(y.begin(), y.end()),
                std::vector<std::int32_t>(expected.begin(), expected.end()))
          << together.blockPath(ids[k]) << " at step " << step;
      expectSameState(together, ids[k], *alone[k], only, step);
    }
  }
}

TEST_P(MultiBlock, SteppingOneBlockLeavesTheOthersAlone) {
  Model model(modulePath(), GetParam());
  const BlockId a = model.addBlock(kSpecs[0]);
  const BlockId b = model.addBlock(kSpecs[1]);
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  for (BlockId id : {a, b}) {
    for (std::int32_t &r : model.inputSignal(id, 0)) r = 1 << 20;
  }
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(model.stepBlock(a).ok()) << model.stopStatus().message();
  for (std::int32_t value : model.workVector(a, "PREV_OUT")) EXPECT_NE(value, 0);
  for (std::int32_t value : model.outputSignal(b)) EXPECT_EQ(value, 0);
  for (const char *name : {"PREV_OUT", "UI_REG3", "UD_REG3"}) {
    for (std::int32_t value : model.workVector(b, name)) EXPECT_EQ(value, 0) << name;
  }
}

TEST_P(MultiBlock, EachBlockGetsTheTypeOfItsOwnPlan) {
  Model model(modulePath(), GetParam());
  std::vector<BlockId> ids;
  for (const BlockSpec &spec : kSpecs) ids.push_back(model.addBlock(spec));
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  for (std::size_t k = 0; k < ids.size(); ++k) {
    EXPECT_EQ(model.outputFractionLength(ids[k]), kSpecs[k].ports.fractionLength);
    EXPECT_EQ(model.outputSignal(ids[k]).size(), static_cast<std::size_t>(kSpecs[k].ports.inputDims.width));
  }
}

TEST_P(MultiBlock, AnErrorNamesTheBlockThatRaisedIt) {
  Model model(modulePath(), GetParam());
  model.addBlock(kSpecs[0]);
  BlockSpec refused = kSpecs[1];
  refused.ports.fractionLength = 30;
  model.addBlock(refused);
  const Status status = model.initialize();
  ASSERT_NE(status.error(), nullptr);
  EXPECT_EQ(status.error()->block, BlockId{1});
  EXPECT_EQ(status.error()->blockPath, "model/PID B");
  EXPECT_EQ(status.error()->method, "mdlSetInputPortDataType");
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, MultiBlock, ::testing::Values(Dispatch::Direct, Dispatch::Flags),
                         DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
