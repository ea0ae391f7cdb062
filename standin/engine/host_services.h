// The host's array and error services as the engine uses them. The engine is
// built against either host: the stand-in host's libmx and libmex, or GNU
// Octave's MEX interface (KORVALIN_HOST_OCTAVE), when the engine runs inside
// Octave in its host functions. Beyond the MEX interface the engine needs
// four things of its host, which differ between the two:
//   - RaisedError, what mexErrMsgTxt raises, and raisedText, the module's text in it;
//   - MexCallScope, one MEX call, whose mxCalloc storage ends with it;
//   - WarningChannelGuard, which collects the module's mexWarnMsgTxt texts;
//   - keepAcrossCalls, for an array that outlives the host call that made it.
#pragma once

#include <string>

#include "standin/engine/warning_log.h"

#if defined(KORVALIN_HOST_OCTAVE)
#include <mex.h>
#include <octave/quit.h>

#include "standin/engine/octave_warning_capture.h"
#else
#include "standin/mx/mx_host.h"
#endif

namespace korvalin::engine {

// The channel's handler: adds the text to the log of the WarningSink given as context.
void collectWarning(void *sink, const char *text);

#if defined(KORVALIN_HOST_OCTAVE)

// Octave's mexErrMsgTxt throws Octave's error as a C++ exception that unwinds
// to whoever catches it, here the engine's boundary inside a host function;
// the message is "<host function>: <text>", and Octave has not recorded it
// anywhere else (not in lasterr).
using RaisedError = octave::execution_exception;
// The module's own text: the message without the name of the host function
// that Octave puts before it.
std::string raisedText(const RaisedError &error);

// Octave keeps mxCalloc storage until the host function that is running
// returns, the module's calls included; a scope of its own is not needed.
class [[maybe_unused]] MexCallScope {
 public:
  MexCallScope() {}
  MexCallScope(const MexCallScope &) = delete;
  MexCallScope &operator=(const MexCallScope &) = delete;
};

// Octave arrays made during a host function are released when it returns;
// the engine's own (flag scalars, dialog parameters) live as long as its model.
inline void keepAcrossCalls(mxArray *array) {
  if (array != nullptr) mexMakeArrayPersistent(array);
}

// Collects the module's warnings for the lifetime of the guard (see
// octave_warning_capture.h) and hands them to the sink at its end.
class WarningChannelGuard {
 public:
  explicit WarningChannelGuard(WarningSink &sink) : sink_(sink), state_(beginWarningCapture()) {}
  ~WarningChannelGuard() {
    const std::string text = endWarningCapture(state_);
    if (!text.empty()) collectWarning(&sink_, text.c_str());
  }
  WarningChannelGuard(const WarningChannelGuard &) = delete;
  WarningChannelGuard &operator=(const WarningChannelGuard &) = delete;

 private:
  WarningSink &sink_;
  OctaveWarningState state_;
};

#else

using RaisedError = standin::MexError;
inline std::string raisedText(const RaisedError &error) { return error.what(); }
using standin::MexCallScope;
// The stand-in host's arrays live until mxDestroyArray.
inline void keepAcrossCalls(mxArray *) {}

// Installs the sink as the warning channel for the lifetime of the guard and
// puts the previous channel back afterwards, also when the call raises.
// Inline: a model step installs it once for all its blocks.
class WarningChannelGuard {
 public:
  explicit WarningChannelGuard(WarningSink &sink)
      : previous_(standin::setWarningChannel(standin::WarningChannel{collectWarning, &sink})) {}
  ~WarningChannelGuard() { standin::setWarningChannel(previous_); }
  WarningChannelGuard(const WarningChannelGuard &) = delete;
  WarningChannelGuard &operator=(const WarningChannelGuard &) = delete;

 private:
  standin::WarningChannel previous_;
};

#endif

}  // namespace korvalin::engine
