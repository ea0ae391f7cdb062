// Dimension and frame propagation between the ports.
#include <gtest/gtest.h>

#include "sfun/korvalin.h"
#include "fixtures/block_context.h"

namespace korvalin {
namespace {

using testing::BlockContext;

// DimsInfo points to its sizes, so the arrays are separate constants that outlive the records
// using them.
const std::int32_t kFour[] = {4};
const DimsInfo kVector4{4, 1, kFour};
const std::int32_t kTwoByThree[] = {2, 3};
// The first field is the total number of elements, here 2 * 3 = 6, and the second is the number of
// dimensions.
const DimsInfo kMatrix2x3{6, 2, kTwoByThree};
const std::int32_t kCube[] = {2, 2, 2};
const DimsInfo kCube2{8, 3, kCube};

// Gives each test a new context whose ports are declared but still unsized.
struct DimsFixture : ::testing::Test {
  DimsFixture() { c.declarePorts(); }
  BlockContext c;
};

// Sizing one input leaves the output alone. Only the call after which both inputs are sized hands
// its record on to the output.
TEST_F(DimsFixture, OutputTakesTheRecordOfTheInputThatCompletesTheSizing) {
  mdlSetInputPortDimensionInfo(c.get(), 0, &kVector4);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  EXPECT_EQ(c.outputs[0].width, -1) << "input 1 is still unsized";

  const std::int32_t otherFour[] = {4};
  const DimsInfo second{4, 1, otherFour};
  mdlSetInputPortDimensionInfo(c.get(), 1, &second);
  EXPECT_EQ(c.outputs[0].width, 4);
  EXPECT_EQ(c.outputs[0].numDimensions, 1);
  ASSERT_EQ(c.outputDims[0].size(), 1u);
  EXPECT_EQ(c.outputDims[0][0], 4);
}

// Sizes the inputs in the reverse order, 1 and then 0, so the output must be sized by whichever
// input comes last. Both sizes have to arrive, not just the width of 6.
TEST_F(DimsFixture, TwoDimensionalRecordIsPassedOnWhole) {
  mdlSetInputPortDimensionInfo(c.get(), 1, &kMatrix2x3);
  mdlSetInputPortDimensionInfo(c.get(), 0, &kMatrix2x3);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  EXPECT_EQ(c.outputs[0].width, 6);
  EXPECT_EQ(c.outputDims[0], (std::vector<std::int32_t>{2, 3}));
}

// The inputs' width of 4 differs from the output's 7, so an overwrite would show even though both
// inputs end up sized.
TEST_F(DimsFixture, SizedOutputIsNeverTouchedByAnInput) {
  const std::int32_t seven[] = {7};
  const DimsInfo output7{7, 1, seven};
  mdlSetOutputPortDimensionInfo(c.get(), 0, &output7);
  mdlSetInputPortDimensionInfo(c.get(), 0, &kVector4);
  mdlSetInputPortDimensionInfo(c.get(), 1, &kVector4);
  EXPECT_EQ(c.outputs[0].width, 7);
}

// Input 1 is sized first, so the cube on input 0 would complete the sizing if it were accepted.
// The record is stored before its dimensions are tested: the port keeps {2, 2, 2} while the error
// is set and the output stays unsized.
TEST_F(DimsFixture, ThreeDimensionsAreRefusedAndStayOnThePort) {
  mdlSetInputPortDimensionInfo(c.get(), 1, &kVector4);
  mdlSetInputPortDimensionInfo(c.get(), 0, &kCube2);
  EXPECT_STREQ(getErrorStatus(c.get()), "Input must be 1-D or 2-D.");
  EXPECT_EQ(c.inputs[0].numDimensions, 3);
  EXPECT_EQ(c.inputDims[0], (std::vector<std::int32_t>{2, 2, 2}));
  EXPECT_EQ(c.outputs[0].width, -1);
}

TEST_F(DimsFixture, NumberOfDimensionsOtherThanOneOrTwoIsRefused) {
  for (std::int32_t numDims : {0, -1, 3, 4}) {
    // A new context for each value, since an error left by one round would make the next pass
    // without being tested.
    BlockContext fresh;
    fresh.declarePorts();
    const std::int32_t sizes[] = {1, 1, 1, 1};
    const DimsInfo dims{1, numDims, numDims > 0 ? sizes : nullptr};
    mdlSetInputPortDimensionInfo(fresh.get(), 0, &dims);
    EXPECT_STREQ(getErrorStatus(fresh.get()), "Input must be 1-D or 2-D.") << numDims << " dimensions";
  }
}

// Input 1 is already sized, so the host's refusal is the only thing that keeps the output from
// being sized. The method returns without adding an error.
TEST(Dimensions, RefusedRecordEndsTheMethodSilently) {
  BlockContext::Host host;
  host.refuseInputDimsOnPort = 0;
  BlockContext c(6, host);
  c.declarePorts();
  c.inputs[1].width = 4;
  c.inputs[1].numDimensions = 1;
  mdlSetInputPortDimensionInfo(c.get(), 0, &kVector4);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  EXPECT_EQ(c.outputs[0].width, -1);
}

// Without the host's functions the record passed in is not stored, and the test reads the number
// of dimensions the port already has. A cube is therefore accepted while the port holds 1, and a
// plain vector is refused once the port holds 3.
TEST(Dimensions, HostWithoutDimensionFunctionsTestsWhatThePortHolds) {
  BlockContext::Host host;
  host.provideDimensionFunctions = false;
  BlockContext c(6, host);
  c.declarePorts();
  for (auto &port : c.inputs) {
    port.width = 4;
    port.numDimensions = 1;
  }
  mdlSetInputPortDimensionInfo(c.get(), 0, &kCube2);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr) << "the port still holds one dimension";
  EXPECT_EQ(c.outputs[0].width, -1);

