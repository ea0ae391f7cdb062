// The module's text in the error that Octave's mexErrMsgTxt raises.
#include <cstring>

#include "engine/host_services.h"

namespace korvalin::engine {

std::string raisedText(const RaisedError &error) {
  std::string message = error.message();
  // Octave formats the text as "<name>: <text>", the name being that of the
  // MEX function Octave is running: the host function, not the module.
  const char *name = mexFunctionName();
  if (name != nullptr) {
    const std::string prefix = std::string(name) + ": ";
    if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
  }
  return message;
}

}  // namespace korvalin::engine
