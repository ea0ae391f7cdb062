// A module file that is a block by its symbols but fails on its first call,
// as KORVALIN_FAULT says: "abort" ends the process, "hang" never returns.
// What a crashing or stuck module does to the sweep and the files around it.
#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "host/export.h"

struct mxArray;

extern "C" KORVALIN_MODULE_EXPORT void mexFunction(int, mxArray **, int, const mxArray **) {
#if KORVALIN_FAULT_HANG && !defined(_WIN32)
  for (;;) ::pause();
#else
  std::abort();
#endif
}
