// The operations on the block context that the module uses; the records
// themselves are in host/simstruct_records.h.
//
// The host owns the context and everything it points to: port records,
// dimension sizes, signal buffers, work vectors, sample times, parameter
// arrays, and the secondary method table. The module reads and writes them
// only through the operations below and never frees anything.
//
// Index rules of the operations (they run on host-owned arrays whose length
// the host knows): a port, work vector, sample time or parameter index
// outside what the host allocated makes a setter do nothing and a getter
// give the value of an absent item (width -1, data type -1, attribute 0,
// signal null).
#pragma once

#include <cstdint>

#include "host/call_trace.h"
#include "host/fixpt_properties.h"
#include "host/host_api.h"
#include "host/simstruct_records.h"

KORVALIN_BEGIN_TRACED_OPERATIONS

// ---- Status -----------------------------------------------------------------

inline SimStruct *rootOf(SimStruct *S) { return S->root != nullptr ? S->root : S; }
inline const SimStruct *rootOf(const SimStruct *S) { return S->root != nullptr ? S->root : S; }

// The text must stay valid until the host has read it.
inline void setErrorStatus(SimStruct *S, const char *text) {
  KORVALIN_TRACE(S, "setErrorStatus", 0, 0);
  rootOf(S)->errorStatus = text;
}
inline const char *getErrorStatus(const SimStruct *S) { return rootOf(S)->errorStatus; }
inline std::int32_t getSimulationMode(const SimStruct *S) {
  return S->simInfo != nullptr ? S->simInfo->simMode : 0;
}
inline const char *getBlockPath(const SimStruct *S) { return S->blockPath != nullptr ? S->blockPath : ""; }
inline const char *getModelName(const SimStruct *S) { return S->modelName != nullptr ? S->modelName : ""; }

// ---- Parameters -------------------------------------------------------------

inline void setNumParams(SimStruct *S, std::int32_t n) {
  KORVALIN_TRACE(S, "setNumParams", 0, n);
  S->sizes[kSizeNumParams] = n;
}
inline std::int32_t getNumParams(const SimStruct *S) { return S->sizes[kSizeNumParams]; }
inline std::int32_t getParamCount(const SimStruct *S) { return S->numDialogParams; }
inline const mxArray *getParam(const SimStruct *S, std::int32_t i) {
  if (i < 0 || i >= S->numDialogParams || S->dialogParams == nullptr) return nullptr;
  return S->dialogParams[i];
}

inline void setParamNotTunable(SimStruct *S, std::int32_t i) {
  KORVALIN_TRACE(S, "setParamNotTunable", i, 0);
  if (i < 0 || i >= S->numDialogParams || S->paramTunable == nullptr) return;
  S->paramTunable[i] = 0;
}

// ---- Port counts ------------------------------------------------------------

// Nonzero when the host takes the count; a host without a port-count
// function takes none.
inline std::int32_t setNumInputPorts(SimStruct *S, std::int32_t n) {
  KORVALIN_TRACE(S, "setNumInputPorts", 0, n);
  return S->setNumInputPortsFcn != nullptr ? S->setNumInputPortsFcn(S->setNumInputPortsArg, n) : 0;
}
inline std::int32_t setNumOutputPorts(SimStruct *S, std::int32_t n) {
  KORVALIN_TRACE(S, "setNumOutputPorts", 0, n);
  return S->setNumOutputPortsFcn != nullptr ? S->setNumOutputPortsFcn(S->setNumOutputPortsArg, n) : 0;
}
inline std::int32_t getNumInputPorts(const SimStruct *S) { return S->sizes[kSizeNumInputPorts]; }
inline std::int32_t getNumOutputPorts(const SimStruct *S) { return S->sizes[kSizeNumOutputPorts]; }

