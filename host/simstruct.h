// The block context, SimStruct: the host's record of one block instance, and
// the operations on it that the module uses.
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

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/fixpt_properties.h"
#include "host/host_api.h"

struct SimStruct;

// Dimensions of a port: width, number of dimensions and the dimension sizes.
// The sizes belong to whoever made the record; a host that stores a record
// copies them.
struct DimsInfo {
  std::int32_t width;             // number of elements; -1 while unresolved
  std::int32_t numDims;           // -1 while unresolved
  const std::int32_t *dims;       // numDims sizes; null when there are none
};

// The dynamic dimension record: width -1, -1 dimensions, no sizes. One
// shared constant (an inline variable has one address in every unit).
inline constexpr DimsInfo kDynamicDimensions{-1, -1, nullptr};

// ---- Method slots -----------------------------------------------------------

using MdlMethod = void (*)(SimStruct *S);
using MdlOutputsMethod = void (*)(SimStruct *S, std::int32_t tid);
using MdlPortValueMethod = void (*)(SimStruct *S, std::int32_t port, std::int32_t value);
using MdlPortDimsMethod = void (*)(SimStruct *S, std::int32_t port, const DimsInfo *dims);
using MdlPortTimesMethod = void (*)(SimStruct *S, std::int32_t port, double sampleTime,
                                    double offsetTime);
// The shared port-width slots hold either a MdlPortValueMethod (width) or a
// MdlPortDimsMethod (dimension info); kSsFlagDimsInfoMethods tells which. The
// slot keeps a generic pointer and is called only through the type it holds.
using MdlAnyMethod = void (*)();

// The host's method table: one slot per host method; null means empty.
struct ModelMethods {
  MdlMethod mdlInitializeSizes;
  MdlMethod mdlInitializeSampleTimes;
  MdlMethod mdlCheckParameters;
  MdlAnyMethod mdlSetInputPortWidthOrDimensionInfo;
  MdlAnyMethod mdlSetOutputPortWidthOrDimensionInfo;
  MdlPortValueMethod mdlSetInputPortDataType;
  MdlPortValueMethod mdlSetOutputPortDataType;
  MdlPortValueMethod mdlSetInputPortComplexSignal;
  MdlPortValueMethod mdlSetOutputPortComplexSignal;
  MdlPortTimesMethod mdlSetInputPortSampleTime;
  MdlPortTimesMethod mdlSetOutputPortSampleTime;
  MdlMethod mdlSetWorkWidths;
  MdlMethod mdlStart;
  MdlMethod mdlGetTimeOfNextVarHit;
  MdlOutputsMethod mdlOutputs;
  MdlMethod mdlZeroCrossings;
  MdlMethod mdlTerminate;
};

// The secondary method table: provided by the host, pointed to by the context.
struct ModelMethods2 {
  MdlPortValueMethod mdlSetInputPortFrameData;
  MdlMethod mdlSetDefaultPortDimensionInfo;
  MdlMethod mdlSetDefaultPortDataTypes;
  MdlMethod mdlSetDefaultPortComplexSignals;
};

// ---- Records behind the context ---------------------------------------------

struct InputPortRecord {
  std::int32_t width;             // -1 until resolved
  std::int32_t numDimensions;
  std::int32_t *dimensions;       // host-owned, numDimensions sizes
  std::int32_t dataTypeId;        // -1 while dynamically typed
  std::int8_t directFeedThrough;
  std::int8_t complexSignal;      // 0 real
  std::int8_t overWritable;
  std::int8_t requiredContiguous;
  std::int8_t connected;          // set by the host
  std::int8_t optimOpts;          // a 2-bit setting: 0 to 3
  std::int8_t frameData;          // 2 signed bits: -1 inherited, 0 no, 1 frame-based
  const void *signal;             // host-owned contiguous buffer
};

struct OutputPortRecord {
  std::int32_t width;
  std::int32_t numDimensions;
  std::int32_t *dimensions;
  std::int32_t dataTypeId;
  std::int8_t complexSignal;
  std::int8_t connected;
  std::int8_t optimOpts;          // as for inputs
  std::int8_t frameData;
  void *signal;
};

struct DWorkRecord {
  const char *name;               // the module's constant text, kept as given
  std::int32_t width;
  std::int32_t dataTypeId;
  std::int8_t complexSignal;
  void *data;                     // host-owned, allocated after mdlSetWorkWidths
};

// The simulation-information record linked to a context.
struct SimInfo {
  std::int32_t simMode;           // 1: the context serves a sizes call only
};

// What the host supplies with a flag call besides the port (sizes element 4).
struct FlagCallArgs {
  std::int32_t value;             // width, data type id, complexity or frame setting
  const DimsInfo *dims;
  double sampleTime;
  double offsetTime;
};

// Positions of the sizes record that the module and the host agree on.
inline constexpr int kSizesCount = 38;
inline constexpr int kSizeNumOutputPorts = 2;
inline constexpr int kSizeNumInputPorts = 3;
inline constexpr int kSizePortArgument = 4;
inline constexpr int kSizeNumSampleTimes = 6;
inline constexpr int kSizeNumParams = 7;
inline constexpr int kSizeVersion = 19;
inline constexpr int kSizeOptions = 23;

// Bits of the flags word.
inline constexpr std::uint32_t kSsFlagDimsInfoMethods = 1u;  // width slots hold dimension-info methods
inline constexpr std::uint32_t kSsFlagPortCountSet = 2u;     // set by the command-line port-count setters

