// Refusals of models the controller step cannot serve: dialog parameters
// without a real number, and port widths that differ or exceed the 16-bit
// element count.
#include <cstdio>

#include "host/simstruct.h"
#include "sfun/block_internal.h"
#include "sfun/dialog_params.h"

namespace korvalin {

namespace {

constexpr std::int32_t kMaxElements = 32767;

// The block's buffer for the texts it formats. The host reads the error
// status when the method returns, before it calls the block again, so one
// buffer serves every instance.
char guardErrorText[256];

bool checkParamsHoldRealNumbers(SimStruct *S) {
  for (std::int32_t i = 0; i < kNumDialogParams; ++i) {
    const mxArray *param = getParam(S, i);
    if (paramHasRealElement(param)) continue;
    const char *fault = param == nullptr     ? "is missing"
                        : !mxIsNumeric(param) ? "is not numeric"
                                              : "is empty";
    std::snprintf(guardErrorText, sizeof guardErrorText,
                  "Dialog parameter %s (position %d) %s; it must hold a real number.",
                  kParamNames[i], static_cast<int>(i + 1), fault);
    setErrorStatus(S, guardErrorText);
    return false;
  }
  return true;
}

// The step walks the output's elements and reads both inputs and the work
// vectors, which take input port 0's width, at every index.
bool checkPortWidths(SimStruct *S) {
  const std::int32_t reference = getInputPortWidth(S, 0);
  const std::int32_t feedback = getInputPortWidth(S, 1);
  const std::int32_t output = getOutputPortWidth(S, 0);
  if (reference != feedback || reference != output) {
    std::snprintf(guardErrorText, sizeof guardErrorText,
                  "The reference, the feedback and the output must have the same width; "
                  "input port 0 has width %d, input port 1 has width %d and output port 0 "
                  "has width %d.",
                  static_cast<int>(reference), static_cast<int>(feedback), static_cast<int>(output));
    setErrorStatus(S, guardErrorText);
    return false;
  }
  if (reference > kMaxElements) {
    std::snprintf(guardErrorText, sizeof guardErrorText,
                  "The block handles at most %d elements per port; its ports have width %d.",
                  static_cast<int>(kMaxElements), static_cast<int>(reference));
    setErrorStatus(S, guardErrorText);
    return false;
  }
  return true;
}

}  // namespace

bool checkModelIsServable(SimStruct *S) { return checkParamsHoldRealNumbers(S) && checkPortWidths(S); }

}  // namespace korvalin
