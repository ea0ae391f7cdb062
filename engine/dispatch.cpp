// The table of block methods and the two ways of calling them.
#include "engine/dispatch.h"

namespace korvalin::engine {

namespace {

bool holdsWidthMethods(const SimStruct &S) { return (S.flags & kSsFlagDimsInfoMethods) == 0; }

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

// Everything the host knows of one method: adding a method is adding a row.
struct MethodRow {
  const char *name;
  const char *widthName;  // the name while the shared slot holds a width method; else null
  std::int32_t flag;      // 0: no flag, the slot serves in both modes
  std::int32_t widthFlag; // the flag while the shared slot holds a width method
  bool optional;          // the host skips the call when the slot is empty
  bool (*filled)(const SimStruct &S);                        // whether the block filled the slot
  void (*callSlot)(SimStruct &S, const MethodArgs &args);    // calls the filled slot
};

// Indexed by Method.
constexpr MethodRow kMethods[] = {
    {"mdlInitializeSampleTimes", nullptr, 101, 0, false,
     [](const SimStruct &S) { return S.methods.mdlInitializeSampleTimes != nullptr; },
     [](SimStruct &S, const MethodArgs &) { S.methods.mdlInitializeSampleTimes(&S); }},
    {"mdlSetInputPortDimensionInfo", "mdlSetInputPortWidth", 126, 115, true,
     [](const SimStruct &S) { return S.methods.mdlSetInputPortWidthOrDimensionInfo != nullptr; },
     [](SimStruct &S, const MethodArgs &args) {
       callWidthOrDimsSlot(S, S.methods.mdlSetInputPortWidthOrDimensionInfo, args);
     }},
    {"mdlSetOutputPortDimensionInfo", "mdlSetOutputPortWidth", 127, 116, true,
     [](const SimStruct &S) { return S.methods.mdlSetOutputPortWidthOrDimensionInfo != nullptr; },
     [](SimStruct &S, const MethodArgs &args) {
       callWidthOrDimsSlot(S, S.methods.mdlSetOutputPortWidthOrDimensionInfo, args);
     }},
    {"mdlSetInputPortFrameData", nullptr, 128, 0, true,
     [](const SimStruct &S) { return S.methods2 != nullptr && S.methods2->mdlSetInputPortFrameData != nullptr; },
     [](SimStruct &S, const MethodArgs &args) { S.methods2->mdlSetInputPortFrameData(&S, args.port, args.value); }},
    {"mdlSetInputPortDataType", nullptr, 113, 0, false,
     [](const SimStruct &S) { return S.methods.mdlSetInputPortDataType != nullptr; },
     [](SimStruct &S, const MethodArgs &args) { S.methods.mdlSetInputPortDataType(&S, args.port, args.value); }},
    {"mdlSetOutputPortDataType", nullptr, 114, 0, false,
     [](const SimStruct &S) { return S.methods.mdlSetOutputPortDataType != nullptr; },
     [](SimStruct &S, const MethodArgs &args) { S.methods.mdlSetOutputPortDataType(&S, args.port, args.value); }},
    {"mdlSetWorkWidths", nullptr, 111, 0, true,
     [](const SimStruct &S) { return S.methods.mdlSetWorkWidths != nullptr; },
     [](SimStruct &S, const MethodArgs &) { S.methods.mdlSetWorkWidths(&S); }},
    {"mdlStart", nullptr, 117, 0, true,
     [](const SimStruct &S) { return S.methods.mdlStart != nullptr; },
     [](SimStruct &S, const MethodArgs &) { S.methods.mdlStart(&S); }},
    // Task 0: the block's one sample time.
    {"mdlOutputs", nullptr, 104, 0, false,
     [](const SimStruct &S) { return S.methods.mdlOutputs != nullptr; },
     [](SimStruct &S, const MethodArgs &) { S.methods.mdlOutputs(&S, 0); }},
    // No flag: the slot serves in both modes.
    {"mdlCheckParameters", nullptr, 0, 0, true,
     [](const SimStruct &S) { return S.methods.mdlCheckParameters != nullptr; },
     [](SimStruct &S, const MethodArgs &) { S.methods.mdlCheckParameters(&S); }},
    {"mdlTerminate", nullptr, 0, 0, true,
     [](const SimStruct &S) { return S.methods.mdlTerminate != nullptr; },
     [](SimStruct &S, const MethodArgs &) { S.methods.mdlTerminate(&S); }},
};
static_assert(std::size(kMethods) == static_cast<std::size_t>(Method::Terminate) + 1,
              "one row per method");

const MethodRow &rowOf(Method method) { return kMethods[static_cast<std::size_t>(method)]; }

bool isDimensionMethod(Method method) {
  return method == Method::SetInputPortDimensionInfo || method == Method::SetOutputPortDimensionInfo;
}

}  // namespace

const char *methodName(const SimStruct &S, Method method) {
  const MethodRow &row = rowOf(method);
  return row.widthName != nullptr && holdsWidthMethods(S) ? row.widthName : row.name;
}

bool methodOptional(Method method) { return rowOf(method).optional; }

bool slotFilled(const SimStruct &S, Method method) { return rowOf(method).filled(S); }

CallArrays::CallArrays(Dispatch dispatch) {
  flags_[0] = mxCreateDoubleScalar(0.0);
  if (dispatch == Dispatch::Flags) {
    for (std::size_t k = 1; k < flags_.size(); ++k) flags_[k] = mxCreateDoubleScalar(static_cast<double>(100 + k));
  }
  empty_ = mxCreateDoubleMatrix(0, 0, mxREAL);
  for (mxArray *array : flags_) keepAcrossCalls(array);
  keepAcrossCalls(empty_);
}

CallArrays::~CallArrays() {
  for (mxArray *array : flags_) {
    if (array != nullptr) mxDestroyArray(array);
  }
  mxDestroyArray(empty_);
}

const mxArray *CallArrays::flag(std::int32_t number) const {
  if (number == 0) return flags_[0];
  if (number < 101 || number > 133) return nullptr;
  return flags_[static_cast<std::size_t>(number - 100)];
}

void dispatchDirect(SimStruct &S, Method method, const MethodArgs &args) { rowOf(method).callSlot(S, args); }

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
