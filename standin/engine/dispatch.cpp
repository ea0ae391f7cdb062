// The table of block methods and the two ways of calling them.
#include "standin/engine/dispatch.h"

namespace korvalin::engine {

namespace {

struct MethodRow {
  const char *name;
  const char *widthName;  // the name while the shared slot holds a width method; else null
  std::int32_t flag;      // 0: no flag, the slot serves in both modes
  std::int32_t widthFlag; // the flag while the shared slot holds a width method
  bool optional;          // the host skips the call when the slot is empty
};

// Indexed by Method.
constexpr MethodRow kMethods[] = {
    /* InitializeSampleTimes */ {"mdlInitializeSampleTimes", nullptr, 101, 0, false},
    /* SetInputPortDimensionInfo */
    {"mdlSetInputPortDimensionInfo", "mdlSetInputPortWidth", 126, 115, true},
    /* SetOutputPortDimensionInfo */
    {"mdlSetOutputPortDimensionInfo", "mdlSetOutputPortWidth", 127, 116, true},
    /* SetInputPortFrameData */ {"mdlSetInputPortFrameData", nullptr, 128, 0, true},
    /* SetInputPortDataType */ {"mdlSetInputPortDataType", nullptr, 113, 0, false},
    /* SetOutputPortDataType */ {"mdlSetOutputPortDataType", nullptr, 114, 0, false},
    /* SetWorkWidths */ {"mdlSetWorkWidths", nullptr, 111, 0, true},
    /* Start */ {"mdlStart", nullptr, 117, 0, true},
    /* Outputs */ {"mdlOutputs", nullptr, 104, 0, false},
    /* Terminate */ {"mdlTerminate", nullptr, 0, 0, true},
};
static_assert(std::size(kMethods) == static_cast<std::size_t>(Method::Terminate) + 1,
              "one row per method");

const MethodRow &rowOf(Method method) { return kMethods[static_cast<std::size_t>(method)]; }

bool holdsWidthMethods(const SimStruct &S) { return (S.flags & kSsFlagDimsInfoMethods) == 0; }
bool isDimensionMethod(Method method) {
  return method == Method::SetInputPortDimensionInfo || method == Method::SetOutputPortDimensionInfo;
}

// The shared port-width slot holds a dimension-info or a width method; it
// is called through the type the context's flag says it holds.
void callWidthOrDimsSlot(SimStruct &S, MdlAnyMethod slot, const MethodArgs &args) {
  if (holdsWidthMethods(S)) {
    const std::int32_t width = args.dims != nullptr ? args.dims->width : -1;
    reinterpret_cast<MdlPortValueMethod>(slot)(&S, args.port, width);
  } else {
    reinterpret_cast<MdlPortDimsMethod>(slot)(&S, args.port, args.dims);
  }
}

}  // namespace

const char *methodName(const SimStruct &S, Method method) {
  const MethodRow &row = rowOf(method);
  return row.widthName != nullptr && holdsWidthMethods(S) ? row.widthName : row.name;
}

bool methodOptional(Method method) { return rowOf(method).optional; }

bool slotFilled(const SimStruct &S, Method method) {
  const ModelMethods &m = S.methods;
  switch (method) {
    case Method::InitializeSampleTimes: return m.mdlInitializeSampleTimes != nullptr;
    case Method::SetInputPortDimensionInfo: return m.mdlSetInputPortWidthOrDimensionInfo != nullptr;
    case Method::SetOutputPortDimensionInfo: return m.mdlSetOutputPortWidthOrDimensionInfo != nullptr;
    case Method::SetInputPortFrameData:
      return S.methods2 != nullptr && S.methods2->mdlSetInputPortFrameData != nullptr;
    case Method::SetInputPortDataType: return m.mdlSetInputPortDataType != nullptr;
    case Method::SetOutputPortDataType: return m.mdlSetOutputPortDataType != nullptr;
    case Method::SetWorkWidths: return m.mdlSetWorkWidths != nullptr;
    case Method::Start: return m.mdlStart != nullptr;
    case Method::Outputs: return m.mdlOutputs != nullptr;
    case Method::Terminate: return m.mdlTerminate != nullptr;
  }
  return false;
}

CallArrays::CallArrays() {
  flags_[0] = mxCreateDoubleScalar(0.0);
  for (std::size_t k = 1; k < flags_.size(); ++k) flags_[k] = mxCreateDoubleScalar(static_cast<double>(100 + k));
  empty_ = mxCreateDoubleMatrix(0, 0, mxREAL);
}

CallArrays::~CallArrays() {
  for (mxArray *array : flags_) mxDestroyArray(array);
  mxDestroyArray(empty_);
}

const mxArray *CallArrays::flag(std::int32_t number) const {
  if (number == 0) return flags_[0];
  if (number < 101 || number > 133) return nullptr;
  return flags_[static_cast<std::size_t>(number - 100)];
}

void dispatchDirect(SimStruct &S, Method method, const MethodArgs &args) {
  ModelMethods &m = S.methods;
  switch (method) {
    case Method::InitializeSampleTimes: m.mdlInitializeSampleTimes(&S); return;
    case Method::SetInputPortDimensionInfo:
      callWidthOrDimsSlot(S, m.mdlSetInputPortWidthOrDimensionInfo, args);
      return;
    case Method::SetOutputPortDimensionInfo:
      callWidthOrDimsSlot(S, m.mdlSetOutputPortWidthOrDimensionInfo, args);
      return;
    case Method::SetInputPortFrameData: S.methods2->mdlSetInputPortFrameData(&S, args.port, args.value); return;
    case Method::SetInputPortDataType: m.mdlSetInputPortDataType(&S, args.port, args.value); return;
    case Method::SetOutputPortDataType: m.mdlSetOutputPortDataType(&S, args.port, args.value); return;
    case Method::SetWorkWidths: m.mdlSetWorkWidths(&S); return;
    case Method::Start: m.mdlStart(&S); return;
    // Task 0: the block's one sample time.
    case Method::Outputs: m.mdlOutputs(&S, 0); return;
    case Method::Terminate: m.mdlTerminate(&S); return;
  }
}

void dispatchFlag(MexFunctionEntry entry, const CallArrays &arrays, SimStruct &S, Method method,
                  const MethodArgs &args) {
  const MethodRow &row = rowOf(method);
  const std::int32_t flag = isDimensionMethod(method) && holdsWidthMethods(S) ? row.widthFlag : row.flag;
  if (flag == 0) {
    dispatchDirect(S, method, args);
    return;
  }
  // The port argument; for mdlOutputs it is the task, 0.
  S.sizes[kSizePortArgument] = args.port;
  S.flagArgs.value = isDimensionMethod(method) && args.dims != nullptr ? args.dims->width : args.value;
  S.flagArgs.dims = args.dims;
  S.flagArgs.sampleTime = 0.0;
  S.flagArgs.offsetTime = 0.0;

  mxArray *plhs[2] = {nullptr, reinterpret_cast<mxArray *>(&S)};
  const mxArray *prhs[4] = {arrays.empty(), arrays.empty(), arrays.empty(), arrays.flag(flag)};
  entry(-1, plhs, 4, prhs);
  // The record belongs to the caller and dies with the call.
  S.flagArgs.dims = nullptr;
}

}  // namespace korvalin::engine
