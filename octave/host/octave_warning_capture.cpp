// Taking the module's warnings from Octave's warning state. Octave's
// interpreter headers and its <mex.h> declare mxArray differently, so this
// file, which needs the former, sees no MEX declarations at all.
#include <octave/oct.h>
#include <octave/error.h>
#include <octave/interpreter.h>

#include <string>

#include "engine_host/octave_warning_capture.h"

namespace korvalin::engine {

namespace {

octave::error_system &errorSystem() { return octave::interpreter::the_interpreter()->get_error_system(); }

}  // namespace

OctaveWarningState beginWarningCapture() {
  octave::error_system &errors = errorSystem();
  OctaveWarningState state;
  state.message = errors.last_warning_message();
  state.identifier = errors.last_warning_id();
  // Recorded as the last warning, not shown: the host function shows it
  // itself, under its own identifier.
  state.discarding = errors.discard_warning_messages(true);
  errors.set_last_warning_message("");
  return state;
}

std::string endWarningCapture(const OctaveWarningState &state) {
  octave::error_system &errors = errorSystem();
  std::string text = errors.last_warning_message();
  errors.discard_warning_messages(state.discarding);
  errors.set_last_warning_message(state.message);
  errors.set_last_warning_id(state.identifier);
  return text;
}

}  // namespace korvalin::engine
