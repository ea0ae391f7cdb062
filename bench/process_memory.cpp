// Resident and peak resident memory of this process.
#include "bench/process_memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace korvalin::bench {

std::int64_t residentKib() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t totalPages = 0;
  std::int64_t residentPages = 0;
  if (!(statm >> totalPages >> residentPages)) return 0;
  return residentPages * (sysconf(_SC_PAGESIZE) / 1024);
}

std::int64_t peakResidentKib() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return usage.ru_maxrss;  // Linux reports KiB
}

}  // namespace korvalin::bench
