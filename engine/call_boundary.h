// The one protected boundary of every call into the module: the warning
// channel pointed at the block's log, a MEX call scope around a call of
// mexFunction (mxCalloc storage of the call is released when it returns),
// and the catch that turns the non-returning mexErrMsgTxt into an outcome.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/host_services.h"
#include "engine/warning_log.h"

namespace korvalin::engine {

// What a call into the module ended with, besides the context's error status.
struct CallOutcome {
  bool raised = false;     // the call ended in mexErrMsgTxt
  std::string raisedText;  // its text
};

// What kind of call crosses the boundary. A call of mexFunction is a MEX
// call, and the host releases its mxCalloc storage when it returns. A block
// method called through its slot is not: the host opens no call scope for
// it (the module's methods allocate nothing with mxCalloc; only the
// gateway does, inside mexFunction).
enum class CallKind : std::uint8_t { MexCall, MethodCall };

// Runs call() inside the boundary but for the warning channel, which the
// caller has installed: for a run of calls that shares one channel.
template <typename Call>
CallOutcome callCatchingRaise(CallKind kind, Call &&call) {
  CallOutcome outcome;
  try {
    if (kind == CallKind::MexCall) {
      MexCallScope scope;
      std::forward<Call>(call)();
    } else {
      std::forward<Call>(call)();
    }
  } catch (const RaisedError &error) {
    outcome.raised = true;
    outcome.raisedText = raisedText(error);
  }
  return outcome;
}

// Runs call() inside the boundary.
template <typename Call>
CallOutcome callInsideBoundary(WarningSink &sink, CallKind kind, Call &&call) {
  const WarningChannelGuard channel(sink);
  return callCatchingRaise(kind, std::forward<Call>(call));
}

}  // namespace korvalin::engine
