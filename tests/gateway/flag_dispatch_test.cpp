// Flag calls: every flag from 100 to 134, with empty and filled slots and
// both states of the dimension-info flag.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sfun/korvalin.h"
#include "standin/mx/mx_host.h"
#include "fixtures/block_context.h"

namespace korvalin {
namespace {

using testing::ArrayPtr;
using testing::BlockContext;

// The one log that the four recorders append to and the tests compare. It outlives each test, so
// the fixture's constructor clears it and the tests that loop over rows clear it again per row; a
// leftover entry would break their exact vector comparisons.
std::vector<std::string> &slotCalls() {
  static std::vector<std::string> calls;
  return calls;
}

// Logs a fixed word and ignores the context it gets, so a match shows that the slot ran once, not
// which context it was given.
void recordContext(SimStruct *) { slotCalls().push_back("context"); }
// Puts both arguments in the text, so a swapped or stale one shows: port 1 with value 42 gives
// "port 1 value 42".
void recordPortValue(SimStruct *, std::int32_t port, std::int32_t value) {
  slotCalls().push_back("port " + std::to_string(port) + " value " + std::to_string(value));
}
// Reads the width through the pointer, so dims must not be null. The fixture's record of width 4
// gives "port 1 width 4".
void recordPortDims(SimStruct *, std::int32_t port, const DimsInfo *dims) {
  slotCalls().push_back("port " + std::to_string(port) + " width " + std::to_string(dims->width));
}
void recordPortTimes(SimStruct *, std::int32_t port, double sampleTime, double offsetTime) {
  slotCalls().push_back("port " + std::to_string(port) + " times " + std::to_string(sampleTime) + " " +
                        std::to_string(offsetTime));
}

// A result count of -1 marks the call as a flag call, in contrast to the sizes calls, which pass 0
// or more. FLAG goes in as the fourth argument behind three empty arrays. Nothing is returned;
// callers read the outcome from the context's error status and from the log.
void flagCall(SimStruct *S, const mxArray *flag) {
  ArrayPtr e(mxCreateDoubleMatrix(0, 0, mxREAL));
  const mxArray *prhs[] = {e.get(), e.get(), e.get(), flag};
  // The second result slot carries the context into the call, disguised as an array pointer. It
  // must not be handled as an array here, so nothing in plhs is destroyed afterwards.
  mxArray *plhs[2] = {nullptr, reinterpret_cast<mxArray *>(S)};
  korvalin::standin::MexCallScope scope;
  mexFunction(-1, plhs, 4, prhs);
}

// Wraps the number in a real 1 x 1 double, the only form of FLAG that has a flag number, and keeps
// that array alive until the call has returned.
void flagCall(SimStruct *S, double flag) {
  ArrayPtr flagArray(mxCreateDoubleScalar(flag));
  flagCall(S, flagArray.get());
}

// A context whose flag-call arguments are all set, so a row that passes the
// wrong ones shows in the recording.
struct FlagFixture : ::testing::Test {
  FlagFixture() {
    c.declarePorts();
    // Port 1 rather than 0, so that a port argument left at zero could not pass for the right one.
    c->sizes[kSizePortArgument] = 1;
    c->flagArgs.value = 42;
    c->flagArgs.dims = &dims;
    c->flagArgs.sampleTime = 0.5;
    c->flagArgs.offsetTime = 0.25;
    slotCalls().clear();
  }
  // The order of these members matters: dims points to four, and the context's flagArgs point to
  // dims. Both are built before c and destroyed after it, so the pointers hold for the whole life
  // of the context.
  const std::int32_t four[1] = {4};
  const DimsInfo dims{4, 1, four};
  BlockContext c;
};

// The list mixes numbers between 100 and 134 that have no row, numbers outside that range, and
// values such as 1e300, NaN and infinity that fit no integer type. All must end in the same text.
// Zero is here too: it is valid in a sizes call but not in a flag call.
TEST_F(FlagFixture, InvalidFlags) {
  for (double flag : {100.0, 102.0, 105.0, 106.0, 109.0, 110.0, 118.0, 119.0, 124.0, 125.0, 129.0, 130.0, 134.0,
                      0.0, -101.0, 1e300, std::nan(""), HUGE_VAL}) {
    // Without this reset the text left by the previous flag would satisfy the check for the next
    // one.
    setErrorStatus(c.get(), nullptr);
    flagCall(c.get(), flag);
    EXPECT_STREQ(getErrorStatus(c.get()), "Invalid flag encountered in simulink") << "flag " << flag;
  }
}

// Only a full double FLAG has a flag number; its class is looked at before
// its data. A sparse FLAG holds its stored elements, not its first one.
TEST_F(FlagFixture, FlagsThatAreNoFullDoubleAreInvalid) {
  ArrayPtr sparse(mxCreateSparse(2, 1, 1, mxREAL));
  mxGetPr(sparse.get())[0] = 101.0;  // stored as row 1: element 0 is 0
  mxGetIr(sparse.get())[0] = 1;
  // Ends column 0 after one stored element. Until this entry is set, the column counts as empty
  // and the 101 stored above does not belong to the array.
  mxGetJc(sparse.get())[1] = 1;
  const mwSize one[2] = {1, 1};
  ArrayPtr handle(standin::createArrayOfClass(mxFUNCTION_CLASS, 2, one, mxREAL));
  ArrayPtr object(standin::createArrayOfClass(mxUNKNOWN_CLASS, 2, one, mxREAL));
  ArrayPtr int32(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL));
  // Holds 101, a valid flag number, so the class alone is what makes this array invalid.
  static_cast<std::int32_t *>(mxGetData(int32.get()))[0] = 101;
  for (const mxArray *flag : {sparse.get(), handle.get(), object.get(), int32.get()}) {
    setErrorStatus(c.get(), nullptr);
    // Flag 101 writes -1 here, as the next test checks. Starting from 0 therefore tells a refused
    // call from one that ran.
    c.sampleTimes[0] = 0.0;
    flagCall(c.get(), flag);
    EXPECT_STREQ(getErrorStatus(c.get()), "Invalid flag encountered in simulink") << mxGetClassID(flag);
    EXPECT_NE(c.sampleTimes[0], -1.0) << "flag 101 did not run";
  }
}

// 4294967296 is 2^32, so the sum 4294967397 has 101 in its low 32 bits and runs as flag 101. The
// fraction is dropped rather than refused, unlike in a sizes call, where 0.5 is an error.
TEST_F(FlagFixture, FlagsBeyond32BitsKeepTheirLow32Bits) {
  flagCall(c.get(), 4294967296.0 + 101.0);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  EXPECT_EQ(c.sampleTimes[0], -1.0) << "ran as flag 101";
  flagCall(c.get(), 101.9);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr) << "101.9 truncates to 101";
}

