// The block's declaration: parameters, ports, sample time, options, work vectors.
#include <cstdint>

#include "host/simstruct.h"
#include "sfun/block_internal.h"
#include "sfun/dialog_params.h"
#include "sfun/korvalin.h"

namespace korvalin {

namespace {

// The options word the block declares; the host gives the bits their meaning.
constexpr std::uint32_t kBlockOptions = kSsOptionBit1 | kSsOptionBit21 | kSsOptionBit26 | kSsOptionBit29;
// The order in which the parameters are marked not tunable: OutHigh before
// OutLow.
constexpr std::int32_t kNotTunableOrder[kNumDialogParams] = {kParamKp, kParamKi,      kParamKsat,
                                                             kParamKd, kParamOutHigh, kParamOutLow};

// The settings every input port starts with, in the order they are declared.
// Returns false when the host refuses the dimension record.
bool declareInputPort(SimStruct *S, std::int32_t port) {
  if (setInputPortDimensionInfo(S, port, &kDynamicDimensions) == 0) return false;
  setInputPortFrameData(S, port, -1);
  setInputPortDirectFeedThrough(S, port, 1);
  setInputPortComplexSignal(S, port, 0);
  setInputPortDataType(S, port, kDataTypeDynamic);
  setInputPortOptimOpts(S, port, 1);
  setInputPortOverWritable(S, port, 0);
  setInputPortRequiredContiguous(S, port, 1);
  return true;
}

bool declareOutputPort(SimStruct *S, std::int32_t port) {
  if (setOutputPortDimensionInfo(S, port, &kDynamicDimensions) == 0) return false;
  setOutputPortFrameData(S, port, -1);
  setOutputPortComplexSignal(S, port, 0);
  setOutputPortDataType(S, port, kDataTypeDynamic);
  setOutputPortOptimOpts(S, port, 1);
  return true;
}

}  // namespace

// The parameter check is empty: the block accepts any values. Its presence
// in the context still matters to setAndCheckNumParams. It serves as
// mdlTerminate too, since the block holds nothing to release.
void emptyMethod(SimStruct *) {}

bool setAndCheckNumParams(SimStruct *S, std::int32_t n) {
  setNumParams(S, n);
  if (n <= 0) return getParamCount(S) == n;
  if (getParamCount(S) != n) return false;
  if (S->methods.mdlCheckParameters == nullptr) {
    setErrorStatus(S, "Parameters passed to S-Function, but mdlCheckParameters not present.");
    return false;
  }
  S->methods.mdlCheckParameters(S);
  // An error already standing before the check counts as a failed check too.
  return getErrorStatus(S) == nullptr;
}

void mdlInitializeSizes(SimStruct *S) {
  if (!setAndCheckNumParams(S, kNumDialogParams)) return;
  for (std::int32_t param : kNotTunableOrder) setParamNotTunable(S, param);

  if (setNumInputPorts(S, 2) == 0) return;
  if (!declareInputPort(S, 0)) return;
  if (!declareInputPort(S, 1)) return;

  if (setNumOutputPorts(S, 1) == 0) return;
  if (!declareOutputPort(S, 0)) return;

  setNumSampleTimes(S, 1);
  setNumDWork(S, 0);
  setOptions(S, kBlockOptions);
}

// Inherited from the driving signal.
void mdlInitializeSampleTimes(SimStruct *S) {
  setSampleTime(S, 0, -1.0);
  setOffsetTime(S, 0, 1.0);
}

void mdlSetWorkWidths(SimStruct *S) {
  if (!checkModelIsServable(S)) return;

  const std::int32_t width = getInputPortWidth(S, 0);
  if (!hostProvidesSetNumDWork(S)) return;
  if (setNumDWorkThroughHost(S, kNumWorkVectors) == 0) return;
  for (std::int32_t i = 0; i < kNumWorkVectors; ++i) {
    setDWorkName(S, i, kWorkVectorNames[i]);
    setDWorkWidth(S, i, width);
    setDWorkDataType(S, i, kDataTypeInt32);
    setDWorkComplexSignal(S, i, 0);
  }
}

}  // namespace korvalin
