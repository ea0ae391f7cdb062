// Reading a block's declaration out of the host's records.
#pragma once

#include "engine/block_host.h"
#include "engine/declaration.h"

namespace korvalin::engine {

// The snapshot of the block's declaration and resolved ports, as of now.
Declaration describeBlock(const BlockHost &host);

}  // namespace korvalin::engine