TEST_F(FlagFixture, RequestsTheBlockCannotServeAlwaysSetTheirText) {
  // Both slots are filled on purpose: flags 103 and 108 must give their text even so, and the
  // empty log at the end shows that neither slot was called.
  c->methods.mdlGetTimeOfNextVarHit = recordContext;
  c->methods.mdlZeroCrossings = recordContext;
  flagCall(c.get(), 103);
  EXPECT_STREQ(getErrorStatus(c.get()),
               "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
               "mdlGetTimeOfNextVarHit routine");
  flagCall(c.get(), 108);
  EXPECT_STREQ(getErrorStatus(c.get()),
               "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
               "mdlZeroCrossings routine");
  EXPECT_TRUE(slotCalls().empty());
}

TEST_F(FlagFixture, Flag107DoesNothing) {
  flagCall(c.get(), 107);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
}

// One flag with both of its outcomes. The fill member is a plain function pointer, so the lambdas
// in the table cannot capture anything and must work through the context they are given.
struct SlotRow {
  int flag;
  void (*fill)(SimStruct *S);
  const char *call;     // what the filled slot records
  const char *message;  // the text when the slot is empty
};

// Each row picks the recorder whose signature fits its slot. Flag 128 and the rows from 131 on
// fill the second table, so they need a context whose methods2 is set.
const SlotRow kSlotRows[] = {
    {111, [](SimStruct *S) { S->methods.mdlSetWorkWidths = recordContext; }, "context",
     "Unexpected call to mdlSetWorkWidths"},
    {112, [](SimStruct *S) { S->methods.mdlCheckParameters = recordContext; }, "context",
     "Unexpected call to mdlCheckParameters"},
    {113, [](SimStruct *S) { S->methods.mdlSetInputPortDataType = recordPortValue; }, "port 1 value 42",
     "Unexpected call to mdlSetInputPortDataType"},
    {114, [](SimStruct *S) { S->methods.mdlSetOutputPortDataType = recordPortValue; }, "port 1 value 42",
     "Unexpected call to mdlSetOutputPortDataType"},
    {120, [](SimStruct *S) { S->methods.mdlSetInputPortComplexSignal = recordPortValue; }, "port 1 value 42",
     "Unexpected call to mdlSetInputPortComplexSignal"},
    {121, [](SimStruct *S) { S->methods.mdlSetOutputPortComplexSignal = recordPortValue; }, "port 1 value 42",
     "Unexpected call to mdlSetOutputPortComplexSignal"},
    {122, [](SimStruct *S) { S->methods.mdlSetInputPortSampleTime = recordPortTimes; },
     "port 1 times 0.500000 0.250000", "Unexpected call to mdlSetInputPortSampleTime"},
    {123, [](SimStruct *S) { S->methods.mdlSetOutputPortSampleTime = recordPortTimes; },
     "port 1 times 0.500000 0.250000", "Unexpected call to mdlSetOutputPortSampleTime"},
    {128, [](SimStruct *S) { S->methods2->mdlSetInputPortFrameData = recordPortValue; }, "port 1 value 42",
     "Unexpected call to mdlSetInputPortFrameData"},
    {131, [](SimStruct *S) { S->methods2->mdlSetDefaultPortDimensionInfo = recordContext; }, "context",
     "Unexpected call to mdlSetDefaultPortDimensionInfo"},
    {132, [](SimStruct *S) { S->methods2->mdlSetDefaultPortDataTypes = recordContext; }, "context",
     "Unexpected call to mdlSetDefaultPortDataTypes"},
    {133, [](SimStruct *S) { S->methods2->mdlSetDefaultPortComplexSignals = recordContext; }, "context",
     "Unexpected call to mdlSetDefaultPortComplexSignals"},
};

