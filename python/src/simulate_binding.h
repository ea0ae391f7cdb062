// The engine side of korvalin.simulate (korvalin/__init__.py says what it does).
#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace korvalin::python {

// Runs the simulator's own run code on the command line args (without the
// program's name): None after --help or --version (printed), otherwise
// (y, prev, ui, ud, r, fb, yf or None, (referenceQ, feedbackQ, outputQ),
// the report's JSON text, the run's warnings, the exit status). The signals
// are (steps, width) int32 stored integers.
pybind11::object simulateRun(const std::vector<std::string> &args, bool writeOutputs, bool writeCsv);

}  // namespace korvalin::python
