// korvalin.design's engine side: the design command's own parser, scenarios
// and search, its runs on its worker processes (forked from this one).
#include "design_binding.h"

#include "command_binding.h"
#include "sim/design/design_command.h"
#include "sim/design/design_options.h"
#include "sim/design/search.h"
#include "sim/run/simulation.h"

namespace korvalin::python {

namespace py = pybind11;

py::object designRun(const std::vector<std::string> &args) {
  ModuleLock lock;
  const std::optional<sim::design::DesignOptions> options =
      commandOptions("design", args, sim::design::parseDesignOptions);
  if (!options) return py::none();
  sim::design::DesignTexts texts;
  const int status = runCommandWithoutGil([&] {
    try {
      return sim::design::runDesign(*options, &texts);
    } catch (const sim::design::DesignFault &fault) {
      // A scenario line's fault is a usage fault; a stopped run the block's.
      throw CommandFault(fault.what(), fault.exitStatus == sim::kExitUsage);
    }
  });
  return py::make_tuple(texts.table, texts.report, status);
}

}  // namespace korvalin::python