TEST_F(FlagFixture, SlotRowsRunTheSlotOrSetTheirText) {
  for (const SlotRow &row : kSlotRows) {
    // A new context per row keeps a slot filled for one flag from being present when the next flag
    // is tried with its slot empty.
    BlockContext fresh;
    fresh.declarePorts();
    fresh->sizes[kSizePortArgument] = 1;
    // Copies the dims pointer too, which still refers to the fixture's record and not to anything
    // in the fresh context.
    fresh->flagArgs = c->flagArgs;
    slotCalls().clear();
    flagCall(fresh.get(), row.flag);
    EXPECT_STREQ(getErrorStatus(fresh.get()), row.message) << "flag " << row.flag << " with an empty slot";
    EXPECT_TRUE(slotCalls().empty());

    setErrorStatus(fresh.get(), nullptr);
    row.fill(fresh.get());
    flagCall(fresh.get(), row.flag);
    EXPECT_EQ(getErrorStatus(fresh.get()), nullptr) << "flag " << row.flag;
    // Compares the whole log, so a slot called twice fails as surely as one called with wrong
    // arguments.
    EXPECT_EQ(slotCalls(), std::vector<std::string>{row.call}) << "flag " << row.flag;
  }
}

TEST_F(FlagFixture, SecondaryRowsWithoutASecondaryTableSetTheirText) {
  // With no second table there is no slot to look into, and the call must give the same text as
  // for an empty slot.
  c->methods2 = nullptr;
  flagCall(c.get(), 128);
  EXPECT_STREQ(getErrorStatus(c.get()), "Unexpected call to mdlSetInputPortFrameData");
}

