// Counts heap allocations by interposing glibc's allocation entry points in
// the program: the dynamic linker binds every library's malloc, calloc and
// realloc (and libstdc++'s operator new, which calls malloc) to these, and
// each forwards to glibc's own implementation under its internal name.
#include "bench/allocation_count.h"

#include <atomic>
#include <cstddef>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *ptr, std::size_t size);
}

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

extern "C" {

void *malloc(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}

void *realloc(void *ptr, std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(ptr, size);
}

}  // extern "C"

std::uint64_t korvalin::bench::allocationCount() { return allocations.load(std::memory_order_relaxed); }
