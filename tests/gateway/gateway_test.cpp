// The entry point: argument checks, registration, the sizes vector and the
// dispatch of flag calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sfun/dialog_params.h"
#include "sfun/korvalin.h"
#include "standin/mx/mx_host.h"
#include "fixtures/block_context.h"

namespace korvalin {
namespace {

using standin::MexCallScope;
using standin::MexError;
using testing::ArrayPtr;
using testing::BlockContext;

// Common start or middle of the expected error texts, so that a change to the label is made in one
// place.
const std::string kLabel = "MEX level2 S-function \"korvalin\"";

ArrayPtr scalar(double value) { return ArrayPtr(mxCreateDoubleScalar(value)); }
ArrayPtr empty() { return ArrayPtr(mxCreateDoubleMatrix(0, 0, mxREAL)); }

// A double holds integers exactly up to 2^53, so an address below that comes back unchanged when
// it is converted to a pointer again.
double addressOf(SimStruct *S) { return static_cast<double>(reinterpret_cast<std::uintptr_t>(S)); }

// An array of a class that holds no doubles (cell, struct, function handle,
// object): the stand-in aborts on a data read of the last two, as Octave does.
ArrayPtr ofClass(mxClassID classId, mwSize rows, mwSize columns) {
  const mwSize dims[2] = {rows, columns};
  return ArrayPtr(standin::createArrayOfClass(classId, 2, dims, mxREAL));
}

// A sparse column whose stored elements are the values given, in rows 0, 1, ...
ArrayPtr sparseColumn(mwSize rows, std::vector<double> stored) {
  // Value i goes to row i, so rows must be at least the number of stored values. Rows may exceed
  // it: two rows with one value give an array of two elements whose data holds a single double.
  ArrayPtr array(mxCreateSparse(rows, 1, stored.size(), mxREAL));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    mxGetPr(array.get())[i] = stored[i];
    mxGetIr(array.get())[i] = i;
  }
  // Marks the end of column 0; without it the values written above would not count as stored.
  mxGetJc(array.get())[1] = stored.size();
  return array;
}

// Data is stored by column, so elements 0 and 1 are the first column whatever the column count,
// and further columns stay zero. The count must be at least 1, or there would be no room for the
// two writes.
ArrayPtr markerFor(SimStruct *S, mwSize columns = 1, double version = 5200229.0) {
  ArrayPtr marker(mxCreateDoubleMatrix(2, columns, mxREAL));
  mxGetPr(marker.get())[0] = static_cast<double>(reinterpret_cast<std::uintptr_t>(S));
  mxGetPr(marker.get())[1] = version;
  return marker;
}

// The outcome of one sizes call: the error text, or the sizes vector.
struct SizesCall {
  // Empty means that the call raised no error, which is why tests compare it with "" for success.
  std::string error;
  std::vector<double> sizes;
};

// Runs mexFunction and turns a raised MexError into text, so a test can compare outcomes instead
// of catching exceptions. A returned vector is checked for its 38 x 1 shape, copied and destroyed
// here, so callers own no arrays.
SizesCall callSizes(int nlhs, std::vector<const mxArray *> prhs) {
  // Two slots, so that a call may ask for two results, which one of the tests does to provoke the
  // error.
  mxArray *plhs[2] = {nullptr, nullptr};
  SizesCall result;
  try {
    MexCallScope scope;
    mexFunction(nlhs, plhs, static_cast<int>(prhs.size()), prhs.data());
  } catch (const MexError &error) {
    result.error = error.what();
  }
  // Stays null when the error came before the result was created; sizes is then left empty.
  if (plhs[0] != nullptr) {
    result.sizes.assign(mxGetPr(plhs[0]), mxGetPr(plhs[0]) + mxGetNumberOfElements(plhs[0]));
    EXPECT_EQ(mxGetM(plhs[0]), 38u);
    EXPECT_EQ(mxGetN(plhs[0]), 1u);
    mxDestroyArray(plhs[0]);
  }
  return result;
}

// Passes an empty array where a registration marker would be, which makes this a command-line
// call. Extra arguments follow FLAG as block parameters with the values 0, 1, 2 and so on.
SizesCall commandLineCall(const mxArray *flag, int nlhs = 1, int extraArgs = 0) {
  ArrayPtr e = empty();
  std::vector<const mxArray *> prhs{e.get(), e.get(), e.get(), flag};
  // Owns the parameter arrays until the call is over, since prhs holds bare pointers. Growth of
  // this vector moves only the owners, not the arrays they point to.
  std::vector<ArrayPtr> params;
  for (int i = 0; i < extraArgs; ++i) {
    params.push_back(scalar(i));
    prhs.push_back(params.back().get());
  }
  return callSizes(nlhs, prhs);
}

TEST(SizesCall, ArgumentChecksInOrderWithTheirTexts) {
  ArrayPtr zero = scalar(0);
  ArrayPtr e = empty();
  // This call breaks both rules, with three arguments and two results, so the text shows which
  // check comes first.
  EXPECT_EQ(callSizes(2, {e.get(), e.get(), e.get()}).error,
            kLabel + " must be called with at least 4 right hand arguments")
      << "the argument count is tested before the result count";
  EXPECT_EQ(callSizes(2, {e.get(), e.get(), e.get(), zero.get()}).error,
            kLabel + " called with too many left hand arguments");
  EXPECT_EQ(commandLineCall(zero.get(), 0).error, "");
  EXPECT_EQ(commandLineCall(zero.get(), 1).error, "");
}

TEST(SizesCall, FlagMustBeARealDoubleInteger) {
  const std::string notInteger = "The 4th right hand argument, FLAG, passed to " + kLabel + " must be an integer";
  ArrayPtr twoElements(mxCreateDoubleMatrix(1, 2, mxREAL));
  ArrayPtr complex(mxCreateDoubleMatrix(1, 1, mxCOMPLEX));
  ArrayPtr int32(mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL));
  ArrayPtr single(mxCreateNumericMatrix(1, 1, mxSINGLE_CLASS, mxREAL));
  ArrayPtr text(mxCreateString("0"));
  // The flag pointers are borrowed: the named arrays around this table must stay alive until the
  // loop at the end has run.
  struct Case {
    const char *why;
    const mxArray *flag;
    std::string error;
  };
  ArrayPtr sparseZero = sparseColumn(1, {0.0}), handle = ofClass(mxFUNCTION_CLASS, 1, 1),
           object = ofClass(mxUNKNOWN_CLASS, 1, 1), cell = ofClass(mxCELL_CLASS, 1, 1);
  ArrayPtr e = empty(), half = scalar(0.5), nan = scalar(std::nan("")), big = scalar(4294967296.0),
           inf = scalar(INFINITY), three = scalar(3), negZero = scalar(-0.0), big31 = scalar(2147483648.0),
           minusOne = scalar(-1);
  // Two texts separate two checks. A value that is no real, full, 32-bit integer double gets the
  // first; 3 and -1 pass that check and fail only because a sizes call accepts nothing but 0.
  // Negative zero compares equal to 0 and is accepted.
  const Case cases[] = {
      {"empty", e.get(), notInteger},
      {"two elements", twoElements.get(), notInteger},
      {"complex", complex.get(), notInteger},
      {"int32 class", int32.get(), notInteger},
      {"single class", single.get(), notInteger},
      {"char class", text.get(), notInteger},
      {"sparse 0: a sparse array is no full double", sparseZero.get(), notInteger},
      {"function handle, told by its class before any data read", handle.get(), notInteger},
      {"object", object.get(), notInteger},
      {"cell", cell.get(), notInteger},
      {"0.5", half.get(), notInteger},
      {"NaN", nan.get(), notInteger},
      {"infinity", inf.get(), notInteger},
      {"4294967296", big.get(), notInteger},
      {"2^31 is beyond 32 signed bits", big31.get(), notInteger},
      {"3 is an integer but no valid flag", three.get(), "Invalid flag passed to " + kLabel},
      {"-1", minusOne.get(), "Invalid flag passed to " + kLabel},
      {"-0 counts as 0", negZero.get(), ""},
  };
  for (const Case &c : cases) EXPECT_EQ(commandLineCall(c.flag).error, c.error) << c.why;
}

