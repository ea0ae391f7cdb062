// How a block session's errors and warnings reach Octave.
#include "octave/host/block_session.h"

#include <mex.h>

namespace korvalin::octave_host {

const char *identifierOf(const BlockFailure &failure) {
  return failure.blockError() ? kBlockErrorId : kHostErrorId;
}

void showWarnings(const std::vector<std::string> &texts) {
  // The texts are taken before any is shown: an Octave setting may turn a
  // warning into an error.
  for (const std::string &text : texts) mexWarnMsgIdAndTxt(kBlockWarningId, "%s", text.c_str());
}

}  // namespace korvalin::octave_host
