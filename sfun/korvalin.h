// The block's methods and the gateway's functions, for the tests that call
// them on a stand-in context. Inside the module they have hidden visibility;
// only mexFunction is exported.
#pragma once

#include <cstdint>

#include "host/simstruct.h"

namespace korvalin {

// The S-function name, under which the host must load the module.
inline constexpr char kSFunctionName[] = "korvalin";

// Declaration.
bool setAndCheckNumParams(SimStruct *S, std::int32_t n);
void mdlInitializeSizes(SimStruct *S);
void mdlInitializeSampleTimes(SimStruct *S);
void mdlSetWorkWidths(SimStruct *S);
// The block's empty method, installed as mdlCheckParameters and as mdlTerminate.
void emptyMethod(SimStruct *S);

// Port data types.
void mdlSetInputPortDataType(SimStruct *S, std::int32_t port, std::int32_t dataTypeId);
void mdlSetOutputPortDataType(SimStruct *S, std::int32_t port, std::int32_t dataTypeId);

// Port dimensions and frames.
bool isInputPort1Dor2D(const SimStruct *S, std::int32_t port);
bool allInputPortsSized(const SimStruct *S);
void mdlSetInputPortDimensionInfo(SimStruct *S, std::int32_t port, const DimsInfo *dims);
void mdlSetOutputPortDimensionInfo(SimStruct *S, std::int32_t port, const DimsInfo *dims);
void mdlSetInputPortFrameData(SimStruct *S, std::int32_t port, std::int32_t frameData);

// Controller.
void mdlStart(SimStruct *S);
void mdlOutputs(SimStruct *S, std::int32_t tid);

// Gateway.
void processSizesCall(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
SimStruct *createCmdLineSimStruct(int nrhs, const mxArray *prhs[]);
std::int32_t cmdLineSetNumInputPorts(void *context, std::int32_t n);
std::int32_t cmdLineSetNumOutputPorts(void *context, std::int32_t n);
void reportMissingZeroCrossings(SimStruct *S);
void reportMissingNextVarHit(SimStruct *S);
void dispatchFlagCall(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

}  // namespace korvalin

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);
