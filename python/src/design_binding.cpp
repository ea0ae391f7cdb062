// korvalin.design's engine side: the design command's own parser, scenarios
// and search, its runs on its worker processes (forked from this one).
#include "design_binding.h"

#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "module_lock.h"
#include "sim/design/design_command.h"
#include "sim/design/design_options.h"
#include "sim/design/search.h"
#include "sim/run/simulation.h"
#include "sim/sweep/workers.h"
#include "sim/text/usage_error.h"

namespace korvalin::python {

namespace py = pybind11;

py::object designRun(const std::vector<std::string> &args) {
  std::vector<const char *> argv{"design"};
  for (const std::string &arg : args) argv.push_back(arg.c_str());
  ModuleLock lock;
  std::optional<sim::design::DesignOptions> options;
  try {
    options = sim::design::parseDesignOptions(static_cast<int>(argv.size()), argv.data());
  } catch (const sim::UsageError &error) {
    throw ArgumentValueError(error.what());
  }
  if (!options) return py::none();
  sim::design::DesignTexts texts;
  int status = 0;
  std::optional<std::string> usageFault, runFault, crash;
  bool interrupted = false;
  {
    py::gil_scoped_release running;  // the lock still held
    try {
      status = sim::design::runDesign(*options, &texts);
    } catch (const sim::UsageError &error) {
      usageFault = error.what();
    } catch (const sim::design::DesignFault &fault) {
      // A scenario line's fault is a usage fault; a stopped run the block's.
      (fault.exitStatus == sim::kExitUsage ? usageFault : runFault) = fault.what();
    } catch (const sim::sweep::Interrupted &) {
      interrupted = true;
    } catch (const std::runtime_error &error) {
      crash = error.what();
    }
  }
  if (usageFault) throw ArgumentValueError(*usageFault);
  if (runFault) throw engine::BlockFailure(*runFault, true);
  if (interrupted) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (crash) throw engine::BlockFailure(*crash, false);
  return py::make_tuple(texts.table, texts.report, status);
}

}  // namespace korvalin::python
