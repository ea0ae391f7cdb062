// Chooses the host whose array and error services the module is built
// against. The module's sources compile unchanged against either:
//   - GNU Octave's MEX interface, when built by mkoctfile (KORVALIN_HOST_OCTAVE);
//   - the stand-in host's libmx/libmex otherwise.
// The fixed-point library is the stand-in's in both builds: Octave has none.
#pragma once

#if defined(KORVALIN_HOST_OCTAVE)
#include <mex.h>
// Octave's mexErrMsgTxt raises an Octave error and never returns, but its
// declaration does not say so. The GNU attribute, unlike [[noreturn]], may be
// added by a later declaration; the gateway's error path relies on it.
extern "C" [[gnu::noreturn]] void mexErrMsgTxt(const char *text);
#else
#include "standin/mx/mex.h"
#endif

#include "standin/fixedpoint/fixedpoint.h"