inline InputPortRecord *inputPort(SimStruct *S, std::int32_t port) {
  if (S->inputPorts == nullptr || port < 0 || port >= getNumInputPorts(S)) return nullptr;
  return &S->inputPorts[port];
}
inline const InputPortRecord *inputPort(const SimStruct *S, std::int32_t port) {
  return inputPort(const_cast<SimStruct *>(S), port);
}
inline OutputPortRecord *outputPort(SimStruct *S, std::int32_t port) {
  if (S->outputPorts == nullptr || port < 0 || port >= getNumOutputPorts(S)) return nullptr;
  return &S->outputPorts[port];
}
inline const OutputPortRecord *outputPort(const SimStruct *S, std::int32_t port) {
  return outputPort(const_cast<SimStruct *>(S), port);
}

// ---- Dimensions -------------------------------------------------------------

// Optional host functions: a host without them counts as success (1).
inline std::int32_t setInputPortDimensionInfo(SimStruct *S, std::int32_t port, const DimsInfo *dims) {
  KORVALIN_TRACE(S, "setInputPortDimensionInfo", port, dims != nullptr ? dims->width : 0);
  return S->setInputPortDimensionInfoFcn != nullptr ? S->setInputPortDimensionInfoFcn(S, port, dims) : 1;
}
inline std::int32_t setOutputPortDimensionInfo(SimStruct *S, std::int32_t port, const DimsInfo *dims) {
  KORVALIN_TRACE(S, "setOutputPortDimensionInfo", port, dims != nullptr ? dims->width : 0);
  return S->setOutputPortDimensionInfoFcn != nullptr ? S->setOutputPortDimensionInfoFcn(S, port, dims) : 1;
}

// ---- Port attributes --------------------------------------------------------

#define KORVALIN_INPUT_ATTRIBUTE(Name, field, store, absent)                                 \
  inline void setInputPort##Name(SimStruct *S, std::int32_t port, std::int32_t value) { \
    KORVALIN_TRACE(S, "setInputPort" #Name, port, value);                            \
    if (InputPortRecord *p = inputPort(S, port)) p->field = store(value);                 \
  }                                                                                     \
  inline std::int32_t getInputPort##Name(const SimStruct *S, std::int32_t port) {      \
    const InputPortRecord *p = inputPort(S, port);                                      \
    return p != nullptr ? static_cast<std::int32_t>(p->field) : (absent);               \
  }
#define KORVALIN_OUTPUT_ATTRIBUTE(Name, field, store, absent)                                 \
  inline void setOutputPort##Name(SimStruct *S, std::int32_t port, std::int32_t value) { \
    KORVALIN_TRACE(S, "setOutputPort" #Name, port, value);                             \
    if (OutputPortRecord *p = outputPort(S, port)) p->field = store(value);                 \
  }                                                                                      \
  inline std::int32_t getOutputPort##Name(const SimStruct *S, std::int32_t port) {      \
    const OutputPortRecord *p = outputPort(S, port);                                     \
    return p != nullptr ? static_cast<std::int32_t>(p->field) : (absent);                \
  }

// The port records hold OptimOpts in 2 bits and FrameData in 2 signed bits:
// the setters keep the low 2 bits, FrameData read as a two's-complement
// 2-bit number (so 2 reads back as -2 and 3 as -1).
inline std::int8_t lowTwoBits(std::int32_t value) {
  return static_cast<std::int8_t>(static_cast<std::uint32_t>(value) & 3u);
}
inline std::int8_t lowTwoSignedBits(std::int32_t value) {
  return static_cast<std::int8_t>((lowTwoBits(value) ^ 2) - 2);
}
inline std::int8_t asInt8(std::int32_t value) { return static_cast<std::int8_t>(value); }
inline std::int32_t asInt32(std::int32_t value) { return value; }

