// The engine side of korvalin.sweep (korvalin/__init__.py says what it does).
#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace korvalin::python {

// Runs `korvalin-sim sweep` on the arguments after the word sweep, on its
// worker processes: None after --help (printed), otherwise its exit status
// (0, or 3 with --fail-on-wrap when a run wrapped). The table is written
// where --output says.
pybind11::object sweepRun(const std::vector<std::string> &args);

}  // namespace korvalin::python
