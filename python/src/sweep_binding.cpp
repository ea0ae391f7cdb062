// korvalin.sweep's engine side: the sweep command's own parser and run
// code, its runs on its worker processes (forked from this one: a worker
// runs only the simulator's code and ends without returning to Python).
#include "sweep_binding.h"

#include "command_binding.h"
#include "sim/sweep/sweep_command.h"
#include "sim/sweep/sweep_options.h"

namespace korvalin::python {

namespace py = pybind11;

py::object sweepRun(const std::vector<std::string> &args) {
  ModuleLock lock;
  const std::optional<sim::sweep::SweepOptions> options = commandOptions("sweep", args, sim::sweep::parseSweepOptions);
  if (!options) return py::none();
  const int status = runCommandWithoutGil([&] {
    try {
      return sim::sweep::runSweep(*options, nullptr);
    } catch (const sim::sweep::RunFailed &failed) {
      throw CommandFault(failed.what(), false);
    }
  });
  return py::int_(status);
}

}  // namespace korvalin::python
