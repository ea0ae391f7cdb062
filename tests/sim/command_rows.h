// The rows of a table of command lines that a command may refuse, each run
// the cheapest way that still shows what the program does: in process where
// the command's own checks before any run refuse it (its option parser, its
// grid), as the program where they pass, since the fault then shows in the
// run, its files or its workers. The first row of a table found in process
// runs as the program as well, and the two must agree byte for byte; with
// KORVALIN_ROWS_AS_PROGRAMS=1 in the environment every such row does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {

// A command's checks before it starts a run, given its argv (argv[0] its
// word, or "korvalin-sim" for the simulator): they throw UsageError for a
// fault, which the command prints and exits 2 for, and return when they pass.
using CommandChecks = std::function<void(int argc, const char *const *argv)>;

class CommandRows {
 public:
  // word: the command after korvalin-sim ("sweep", "design"); empty for the
  // simulator itself.
  CommandRows(std::string word, CommandChecks checks);

  // What `korvalin-sim WORD ARGUMENTS...` exits with and prints. A row that
  // names standard input ("-") or asks for the help or the version runs as
  // the program: in process it would read or print the test's own streams.
  ProgramResult run(const std::vector<std::string> &arguments, const std::string &standardInput = "");

  // What the checks refuse the arguments with, as the program prints it;
  // none when they pass.
  std::optional<ProgramResult> refusedInProcess(const std::vector<std::string> &arguments) const;

 private:
  std::vector<std::string> commandLine(const std::vector<std::string> &arguments) const;

  std::string word_;
  CommandChecks checks_;
  bool compared_ = false;  // a row of this table has been run both ways
};

// The simulator's rows: its option parser refuses them.
CommandRows simulatorRows();

}  // namespace korvalin::sim::testing
