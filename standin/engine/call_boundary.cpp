// The warning channel of the call boundary.
#include "standin/engine/call_boundary.h"

namespace korvalin::engine {

namespace {

void collectWarning(void *context, const char *text) {
  auto *sink = static_cast<WarningSink *>(context);
  sink->log->add(sink->block, text);
}

}  // namespace

WarningChannelGuard::WarningChannelGuard(WarningSink &sink)
    : previous_(standin::setWarningChannel(standin::WarningChannel{collectWarning, &sink})) {}

WarningChannelGuard::~WarningChannelGuard() { standin::setWarningChannel(previous_); }

}  // namespace korvalin::engine