  c.inputs[0].numDimensions = 3;
  mdlSetInputPortDimensionInfo(c.get(), 0, &kVector4);
  EXPECT_STREQ(getErrorStatus(c.get()), "Input must be 1-D or 2-D.");
}

// A width of 0 counts as sized and only -1 as unsized: widths {-1, 0} give false, {3, 0} give
// true. With no input ports there is nothing unsized, so the answer is true.
TEST(Dimensions, AllInputPortsSized) {
  BlockContext c;
  EXPECT_TRUE(allInputPortsSized(c.get())) << "no input ports at all";
  c.declarePorts();
  EXPECT_FALSE(allInputPortsSized(c.get()));
  c.inputs[1].width = 0;
  EXPECT_FALSE(allInputPortsSized(c.get()));
  c.inputs[0].width = 3;
  EXPECT_TRUE(allInputPortsSized(c.get()));
}

struct FrameCase {
  const char *why;
  std::int8_t before[3];  // input 0, input 1, output
  std::int32_t port;
  std::int32_t frameData;
  std::int8_t after[3];
};

// A value other than -1 is reduced to its lowest bit, so 2 and -2 give 0 and 7 gives 1. The result
// goes to the named port and to those still at -1; ports already set keep theirs. In the row {-1,
// 0, -1} with 7 on port 0, input 1 keeps its 0 while the output becomes 1.
TEST(Frames, SettingSpreadsToPortsStillInherited) {
  const FrameCase cases[] = {
      {"first setting reaches every inherited port", {-1, -1, -1}, 1, 1, {1, 1, 1}},
      {"a later setting changes its own port alone", {1, 1, 1}, 0, 0, {0, 1, 1}},
      {"-1 changes the named port only", {0, 1, 1}, 0, -1, {-1, 1, 1}},
      {"an even value is not frame-based", {-1, -1, -1}, 0, 2, {0, 0, 0}},
      {"an odd value is frame-based", {-1, 0, -1}, 0, 7, {1, 0, 1}},
      {"a negative value other than -1 keeps its lowest bit", {-1, -1, -1}, 1, -2, {0, 0, 0}},
  };
  for (const FrameCase &fc : cases) {
    // A new context per row, so each starts from exactly the three values in its before column.
    BlockContext c;
    c.declarePorts();
    c.inputs[0].frameData = fc.before[0];
    c.inputs[1].frameData = fc.before[1];
    c.outputs[0].frameData = fc.before[2];
    mdlSetInputPortFrameData(c.get(), fc.port, fc.frameData);
    EXPECT_EQ(c.inputs[0].frameData, fc.after[0]) << fc.why;
    EXPECT_EQ(c.inputs[1].frameData, fc.after[1]) << fc.why;
    EXPECT_EQ(c.outputs[0].frameData, fc.after[2]) << fc.why;
  }
}

}  // namespace
}  // namespace korvalin
