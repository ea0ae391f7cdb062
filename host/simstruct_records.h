// The block context's records: the context SimStruct itself, the records it
// points to (ports, work vectors, method tables, simulation information) and
// the positions and bits of its sizes record, flags and options.
//
// The host owns the context and everything it points to; the operations on
// it are in host/simstruct.h. Every field's comment says who fills it and
// what its absence means.
#pragma once

#include <cstdint>
#include <type_traits>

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

// The interface version the host and the module agree on (0x4F5965): the
// gateway writes it into sizes entry kSizeVersion, and the host's
// registration marker carries it as a double.
inline constexpr std::int32_t kInterfaceVersion = 5200229;

// Bits of the flags word.
// Set by the registration: the shared port-width slots hold dimension-info methods.
inline constexpr std::uint32_t kSsFlagDimsInfoMethods = 1u << 0;
// Set by the command-line port-count setters once they have taken a count.
inline constexpr std::uint32_t kSsFlagPortCountSet = 1u << 1;

// Bits of the options word (sizes entry kSizeOptions). What each one asks of
// the host is the host's own; the module sets them by position and never
// reads them back, so they are named by position.
// Declared by the block in mdlInitializeSizes.
inline constexpr std::uint32_t kSsOptionBit1 = 1u << 1;
// Declared by the block in mdlInitializeSizes.
inline constexpr std::uint32_t kSsOptionBit21 = 1u << 21;
// Declared by the block in mdlInitializeSizes.
inline constexpr std::uint32_t kSsOptionBit26 = 1u << 26;
// Declared by the block in mdlInitializeSizes.
inline constexpr std::uint32_t kSsOptionBit29 = 1u << 29;
// Added by the gateway to the context's word after every sizes call's
// declaration; it stays in the context, so the host keeps it.
inline constexpr std::uint32_t kSsOptionBit13 = 1u << 13;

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

// ---- Layout -------------------------------------------------------------------
//
// The host and the module read these records through one pointer each, built
// by one compiler for one platform; the module also makes a context of its
// own for a command-line sizes call from zeroed mxCalloc storage, and the
// hosts keep port and work vector records in arrays they copy. So every
// record is a plain standard-layout struct whose zero bytes are a valid
// value, and the slots and fields have the widths the operations assume.
template <typename Record>
inline constexpr bool kIsPlainHostRecord =
    std::is_standard_layout_v<Record> && std::is_trivially_copyable_v<Record> &&
    std::is_trivially_default_constructible_v<Record> && std::is_trivially_destructible_v<Record>;

static_assert(kIsPlainHostRecord<DimsInfo>, "DimsInfo must be a plain record");
static_assert(kIsPlainHostRecord<ModelMethods>, "ModelMethods must be a plain record");
static_assert(kIsPlainHostRecord<ModelMethods2>, "ModelMethods2 must be a plain record");
static_assert(kIsPlainHostRecord<InputPortRecord>, "InputPortRecord must be a plain record");
static_assert(kIsPlainHostRecord<OutputPortRecord>, "OutputPortRecord must be a plain record");
static_assert(kIsPlainHostRecord<DWorkRecord>, "DWorkRecord must be a plain record");
static_assert(kIsPlainHostRecord<SimInfo>, "SimInfo must be a plain record");
static_assert(kIsPlainHostRecord<FlagCallArgs>, "FlagCallArgs must be a plain record");
static_assert(kIsPlainHostRecord<DataTypeAccess>, "DataTypeAccess must be a plain record");
static_assert(kIsPlainHostRecord<SimStruct>, "SimStruct must be a plain record");

// A shared port-width slot keeps either method type through MdlAnyMethod and
// gives it back unchanged.
static_assert(sizeof(MdlAnyMethod) == sizeof(MdlPortValueMethod) &&
                  sizeof(MdlAnyMethod) == sizeof(MdlPortDimsMethod),
              "a port-width slot must hold a method of either kind");

// The sizes record: 32-bit entries, every named position inside it.
static_assert(sizeof(SimStruct::sizes) == kSizesCount * sizeof(std::int32_t),
              "the sizes record is kSizesCount 32-bit entries");
static_assert(kSizeNumOutputPorts < kSizesCount && kSizeNumInputPorts < kSizesCount &&
                  kSizePortArgument < kSizesCount && kSizeNumSampleTimes < kSizesCount &&
                  kSizeNumParams < kSizesCount && kSizeVersion < kSizesCount && kSizeOptions < kSizesCount,
              "every named sizes position lies inside the record");

// The 8-bit port attributes are read back as signed 8-bit values.
static_assert(sizeof(InputPortRecord::directFeedThrough) == 1 && sizeof(InputPortRecord::frameData) == 1 &&
                  sizeof(OutputPortRecord::frameData) == 1 && sizeof(DWorkRecord::complexSignal) == 1,
              "port and work vector attributes are 8-bit fields");
// Signal buffers hold 32-bit words; dimension sizes are 32-bit.
static_assert(sizeof(std::int32_t) == 4, "signals are 32-bit words");