TEST(SizesCall, CommandLineVectorHoldsOnlyCountVersionAndOptionBit) {
  ArrayPtr zero = scalar(0);
  // Runs past the block's six parameters on both sides. The vector is the same for every count,
  // the matching one included, so a command-line call never shows a full declaration.
  for (int params = 0; params <= 8; ++params) {
    const SizesCall call = commandLineCall(zero.get(), 1, params);
    ASSERT_EQ(call.error, "");
    ASSERT_EQ(call.sizes.size(), 38u);
    for (int i = 0; i < 38; ++i) {
      // Element 7 is the expected parameter count, 19 the version and 23 the option bit 8192,
      // which is 0x2000; every other element must be zero.
      const double expected = i == 7 ? 6 : i == 19 ? 5200229 : i == 23 ? 8192 : 0;
      EXPECT_EQ(call.sizes[static_cast<std::size_t>(i)], expected) << "element " << i << ", " << params << " params";
    }
  }
  EXPECT_EQ(standin::liveCallocBlocks(), 0u) << "the command-line context lives for its call only";
}

// Takes the marker by value and so keeps it alive through the call. The marker goes in as the
// second argument, with FLAG 0 as for a command-line call, so the marker alone decides between the
// two.
SizesCall registration(ArrayPtr marker) {
  ArrayPtr zero = scalar(0), e = empty();
  return callSizes(1, {e.get(), marker.get(), e.get(), zero.get()});
}

