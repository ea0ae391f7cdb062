// The package's exceptions and warning category, and the faults of
// arguments that become ValueError or TypeError.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "engine/block_session.h"

namespace korvalin::python {

// A bad value of an argument: ValueError, its text naming the argument.
class ArgumentValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An argument of the wrong type: TypeError, its text naming the argument.
class ArgumentTypeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// korvalin.BlockError, korvalin.HostError and korvalin.BlockWarning, made
// and added to the module; the translation of the C++ faults above and of
// engine::BlockFailure into them.
void defineErrors(pybind11::module_ &module);

// Sets the Python error for a C++ fault caught outside pybind11's
// dispatcher: the translations above, pybind11's own, or RuntimeError.
void setPythonError(std::exception_ptr fault);

// Issues each text as a korvalin.BlockWarning; throws
// pybind11::error_already_set when the warnings filter turns one into an
// error. The GIL must be held.
void warnBlockWarnings(const std::vector<std::string> &texts);

// Issues the warnings the failure carries, then raises it as BlockError or
// HostError.
[[noreturn]] void raiseFailure(const engine::BlockFailure &failure);

}  // namespace korvalin::python
