// Table rows of command lines, in process where the command's checks refuse them.
#include "command_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "sim/run/options.h"
#include "sim/run/simulation.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::testing {

namespace {

// The variable is read afresh at each call, and only the exact text "1" turns it on: unset, empty
// or "true" leaves it off. The null test has to come first, since a string_view must not be built
// from a null pointer.
bool everyRowAsProgram() {
  const char *mode = std::getenv("KORVALIN_ROWS_AS_PROGRAMS");
  return mode != nullptr && std::string_view(mode) == "1";
}

// Whole arguments are compared at any position, so a "-" counts also where it is the value of an
// option such as --input.
bool needsProgram(const std::vector<std::string> &arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const std::string &argument) {
    return argument == "-" || argument == "--help" || argument == "-h" || argument == "--version";
  });
}

}  // namespace

CommandRows::CommandRows(std::string word, CommandChecks checks) : word_(std::move(word)), checks_(std::move(checks)) {}

// An empty word is left out, since pushing it would hand the program an empty first argument.
std::vector<std::string> CommandRows::commandLine(const std::vector<std::string> &arguments) const {
  std::vector<std::string> line;
  if (!word_.empty()) line.push_back(word_);
  line.insert(line.end(), arguments.begin(), arguments.end());
  return line;
}

std::optional<ProgramResult> CommandRows::refusedInProcess(const std::vector<std::string> &arguments) const {
  const std::string command = word_.empty() ? "korvalin-sim" : word_;
  // The pointers borrow from command and arguments, which both outlive the call of the checks. No
  // null pointer ends the array, so the checks must go by argc.
  std::vector<const char *> argv{command.c_str()};
  for (const std::string &argument : arguments) argv.push_back(argument.c_str());
  try {
    checks_(static_cast<int>(argv.size()), argv.data());
  } catch (const UsageError &error) {
    // As the command's main prints a usage fault: one message line, escaped.
    const std::string prefix = word_.empty() ? "korvalin-sim: " : "korvalin-sim " + word_ + ": ";
    return ProgramResult{kExitUsage, "", printableLines(prefix + error.what()) + "\n"};
  }
  return std::nullopt;
}

ProgramResult CommandRows::run(const std::vector<std::string> &arguments, const std::string &standardInput) {
  if (needsProgram(arguments)) return runSimulator(commandLine(arguments), standardInput);
  const std::optional<ProgramResult> refused = refusedInProcess(arguments);
  if (!refused) return runSimulator(commandLine(arguments), standardInput);
  if (compared_ && !everyRowAsProgram()) return *refused;
  // With three refused rows and the variable unset, the first runs both ways and the other two
  // return their in-process result. A row that passes the checks leaves the flag alone, so the
  // comparison waits for the first refused one.
  compared_ = true;
  const ProgramResult program = runSimulator(commandLine(arguments), standardInput);
  EXPECT_EQ(program.exitStatus, refused->exitStatus) << "the program and the command in process disagree";
  EXPECT_EQ(program.out, refused->out) << "the program and the command in process disagree";
  EXPECT_EQ(program.err, refused->err) << "the program and the command in process disagree";
  return program;
}

CommandRows simulatorRows() {
  // The parsed options are dropped; only whether the parser throws matters here.
  return CommandRows("", [](int argc, const char *const *argv) { parseOptions(argc, argv); });
}

}  // namespace korvalin::sim::testing
