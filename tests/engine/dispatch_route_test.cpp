// Which way a call reaches the block: Direct calls the function in the
// context's slot; Flags calls mexFunction, whose flag 104 runs the block's own
// mdlOutputs whatever the slot holds. mdlTerminate has no flag and goes
// through its slot in both modes.
#include <gtest/gtest.h>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

int outputsThroughSlot = 0;
int terminatesThroughSlot = 0;
void countOutputs(SimStruct *, std::int32_t) { ++outputsThroughSlot; }
void countTerminate(SimStruct *) { ++terminatesThroughSlot; }

struct Route {
  Dispatch dispatch;
  int slotCallsPerStep;
  bool blockComputes;
};

TEST(DispatchRoute, EachModeReachesTheBlockItsOwnWay) {
  for (const Route &route : {Route{Dispatch::Direct, 1, false}, Route{Dispatch::Flags, 0, true}}) {
    outputsThroughSlot = 0;
    terminatesThroughSlot = 0;
    Model model(modulePath(), route.dispatch);
    const BlockId block = model.addBlock(exampleQ24Spec());
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    SimStruct &S = model.context(block);
    S.methods.mdlOutputs = countOutputs;
    S.methods.mdlTerminate = countTerminate;
    model.inputSignal(block, 0)[0] = 16777216;

    for (int k = 0; k < 3; ++k) ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();
    EXPECT_EQ(outputsThroughSlot, 3 * route.slotCallsPerStep) << dispatchName(route.dispatch);
    EXPECT_EQ(model.outputSignal(block)[0] != 0, route.blockComputes) << dispatchName(route.dispatch);
    EXPECT_EQ(S.sizes[kSizePortArgument], 0) << "the task argument of mdlOutputs";
    ASSERT_TRUE(model.terminate().ok()) << model.stopStatus().message();
    EXPECT_EQ(terminatesThroughSlot, 1) << dispatchName(route.dispatch);
  }
}

// A slot the block left empty: an optional method is skipped, a method the
// host cannot do without is an error, in both modes alike.
TEST(DispatchRoute, EmptySlotsAreTreatedAlikeInBothModes) {
  for (Dispatch dispatch : {Dispatch::Direct, Dispatch::Flags}) {
    Model model(modulePath(), dispatch);
    const BlockId block = model.addBlock(exampleQ24Spec());
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    SimStruct &S = model.context(block);
    S.methods.mdlTerminate = nullptr;
    S.methods.mdlOutputs = nullptr;
    EXPECT_EQ(model.step().message(), "error in 'model/PID' (mdlOutputs): the block installed no mdlOutputs method")
        << dispatchName(dispatch);
    EXPECT_TRUE(model.terminate().ok()) << dispatchName(dispatch);
  }
}

}  // namespace
}  // namespace korvalin::engine::testing
