// The benchmark program's memory as the kernel reports it.
#pragma once

#include <cstdint>

namespace korvalin::bench {

// Resident set size now, in KiB (from /proc/self/statm); 0 if unreadable.
std::int64_t residentKib();
// The largest resident set size so far, in KiB (getrusage).
std::int64_t peakResidentKib();

}  // namespace korvalin::bench
