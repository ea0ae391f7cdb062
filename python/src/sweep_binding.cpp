// korvalin.sweep's engine side: the sweep command's own parser and run
// code, its runs on its worker processes (forked from this one: a worker
// runs only the simulator's code and ends without returning to Python).
#include "sweep_binding.h"

#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "module_lock.h"
#include "sim/sweep/sweep_command.h"
#include "sim/sweep/sweep_options.h"
#include "sim/sweep/workers.h"
#include "sim/text/usage_error.h"

namespace korvalin::python {

namespace py = pybind11;

py::object sweepRun(const std::vector<std::string> &args) {
  std::vector<const char *> argv{"sweep"};
  for (const std::string &arg : args) argv.push_back(arg.c_str());
  ModuleLock lock;
  std::optional<sim::sweep::SweepOptions> options;
  try {
    options = sim::sweep::parseSweepOptions(static_cast<int>(argv.size()), argv.data());
  } catch (const sim::UsageError &error) {
    throw ArgumentValueError(error.what());
  }
  if (!options) return py::none();
  int status = 0;
  std::optional<std::string> usageFault, runFault, crash;
  bool interrupted = false;
  {
    py::gil_scoped_release running;  // the lock still held
    try {
      status = sim::sweep::runSweep(*options, nullptr);
    } catch (const sim::UsageError &error) {
      usageFault = error.what();
    } catch (const sim::sweep::RunFailed &failed) {
      runFault = failed.what();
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
  return py::int_(status);
}

}  // namespace korvalin::python
