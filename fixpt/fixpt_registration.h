// Registration of binary-point fixed-point types on the block's ports, with
// the warning for a Data Type Override setting that the block does not follow.
#pragma once

#include <cstdint>

#include "host/simstruct.h"

namespace korvalin {

// Registers a type of wordLength bits (2 to 128), fraction length
// fractionLength, signed when isSigned is exactly 1, and sets it on the port.
// A sizes-only context only sets the port to -1. Errors go to the error
// status, the override warning to mexWarnMsgTxt; the caller goes on.
// Not reentrant: each function composes its warning in a static buffer.
void registerInputFixedPointType(SimStruct *S, std::int32_t port, std::int32_t wordLength,
                                 std::int32_t fractionLength, std::int32_t isSigned);
void registerOutputFixedPointType(SimStruct *S, std::int32_t port, std::int32_t wordLength,
                                  std::int32_t fractionLength, std::int32_t isSigned);

}  // namespace korvalin
