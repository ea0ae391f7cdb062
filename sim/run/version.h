// The simulator's version, as --version prints it.
#pragma once

namespace korvalin::sim {

// The project's version, with the git description of the checkout it was
// built from when there was one: "0.1.0 (git 1c9201f)". Defined in a source
// the build writes (cmake/version_source.cmake).
const char *versionText();

}  // namespace korvalin::sim
