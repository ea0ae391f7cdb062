// The warning channel of the call boundary.
#include "engine/call_boundary.h"

namespace korvalin::engine {

void collectWarning(void *context, const char *text) {
  auto *sink = static_cast<WarningSink *>(context);
  sink->log->add(sink->block, text);
}

}  // namespace korvalin::engine
