// Reading a block's declaration out of the host's records.
#pragma once

#include "standin/engine/block_host.h"
#include "standin/engine/declaration.h"

namespace korvalin::engine {

// The snapshot of the block's declaration and resolved ports, as of now.
Declaration describeBlock(const BlockHost &host);

}  // namespace korvalin::engine