KORVALIN_INPUT_ATTRIBUTE(Width, width, asInt32, -1)
KORVALIN_INPUT_ATTRIBUTE(DataType, dataTypeId, asInt32, -1)
KORVALIN_INPUT_ATTRIBUTE(DirectFeedThrough, directFeedThrough, asInt8, 0)
KORVALIN_INPUT_ATTRIBUTE(ComplexSignal, complexSignal, asInt8, 0)
KORVALIN_INPUT_ATTRIBUTE(OverWritable, overWritable, asInt8, 0)
KORVALIN_INPUT_ATTRIBUTE(RequiredContiguous, requiredContiguous, asInt8, 0)
KORVALIN_INPUT_ATTRIBUTE(OptimOpts, optimOpts, lowTwoBits, 0)
KORVALIN_INPUT_ATTRIBUTE(FrameData, frameData, lowTwoSignedBits, -1)
KORVALIN_OUTPUT_ATTRIBUTE(Width, width, asInt32, -1)
KORVALIN_OUTPUT_ATTRIBUTE(DataType, dataTypeId, asInt32, -1)
KORVALIN_OUTPUT_ATTRIBUTE(ComplexSignal, complexSignal, asInt8, 0)
KORVALIN_OUTPUT_ATTRIBUTE(OptimOpts, optimOpts, lowTwoBits, 0)
KORVALIN_OUTPUT_ATTRIBUTE(FrameData, frameData, lowTwoSignedBits, -1)

#undef KORVALIN_INPUT_ATTRIBUTE
#undef KORVALIN_OUTPUT_ATTRIBUTE

inline std::int32_t getInputPortConnected(const SimStruct *S, std::int32_t port) {
  const InputPortRecord *p = inputPort(S, port);
  return p != nullptr ? p->connected : 0;
}
inline std::int32_t getOutputPortConnected(const SimStruct *S, std::int32_t port) {
  const OutputPortRecord *p = outputPort(S, port);
  return p != nullptr ? p->connected : 0;
}
inline std::int32_t getInputPortNumDimensions(const SimStruct *S, std::int32_t port) {
  const InputPortRecord *p = inputPort(S, port);
  return p != nullptr ? p->numDimensions : -1;
}
inline std::int32_t getOutputPortNumDimensions(const SimStruct *S, std::int32_t port) {
  const OutputPortRecord *p = outputPort(S, port);
  return p != nullptr ? p->numDimensions : -1;
}
// The contiguous int32 buffers; null until the host has allocated them.
inline const std::int32_t *getInputPortSignal(const SimStruct *S, std::int32_t port) {
  const InputPortRecord *p = inputPort(S, port);
  return p != nullptr ? static_cast<const std::int32_t *>(p->signal) : nullptr;
}
inline std::int32_t *getOutputPortSignal(const SimStruct *S, std::int32_t port) {
  const OutputPortRecord *p = outputPort(S, port);
  return p != nullptr ? static_cast<std::int32_t *>(p->signal) : nullptr;
}

// ---- Work vectors -----------------------------------------------------------

