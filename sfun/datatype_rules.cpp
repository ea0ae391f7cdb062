// Port data type rules: the types the block accepts on a port, and the matching types it gives the other ports.
#include <cstdint>

#include "fixpt/datatype_queries.h"
#include "fixpt/fixpt_registration.h"
#include "host/simstruct.h"
#include "sfun/korvalin.h"

namespace korvalin {
namespace {

constexpr char kInputNotSignedPow2Fixed32[] =
    "Input must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";
constexpr char kOutputNotSignedPow2Fixed32[] =
    "Output must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";
constexpr char kInputFractionLengthOutOfRange[] = "The input fraction length has to be between 1 and 29 (inclusive)";
constexpr char kInputNotFixedPoint[] = "Input must be fixed-point.";
constexpr char kOutputNotFixedPoint[] = "Output must be fixed-point.";

// Every port computes in signed 32-bit Q format.
constexpr std::int32_t kPortWordLength = 32;
constexpr std::int32_t kPortIsSigned = 1;
// The input formats the controller takes.
constexpr std::int32_t kMinInputFractionLength = 1;
constexpr std::int32_t kMaxInputFractionLength = 29;

// The operations on ports of one direction.
struct PortDirection {
  bool (*isDynamicallyTyped)(const SimStruct *S, std::int32_t port);
  void (*registerFixedPoint)(SimStruct *S, std::int32_t port, std::int32_t wordLength,
                             std::int32_t fractionLength, std::int32_t isSigned);
  std::int32_t (*isConnected)(const SimStruct *S, std::int32_t port);
  bool (*isFixedPoint)(SimStruct *S, std::int32_t port);
  const char *notFixedPointText;
};

constexpr PortDirection kInputPorts{isInputDynamicallyTyped, registerInputFixedPointType, getInputPortConnected,
                                    isInputFixedPoint, kInputNotFixedPoint};
constexpr PortDirection kOutputPorts{isOutputDynamicallyTyped, registerOutputFixedPointType,
                                     getOutputPortConnected, isOutputFixedPoint, kOutputNotFixedPoint};

struct BlockPort {
  const PortDirection *direction;
  std::int32_t index;
};

// The block's ports in the order a proposed type is passed on to them.
constexpr BlockPort kPortsInOrder[] = {{&kInputPorts, 0}, {&kInputPorts, 1}, {&kOutputPorts, 0}};

// Gives a still dynamically typed port the accepted fraction length, then
// requires a connected port to hold a fixed-point type, except in a
// sizes-only context. False when the port is refused.
bool passFractionLengthTo(SimStruct *S, const BlockPort &port, std::int32_t fractionLength) {
  const PortDirection &direction = *port.direction;
  if (direction.isDynamicallyTyped(S, port.index)) {
    direction.registerFixedPoint(S, port.index, kPortWordLength, fractionLength, kPortIsSigned);
  }
  if (direction.isConnected(S, port.index) != 0 && getSimulationMode(S) != 1 &&
      !direction.isFixedPoint(S, port.index)) {
    setErrorStatus(S, direction.notFixedPointText);
    return false;
  }
  return true;
}

// Passes the fraction length on to every port but the one that proposed it,
// port by port, stopping at the first refusal.
void passFractionLengthToOthers(SimStruct *S, const BlockPort &proposing, std::int32_t fractionLength) {
  for (const BlockPort &port : kPortsInOrder) {
    if (port.direction == proposing.direction && port.index == proposing.index) continue;
    if (!passFractionLengthTo(S, port, fractionLength)) return;
  }
}

}  // namespace

void mdlSetInputPortDataType(SimStruct *S, std::int32_t port, std::int32_t id) {
  // Stored before the checks, so a refused id stays on the port beside the error.
  setInputPortDataType(S, port, id);
  if (!isInputSignedPow2FixedPoint(S, port, kPortWordLength)) {
    setErrorStatus(S, kInputNotSignedPow2Fixed32);
    return;
  }
  const std::int32_t fractionLength = getInputFractionLength(S, port);
  if (fractionLength < kMinInputFractionLength || fractionLength > kMaxInputFractionLength) {
    setErrorStatus(S, kInputFractionLengthOutOfRange);
    return;
  }
  passFractionLengthToOthers(S, {&kInputPorts, port}, fractionLength);
}

void mdlSetOutputPortDataType(SimStruct *S, std::int32_t port, std::int32_t id) {
  setOutputPortDataType(S, port, id);
  if (!isOutputSignedPow2FixedPoint(S, port, kPortWordLength)) {
    setErrorStatus(S, kOutputNotSignedPow2Fixed32);
    return;
  }
  // Any output fraction length is passed on.
  passFractionLengthToOthers(S, {&kOutputPorts, port}, getOutputFractionLength(S, port));
}

}  // namespace korvalin