TEST(Registration, CompleteDeclarationReturnsTheBlocksSizes) {
  BlockContext c;
  const SizesCall call = registration(markerFor(c.get()));
  ASSERT_EQ(call.error, "");
  EXPECT_EQ(call.sizes[2], 1);
  EXPECT_EQ(call.sizes[3], 2);
  EXPECT_EQ(call.sizes[6], 1);
  EXPECT_EQ(call.sizes[7], 6);
  EXPECT_EQ(call.sizes[19], 5200229);
  // The vector and the context must agree: 0x24200002 with 0x2000 added is 0x24202002, the value
  // read from the context below.
  EXPECT_EQ(call.sizes[23], 0x24200002 | 0x2000);
  EXPECT_EQ(getOptions(c.get()), 0x24202002u) << "the host's context keeps the bit";
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
  // This bit tells later flag calls that the shared slots hold dimension methods, so it belongs
  // with the two casts checked below.
  EXPECT_NE(c->flags & kSsFlagDimsInfoMethods, 0u);

  const ModelMethods &m = c->methods;
  EXPECT_EQ(m.mdlInitializeSizes, &mdlInitializeSizes);
  EXPECT_EQ(m.mdlSetInputPortWidthOrDimensionInfo, reinterpret_cast<MdlAnyMethod>(&mdlSetInputPortDimensionInfo));
  EXPECT_EQ(m.mdlSetOutputPortWidthOrDimensionInfo, reinterpret_cast<MdlAnyMethod>(&mdlSetOutputPortDimensionInfo));
  EXPECT_EQ(m.mdlSetInputPortDataType, &mdlSetInputPortDataType);
  EXPECT_EQ(m.mdlSetOutputPortDataType, &mdlSetOutputPortDataType);
  EXPECT_EQ(c.methods2.mdlSetInputPortFrameData, &mdlSetInputPortFrameData);
  EXPECT_EQ(m.mdlSetWorkWidths, &mdlSetWorkWidths);
  EXPECT_EQ(m.mdlInitializeSampleTimes, &mdlInitializeSampleTimes);
  EXPECT_EQ(m.mdlStart, &mdlStart);
  // Slots for which the block has no work of its own get a filler: an empty method here and for
  // terminate, a reporting method for the next hit and the zero crossings.
  EXPECT_EQ(m.mdlCheckParameters, &emptyMethod);
  EXPECT_EQ(m.mdlGetTimeOfNextVarHit, &reportMissingNextVarHit);
  EXPECT_EQ(m.mdlOutputs, &mdlOutputs);
  EXPECT_EQ(m.mdlZeroCrossings, &reportMissingZeroCrossings);
  EXPECT_EQ(m.mdlTerminate, &emptyMethod);
  // Slots the block has no method for stay as the host had them.
  EXPECT_EQ(m.mdlSetInputPortSampleTime, nullptr);
  EXPECT_EQ(m.mdlSetInputPortComplexSignal, nullptr);
  EXPECT_EQ(c.methods2.mdlSetDefaultPortDataTypes, nullptr);
}

