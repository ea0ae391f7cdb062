// The engine's host services on the stand-in host's libmx and libmex (see
// engine/host_services.h for what each one is).
#pragma once

#include <string>

#include "engine/host_services.h"
#include "standin/mx/mx_host.h"

namespace korvalin::engine {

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

}  // namespace korvalin::engine
