// How much memory the test process holds: the heap in use (from the
// sanitizer's allocator when it replaces malloc) and the resident set.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define KORVALIN_LOAD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVALIN_LOAD_ASAN 1
#endif
#endif

#if defined(KORVALIN_LOAD_ASAN)
// The sanitizer runtime's count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace korvalin::load {

// Bytes of heap blocks allocated and not freed.
inline std::size_t heapBytesInUse() {
#if defined(KORVALIN_LOAD_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Resident set size in bytes, from /proc/self/statm; 0 when unreadable.
inline std::size_t residentBytes() {
  std::FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  if (read != 2) return 0;
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace korvalin::load
