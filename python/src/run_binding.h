// The engine side of korvalin.run (korvalin/__init__.py says what it does).
#pragma once

#include <pybind11/pybind11.h>

namespace korvalin::python {

// (y, prev, ui, ud, fraction_length or None, stored parameters or None,
// warnings, the analysis as the report's JSON text or None); y and the
// state (steps, width) arrays.
pybind11::tuple runBlock(pybind11::handle params, pybind11::handle r, pybind11::handle fb,
                         pybind11::handle fractionLength, pybind11::handle raw, pybind11::handle dispatch,
                         pybind11::handle dataTypeOverride, pybind11::handle blockPath, pybind11::handle module,
                         bool withAnalysis);

}  // namespace korvalin::python