inline void setNumDWork(SimStruct *S, std::int32_t n) {
  KORVALIN_TRACE(S, "setNumDWork", 0, n);
  S->numDWork = n;
}
inline std::int32_t getNumDWork(const SimStruct *S) { return S->numDWork; }
// The work-width phase's host function; 0 when the host provides none.
inline bool hostProvidesSetNumDWork(const SimStruct *S) { return S->setNumDWorkFcn != nullptr; }
inline std::int32_t setNumDWorkThroughHost(SimStruct *S, std::int32_t n) {
  KORVALIN_TRACE(S, "setNumDWorkThroughHost", 0, n);
  return S->setNumDWorkFcn != nullptr ? S->setNumDWorkFcn(S, n) : 0;
}
inline DWorkRecord *dworkRecord(const SimStruct *S, std::int32_t i) {
  if (S->dwork == nullptr || i < 0 || i >= S->numDWorkRecords) return nullptr;
  return &S->dwork[i];
}
inline void setDWorkName(SimStruct *S, std::int32_t i, const char *name) {
  KORVALIN_TRACE(S, "setDWorkName", i, 0);
  if (DWorkRecord *d = dworkRecord(S, i)) d->name = name;
}
inline void setDWorkWidth(SimStruct *S, std::int32_t i, std::int32_t width) {
  KORVALIN_TRACE(S, "setDWorkWidth", i, width);
  if (DWorkRecord *d = dworkRecord(S, i)) d->width = width;
}
inline void setDWorkDataType(SimStruct *S, std::int32_t i, std::int32_t id) {
  KORVALIN_TRACE(S, "setDWorkDataType", i, id);
  if (DWorkRecord *d = dworkRecord(S, i)) d->dataTypeId = id;
}
inline void setDWorkComplexSignal(SimStruct *S, std::int32_t i, std::int32_t complexity) {
  KORVALIN_TRACE(S, "setDWorkComplexSignal", i, complexity);
  if (DWorkRecord *d = dworkRecord(S, i)) d->complexSignal = static_cast<std::int8_t>(complexity);
}
inline std::int32_t getDWorkWidth(const SimStruct *S, std::int32_t i) {
  const DWorkRecord *d = dworkRecord(S, i);
  return d != nullptr ? d->width : 0;
}
inline std::int32_t *getDWork(const SimStruct *S, std::int32_t i) {
  const DWorkRecord *d = dworkRecord(S, i);
  return d != nullptr ? static_cast<std::int32_t *>(d->data) : nullptr;
}

// ---- Timing and options -----------------------------------------------------

inline void setNumSampleTimes(SimStruct *S, std::int32_t n) {
  KORVALIN_TRACE(S, "setNumSampleTimes", 0, n);
  S->sizes[kSizeNumSampleTimes] = n;
}
inline void setSampleTime(SimStruct *S, std::int32_t i, double t) {
  KORVALIN_TRACE(S, "setSampleTime", i, t);
  if (S->sampleTimes != nullptr && i >= 0 && i < S->numSampleTimesAllocated) S->sampleTimes[i] = t;
}
inline void setOffsetTime(SimStruct *S, std::int32_t i, double t) {
  KORVALIN_TRACE(S, "setOffsetTime", i, t);
  if (S->offsetTimes != nullptr && i >= 0 && i < S->numSampleTimesAllocated) S->offsetTimes[i] = t;
}
inline void setOptions(SimStruct *S, std::uint32_t word) {
  KORVALIN_TRACE(S, "setOptions", 0, word);
  S->sizes[kSizeOptions] = static_cast<std::int32_t>(word);
}
inline std::uint32_t getOptions(const SimStruct *S) {
  return static_cast<std::uint32_t>(S->sizes[kSizeOptions]);
}

// ---- Data types -------------------------------------------------------------

inline bool hostProvidesDataTypeSize(const SimStruct *S) {
  return S->dataTypeAccess != nullptr && S->dataTypeAccess->getDataTypeSizeFcn != nullptr;
}
// Bytes per value of the type; 0 when the host has no size operation.
inline std::int32_t getDataTypeSize(const SimStruct *S, std::int32_t id) {
  if (!hostProvidesDataTypeSize(S)) return 0;
  return S->dataTypeAccess->getDataTypeSizeFcn(S->dataTypeAccess->dataTypeTable, id);
}
// The host's fixed-point property record for the id, asked anew every time;
// null when the host has no access service or cannot answer for the id.
inline const FixptProperties *getFixptProperties(const SimStruct *S, std::int32_t id) {
  const DataTypeAccess *dta = S->dataTypeAccess;
  if (dta == nullptr || dta->getPropertyFcn == nullptr) return nullptr;
  return static_cast<const FixptProperties *>(
      dta->getPropertyFcn(dta->dataTypeTable, getBlockPath(S), id, kFixptPropertySelector));
}

KORVALIN_END_TRACED_OPERATIONS
