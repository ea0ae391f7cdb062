// The registration call through the loaded module: the sizes vector it
// returns and what the block declared in the host's context.
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

class Registration : public ::testing::TestWithParam<Dispatch> {};

// The block's options word with the bit every sizes call adds.
constexpr std::uint32_t kOptionsAfterRegistration = 0x24200002u | 0x2000u;

TEST_P(Registration, ReturnsTheSizesVectorOfTheDeclaration) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(exampleQ24Spec());
  ASSERT_TRUE(model.registerBlocks().ok()) << model.stopStatus().message();

  const Declaration d = model.declaration(block);
  for (int i = 0; i < kSizesCount; ++i) {
    double expected = 0.0;
    switch (i) {
      case kSizeNumOutputPorts: expected = 1; break;
      case kSizeNumInputPorts: expected = 2; break;
      case kSizeNumSampleTimes: expected = 1; break;
      case kSizeNumParams: expected = 6; break;
      case kSizeVersion: expected = 5200229; break;
      case kSizeOptions: expected = kOptionsAfterRegistration; break;
      default: break;
    }
    EXPECT_EQ(d.sizesVector[static_cast<std::size_t>(i)], expected) << "element " << i;
  }
  EXPECT_EQ(d.options, kOptionsAfterRegistration) << "the context keeps the added bit";
}

TEST_P(Registration, DeclaresSixNonTunableParametersAndDynamicPorts) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(exampleQ24Spec());
  ASSERT_TRUE(model.registerBlocks().ok()) << model.stopStatus().message();

  const Declaration d = model.declaration(block);
  EXPECT_EQ(d.numParamsExpected, 6);
  EXPECT_EQ(d.paramTunable, std::vector<std::int8_t>(6, 0));
  ASSERT_EQ(d.inputs.size(), 2u);
  for (const PortDeclaration &port : d.inputs) {
    EXPECT_EQ(port.width, -1);
    EXPECT_EQ(port.numDimensions, -1);
    EXPECT_TRUE(port.dimensions.empty());
    EXPECT_EQ(port.dataTypeId, -1);
    EXPECT_EQ(port.frameData, -1);
    EXPECT_EQ(port.directFeedThrough, 1);
    EXPECT_EQ(port.complexSignal, 0);
    EXPECT_EQ(port.optimOpts, 1);
    EXPECT_EQ(port.overWritable, 0);
    EXPECT_EQ(port.requiredContiguous, 1);
    EXPECT_EQ(port.connected, 1) << "every port of an engine model is wired";
  }
  ASSERT_EQ(d.outputs.size(), 1u);
  EXPECT_EQ(d.outputs[0].width, -1);
  EXPECT_EQ(d.outputs[0].dataTypeId, -1);
  EXPECT_EQ(d.outputs[0].frameData, -1);
  EXPECT_EQ(d.outputs[0].optimOpts, 1);
  EXPECT_TRUE(d.workVectors.empty()) << "work vectors come with mdlSetWorkWidths";
}

TEST_P(Registration, InstallsTheMethodsInTheHostsTables) {
  Model model(modulePath(), GetParam());
  const BlockId block = model.addBlock(exampleQ24Spec());
  ASSERT_TRUE(model.registerBlocks().ok()) << model.stopStatus().message();

  const SimStruct &S = model.context(block);
  EXPECT_NE(S.flags & kSsFlagDimsInfoMethods, 0u);
  EXPECT_NE(S.methods.mdlOutputs, nullptr);
  EXPECT_NE(S.methods.mdlTerminate, nullptr);
  ASSERT_NE(S.methods2, nullptr);
  EXPECT_NE(S.methods2->mdlSetInputPortFrameData, nullptr);
  EXPECT_EQ(S.errorStatus, nullptr) << "the host clears the status it has read";
  EXPECT_EQ(S.root, &S);
  EXPECT_STREQ(getModelName(&S), "korvalin");
  EXPECT_STREQ(getBlockPath(&S), "model/PID");
}

TEST(Registration, DeclarationsAgreeInBothDispatchModes) {
  auto run = [](Dispatch dispatch) {
    Model model(modulePath(), dispatch);
    const BlockId block = model.addBlock(exampleQ24Spec());
    EXPECT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    return model.declaration(block);
  };
  const Declaration direct = run(Dispatch::Direct);
  const Declaration flags = run(Dispatch::Flags);
  EXPECT_EQ(direct.sizesVector, flags.sizesVector);
  EXPECT_EQ(direct.options, flags.options);
  EXPECT_EQ(direct.sampleTimes, flags.sampleTimes);
  EXPECT_EQ(direct.offsetTimes, flags.offsetTimes);
  ASSERT_EQ(direct.workVectors.size(), flags.workVectors.size());
  for (std::size_t i = 0; i < direct.workVectors.size(); ++i) {
    EXPECT_EQ(direct.workVectors[i].name, flags.workVectors[i].name);
    EXPECT_EQ(direct.workVectors[i].width, flags.workVectors[i].width);
  }
  for (std::size_t port = 0; port < 2; ++port) {
    EXPECT_EQ(direct.inputs[port].dataTypeId, flags.inputs[port].dataTypeId);
    EXPECT_EQ(direct.inputs[port].dimensions, flags.inputs[port].dimensions);
    EXPECT_EQ(direct.inputs[port].frameData, flags.inputs[port].frameData);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, Registration,
                         ::testing::Values(Dispatch::Direct, Dispatch::Flags), DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