TEST(Registration, NegativeEntriesReadBackUnsignedAtTheUnsignedPositions) {
  BlockContext c(5);  // the declaration stops at the parameter count
  // Filling every entry with -1 shows which ones registration writes and how each one is read
  // back.
  for (std::int32_t &entry : c->sizes) entry = -1;
  const SizesCall call = registration(markerFor(c.get()));
  ASSERT_EQ(call.error, "");
  for (int i = 0; i < 38; ++i) {
    double expected = -1;
    if (i == 7) expected = 6;
    if (i == 19) expected = 5200229;
    // A 32-bit -1 read as unsigned is 4294967295. Element 23 gets there too, since adding the
    // option bit to a word with all bits set changes nothing.
    if ((i >= 15 && i <= 18) || i == 23) expected = 4294967295.0;
    EXPECT_EQ(call.sizes[static_cast<std::size_t>(i)], expected) << "element " << i;
  }
}

TEST(Registration, NameMismatchInstallsNothing) {
  // One letter too many, one too few, no name at all and a different case: the comparison must be
  // exact.
  for (const char *name : {"korvalinx", "korvali", "", "Korvalin"}) {
    BlockContext c;
    c.modelName = name;
    // The context keeps a bare pointer into the string, and assigning the string may move its
    // characters, so the pointer has to be taken again.
    c->modelName = c.modelName.c_str();
    const SizesCall call = registration(markerFor(c.get()));
    EXPECT_EQ(call.error, std::string("S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME "
                                      "korvalin\", whereas name of the S-function MEX file is \"") +
                              name + "\". The source needs to be updated");
    EXPECT_EQ(c->methods.mdlInitializeSizes, nullptr) << name;
    EXPECT_EQ(c->flags, 0u) << name;
  }
}

TEST(Registration, OverlongNameIsCutToTheMessageBuffer) {
  BlockContext c;
  c.modelName = std::string(1000, 'x');
  c->modelName = c.modelName.c_str();
  const SizesCall call = registration(markerFor(c.get()));
  // 255 characters and a terminator fill 256 bytes. The name alone has 1000, so the end of the
  // sentence is lost and only the start is checked.
  EXPECT_EQ(call.error.size(), 255u);
  EXPECT_EQ(call.error.rfind("S-function name mismatch.", 0), 0u);
}