// A width method and a dimension method share one slot per direction, and the flag bit says which
// signature the stored pointer has. Each flag appears with both states: 115 calls the slot with
// the bit clear and reports its text with the bit set; 126 does the reverse.
TEST_F(FlagFixture, SharedWidthSlotsFollowTheDimensionInfoFlag) {
  struct Case {
    int flag;
    bool dimsFlag;
    const char *call;  // null: the row's text instead
    const char *message;
  } cases[] = {
      {115, false, "port 1 value 42", nullptr},
      {115, true, nullptr, "Unexpected call to mdlSetInputPortWidth"},
      {116, false, "port 1 value 42", nullptr},
      {116, true, nullptr, "Unexpected call to mdlSetOutputPortWidth"},
      {126, true, "port 1 width 4", nullptr},
      {126, false, nullptr, "Unexpected call to mdlSetInputPortDimensionInfo"},
      {127, true, "port 1 width 4", nullptr},
      {127, false, nullptr, "Unexpected call to mdlSetOutputPortDimensionInfo"},
  };
  for (const Case &fc : cases) {
    slotCalls().clear();
    setErrorStatus(c.get(), nullptr);
    const bool widthRow = fc.flag < 120;
    // The recorder always matches the bit set below. Calling a function through a pointer of the
    // wrong type is undefined, so the slot's real signature and the bit must change together.
    const MdlAnyMethod method = fc.dimsFlag ? reinterpret_cast<MdlAnyMethod>(&recordPortDims)
                                            : reinterpret_cast<MdlAnyMethod>(&recordPortValue);
    c->flags = fc.dimsFlag ? kSsFlagDimsInfoMethods : 0u;
    c->methods.mdlSetInputPortWidthOrDimensionInfo = method;
    c->methods.mdlSetOutputPortWidthOrDimensionInfo = method;
    flagCall(c.get(), fc.flag);
    if (fc.call != nullptr) {
      EXPECT_EQ(getErrorStatus(c.get()), nullptr) << "flag " << fc.flag;
      EXPECT_EQ(slotCalls(), std::vector<std::string>{fc.call}) << "flag " << fc.flag;
    } else {
      EXPECT_STREQ(getErrorStatus(c.get()), fc.message) << "flag " << fc.flag << (widthRow ? " width" : " dims");
      EXPECT_TRUE(slotCalls().empty());
    }
    // An empty slot gives the text in every state of the flag.
    c->methods.mdlSetInputPortWidthOrDimensionInfo = nullptr;
    c->methods.mdlSetOutputPortWidthOrDimensionInfo = nullptr;
    setErrorStatus(c.get(), nullptr);
    flagCall(c.get(), fc.flag);
    EXPECT_NE(getErrorStatus(c.get()), nullptr) << "flag " << fc.flag << " with an empty slot";
  }
}

TEST_F(FlagFixture, StartRunsTheBlocksOwnStartWhenTheSlotIsFilled) {
  c.allocateSignals(2);
  // Nonzero values make a start visible: they survive the call with an empty slot and become zero
  // once the slot is filled.
  c.work(1) = {5, 6};
  flagCall(c.get(), 117);
  EXPECT_STREQ(getErrorStatus(c.get()), "Unexpected call to mdlStart");
  EXPECT_EQ(c.work(1), (std::vector<std::int32_t>{5, 6}));

  setErrorStatus(c.get(), nullptr);
  // The slot acts only as a switch here. Its content, recordContext, must not run; the block's own
  // mdlStart does the work.
  c->methods.mdlStart = recordContext;
  flagCall(c.get(), 117);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  EXPECT_TRUE(slotCalls().empty()) << "not the function in the slot";
  EXPECT_EQ(c.work(1), (std::vector<std::int32_t>{0, 0}));
}

