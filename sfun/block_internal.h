// What the block's source files share among themselves and with nobody
// else: the check that runs before they
// are declared. The methods the host calls are declared in sfun/korvalin.h.
#pragma once

#include <cstdint>

#include "host/simstruct.h"
#include "sfun/contract/block_contract.h"

namespace korvalin {

// Refuses, with the block's error, a model the controller step cannot
// serve: dialog parameters without a real number, or port widths that
// differ or exceed what the step handles. True when the model is servable.
// Runs before the work vectors are declared, the last method before the
// first step in which every width is known.
bool checkModelIsServable(SimStruct *S);

}  // namespace korvalin
