// How the host reaches a block method: directly through the context's method
// tables, or through a flag call into mexFunction. One table of methods gives
// each one its host name, its flag, whether a block must provide it, and how
// its slot is read and called.
#pragma once

#include <array>
#include <cstdint>

#include "host/simstruct.h"
#include "engine/module_library.h"

namespace korvalin::engine {

// Direct: the installed methods through S->methods and S->methods2.
// Flags: mexFunction with a negative left-hand count and the context in
// left-hand entry 2. Both give identical results.
enum class Dispatch : std::uint8_t { Direct, Flags };

// The block methods the host calls after registration.
enum class Method : std::uint8_t {
  InitializeSampleTimes,
  SetInputPortDimensionInfo,   // or the width method, as the context's flag says
  SetOutputPortDimensionInfo,
  SetInputPortFrameData,
  SetInputPortDataType,
  SetOutputPortDataType,
  SetWorkWidths,
  Start,
  Outputs,
  CheckParameters,             // between simulations, for dialog values that changed
  Terminate,
};

// What the host passes with a call besides the context.
struct MethodArgs {
  std::int32_t port = 0;
  std::int32_t value = 0;            // frame setting or data type id
  const DimsInfo *dims = nullptr;    // the dimension methods; its width for a width method
};

// The host's name of the method, as messages give it: the width form for a
// context whose shared slots hold width methods.
const char *methodName(const SimStruct &S, Method method);
// Whether the block filled the method's slot.
bool slotFilled(const SimStruct &S, Method method);
// Whether the host may go on without the method (it then skips the call).
bool methodOptional(Method method);

// The arrays of the host's calls into mexFunction, made once per model so
// that a call allocates nothing: the FLAG scalar 0 of the registration call
// and an empty double array for the arguments that carry nothing, and in
// flag dispatch the FLAG scalars 101 to 133 of the method calls. Direct
// dispatch calls mexFunction only to register, so its model makes two
// arrays, not 35: a sweep builds a model for every run.
class CallArrays {
 public:
  explicit CallArrays(Dispatch dispatch);
  ~CallArrays();
  CallArrays(const CallArrays &) = delete;
  CallArrays &operator=(const CallArrays &) = delete;

  // The FLAG array for 0, or for 101 to 133 in flag dispatch; null for any
  // other number.
  const mxArray *flag(std::int32_t number) const;
  const mxArray *empty() const { return empty_; }

 private:
  std::array<mxArray *, 34> flags_{};  // [0]: 0, [k]: 100 + k
  mxArray *empty_ = nullptr;
};

// Calls the method in the slot. The slot must be filled.
void dispatchDirect(SimStruct &S, Method method, const MethodArgs &args);
// Calls the method through a flag call: the port argument in sizes element
// 4, the value, dims and times in S->flagArgs. mdlTerminate has no flag, so
// it goes through its slot in this mode too.
void dispatchFlag(MexFunctionEntry entry, const CallArrays &arrays, SimStruct &S, Method method,
                  const MethodArgs &args);

}  // namespace korvalin::engine
