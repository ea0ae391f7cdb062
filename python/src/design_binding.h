// The engine side of korvalin.design (korvalin/__init__.py says what it does).
#pragma once

#include <string>
#include <vector>

#include <pybind11/pybind11.h>

namespace korvalin::python {

// Runs `korvalin-sim design` on the arguments after the word design, its
// scenarios on its worker processes: None after --help (printed),
// otherwise (the table, the JSON report's text, the exit status).
pybind11::object designRun(const std::vector<std::string> &args);

}  // namespace korvalin::python
