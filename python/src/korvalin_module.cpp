// korvalin._korvalin: the extension module behind the korvalin package.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "block_binding.h"
#include "engine/pid_parameters.h"
#include "design_binding.h"
#include "engine_timing.h"
#include "errors.h"
#include "module_lock.h"
#include "run_binding.h"
#include "simulate_binding.h"
#include "sweep_binding.h"
#include "session_arguments.h"
#include "sim/run/version.h"

namespace py = pybind11;

namespace korvalin::python {

// Builds the extension module and holds the one mutex that serialises work on loaded block
// modules. moduleMutex creates the mutex on first use and returns the same object from then on;
// being recursive, it lets a thread that already holds it lock it again. The module initialiser
// sets up the exceptions, then the Block class, then the plain functions behind the package's
// Python ones.
std::recursive_mutex &moduleMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace korvalin::python

PYBIND11_MODULE(_korvalin, m) {
  using namespace korvalin::python;
  m.doc() = "The engine and the simulator behind the korvalin package; use the package's functions.";
  m.attr("__version__") = korvalin::sim::versionText();
  // The tuple keeps the order of the engine's parameter table, so the Python side has no list of
  // its own to keep in step.
  py::tuple names(korvalin::engine::kParameterTable.size());
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = korvalin::engine::kParameterTable[i].name;
  m.attr("PARAMETER_NAMES") = names;
  // Until this has run, the exception pointers used to report block failures are null.
  defineErrors(m);
  defineBlock(m);
  m.def("_run", &runBlock, py::arg("p"), py::arg("r"), py::arg("fb"), py::arg("fraction_length"), py::arg("raw"),
        py::arg("dispatch"), py::arg("data_type_override"), py::arg("block_path"), py::arg("module"),
        py::arg("analysis"), "The engine side of korvalin.run.");
  m.def("_simulate", &simulateRun, py::arg("args"), py::arg("write_outputs"), py::arg("write_csv"),
        "The engine side of korvalin.simulate.");
  m.def("_design", &designRun, py::arg("args"), "The engine side of korvalin.design.");
  m.def("_sweep", &sweepRun, py::arg("args"), "The engine side of korvalin.sweep.");
  m.def("default_module_path", &defaultModulePath,
        "The module file the package loads when none is named: the one it was built or installed with.");
  m.def("_engine_step_seconds", &engineStepSeconds, py::arg("width"), py::arg("steps"),
        "Seconds per step of the engine's own step of one block, timed here, for the benchmark.");
  m.def(
      "_call_floor", [](py::handle, py::handle) {},
      "An empty function of two arguments: the cost of one call, the floor of Block.step in the benchmark.");
}
