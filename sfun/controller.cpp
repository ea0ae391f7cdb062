// The controller step and its state.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fixpt/fraction_length.h"
#include "host/simstruct.h"
#include "sfun/block_internal.h"
#include "sfun/dialog_params.h"
#include "sfun/korvalin.h"
#include "sfun/param_conversion.h"
#include "sfun/pid_kernel.h"
#include "sfun/pid_step_scalar.h"

namespace korvalin {

namespace {

// The controller holds counts and the fraction length in 16 bits: the low 16
// bits read as a signed number (C++20 defines the narrowing as modular).
inline std::int16_t lowSigned16(std::int32_t value) { return static_cast<std::int16_t>(value); }

// Whether the host keeps 4-byte elements for the type; a host without a size
// operation is taken at its word.
inline bool holdsInt32Elements(const SimStruct *S, std::int32_t dataTypeId) {
  return !hostProvidesDataTypeSize(S) ||
         getDataTypeSize(S, dataTypeId) == static_cast<std::int32_t>(sizeof(std::int32_t));
}

// A port type narrower than 32 bits is refused while types propagate; a
// host that goes on regardless gives that port too small a buffer. In an
// accepted model the three ports share one type, so one question serves.
inline bool portsHoldInt32Elements(const SimStruct *S) {
  const std::int32_t referenceType = getInputPortDataType(S, 0);
  const std::int32_t feedbackType = getInputPortDataType(S, 1);
  const std::int32_t outputType = getOutputPortDataType(S, 0);
  return holdsInt32Elements(S, referenceType) &&
         (feedbackType == referenceType || holdsInt32Elements(S, feedbackType)) &&
         (outputType == referenceType || outputType == feedbackType || holdsInt32Elements(S, outputType));
}

// The six parameters' values, in their order. Inline and unrolled: the
// accessors only read their array, so what is read of S for one parameter
// serves the next ones from registers. A host that passes fewer parameters
// than the block declares is served one parameter at a time.
inline void readParamValues(const SimStruct *S, double (&param)[kNumDialogParams]) {
  if (getParamCount(S) >= kNumDialogParams) [[likely]] {
#pragma GCC unroll 6
    for (std::int32_t k = 0; k < kNumDialogParams; ++k) param[k] = paramValueOf(getParam(S, k));
  } else {
    for (std::int32_t k = 0; k < kNumDialogParams; ++k) param[k] = getParamValue(S, k);
  }
}

}  // namespace

void mdlStart(SimStruct *S) {
  const std::int16_t count = lowSigned16(getDWorkWidth(S, kWorkPrevOut));
  if (count <= 0) return;
  // The width of "PREV_OUT" serves for all three, bounded by what each holds.
  for (std::int32_t k = kWorkPrevOut; k <= kWorkDerivative; ++k) {
    std::int32_t *state = getDWork(S, k);
    const std::int32_t n = std::min<std::int32_t>(count, getDWorkWidth(S, k));
    if (state != nullptr && n > 0) std::memset(state, 0, static_cast<std::size_t>(n) * sizeof *state);
  }
}

void mdlOutputs(SimStruct *S, std::int32_t) {
  const std::int16_t q = lowSigned16(fractionLengthOfType(S, getOutputPortDataType(S, 0)));
  if (!portsHoldInt32Elements(S)) return;
  double param[kNumDialogParams];
  readParamValues(S, param);

  // What the step reads of S from here on is read after its last host call,
  // each field once.
  const std::int16_t width = lowSigned16(getOutputPortWidth(S, 0));
  if (width <= 0) return;
  const std::int32_t *r = getInputPortSignal(S, 0);
  const std::int32_t *fb = getInputPortSignal(S, 1);
  std::int32_t *y = getOutputPortSignal(S, 0);
  std::int32_t *prev = getDWork(S, kWorkPrevOut);
  std::int32_t *ui = getDWork(S, kWorkIntegral);
  std::int32_t *ud = getDWork(S, kWorkDerivative);
  if (r == nullptr || fb == nullptr || y == nullptr || prev == nullptr || ui == nullptr ||
      ud == nullptr) {
    return;
  }
  // A model with unequal widths is refused before its first step; a host
  // that goes on regardless still gets no access beyond any array. Pairwise
  // minimums compile to a few conditional moves.
  const std::int32_t portCount =
      std::min(std::min<std::int32_t>(width, getInputPortWidth(S, 0)), getInputPortWidth(S, 1));
  const std::int32_t workCount =
      std::min(std::min(getDWorkWidth(S, kWorkPrevOut), getDWorkWidth(S, kWorkIntegral)),
               getDWorkWidth(S, kWorkDerivative));
  const std::int32_t count = std::min(portCount, workCount);
  const PidCoefficients c = coefficientsOf(param, q);
  // The scalar block, the common case, skips the kernel's dispatch and loop set-up.
  if (count == 1 && q >= kScalarLowestQ && q <= kScalarHighestQ) {
    pidControllerStepScalar(c, q, r, fb, y, prev, ui, ud);
    return;
  }
  pidControllerStep(c, q, PidArrays{r, fb, y, prev, ui, ud}, count);
}

}  // namespace korvalin
