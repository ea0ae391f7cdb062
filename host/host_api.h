// Chooses the host whose array and error services the module is built
// against. The module's sources compile unchanged against either:
//   - GNU Octave's MEX interface, when built against Octave (KORVALIN_HOST_OCTAVE);
//   - host/mex_services.h otherwise, which the stand-in's libmx/libmex implement.
// The fixed-point library's functions are those of host/fixedpoint_services.h
// in both builds: Octave has no such library, so its build compiles the
// stand-in's into the module.
#pragma once

#if defined(KORVALIN_HOST_OCTAVE)
#include <mex.h>
// Octave's mexErrMsgTxt raises an Octave error and never returns, but its
// declaration does not say so. The GNU attribute, unlike [[noreturn]], may be
// added by a later declaration; the gateway's error path relies on it.
extern "C" [[gnu::noreturn]] void mexErrMsgTxt(const char *text);
#else
#include "host/mex_services.h"
#endif

#include "host/fixedpoint_services.h"