TEST(Registration, WhatCountsAsAMarker) {
  struct Case {
    const char *why;
    // A builder instead of a finished array, because the marker must hold the address of the
    // context that the loop creates for its own case.
    std::function<ArrayPtr(SimStruct *)> make;
    bool registers;
  };
  const double version = 5200229.0;
  const Case cases[] = {
      {"2 x 1 with the version", [](SimStruct *S) { return markerFor(S); }, true},
      {"2 x 3: the columns are not examined", [](SimStruct *S) { return markerFor(S, 3); }, true},
      {"one unit in the last place above the version",
       [version](SimStruct *S) { return markerFor(S, 1, std::nextafter(version, 1e9)); }, false},
      {"one row", [](SimStruct *S) {
         ArrayPtr m(mxCreateDoubleMatrix(1, 2, mxREAL));
         mxGetPr(m.get())[0] = static_cast<double>(reinterpret_cast<std::uintptr_t>(S));
         mxGetPr(m.get())[1] = 5200229.0;
         return m;
       }, false},
      {"2 x 0 holds no data", [](SimStruct *) { return ArrayPtr(mxCreateDoubleMatrix(2, 0, mxREAL)); }, false},
      {"int8 2 x 1 holds too few bytes to read",
       [](SimStruct *) { return ArrayPtr(mxCreateNumericMatrix(2, 1, mxINT8_CLASS, mxREAL)); }, false},
      {"2 x 1 x 2: the columns span the trailing dimensions", [](SimStruct *S) {
         // The data is that of a valid marker in its first two elements; the third dimension only
         // adds elements behind them.
         const mwSize dims[3] = {2, 1, 2};
         ArrayPtr m(mxCreateNumericArray(3, dims, mxDOUBLE_CLASS, mxREAL));
         mxGetPr(m.get())[0] = addressOf(S);
         mxGetPr(m.get())[1] = 5200229.0;
         return m;
       }, true},
      {"complex 2 x 1 with the address and the version", [](SimStruct *S) {
         ArrayPtr m(mxCreateDoubleMatrix(2, 1, mxCOMPLEX));
         mxGetPr(m.get())[0] = addressOf(S);
         mxGetPr(m.get())[1] = 5200229.0;
         return m;
       }, false},
      {"sparse 2 x 1 storing the address and the version: sparse is no full double",
       [](SimStruct *S) { return sparseColumn(2, {addressOf(S), 5200229.0}); }, false},
      {"sparse 2 x 1 with one stored element: its data holds one double, not two",
       [](SimStruct *) { return sparseColumn(2, {5200229.0}); }, false},
      {"int64 2 x 1 holding the bytes of the address and the version: its class makes it no marker",
       [](SimStruct *S) {
         ArrayPtr m(mxCreateNumericMatrix(2, 1, mxINT64_CLASS, mxREAL));
         const double words[2] = {addressOf(S), 5200229.0};
         // Copies the raw bytes of two doubles into the integer array, so the data matches a valid
         // marker bit for bit and only the class differs.
         std::memcpy(mxGetData(m.get()), words, sizeof words);
         return m;
       }, false},
      {"cell 2 x 1", [](SimStruct *) { return ofClass(mxCELL_CLASS, 2, 1); }, false},
      {"struct 2 x 1", [](SimStruct *) { return ofClass(mxSTRUCT_CLASS, 2, 1); }, false},
      {"function handle 2 x 1: told by its class, its data is never asked for",
       [](SimStruct *) { return ofClass(mxFUNCTION_CLASS, 2, 1); }, false},
      {"object 2 x 1", [](SimStruct *) { return ofClass(mxUNKNOWN_CLASS, 2, 1); }, false},
  };
  for (const Case &mc : cases) {
    BlockContext c;
    const SizesCall call = registration(mc.make(c.get()));
    // An array that is no marker is not an error; the call goes on as a command-line call, which
    // the zero port count below confirms.
    EXPECT_EQ(call.error, "") << mc.why;
    EXPECT_EQ(c->methods.mdlOutputs != nullptr, mc.registers) << mc.why;
    // A command-line call stops at its parameter check and declares no ports.
    EXPECT_EQ(call.sizes[3], mc.registers ? 2 : 0) << mc.why;
  }
}