TEST_F(FlagFixture, OutputsAndSampleTimesRunTheBlocksOwnMethods) {
  c.allocateSignals(1);
  for (std::int32_t i = 0; i < 6; ++i) c.setParam(i, 1.0);
  c.outputs[0].dataTypeId = kDataTypeInt32;  // fraction length 0: Kp converts to 1
  c.input(0)[0] = 7;
  // Flag 104 takes no port, so a negative or large port argument must not change the result.
  for (std::int32_t port : {-2, 3}) {
    c->sizes[kSizePortArgument] = port;
    // Output and work vectors go back to zero before each pass, so the second neither inherits
    // controller state nor passes on the 1 left by the first.
    c.output()[0] = 0;
    c.work(0)[0] = 0;
    c.work(1)[0] = 0;
    c.work(2)[0] = 0;
    flagCall(c.get(), 104);
    EXPECT_EQ(c.output()[0], 1) << "7 limited to OutHigh 1, port argument " << port;
  }
  flagCall(c.get(), 101);
  EXPECT_EQ(c.sampleTimes[0], -1.0);
  EXPECT_EQ(c.offsetTimes[0], 1.0);
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
}

TEST(FlagAfterRegistration, WidthFlagsFailAndDimensionFlagsReachTheBlock) {
  BlockContext c;
  ArrayPtr marker(mxCreateDoubleMatrix(2, 1, mxREAL));
  mxGetPr(marker.get())[0] = static_cast<double>(reinterpret_cast<std::uintptr_t>(c.get()));
  mxGetPr(marker.get())[1] = 5200229.0;
  ArrayPtr zero(mxCreateDoubleScalar(0)), e(mxCreateDoubleMatrix(0, 0, mxREAL));
  const mxArray *prhs[] = {e.get(), marker.get(), e.get(), zero.get()};
  mxArray *plhs[1] = {nullptr};
  {
    korvalin::standin::MexCallScope scope;
    mexFunction(0, plhs, 4, prhs);
  }
  mxDestroyArray(plhs[0]);

  // Registration stored the dimension method in the shared slot and set the flag bit, so the width
  // flag finds nothing it may call.
  flagCall(c.get(), 115);
  EXPECT_STREQ(getErrorStatus(c.get()), "Unexpected call to mdlSetInputPortWidth");
  setErrorStatus(c.get(), nullptr);

  // A 2 x 2 x 2 shape: width 8 in 3 dimensions, one more than the block accepts. The record is
  // still stored on the port before the error shows.
  const std::int32_t three[] = {2, 2, 2};
  const DimsInfo cube{8, 3, three};
  c->sizes[kSizePortArgument] = 1;
  c->flagArgs.dims = &cube;
  flagCall(c.get(), 126);
  EXPECT_STREQ(getErrorStatus(c.get()), "Input must be 1-D or 2-D.");
  EXPECT_EQ(c.inputs[1].numDimensions, 3) << "the block's dimension method stored the record on port 1";
}

TEST(FlagCalls, TextsOfTheReportingMethods) {
  BlockContext c;
  reportMissingZeroCrossings(c.get());
  EXPECT_STREQ(getErrorStatus(c.get()),
               "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
               "mdlZeroCrossings routine");
  // No reset in between: the second report must replace the text of the first.
  reportMissingNextVarHit(c.get());
  EXPECT_STREQ(getErrorStatus(c.get()),
               "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
               "mdlGetTimeOfNextVarHit routine");
}

}  // namespace
}  // namespace korvalin
