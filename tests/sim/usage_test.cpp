// The command line: --help names every option with its default, and every
// fault in the options ends with a message and exit status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_rows.h"
#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

TEST(Usage, HelpListsEveryOptionWithItsDefault) {
  const ProgramResult run = runSimulator({"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  for (const char *shown : {"the block takes 1 to 29", "--kp REAL=1 ", "--ki REAL=0 ", "--ksat REAL=0 ", "--kd REAL=0 ", "--out-low REAL=-1 ",
                            "--out-high REAL=1 ", "--fraction-length Q=24 ", "--input FILE ", "--raw ",
                            "--plant SPEC=first-order:gain=1,tau=10", "--reference REAL=1 ", "--step R0:R1@K ",
                            "--steps N=200 ", "--width N=1 ", "--output FILE=- ", "--state ", "--plot FILE.svg ",
                            "--data-type-override SETTING=use-local", "--dispatch MODE=direct ",
                            "--block-path PATH=untitled/PID Controller", "--module PATH=", "-h,--help "}) {
    EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
  }
  // The default module is the one built beside the program, named as the
  // system names it (Z:\\... under wine).
  const std::string beside = std::filesystem::absolute(KORVALIN_MODULE_PATH).string();
  EXPECT_NE(run.out.find("--module PATH=" + beside), std::string::npos) << run.out;
}

TEST(Usage, FaultsInTheOptionsEndWithExitStatus2) {
  struct Case {
    std::vector<std::string> arguments;
    const char *message;
  };
  const Case cases[] = {
      {{"--kp", "abc"}, "--kp: 'abc' is not a finite real number"},
      {{"--ki", "inf"}, "--ki: 'inf' is not a finite real number"},
      {{"--out-high", ""}, "--out-high: '' is not a finite real number"},
      {{"--fraction-length", "24.5"}, "--fraction-length: '24.5' is not a 32-bit integer"},
      {{"--steps", "-1"}, "--steps: '-1' is not a step count of 0 or more"},
      {{"--width", "0"}, "--width: '0' is not a width of 1 or more"},
      {{"--plant", "first-order:gain=1,tau=0"}, "--plant: tau must be at least 1"},
      {{"--step", "0:1"}, "--step: '0:1' is not of the form R0:R1@K"},
      {{"--step", "0:1@-3"}, "--step: '0:1@-3' is not of the form R0:R1@K"},
      {{"--reference", "200"}, "--reference: 200 lies outside the range of Q24, -128 to 127.99999994039536"},
      {{"--step", "0:-129@5"}, "--step: -129 lies outside the range of Q24"},
      {{"--data-type-override", "doubles"},
       "--data-type-override: 'doubles' is not one of use-local, force-off, true-doubles, true-singles"},
      {{"--dispatch", "mex"}, "--dispatch: 'mex' is not one of direct, flags"},
      {{"--input", "x.csv", "--plant", "first-order:gain=1,tau=2"}, "--input excludes --plant"},
      {{"--reference", "1", "--step", "0:1@2"}, "--reference excludes --step"},
      {{"--frobnicate"}, "unknown option '--frobnicate'\n"},
      {{"--kpp", "2"}, "unknown option '--kpp'; did you mean --kp?"},
      {{"--widht=3"}, "unknown option '--widht'; did you mean --width?"},
      {{"stray"}, "unexpected argument 'stray'; every value follows its option"},
      {{"--kp"}, "--kp needs a value: REAL, Proportional gain Kp"},
      {{"--input", "x.csv", "--width", "4"}, "--width: with --input the width comes from the input's header"},
      {{"--kp", "1\x1b[2J"}, "--kp: '1\\x1b[2J' is not a finite real number"},
      {{"--plant", "third\x1b[2J"}, "--plant: unknown plant 'third\\x1b[2J'; the plants are"},
      {{"--plant", "first-order:g\ra=1"}, "--plant: unknown parameter 'g\\ra' of first-order"},
      {{"-4\x01", "--kp", "--kp"}, "The following argument was not expected: -4\\x01\n"},
      {{"--module", "/nonexistent/korvalin.mexa64"}, "--module: no module file at '/nonexistent/korvalin.mexa64'"},
      {{"--output", "/nonexistent/dir/out.csv"},
       "cannot create output '/nonexistent/dir/out.csv': the folder '/nonexistent/dir' does not exist"},
      {{"--plot", "out.png"}, "--plot: 'out.png' does not end in .svg; the plot is written as SVG"},
      // The smallest double: its fraction of a percent underflows to 0.
      {{"--settling-band", "4.9e-324"}, "--settling-band: '4.9e-324' is not a percentage above 0 and below 100"},
  };
  // In process where the parser refuses the row, as a program where it
  // parses and the fault shows in the run.
  CommandRows rows = simulatorRows();
  for (const Case &c : cases) {
    const ProgramResult run = rows.run(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "wanted: " << c.message << "\n  got: " << run.err;
    EXPECT_EQ(run.err.rfind("korvalin-sim: ", 0), 0u) << run.err;
  }
}

TEST(Usage, AModuleOfAnotherNameIsRefusedByTheBlock) {
  // The gateway checks the S-function's name against the module's file name.
  ScratchDirectory dir;
  const std::filesystem::path module = KORVALIN_MODULE_PATH;
  const auto copy = dir.path("other" + module.extension().string());
  std::filesystem::copy_file(module, copy);
  const ProgramResult run = runSimulator({"--module", copy.string(), "--steps", "1"});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(run.err.empty());
}

// Every command answers --version with its name and the simulator's version
// (help2man writes each command's man page from its --help and --version).
TEST(Usage, EveryCommandPrintsTheVersion) {
  const ProgramResult simulator = runSimulator({"--version"});
  ASSERT_EQ(simulator.exitStatus, 0);
  EXPECT_EQ(simulator.out.rfind("korvalin-sim ", 0), 0u) << simulator.out;
  for (const char *command : {"sweep", "design", "verify"}) {
    SCOPED_TRACE(command);
    const ProgramResult run = runSimulator({command, "--version"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "korvalin-sim " + std::string(command) + simulator.out.substr(std::string("korvalin-sim").size()));
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace korvalin::sim::testing
