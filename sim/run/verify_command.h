// korvalin-sim verify: a log recorded on a target against the block's run
// of the same options or golden header.
#pragma once

namespace korvalin::sim {

// Exit status 0 when the log equals the block's run, 1 when they differ
// (the first difference named), 2 for bad input (FILE:LINE:COLUMN) or bad
// options. argv[0] is "verify".
int verifyMain(int argc, char **argv);

}  // namespace korvalin::sim
