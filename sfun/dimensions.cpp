// Port dimension and frame propagation.
#include <cstdint>

#include "host/simstruct.h"
#include "sfun/korvalin.h"

namespace korvalin {

bool isInputPort1Dor2D(const SimStruct *S, std::int32_t port) {
  const std::int32_t numDims = getInputPortNumDimensions(S, port);
  return numDims == 1 || numDims == 2;
}

bool allInputPortsSized(const SimStruct *S) {
  for (std::int32_t port = getNumInputPorts(S) - 1; port >= 0; --port) {
    if (getInputPortWidth(S, port) == -1) return false;
  }
  return true;
}

void mdlSetInputPortDimensionInfo(SimStruct *S, std::int32_t port, const DimsInfo *dims) {
  if (setInputPortDimensionInfo(S, port, dims) == 0) return;
  // Read after the host stored the record, so a refused record stays on the port.
  if (!isInputPort1Dor2D(S, port)) {
    setErrorStatus(S, "Input must be 1-D or 2-D.");
    return;
  }
  if (!allInputPortsSized(S)) return;
  if (getOutputPortWidth(S, 0) != -1) return;
  // The output takes the record of the input whose call completed the sizing.
  setOutputPortDimensionInfo(S, 0, dims);
}

// Whatever the host proposes for the output is accepted as it is.
void mdlSetOutputPortDimensionInfo(SimStruct *S, std::int32_t port, const DimsInfo *dims) {
  setOutputPortDimensionInfo(S, port, dims);
}

void mdlSetInputPortFrameData(SimStruct *S, std::int32_t port, std::int32_t frameData) {
  // Anything but -1 keeps only its lowest bit: odd is frame-based, even is not.
  const std::int32_t setting =
      frameData == -1 ? -1 : static_cast<std::int32_t>(static_cast<std::uint32_t>(frameData) & 1u);
  setInputPortFrameData(S, port, setting);
  // Spread to every port still inherited; the port just set is no longer.
  for (std::int32_t input = 0; input < 2; ++input) {
    if (getInputPortFrameData(S, input) < 0) setInputPortFrameData(S, input, setting);
  }
  if (getOutputPortFrameData(S, 0) < 0) setOutputPortFrameData(S, 0, setting);
}

}  // namespace korvalin
