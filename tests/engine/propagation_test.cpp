// The host's propagation through the loaded module: dimensions, frame
// settings and data types as the block resolves them, then the sample time
// and work vectors it declares once the widths are known.
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

class Propagation : public ::testing::TestWithParam<Dispatch> {};

BlockSpec specWith(DimensionRecord dims, std::int32_t fractionLength, std::int32_t frameData) {
  BlockSpec spec = exampleQ24Spec();
  spec.ports.inputDims = std::move(dims);
  spec.ports.fractionLength = fractionLength;
  spec.ports.frameData = frameData;
  return spec;
}

TEST_P(Propagation, GivesEveryPortTheProposedWidthAndFixedPointType) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(specWith(DimensionRecord::vector(4), 15, 0));
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();

  const Declaration d = model.declaration(block);
  const std::int32_t type = d.inputs[0].dataTypeId;
  for (const PortDeclaration *port : {&d.inputs[0], &d.inputs[1], &d.outputs[0]}) {
    EXPECT_EQ(port->width, 4);
    EXPECT_EQ(port->numDimensions, 1);
    EXPECT_EQ(port->dimensions, std::vector<std::int32_t>{4});
    EXPECT_EQ(port->dataTypeId, type) << "one signed 32-bit type for all three ports";
  }
  EXPECT_GE(type, kFirstRegisteredDataType);
  EXPECT_EQ(model.inputFractionLength(block, 0), 15);
  EXPECT_EQ(model.inputFractionLength(block, 1), 15);
  EXPECT_EQ(model.outputFractionLength(block), 15);
  const FixptProperties *record = model.dataTypes().properties(type);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->wordLength, 32);
  EXPECT_EQ(record->isSigned, 1);
}

TEST_P(Propagation, DeclaresTheInheritedSampleTimeAndThreeWorkVectors) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(specWith(DimensionRecord::vector(4), 24, 0));
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();

  const Declaration d = model.declaration(block);
  EXPECT_EQ(d.sampleTimes, std::vector<double>{-1.0});
  EXPECT_EQ(d.offsetTimes, std::vector<double>{1.0});
  ASSERT_EQ(d.workVectors.size(), 3u);
  const char *names[] = {"PREV_OUT", "UI_REG3", "UD_REG3"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(d.workVectors[i].name, names[i]);
    EXPECT_EQ(d.workVectors[i].width, 4);
    EXPECT_EQ(d.workVectors[i].dataTypeId, kDataTypeInt32);
    EXPECT_EQ(d.workVectors[i].complexSignal, 0);
    const std::span<const std::int32_t> state = model.workVector(block, names[i]);
    ASSERT_EQ(state.size(), 4u) << names[i];
    for (std::int32_t value : state) EXPECT_EQ(value, 0) << names[i] << " after mdlStart";
  }
  EXPECT_EQ(model.inputSignal(block, 0).size(), 4u);
  EXPECT_EQ(model.inputSignal(block, 1).size(), 4u);
  EXPECT_EQ(model.outputSignal(block).size(), 4u);
  EXPECT_TRUE(model.workVector(block, "NO_SUCH").empty());
}

struct FrameCase {
  std::int32_t proposed;
  std::int32_t everyPort;
  const char *why;
};

TEST_P(Propagation, SpreadsTheFirstInputsFrameSettingToEveryPort) {
  const FrameCase cases[] = {
      {0, 0, "not frame-based"},
      {1, 1, "frame-based"},
      {-1, -1, "inherited stays inherited everywhere"},
      {2, 0, "the lowest bit counts"},
  };
  for (const FrameCase &c : cases) {
    Model model(modulePath(), GetParam());
    const BlockId block = model.addBlock(specWith(DimensionRecord::vector(3), 24, c.proposed));
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    const Declaration d = model.declaration(block);
    EXPECT_EQ(d.inputs[0].frameData, c.everyPort) << c.why;
    EXPECT_EQ(d.inputs[1].frameData, c.everyPort) << c.why;
    EXPECT_EQ(d.outputs[0].frameData, c.everyPort) << c.why;
  }
}

TEST_P(Propagation, TheOutputTakesTheRecordOfTheInputThatCompletedTheSizing) {
  struct OrderCase {
    std::int32_t firstInput;
    std::vector<std::int32_t> outputDims;
  };
  // Input 0 is 1-D of 6, input 1 is 2-D of 2 by 3: the same width, told apart by shape.
  for (const OrderCase &c : {OrderCase{0, {2, 3}}, OrderCase{1, {6}}}) {
    BlockSpec spec = specWith(DimensionRecord::vector(6), 24, 0);
    spec.ports.input1Dims = DimensionRecord::matrix(2, 3);
    spec.ports.firstInput = c.firstInput;
    Model model(modulePath(), GetParam());
    const BlockId block = model.addBlock(spec);
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    const Declaration d = model.declaration(block);
    EXPECT_EQ(d.outputs[0].dimensions, c.outputDims) << "first input " << c.firstInput;
    EXPECT_EQ(d.outputs[0].width, 6);
    EXPECT_EQ(d.inputs[1].dimensions, (std::vector<std::int32_t>{2, 3}));
  }
}

TEST_P(Propagation, RunsOnTwoDimensionalSignals) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(specWith(DimensionRecord::matrix(2, 3), 24, 0));
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
  EXPECT_EQ(model.declaration(block).outputs[0].dimensions, (std::vector<std::int32_t>{2, 3}));
  std::span<std::int32_t> r = model.inputSignal(block, 0);
  ASSERT_EQ(r.size(), 6u);
  for (std::int32_t &value : r) value = 16777216;  // 1.0: error 1.0, up = 0.5
  ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();
  for (std::int32_t y : model.outputSignal(block)) EXPECT_EQ(y, 8388608) << showQ(y, 24);
}

TEST_P(Propagation, SingleCallsResolveThePortsInTheCallersOrder) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(exampleQ24Spec());
  ASSERT_TRUE(model.registerBlocks().ok()) << model.stopStatus().message();
  const std::int32_t q20 = model.dataTypes().registerBinaryPoint(32, true, 20);

  ASSERT_TRUE(model.proposeInputDimensions(block, 1, DimensionRecord::vector(5)).ok());
  EXPECT_EQ(model.declaration(block).outputs[0].width, -1) << "input 0 is not sized yet";
  ASSERT_TRUE(model.proposeInputDimensions(block, 0, DimensionRecord::vector(5)).ok());
  EXPECT_EQ(model.declaration(block).outputs[0].width, 5);
  ASSERT_TRUE(model.proposeInputFrameData(block, 1, 1).ok());
  ASSERT_TRUE(model.proposeOutputDataType(block, 0, q20).ok());
  EXPECT_EQ(model.inputFractionLength(block, 0), 20) << "the output's type reaches dynamically typed inputs";
  ASSERT_TRUE(model.start().ok()) << model.stopStatus().message();

  const Declaration d = model.declaration(block);
  EXPECT_EQ(d.inputs[0].frameData, 1);
  EXPECT_EQ(d.outputs[0].frameData, 1);
  EXPECT_EQ(d.workVectors[0].width, 5);
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, Propagation,
                         ::testing::Values(Dispatch::Direct, Dispatch::Flags), DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
