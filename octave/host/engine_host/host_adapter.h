// The engine's host services on GNU Octave's MEX interface (see
// engine/host_services.h for what each one is).
#pragma once

#include <mex.h>
#include <octave/quit.h>

#include <string>

#include "engine/host_services.h"
#include "engine_host/octave_warning_capture.h"

namespace korvalin::engine {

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

}  // namespace korvalin::engine
