// The block's declaration, checked call by call through a recording host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfun/korvalin.h"
#include "fixtures/block_context.h"

namespace korvalin {
namespace {

using testing::BlockContext;
using testing::hostCalls;
using Calls = std::vector<std::string>;

// Returns the expected log lines for one input port in the order the calls must come. The tests
// compare the whole log as a vector of strings, so two swapped calls fail just as a wrong value
// does.
Calls inputPortSettings(int port) {
  const std::string p = std::to_string(port);
  return {"setInputPortDimensionInfo(" + p + ",-1)", "setInputPortFrameData(" + p + ",-1)",
          "setInputPortDirectFeedThrough(" + p + ",1)", "setInputPortComplexSignal(" + p + ",0)",
          "setInputPortDataType(" + p + ",-1)", "setInputPortOptimOpts(" + p + ",1)",
          "setInputPortOverWritable(" + p + ",0)", "setInputPortRequiredContiguous(" + p + ",1)"};
}

// Parameter 5 is marked ahead of parameter 4. The comparison goes by position, so putting this
// list in numerical order would fail the tests built on it.
const Calls kParams = {"setNumParams(0,6)",       "setParamNotTunable(0,0)", "setParamNotTunable(1,0)",
                       "setParamNotTunable(2,0)", "setParamNotTunable(3,0)", "setParamNotTunable(5,0)",
                       "setParamNotTunable(4,0)"};
const Calls kOutputPort = {"setOutputPortDimensionInfo(0,-1)", "setOutputPortFrameData(0,-1)",
                           "setOutputPortComplexSignal(0,0)", "setOutputPortDataType(0,-1)",
                           "setOutputPortOptimOpts(0,1)"};
// 606076930 is 0x24200002 in decimal, the options word that other tests read back with getOptions.
// A change to one must be made to the other as well.
const Calls kTail = {"setNumSampleTimes(0,1)", "setNumDWork(0,0)", "setOptions(0,606076930)"};

// Concatenates the parts in the order given, so an expected log can be assembled from whole
// sections and single calls. A braced string such as {"setNumInputPorts(0,2)"} counts as a section
// of one entry.
Calls join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A registered context holds the block's check method, as the gateway installs it.
void installCheckMethod(BlockContext &c) { c->methods.mdlCheckParameters = emptyMethod; }

// Checks the same declaration twice: first the order of the host calls, then the values the
// context holds afterwards. A call that is logged but stores the wrong value is caught only by the
// second half.
TEST(Declaration, SixParametersDeclareEverythingInOrder) {
  BlockContext c;
  installCheckMethod(c);
  mdlInitializeSizes(c.get());

  EXPECT_EQ(hostCalls(), join({kParams, {"setNumInputPorts(0,2)"}, inputPortSettings(0), inputPortSettings(1),
                               {"setNumOutputPorts(0,1)"}, kOutputPort, kTail}));
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  EXPECT_EQ(c->sizes[kSizeNumParams], 6);
  EXPECT_EQ(c->sizes[kSizeNumInputPorts], 2);
  EXPECT_EQ(c->sizes[kSizeNumOutputPorts], 1);
  EXPECT_EQ(c->sizes[kSizeNumSampleTimes], 1);
  EXPECT_EQ(getOptions(c.get()), 0x24200002u);
  for (std::int8_t tunable : c.tunable) EXPECT_EQ(tunable, 0);
  for (const InputPortRecord &port : c.inputs) {
    EXPECT_EQ(port.width, -1);
    EXPECT_EQ(port.numDimensions, -1);
    EXPECT_EQ(port.frameData, -1);
    EXPECT_EQ(port.directFeedThrough, 1);
    EXPECT_EQ(port.dataTypeId, -1);
    EXPECT_EQ(port.optimOpts, 1);
    EXPECT_EQ(port.overWritable, 0);
    EXPECT_EQ(port.requiredContiguous, 1);
  }
  EXPECT_EQ(c.outputs[0].optimOpts, 1);
  EXPECT_EQ(c.outputs[0].frameData, -1);
}

// Too few and too many parameters end alike: the expected count is declared, nothing follows, and
// the block sets no error of its own. The check method is installed so that its absence cannot be
// what stops the declaration.
TEST(Declaration, WrongParameterCountDeclaresOnlyTheExpectedCount) {
  for (std::int32_t supplied : {0, 5, 7}) {
    BlockContext c(supplied);
    installCheckMethod(c);
    mdlInitializeSizes(c.get());
    EXPECT_EQ(hostCalls(), Calls{"setNumParams(0,6)"}) << supplied << " parameters";
    EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  }
}

// The count matches here and only the check method is absent. The log entry for setErrorStatus
// does not carry the message, so the text is compared separately.
TEST(Declaration, ParametersWithoutCheckMethodAreRefused) {
  BlockContext c;
  mdlInitializeSizes(c.get());
  EXPECT_EQ(hostCalls(), join({{"setNumParams(0,6)"}, {"setErrorStatus(0,0)"}}));
  EXPECT_STREQ(getErrorStatus(c.get()), "Parameters passed to S-Function, but mdlCheckParameters not present.");
}

// The count is right and a check method is present, which leaves the standing error as the only
// reason to stop. Both the direct call and the full declaration still declare the count before
// they give up, hence the two equal entries.
TEST(Declaration, ErrorStandingBeforeTheCheckStopsTheDeclaration) {
  BlockContext c;
  installCheckMethod(c);
  setErrorStatus(c.get(), "earlier");
  // Drops whatever the setup logged, so the comparison below sees only the two calls under test.
  hostCalls().clear();
  EXPECT_FALSE(setAndCheckNumParams(c.get(), 6));
  mdlInitializeSizes(c.get());
  // The parentheses around Calls{...} are needed because the preprocessor would otherwise take the
  // comma inside the braces as a separator of macro arguments.
  EXPECT_EQ(hostCalls(), (Calls{"setNumParams(0,6)", "setNumParams(0,6)"}));
}

// Covers both outcomes with zero expected: none supplied succeeds, two supplied fails on the count
// alone.
TEST(Declaration, ZeroExpectedParametersNeverRunTheCheck) {
  BlockContext none(0);
  // The method's only effect is to set an error, so a null status at the end proves that it did
  // not run.
  none->methods.mdlCheckParameters = [](SimStruct *S) { setErrorStatus(S, "check ran"); };
  EXPECT_TRUE(setAndCheckNumParams(none.get(), 0));
  BlockContext some(2);
  some->methods.mdlCheckParameters = none->methods.mdlCheckParameters;
  EXPECT_FALSE(setAndCheckNumParams(some.get(), 0));
  EXPECT_EQ(getErrorStatus(none.get()), nullptr);
  EXPECT_EQ(getErrorStatus(some.get()), nullptr);
  // The size holds the expected count, 0, and not the 2 parameters supplied.
  EXPECT_EQ(some->sizes[kSizeNumParams], 0);
}

// The count matches, so the false result can come only from the error raised while the check
// method runs. Its message must survive unchanged.
TEST(Declaration, CheckMethodErrorFailsTheCheck) {
  BlockContext c;
  c->methods.mdlCheckParameters = [](SimStruct *S) { setErrorStatus(S, "bad value"); };
  EXPECT_FALSE(setAndCheckNumParams(c.get(), 6));
  EXPECT_STREQ(getErrorStatus(c.get()), "bad value");
}

// An absent dimension function is not a refusal: the declaration goes on to the options, whereas a
// function that refuses ends it at once, as StopsWhereTheHostRefuses shows.
TEST(Declaration, HostWithoutDimensionFunctionsStillGetsEveryOtherSetting) {
  BlockContext::Host host;
  host.provideDimensionFunctions = false;
  BlockContext c(6, host);
  installCheckMethod(c);
  mdlInitializeSizes(c.get());
  EXPECT_EQ(getOptions(c.get()), 0x24200002u);
  EXPECT_EQ(c.inputs[1].requiredContiguous, 1);
  EXPECT_EQ(c.outputs[0].optimOpts, 1);
  // The records stay as the host made them.
  EXPECT_EQ(c.inputs[0].width, -1);
  EXPECT_EQ(c.inputs[0].dimensions, nullptr);
}

// One host that refuses at a given point, with the log expected up to and including the refused
// call.
struct Refusal {
  const char *why;
  BlockContext::Host host;
  Calls expected;
};

// Each refusal cuts the log right after the refused call. For input 1 that means all eight
// settings of input 0, then the dimension call of input 1 and nothing more.
TEST(Declaration, StopsWhereTheHostRefuses) {
  BlockContext::Host noInputs;
  noInputs.acceptInputPortCount = false;
  BlockContext::Host noInput1Dims;
  noInput1Dims.refuseInputDimsOnPort = 1;
  BlockContext::Host noOutputs;
  noOutputs.acceptOutputPortCount = false;
  BlockContext::Host noOutputDims;
  noOutputDims.refuseOutputDims = true;

  const Refusal refusals[] = {
      {"input port count refused", noInputs, join({kParams, {"setNumInputPorts(0,2)"}})},
      {"input 1 record refused", noInput1Dims,
       join({kParams, {"setNumInputPorts(0,2)"}, inputPortSettings(0), {"setInputPortDimensionInfo(1,-1)"}})},
      {"output port count refused", noOutputs,
       join({kParams, {"setNumInputPorts(0,2)"}, inputPortSettings(0), inputPortSettings(1),
             {"setNumOutputPorts(0,1)"}})},
      {"output record refused", noOutputDims,
       join({kParams, {"setNumInputPorts(0,2)"}, inputPortSettings(0), inputPortSettings(1),
             {"setNumOutputPorts(0,1)", "setOutputPortDimensionInfo(0,-1)"}})},
  };
  for (const Refusal &r : refusals) {
    BlockContext c(6, r.host);
    installCheckMethod(c);
    mdlInitializeSizes(c.get());
    EXPECT_EQ(hostCalls(), r.expected) << r.why;
    EXPECT_EQ(getErrorStatus(c.get()), nullptr) << r.why;
    // The options are the last thing declared, so a word still at 0 confirms that the declaration
    // never reached its end.
    EXPECT_EQ(getOptions(c.get()), 0u) << r.why;
  }
}

TEST(Declaration, SampleTimeIsInheritedWithOffsetOne) {
  BlockContext c;
  mdlInitializeSampleTimes(c.get());
  EXPECT_EQ(hostCalls(), (Calls{"setSampleTime(0,-1)", "setOffsetTime(0,1)"}));
  EXPECT_EQ(c.sampleTimes[0], -1.0);
  EXPECT_EQ(c.offsetTimes[0], 1.0);
}

// Expects the count first, then four settings for each vector in turn: 1 + 3 * 4 = 13 log entries.
TEST(WorkWidths, ThreeInt32VectorsAsWideAsInputZero) {
  BlockContext c;
  c.declarePorts();
  // The ports are unsized after declarePorts, so the widths are set by hand, as they would stand
  // once propagation is done.
  for (auto &port : c.inputs) port.width = 4;
  c.outputs[0].width = 4;
  hostCalls().clear();
  mdlSetWorkWidths(c.get());

  Calls expected{"setNumDWorkThroughHost(0,3)"};
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    expected.insert(expected.end(), {"setDWorkName(" + n + ",0)", "setDWorkWidth(" + n + ",4)",
                                     "setDWorkDataType(" + n + ",6)", "setDWorkComplexSignal(" + n + ",0)"});
  }
  EXPECT_EQ(hostCalls(), expected);
  // A fatal assertion, because the loop below indexes three entries and must not run on a shorter
  // vector.
  ASSERT_EQ(c.dwork.size(), 3u);
  // The log shows 0 in place of each name, so the names can be checked only on the stored vectors.
  const char *names[] = {"PREV_OUT", "UI_REG3", "UD_REG3"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(c.dwork[i].name, names[i]);
    EXPECT_EQ(c.dwork[i].width, 4);
    EXPECT_EQ(c.dwork[i].dataTypeId, 6);
    EXPECT_EQ(c.dwork[i].complexSignal, 0);
  }
}

// With the function absent the log stays empty; with it present but refusing, the log holds that
// one call. Both rounds leave the count at 0 and set no error.
TEST(WorkWidths, MissingOrRefusingHostFunctionDeclaresNothing) {
  for (const bool provide : {false, true}) {
    BlockContext::Host host;
    host.provideWorkVectorFunction = provide;
    host.acceptWorkVectorCount = false;
    BlockContext c(6, host);
    c.declarePorts();
    for (auto &port : c.inputs) port.width = 4;
    c.outputs[0].width = 4;
    hostCalls().clear();
    mdlSetWorkWidths(c.get());
    EXPECT_EQ(hostCalls(), provide ? Calls{"setNumDWorkThroughHost(0,3)"} : Calls{});
    EXPECT_EQ(c->numDWork, 0);
    EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  }
}

}  // namespace
}  // namespace korvalin
