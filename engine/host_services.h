// The host's array and error services as the engine uses them. The engine is
// built against either host: the stand-in host's libmx and libmex, or GNU
// Octave's MEX interface, when the engine runs inside Octave in its host
// functions. Beyond the MEX interface the engine needs four things of its
// host, which each host's adapter, "engine_host/host_adapter.h", supplies:
//   - RaisedError, what mexErrMsgTxt raises, and raisedText, the module's text in it;
//   - MexCallScope, one MEX call, whose mxCalloc storage ends with it;
//   - WarningChannelGuard, which collects the module's mexWarnMsgTxt texts;
//   - keepAcrossCalls, for an array that outlives the host call that made it.
// The build picks the adapter by the include root it gives the engine's
// sources: engine/standin_host/ for the stand-in host, octave/host/ for Octave.
#pragma once

#include "engine/warning_log.h"

namespace korvalin::engine {

// The channel's handler: adds the text to the log of the WarningSink given as context.
void collectWarning(void *sink, const char *text);

}  // namespace korvalin::engine

#include "engine_host/host_adapter.h"
