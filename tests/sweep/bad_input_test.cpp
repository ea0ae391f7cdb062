// Malformed scenario options, as each command that takes them meets them:
// the plants tf and ctf and the dead time, disturbances, noise and its seed,
// the converter, reference files, the Monte Carlo draws and the journal.
// Every row exits 2 with nothing on standard output and a message that
// names the option, the item that is wrong and what was expected; a row
// lists those words, and the commands it is given to. A row that a
// command's checks refuse before its run is found in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_rows.h"
#include "design_rows.h"
#include "program_run.h"
#include "sweep_rows.h"

namespace korvalin::sim::testing {
namespace {

enum Commands : unsigned { kRun = 1, kSweep = 2, kDesign = 4, kEvery = kRun | kSweep | kDesign };

struct Row {
  const char *why;
  unsigned commands;
  std::vector<std::string> arguments;
  std::vector<std::string> names;  // what the message must name
};

std::string prefixOf(unsigned command) {
  return command == kRun ? "korvalin-sim: " : command == kSweep ? "korvalin-sim sweep: " : "korvalin-sim design: ";
}

// The arguments after the command's word.
std::vector<std::string> commandLine(const std::vector<std::string> &arguments) {
  // Short runs: a row that sets --steps itself comes later and overrides.
  std::vector<std::string> line{"--steps", "5"};
  line.insert(line.end(), arguments.begin(), arguments.end());
  return line;
}

TEST(BadInput, EveryScenarioOptionNamesTheOptionTheItemAndWhatWasExpected) {
  ScratchDirectory dir;
  // The files' names alone are looked for: a Windows path reaches the message escaped.
  const std::string shortTable = dir.write("short.csv", "d\n1\n2\n");
  const std::string otherColumn = dir.write("q.csv", "q\n1\n2\n");
  const std::string wordInTable = dir.write("word.csv", "d\n1\nx\n");
  const std::string profile = dir.write("r.csv", "r\n1\n0.5\n");
  const std::string wideProfile = dir.write("r2.csv", "r0,r1\n1,2\n1,2\n1,2\n1,2\n1,2\n");
  const std::string profileBeyondQ = dir.write("big.csv", "r\n1\n300\n1\n1\n1\n");
  const std::string profileColumn = dir.write("x.csv", "x\n1\n");
  const std::string profileWord = dir.write("abc.csv", "r\n1\nabc\n1\n1\n1\n");
  const std::string missing = dir.path("none.csv").string();
  const std::string notJournal = dir.write("not.journal", "a table\n");
  const std::string damagedHeader = dir.write("header.journal", "korvalin-sim sweep journal 1\noption --kp 1,2\nkp\n");
  const std::vector<std::string> journalled{"sweep", "--kp", "1,2", "--steps", "5", "--output", dir.path("j.csv").string()};
  std::vector<std::string> making = journalled;
  making.insert(making.end(), {"--journal", dir.path("ok.journal").string()});
  ASSERT_EQ(runSimulator(making).exitStatus, 0);
  // Run 1's row numbered 7: the second row is not the run it must be.
  std::string rows = readFile(dir.path("ok.journal"));
  rows.replace(rows.rfind("\n1 ", rows.size() - 2) + 1, 1, "7");
  const std::string damagedRow = dir.write("row.journal", rows);
  const std::string goodJournal = dir.path("ok.journal").string();
  const auto journal = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments(journalled.begin() + 1, journalled.end());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  const std::string twelve = "[1 1 1 1 1 1 1 1 1 1 1 1]";

  const std::vector<Row> table{
      // Plants.
      {"a tf without its denominator", kEvery, {"--plant", "tf:num=[1]"}, {"--plant", "tf", "needs the parameter 'den'"}},
      {"commas inside a list, where the sweep's values are parted", kEvery, {"--plant", "tf:num=[1,2],den=[1]"},
       {"--plant", "'num'", "'1,2'", "separated by spaces"}},
      {"a word among the coefficients", kEvery, {"--plant", "tf:num=[1 x],den=[1]"}, {"--plant", "'num'", "'x'", "finite real"}},
      {"order 11, one above the largest", kEvery, {"--plant", "tf:num=[1],den=" + twelve},
       {"--plant", "'den'", "1 to 11 finite reals", "got 12"}},
      {"a0 = 0 divides by zero", kEvery, {"--plant", "tf:num=[1],den=[0 1]"}, {"--plant", "den", "must not be 0"}},
      {"a plant that is 0", kEvery, {"--plant", "tf:num=[0 0],den=[1]"}, {"--plant", "num", "other than 0"}},
      {"a ctf with more zeros than poles", kEvery, {"--plant", "ctf:num=[1 0 0],den=[1 1]"}, {"--plant", "improper"}},
      {"a ctf sampled at no interval", kEvery, {"--plant", "ctf:num=[1],den=[1 1],ts=0"}, {"--plant", "ts", "above 0"}},
      {"a ctf whose sampled form overflows (e^1000)", kEvery, {"--plant", "ctf:num=[1],den=[1 -1000],ts=1"},
       {"--plant", "ts=1", "overflow"}},
      {"ts belongs to ctf", kEvery, {"--plant", "tf:num=[1],den=[1],ts=1"}, {"--plant", "'ts'", "tf"}},
      {"a negative dead time", kEvery, {"--plant", "first-order:gain=1,tau=10,delay=-1"},
       {"--plant", "delay", "whole number of steps from 0 to 1000000"}},
      {"a dead time in part steps", kEvery, {"--plant", "first-order:gain=1,tau=10,delay=2.5"},
       {"--plant", "delay", "whole number of steps"}},
      {"a dead time beyond the longest", kEvery, {"--plant", "first-order:gain=1,tau=10,delay=1000001"},
       {"--plant", "delay", "whole number of steps from 0 to 1000000"}},
      {"a dead time is whole steps, never drawn", kSweep, {"--plant", "first-order:gain=1,tau=10,delay=1..3", "--samples", "3"},
       {"--plant delay", "'1..3'", "whole number of steps"}},
      // Disturbances.
      {"an unknown kind", kEvery, {"--disturbance", "impulse:1@3"},
       {"--disturbance", "'impulse:1@3'", "step:A@K, ramp:S@K, sine:A@P or csv:FILE"}},
      {"a step without its step", kEvery, {"--disturbance", "step:1"}, {"--disturbance", "'step:1'", "step:A@K needs"}},
      {"a ramp's slope that is no number", kEvery, {"--disturbance", "ramp:x@1"},
       {"--disturbance", "'ramp:x@1'", "finite real slope S"}},
      {"a sine of period 0", kEvery, {"--disturbance", "sine:1@0"}, {"--disturbance", "'sine:1@0'", "period P above 0"}},
      {"a table that is not there", kEvery, {"--disturbance", "csv:" + missing}, {"--disturbance", "none.csv", "cannot open"}},
      {"a table of another column", kEvery, {"--disturbance", "csv:" + otherColumn},
       {"--disturbance", "q.csv", "unknown column 'q'", "d0..d{n-1}"}},
      {"a word in the table, named by line and column", kEvery, {"--disturbance", "csv:" + wordInTable},
       {"--disturbance", "word.csv:3:1", "'x'", "finite real number"}},
      {"a table shorter than the run", kEvery, {"--disturbance", "csv:" + shortTable},
       {"--disturbance", "short.csv", "2 rows", "5 steps"}},
      // The sensor: noise, its seed, the converter.
      {"an unknown noise", kEvery, {"--noise", "pink:0.1"}, {"--noise", "'pink:0.1'", "gaussian:SIGMA or uniform:A"}},
      {"a negative standard deviation", kEvery, {"--noise", "gaussian:-1"}, {"--noise", "'gaussian:-1'", "0 or more"}},
      {"a standard deviation that is not finite", kEvery, {"--noise", "gaussian:nan"}, {"--noise", "'gaussian:nan'", "finite real"}},
      {"a uniform noise without its half-width", kEvery, {"--noise", "uniform"}, {"--noise", "'uniform'", "half-width A"}},
      {"a negative seed", kEvery, {"--seed", "-1"}, {"--seed", "'-1'", "0 to 2^63-1"}},
      {"a seed of 2^63", kEvery, {"--seed", "9223372036854775808"}, {"--seed", "'9223372036854775808'", "0 to 2^63-1"}},
      {"a seed that is a word", kEvery, {"--seed", "x"}, {"--seed", "'x'", "0 to 2^63-1"}},
      {"a converter without its range", kEvery, {"--adc", "12"}, {"--adc", "'12'", "BITS:LOW:HIGH", "as 12:-1:1"}},
      {"a converter of 0 bits", kEvery, {"--adc", "0:-1:1"}, {"--adc", "'0:-1:1'", "BITS from 1 to 32"}},
      {"a converter of 33 bits", kEvery, {"--adc", "33:-1:1"}, {"--adc", "'33:-1:1'", "BITS from 1 to 32"}},
      {"a converter over no range", kEvery, {"--adc", "8:1:1"}, {"--adc", "'8:1:1'", "LOW < HIGH"}},
      {"a converter whose span is not finite", kEvery, {"--adc", "8:-1e308:1e308"}, {"--adc", "'8:-1e308:1e308'", "finite reals"}},
      {"a converter's ends that are words", kEvery, {"--adc", "8:a:b"}, {"--adc", "'8:a:b'", "finite reals LOW < HIGH"}},
      // Reference files.
      {"a profile that is not there", kEvery, {"--reference-file", missing}, {"--reference-file", "none.csv", "cannot open"}},
      {"standard input is no file", kEvery, {"--reference-file", "-"}, {"--reference-file", "'-' is none"}},
      {"a profile of another column", kEvery, {"--reference-file", profileColumn},
       {"--reference-file", "x.csv", "unknown column 'x'", "r0..r{n-1}"}},
      {"a word in the profile, named by line and column", kEvery, {"--reference-file", profileWord},
       {"--reference-file", "abc.csv:3:1", "'abc'", "finite real number"}},
      {"a profile shorter than --steps names both counts", kEvery, {"--reference-file", profile},
       {"--reference-file", "r.csv", "2 rows", "5 steps of --steps"}},
      {"a profile of two elements for a run of three", kRun, {"--reference-file", wideProfile, "--width", "3"},
       {"--reference-file", "r2.csv", "r0..r1 for 2 elements", "--width is 3"}},
      {"the same in a sweep, where the width may be swept, names the run's", kSweep,
       {"--reference-file", wideProfile, "--width", "3"}, {"run 0", "--reference-file", "r2.csv", "r0..r1 for 2 elements", "the run has 3"}},
      {"a value beyond the range of the run's format", kRun, {"--reference-file", profileBeyondQ},
       {"--reference-file", "big.csv", "row 2", "step 1", "300", "range of Q24"}},
      {"a profile is instead of --reference", kEvery, {"--reference-file", profile, "--reference", "1"},
       {"--reference", "--reference-file"}},
      // Monte Carlo draws.
      {"no samples", kSweep, {"--samples", "0"}, {"--samples", "'0'", "whole number of 1 or more"}},
      {"samples that are a word", kSweep, {"--samples", "x"}, {"--samples", "'x'", "whole number of 1 or more"}},
      {"more samples than a count holds", kSweep, {"--samples", "99999999999999999999"},
       {"--samples", "'99999999999999999999'", "whole number"}},
      {"an unknown sampling", kSweep, {"--samples", "4", "--sampling", "sobol"}, {"--sampling", "'sobol'", "uniform, lhs"}},
      {"a sampling without samples", kSweep, {"--sampling", "lhs"}, {"--sampling", "--samples N"}},
      {"an interval without samples", kSweep, {"--kp", "1..2"}, {"--kp", "LOW..HIGH", "--samples N"}},
      {"an interval the wrong way round", kSweep, {"--kp", "2..1", "--samples", "3"}, {"--kp", "'2..1'", "LOW < HIGH"}},
      {"an interval that ends nowhere", kSweep, {"--kp", "1..", "--samples", "3"}, {"--kp", "'1..'", "LOW..HIGH"}},
      {"an interval that reaches a plant that cannot be", kSweep,
       {"--plant", "first-order:gain=1,tau=0.5..4", "--samples", "3"}, {"--plant", "tau=0.5", "tau must be at least 1"}},
      {"a drawn sample's seed out of range", kSweep, {"--samples", "3", "--kp", "1..2", "--seed", "-3"},
       {"--seed", "'-3'", "0 to 2^63-1"}},
      // The journal.
      {"--resume needs the journal to go on from", kSweep, {"--resume"}, {"--resume", "--journal FILE"}},
      {"a journal's name that is empty", kSweep, {"--journal", ""}, {"--journal", "file name is empty"}},
      {"an existing journal without --resume", kSweep, journal({"--journal", goodJournal}),
       {"--journal", "ok.journal", "exists", "--resume"}},
      {"a journal where no file can be made", kSweep, journal({"--journal", dir.path("no/such/folder/j").string()}),
       {"--journal", "cannot create it", "No such file or directory"}},
      {"a file that is not a journal", kSweep, journal({"--journal", notJournal, "--resume"}),
       {"--journal", "not.journal", "not a sweep's journal"}},
      {"a journal whose header is damaged", kSweep, journal({"--journal", damagedHeader, "--resume"}),
       {"--journal", "header.journal", "header is damaged"}},
      {"a journal whose row is not the run it must be", kSweep, journal({"--journal", damagedRow, "--resume"}),
       {"--journal", "row.journal", "row 2", "not run 1"}},
      {"a journal of other options names the first difference", kSweep, journal({"--journal", goodJournal, "--resume", "--kp", "1,3"}),
       {"--resume", "ok.journal", "other options", "'--kp 1,2'"}},
      {"the journal and the table in one file", kSweep, {"--journal", dir.path("same").string(), "--output", dir.path("same").string()},
       {"--output", "--journal", "same file"}},
  };
  CommandRows simulator = simulatorRows(), sweep = sweepRows(), design = designRows();
  for (const Row &row : table) {
    for (const unsigned command : {kRun, kSweep, kDesign}) {
      if ((row.commands & command) == 0) continue;
      SCOPED_TRACE(prefixOf(command) + row.why);
      CommandRows &commandRows = command == kRun ? simulator : command == kSweep ? sweep : design;
      const ProgramResult run = commandRows.run(commandLine(row.arguments));
      EXPECT_EQ(run.exitStatus, 2) << run.err;
      EXPECT_EQ(run.err.rfind(prefixOf(command), 0), 0u) << run.err;
      for (const std::string &name : row.names) EXPECT_NE(run.err.find(name), std::string::npos) << name << " not in: " << run.err;
      EXPECT_TRUE(run.out.empty()) << run.out;
    }
  }
}

}  // namespace
}  // namespace korvalin::sim::testing
