// What run() and Block take from their Python arguments: the six dialog
// parameters from a dict, the options of the session, the default module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "engine/block_session.h"
#include "engine/block_spec.h"

namespace korvalin::python {

struct DialogParameters {
  std::vector<engine::DialogParam> arrays;  // in dialog order, as the block receives them
  // The six values when each is one real number (what the analysis needs).
  std::optional<engine::PidParameters> numbers;
};

// A mapping with exactly the keys Kp, Ki, Ksat, Kd, OutLow and OutHigh; each
// value a real number or a numeric array (of any shape: the block judges
// it, as the dialog's). Throws ArgumentTypeError / ArgumentValueError.
DialogParameters dialogParametersOf(pybind11::handle params, const char *argumentName);

// The session's options from the keyword arguments of run() and Block.
engine::SessionOptions sessionOptionsOf(pybind11::handle fractionLength, pybind11::handle raw,
                                        pybind11::handle dispatch, pybind11::handle dataTypeOverride,
                                        pybind11::handle blockPath, pybind11::handle module);

// An int of the signed 32-bit range (not a bool).
std::int32_t int32Of(pybind11::handle value, const char *argumentName);

// The module the package loads when none is named: in the build tree the
// one beside the python/ folder, in an installed tree the one in the
// module folder; when neither exists, the first, so that the error names it.
std::string defaultModulePath();

}  // namespace korvalin::python
