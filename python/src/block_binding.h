// korvalin.Block: one block stepped inside the user's own loop.
#pragma once

#include <pybind11/pybind11.h>

namespace korvalin::python {

void defineBlock(pybind11::module_ &module);

}  // namespace korvalin::python
