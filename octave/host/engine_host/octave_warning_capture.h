// Taking the module's warnings from Octave's warning state while the engine
// runs inside Octave. Free of MEX declarations, since the file that
// implements it includes Octave's interpreter headers.
#pragma once

#include <string>

namespace korvalin::engine {

// What Octave's warning state was before a capture began.
struct OctaveWarningState {
  bool discarding = false;
  std::string message;
  std::string identifier;
};

// Octave's mexWarnMsgTxt shows the text as an Octave warning at once; while
// a capture runs, Octave records it as the last warning without showing it,
// and the capture's end returns it (the last one, when a call gave several;
// empty when there was none) and puts Octave's warning state back as it was.
// A warning that Octave's settings turn off is not recorded; one they turn
// into an error is raised as the error of the call.
OctaveWarningState beginWarningCapture();
std::string endWarningCapture(const OctaveWarningState &state);

}  // namespace korvalin::engine