// A marker that names no possible context is a fault of the caller, raised
// before anything is installed or returned; it is not a command-line call.
TEST(Registration, MarkerWithoutAPossibleContextAddressIsAnError) {
  const std::string invalid =
      "The context address in the registration marker passed to " + kLabel + " is not valid";
  struct Case {
    const char *why;
    double address;
  };
  // Each address is paired with the right version, so the array does count as a marker and the
  // address is the only thing left to refuse.
  const Case cases[] = {
      {"0", 0.0},
      {"-0", -0.0},
      {"0.5 truncates to 0", 0.5},
      {"negative", -4096.0},
      {"NaN", std::nan("")},
      {"infinity", INFINITY},
      {"minus infinity", -INFINITY},
      {"2^64 is beyond the pointer width", 18446744073709551616.0},
      {"1e300", 1e300},
  };
  for (const Case &ac : cases) {
    ArrayPtr marker(mxCreateDoubleMatrix(2, 1, mxREAL));
    mxGetPr(marker.get())[0] = ac.address;
    mxGetPr(marker.get())[1] = 5200229.0;
    const SizesCall call = registration(std::move(marker));
    EXPECT_EQ(call.error, invalid) << ac.why;
    // The error must come before the result exists, so no half-filled vector reaches the caller.
    EXPECT_TRUE(call.sizes.empty()) << ac.why << ": no sizes vector";
  }
  EXPECT_EQ(standin::liveCallocBlocks(), 0u) << "no command-line context was made";
}

TEST(CommandLineContext, IsSizesOnlyAndHoldsTheArgumentsThemselves) {
  MexCallScope scope;
  ArrayPtr e = empty(), a = scalar(1.5), b = scalar(2.5);
  // Four leading arguments and two parameters: 6 - 4 = 2, and parameter 0 is the fifth argument.
  const mxArray *prhs[] = {e.get(), e.get(), e.get(), e.get(), a.get(), b.get()};
  SimStruct *S = createCmdLineSimStruct(6, prhs);
  EXPECT_EQ(getSimulationMode(S), 1);
  EXPECT_EQ(S->root, S);
  EXPECT_STREQ(getModelName(S), "korvalin");
  EXPECT_STREQ(getBlockPath(S), "korvalin");
  EXPECT_EQ(getParamCount(S), 2);
  // Compares pointers, not values: the context refers to the caller's arrays, so these must
  // outlive its use.
  EXPECT_EQ(getParam(S, 0), a.get());
  EXPECT_EQ(getParamValue(S, 1), 2.5);
  // Without a second table, dispatch has to check this pointer before it looks for a slot there.
  EXPECT_EQ(S->methods2, nullptr);
  EXPECT_EQ(S->methods.mdlCheckParameters, nullptr);

  // These calls build on each other. The refused count comes first, while the flags are still 0;
  // after an accepted count the port bit is set and could no longer show that a refusal changes
  // nothing.
  EXPECT_EQ(cmdLineSetNumInputPorts(S, -1), 0);
  EXPECT_EQ(S->flags, 0u) << "a refused count changes nothing";
  EXPECT_EQ(cmdLineSetNumInputPorts(S, 0), 1);
  // A count of 0 is accepted, yet there are no records, so code that walks the ports must go by
  // the count.
  EXPECT_EQ(S->inputPorts, nullptr);
  EXPECT_EQ(cmdLineSetNumOutputPorts(S, 3), 1);
  EXPECT_EQ(getNumOutputPorts(S), 3);
  EXPECT_EQ(S->flags, kSsFlagPortCountSet);
  ASSERT_NE(S->outputPorts, nullptr);
  // Checks the last of the three records, which also shows that the block reaches that far.
  EXPECT_EQ(S->outputPorts[2].width, 0) << "records are zeroed";
}

TEST(CommandLineContext, FewerThanFiveArgumentsGiveNoParameters) {
  MexCallScope scope;
  ArrayPtr e = empty();
  const mxArray *prhs[] = {e.get(), e.get(), e.get(), e.get()};
  SimStruct *S = createCmdLineSimStruct(4, prhs);
  EXPECT_EQ(getParamCount(S), 0);
  // Null rather than a pointer past the end of prhs, which has nothing after FLAG here.
  EXPECT_EQ(S->dialogParams, nullptr);
}

}  // namespace
}  // namespace korvalin
