// What the bindings of the simulator's commands share: the keywords, made a
// command line in Python, go to the command's own parser, and the command's
// own run goes on without the GIL (the module lock held); what it met is
// raised as a Python exception once the GIL is back.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "errors.h"
#include "module_lock.h"
#include "sim/sweep/workers.h"
#include "sim/text/usage_error.h"

namespace korvalin::python {

// A fault a command's run reports, in the terms of the exception it becomes:
// a usage fault (ValueError) or a stopped run (the block's BlockError).
struct CommandFault : std::runtime_error {
  CommandFault(const std::string &message, bool usageFault) : std::runtime_error(message), usage(usageFault) {}
  bool usage;  // a fault of the command line, not of a run
};

// parse(argc, argv) on the command word and args; none after --help (the
// parser printed it). A usage fault is a ValueError with the parser's text.
template <typename Parse>
auto commandOptions(const char *command, const std::vector<std::string> &args, Parse parse)
    -> decltype(parse(0, static_cast<const char **>(nullptr))) {
  std::vector<const char *> argv{command};
  for (const std::string &arg : args) argv.push_back(arg.c_str());
  try {
    return parse(static_cast<int>(argv.size()), argv.data());
  } catch (const sim::UsageError &error) {
    throw ArgumentValueError(error.what());
  }
}

// run() without the GIL, the caller holding the module lock, and its exit
// status. Raised after it: a UsageError or a usage CommandFault as a
// ValueError, another CommandFault as the block's error, an interrupted
// sweep as KeyboardInterrupt, any other failure as the model's error. run
// turns its command's own faults into CommandFault.
template <typename Run>
int runCommandWithoutGil(Run run) {
  std::optional<CommandFault> fault;
  std::optional<std::string> crash;
  bool interrupted = false;
  int status = 0;
  {
    pybind11::gil_scoped_release running;
    try {
      status = run();
    } catch (const sim::UsageError &error) {
      fault.emplace(error.what(), true);
    } catch (const CommandFault &commandFault) {
      fault = commandFault;
    } catch (const sim::sweep::Interrupted &) {
      interrupted = true;
    } catch (const std::runtime_error &error) {
      crash = error.what();
    }
  }
  if (fault && fault->usage) throw ArgumentValueError(fault->what());
  if (fault) throw engine::BlockFailure(fault->what(), true);
  if (interrupted) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw pybind11::error_already_set();
  }
  if (crash) throw engine::BlockFailure(*crash, false);
  return status;
}

}  // namespace korvalin::python
