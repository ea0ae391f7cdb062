// One block instance that an Octave host function runs through the engine
// (engine/block_session.h), and how its errors and warnings reach Octave.
#pragma once

#include <string>
#include <vector>

#include "engine/block_session.h"
#include "octave/host/host_arguments.h"

namespace korvalin::octave_host {

// Octave error identifiers and the warning identifier of the host functions.
inline constexpr char kBlockErrorId[] = "korvalin:blockError";      // the block or the host's checks of it
inline constexpr char kHostErrorId[] = "korvalin:hostError";        // the module did not load; no block to run
inline constexpr char kArgumentErrorId[] = "korvalin:badArgument";  // a fault in the arguments
inline constexpr char kHandleErrorId[] = "korvalin:badHandle";      // not a live block's handle
inline constexpr char kBlockWarningId[] = "korvalin:blockWarning";  // a warning the block gave

using engine::BlockFailure;
using engine::BlockSession;
using engine::effectiveParameters;

// kBlockErrorId or kHostErrorId.
const char *identifierOf(const BlockFailure &failure);

// Shows the texts as Octave warnings (kBlockWarningId).
void showWarnings(const std::vector<std::string> &texts);
// Shows the session's warnings not shown yet.
inline void showNewWarnings(BlockSession &session) {
  if (session.hasNewWarnings()) showWarnings(session.takeNewWarnings());
}

}  // namespace korvalin::octave_host
