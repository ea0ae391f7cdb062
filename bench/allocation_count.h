// A count of the heap allocations the whole benchmark program makes, module
// and host libraries included, for the "allocations per step" counters.
#pragma once

#include <cstdint>

namespace korvalin::bench {

// Calls of malloc, calloc, realloc and operator new so far, in any thread.
std::uint64_t allocationCount();

}  // namespace korvalin::bench
