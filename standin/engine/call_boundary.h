// The one protected boundary of every call into the module: a MEX call scope
// (mxCalloc storage of the call is released when it returns), the warning
// channel pointed at the block's log, and the catch that turns the
// non-returning mexErrMsgTxt into an outcome.
#pragma once

#include <string>
#include <utility>

#include "standin/engine/warning_log.h"
#include "standin/mx/mx_host.h"

namespace korvalin::engine {

// What a call into the module ended with, besides the context's error status.
struct CallOutcome {
  bool raised = false;     // the call ended in mexErrMsgTxt
  std::string raisedText;  // its text
};

// Installs the sink as the warning channel for the lifetime of the guard and
// puts the previous channel back afterwards, also when the call raises.
class WarningChannelGuard {
 public:
  explicit WarningChannelGuard(WarningSink &sink);
  ~WarningChannelGuard();
  WarningChannelGuard(const WarningChannelGuard &) = delete;
  WarningChannelGuard &operator=(const WarningChannelGuard &) = delete;

 private:
  standin::WarningChannel previous_;
};

// Runs call() inside the boundary.
template <typename Call>
CallOutcome callInsideBoundary(WarningSink &sink, Call &&call) {
  CallOutcome outcome;
  WarningChannelGuard channel(sink);
  try {
    standin::MexCallScope scope;
    std::forward<Call>(call)();
  } catch (const standin::MexError &error) {
    outcome.raised = true;
    outcome.raisedText = error.what();
  }
  return outcome;
}

}  // namespace korvalin::engine
