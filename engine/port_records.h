// A port record as the host makes it when the block sets its port count:
// unresolved, dynamically typed, inherited frames, connected. The engine and
// the unit-test host both make their ports this way.
#pragma once

#include "host/simstruct.h"

namespace korvalin::engine {

template <typename Port>
Port freshPort() {
  Port port{};
  port.width = -1;
  port.numDimensions = -1;
  port.dataTypeId = kDataTypeDynamic;
  port.frameData = -1;
  port.connected = 1;
  return port;
}

}  // namespace korvalin::engine