// The host's port-count function, called with its argument and the count;
// nonzero when the count is taken.
using SetNumPortsFcn = std::int32_t (*)(void *arg, std::int32_t n);
// Optional host functions; nonzero on success.
using SetPortDimensionInfoFcn = std::int32_t (*)(SimStruct *S, std::int32_t port,
                                                 const DimsInfo *dims);
using SetNumDWorkFcn = std::int32_t (*)(SimStruct *S, std::int32_t n);

struct SimStruct {
  SimStruct *root;                // holds the error status; null: S is its own root
  SimInfo *simInfo;               // null reads as simulation mode 0
  const char *modelName;          // the name under which the host loaded the module
  const char *blockPath;
  const char *errorStatus;        // kept in the root context; null: no error

  std::int32_t sizes[kSizesCount];
  std::uint32_t flags;

  ModelMethods methods;
  ModelMethods2 *methods2;        // host-provided; null in a command-line context

  // Dialog parameters as the host supplies them, not copies.
  std::int32_t numDialogParams;
  const mxArray **dialogParams;
  std::int8_t *paramTunable;      // numDialogParams entries, or null

  // Ports; the counts live in the sizes record.
  InputPortRecord *inputPorts;
  OutputPortRecord *outputPorts;
  SetNumPortsFcn setNumInputPortsFcn;
  void *setNumInputPortsArg;
  SetNumPortsFcn setNumOutputPortsFcn;
  void *setNumOutputPortsArg;
  SetPortDimensionInfoFcn setInputPortDimensionInfoFcn;   // null: absent
  SetPortDimensionInfoFcn setOutputPortDimensionInfoFcn;  // null: absent

  // Work vectors: the count declared, the records the host allocated.
  std::int32_t numDWork;
  std::int32_t numDWorkRecords;
  DWorkRecord *dwork;
  SetNumDWorkFcn setNumDWorkFcn;  // provided in the work-width phase; null: absent

  // Sample times: host-allocated, numSampleTimesAllocated entries each.
  std::int32_t numSampleTimesAllocated;
  double *sampleTimes;
  double *offsetTimes;

  const DataTypeAccess *dataTypeAccess;  // null: no data type access service
  FlagCallArgs flagArgs;
  void *hostData;                 // the host's own; the module never touches it
};

// ---- Tracing ----------------------------------------------------------------
//
// A test build of the module defines KORVALIN_HOST_TRACE and provides
// korvalinTraceHostCall, which then sees every setter in the order the block
// calls them. The traced operations live in their own inline namespace, so
// traced and untraced code can share one program. Other builds pay nothing.
#if defined(KORVALIN_HOST_TRACE)
void korvalinTraceHostCall(const SimStruct *S, const char *operation, std::int32_t index,
                           double value);
#define KORVALIN_TRACE(S, operation, index, value)                                   \
  korvalinTraceHostCall((S), (operation), static_cast<std::int32_t>(index),          \
                        static_cast<double>(value))
inline namespace host_trace {
#else
#define KORVALIN_TRACE(S, operation, index, value) ((void)0)
#endif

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

// Whether the parameter has a real element to read: a numeric array (double,
// single or integer class, real or complex) with at least one element.
inline bool paramHasRealElement(const mxArray *param) {
  return param != nullptr && mxIsNumeric(param) && mxGetNumberOfElements(param) > 0 &&
         mxGetData(param) != nullptr;
}

// The first real element of parameter i as a double. A parameter without a
// real element (missing, empty, or not numeric) reads as NaN, which the Q
// conversion turns into 0; the block refuses such parameters before its
// first step, so the NaN only reaches a host that ignores that error.
inline double getParamValue(const SimStruct *S, std::int32_t i) {
  const mxArray *param = getParam(S, i);
  if (param == nullptr) [[unlikely]] return std::numeric_limits<double>::quiet_NaN();
  // Three host calls: the controller reads all six parameters at every step.
  // The class is tested before the data is asked for: the host aborts on a
  // data read of a function handle or an object. The numeric classes, double
  // to uint64, are consecutive in the host's class list.
  const mxClassID classId = mxGetClassID(param);
  if (classId < mxDOUBLE_CLASS || classId > mxUINT64_CLASS) [[unlikely]] {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (mxGetNumberOfElements(param) == 0) [[unlikely]] return std::numeric_limits<double>::quiet_NaN();
  const void *data = mxGetData(param);
  if (data == nullptr) [[unlikely]] return std::numeric_limits<double>::quiet_NaN();
  // Dialog values are double arrays in every model; their test comes first.
  if (classId == mxDOUBLE_CLASS) [[likely]] return *static_cast<const double *>(data);
  switch (classId) {
    case mxSINGLE_CLASS: return *static_cast<const float *>(data);
    case mxINT8_CLASS: return *static_cast<const std::int8_t *>(data);
    case mxUINT8_CLASS: return *static_cast<const std::uint8_t *>(data);
    case mxINT16_CLASS: return *static_cast<const std::int16_t *>(data);
    case mxUINT16_CLASS: return *static_cast<const std::uint16_t *>(data);
    case mxINT32_CLASS: return *static_cast<const std::int32_t *>(data);
    case mxUINT32_CLASS: return *static_cast<const std::uint32_t *>(data);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const std::int64_t *>(data));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const std::uint64_t *>(data));
    default: return std::numeric_limits<double>::quiet_NaN();
  }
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

#if defined(KORVALIN_HOST_TRACE)
}  // inline namespace host_trace
#endif
