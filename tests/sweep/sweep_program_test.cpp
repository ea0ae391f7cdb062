// The built program's sweeps: the same runs as the plain simulator makes one
// by one, the same bytes whatever --jobs is, shards that concatenate to the
// whole (also through GNU parallel), ranking and advice on grids whose
// answer is known, the plot, an interrupt, and every bad input's message
// (found in process where the sweep's checks before its runs refuse it).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "program_run.h"
#include "sim/text/quoted_text.h"
#include "sweep_rows.h"

namespace korvalin::sim::testing {
namespace {

// Drives sweeps from argument lists to exit status, output bytes and files, and compares them with
// plain runs, with other ways of splitting the work, or with expected text. Small helpers build
// the argument lists by appending to a shared base, and tables are read back by column name. Tests
// that need real runs start the program, with scratch directories for their files; the tables of
// bad input go through a shared row runner. Standard error loses its carriage returns before exact
// comparisons of messages, while standard output is compared as it came.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Searching resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". The SVG checks use it to count elements by a piece of their markup.
std::size_t count(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The subcommand has to be the first argument, so it is put in front of the list, whatever is
// appended later.
std::vector<std::string> sweep(const std::vector<std::string> &arguments) { return with({"sweep"}, arguments); }

// korvalin-sim sweep with the arguments. Its standard error is a text
// stream, which Windows ends with \r\n; the messages are compared without.
ProgramResult runSweep(const std::vector<std::string> &arguments, const std::string &standardInput = "") {
  ProgramResult result = runSimulator(sweep(arguments), standardInput);
  // Only the error text is changed; the output keeps its bytes, so a table can still be compared
  // exactly.
  std::erase(result.err, '\r');
  return result;
}

// A base that tests extend through with(). Some append an option that is already here, such as
// --kd 0,2 or --steps 300, and count on the later value replacing the earlier one, so the base
// must stay in front.
const std::vector<std::string> kDemoLoop{"--plant", "second-order:gain=1,wn=0.15,zeta=0.4", "--ksat", "0.1",
                                         "--kd",    "2",     "--out-low", "-2", "--out-high", "2", "--steps", "120"};

// Looks the column up in the header, so tests don't depend on column order. An unknown name or row
// throws, while a row that ends before the column reads as an empty cell.
std::string field(const CsvTable &table, std::size_t row, const std::string &name) {
  const auto at = static_cast<std::size_t>(std::find(table.names.begin(), table.names.end(), name) - table.names.begin());
  if (at >= table.names.size()) throw std::runtime_error("no column " + name);
  return at < table.rows.at(row).size() ? table.rows[row][at] : std::string();
}

// std::stod throws on an empty cell, so this suits figures that must be present. A figure that may
// be missing, like a settling time never reached, is compared through field() instead.
double real(const CsvTable &table, std::size_t row, const std::string &name) {
  return std::stod(field(table, row, name));
}

// Each run of a small grid, written by the sweep into --runs-dir, is byte for
// byte the per-step output of the plain simulator given that run's options;
// and the row's figures are those of the plain simulator's report.
TEST(SweepProgram, ASmallGridIsTheSameRunsAsThePlainSimulatorMakesOneByOne) {
  ScratchDirectory dir;
  // Two gains, three values of ki (0, 0.12 and 0.24, as the range includes its end) and two
  // fraction lengths make 12 runs. Three jobs can finish them out of order, yet rows and file
  // names must still follow the grid.
  const ProgramResult run = runSweep(with(kDemoLoop, {"--kp", "0.5,2", "--ki", "0:0.24:0.12", "--fraction-length",
                                                                "20,28", "--state", "--compare-float", "--runs-dir",
                                                                dir.path("runs").string(), "--output",
                                                                dir.path("table.csv").string(), "--jobs", "3"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // With --output the table goes to the file, so nothing may reach standard output.
  EXPECT_EQ(run.out, "");
  const CsvTable table = parseCsv(readFile(dir.path("table.csv")));
  ASSERT_EQ(table.rows.size(), 12u);
  std::size_t row = 0;
  // The nesting must match the grid's numbering: fraction length changes slowest and ki fastest,
  // although the command line names fraction length last. Row 7, for example, is 6 + 0 + 1: Q28,
  // kp 0.5, ki 0.12.
  for (const char *q : {"20", "28"}) {
    for (const char *kp : {"0.5", "2"}) {
      for (const char *ki : {"0", "0.12", "0.24"}) {
        // Run numbers are padded to the width of the grid's highest, here 11, so the files are
        // run-00.csv to run-11.csv. A grid of two runs has names with one digit.
        const std::string name = "run-" + std::string(row < 10 ? "0" : "") + std::to_string(row) + ".csv";
        ScratchDirectory single;
        // The plain run gets no --output, so its per-step table arrives on standard output, ready
        // to be compared with the sweep's file; the figures come from the separate report.
        const ProgramResult plain = runSimulator(with(kDemoLoop, {"--kp", kp, "--ki", ki, "--fraction-length", q, "--state",
                                                                  "--compare-float", "--report",
                                                                  single.path("report.json").string()}));
        ASSERT_EQ(plain.exitStatus, 0) << plain.err;
        EXPECT_EQ(readFile(dir.path("runs") / name), plain.out) << name << ": Q" << q << " kp " << kp << " ki " << ki;
        EXPECT_EQ(field(table, row, "fraction_length"), q);
        EXPECT_EQ(field(table, row, "kp"), kp);
        EXPECT_EQ(field(table, row, "ki"), ki);
        // The row's figures are the plain run's record (one element: nothing to reduce).
        const nlohmann::json report = nlohmann::json::parse(readFile(single.path("report.json")));
        const nlohmann::json &element = report["elements"][0];
        // Exact equality of doubles is intended: the table and the report must both write enough
        // digits for the same value to be read back.
        EXPECT_EQ(real(table, row, "iae"), element["metrics"]["iae"].get<double>()) << name;
        EXPECT_EQ(real(table, row, "final_value"), element["metrics"]["final_value"].get<double>()) << name;
        EXPECT_EQ(real(table, row, "overshoot_percent"), element["metrics"]["overshoot_percent"].get<double>()) << name;
        // The report's null for a loop that never settled corresponds to an empty cell. The number
        // is read as an int because std::to_string of a double would add decimals, "12.000000"
        // instead of "12".
        EXPECT_EQ(field(table, row, "settling_time"), element["metrics"]["settling_time"].is_null()
                                                          ? std::string()
                                                          : std::to_string(element["metrics"]["settling_time"].get<int>()));
        EXPECT_EQ(real(table, row, "float_largest_lsb"), element["float_difference"]["largest_lsb"].get<double>());
        EXPECT_EQ(real(table, row, "wraps"), report["total_wraps"].get<double>()) << name;
        EXPECT_EQ(real(table, row, "headroom_bits"), report["headroom"]["bits"].get<double>()) << name;
        EXPECT_EQ(real(table, row, "advice_q"), report["headroom"]["advice"].get<double>()) << name;
        ++row;
      }
    }
  }
}

TEST(SweepProgram, TheSameBytesWhateverTheJobs) {
  for (const char *format : {"csv", "jsonl"}) {
    // Eight gains, three values of ki, three fraction lengths (22, 25 and 28) and two widths make
    // 144 runs, enough for eight workers to overlap.
    const std::vector<std::string> grid =
        sweep(with(kDemoLoop, {"--kp", "0.25:2:0.25", "--ki", "0,0.1,0.2", "--fraction-length", "22:28:3", "--width",
                               "1,2", "--format", format, "--compare-float"}));
    const ProgramResult one = runSimulator(with(grid, {"--jobs", "1"}));
    const ProgramResult eight = runSimulator(with(grid, {"--jobs", "8"}));
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    ASSERT_EQ(eight.exitStatus, 0) << eight.err;
    // One line per run, and one more for the CSV header; JSON lines have no header. The count
    // keeps two equally truncated outputs from passing as the same.
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 144 + (std::string(format) == "csv"));
    // The comparison is made inside EXPECT_TRUE, so a mismatch reports the format instead of
    // printing both tables in full.
    EXPECT_TRUE(one.out == eight.out) << format;
  }
}

TEST(SweepProgram, ShardsConcatenatedInOrderAreTheWholeTable) {
  // Five gains times two values of ki times two of kd make 20 runs, with the --kd given here
  // replacing the one in the base.
  const std::vector<std::string> grid = sweep(with(kDemoLoop, {"--kp", "0.5:1.5:0.25", "--ki", "0,0.1", "--kd", "0,2"}));
  const ProgramResult whole = runSimulator(grid);
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
#ifdef _WIN32
  const std::vector<int> counts{3};  // every run of the program starts wine
#else
  // One shard is the trivial split, 3 and 7 do not divide 20 evenly, and 25 exceeds the number of
  // runs.
  const std::vector<int> counts{1, 3, 7, 25};  // 25 shards of 20 runs: some of them empty
#endif
  for (const int n : counts) {
    std::string merged;
    // Shards are numbered from 1 and appended in that order. Equality with the whole therefore
    // also means that the CSV header appears once, at the very start, and that an empty shard adds
    // no bytes and still exits 0.
    for (int k = 1; k <= n; ++k) {
      const ProgramResult shard = runSimulator(with(grid, {"--shard", std::to_string(k) + "/" + std::to_string(n)}));
      ASSERT_EQ(shard.exitStatus, 0) << shard.err;
      merged += shard.out;
    }
    EXPECT_TRUE(merged == whole.out) << n << " shards";
  }
}

#ifndef _WIN32
// Inside single quotes a POSIX shell takes every character literally except the quote itself. A
// quote therefore closes the string, adds an escaped quote and opens it again: a'b becomes
// 'a'\''b'.
std::string shellQuoted(const std::string &text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A scheduler of nobody's making runs the shards: GNU parallel, four at a
// time, its output kept in the order of the shards.
TEST(SweepProgram, ShardsRunThroughGnuParallelMergeIntoTheWholeTable) {
  // std::system gives a nonzero status when the shell cannot find the command, so a machine
  // without it skips the test rather than failing it.
  if (std::system("parallel --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel; ./dev deps installs it)";
  }
  // Four gains, four values of ki and two fraction lengths make 32 runs, which six shards cannot
  // share equally. Each shard also runs two jobs of its own, so both levels of parallelism are at
  // work together.
  const std::vector<std::string> grid =
      sweep(with(kDemoLoop, {"--kp", "0.5:2:0.5", "--ki", "0:0.3:0.1", "--fraction-length", "20,24", "--jobs", "2"}));
  ScratchDirectory dir;
  const ProgramResult whole = runSimulator(grid);
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  // The -k option makes parallel print results in the order of its inputs rather than of
  // completion; without it the merged rows could change places. --will-cite keeps its citation
  // notice away.
  std::string command = "parallel --will-cite -k -j 4 " + shellQuoted(KORVALIN_SIM_PATH);
  for (const std::string &argument : grid) {
    command += ' ';
    command += shellQuoted(argument);
  }
  // Parallel replaces {} by each number after the three colons, so the third job gets --shard 3/6.
  // The redirection is outside the quotes because the outer shell must collect the merged output.
  command += " --shard {}/6 ::: 1 2 3 4 5 6 > " + shellQuoted(dir.path("merged.csv").string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(readFile(dir.path("merged.csv")) == whole.out);
}

// Ctrl-C on a sweep writing a file: the workers stop, the program says so
// and exits 130, and no file is left, whole or partial.
TEST(SweepProgram, AnInterruptLeavesNoOutputBehind) {
  ScratchDirectory dir;
  const std::string table = dir.path("table.csv").string();
  const std::string plot = dir.path("plot.svg").string();
  // The range holds 100000 gains at 2000 steps each, so that the sweep is still busy when the
  // signal comes. It stays below the default limit of a million runs, so no --yes is needed.
  std::vector<std::string> arguments{KORVALIN_SIM_PATH, "sweep", "--kp", "0.001:100:0.001", "--steps", "2000",
                                     "--jobs", "4", "--output", table, "--plot", plot};
  // The pointers lead into the strings of arguments, which must not be changed or destroyed before
  // execv has used them. execv also needs the null pointer that ends the list.
  std::vector<char *> argv;
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child sends its standard error to a file in the scratch directory and then becomes the
  // program. If execv returns, it has failed, and _exit ends the child at once, so it never runs
  // the rest of the tests as a second copy; status 127 then fails the check for 130.
  if (child == 0) {
    const int err = ::open(dir.path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // The interrupt comes once the sweep writes its outputs, under their
  // temporary names beside the final ones: by then it handles SIGINT,
  // however slowly the machine started it.
  for (int wait = 0; wait < 6000 && dir.names().size() < 2; ++wait) {
    // Waiting ends once the directory holds two names, the child's stderr file and at least one
    // temporary output. After 6000 naps of 10 ms, about a minute, it gives up and the signal is
    // sent all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGINT);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The program has to catch the signal and exit by itself. Death by SIGINT would leave no exit
  // status to read, so this is asserted before WEXITSTATUS.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(readFile(dir.path("stderr")), "korvalin-sim sweep: interrupted; no table or plot was written\n");
  // The stderr file belongs to the test; any other name, temporary or final, would be a leftover
  // of the sweep.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"stderr"});
}
#endif

// Pure proportional control of a first-order plant settles at kp/(1+kp): the
// steady-state error 1/(1+kp) ranks the larger gains first.
TEST(SweepProgram, RankingByAKnownSteadyStateError) {
  // The gains are deliberately out of order, so rank and run number differ. At a reference of 1
  // the output is at most 4, well within the limits of 10, so clamping cannot disturb the formula.
  const ProgramResult run = runSweep({"--plant", "first-order:gain=1,tau=10", "--kp", "0.5,4,1,2",
                                                "--out-low", "-10", "--out-high", "10", "--steps", "400", "--rank-by",
                                                "steady-state-error", "--top", "3"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const CsvTable table = parseCsv(run.out);
  const std::vector<double> errors = table.reals("steady_state_error");
  const std::vector<double> gains{0.5, 4, 1, 2};
  for (std::size_t i = 0; i < gains.size(); ++i) {
    // The expected errors are about 0.667, 0.2, 0.5 and 0.333 in run order. The tolerance leaves
    // room for fixed-point rounding and the last of the settling.
    EXPECT_NEAR(errors[i], 1 / (1 + gains[i]), 1e-5) << "kp " << gains[i];
  }
  // rfind with position 0 can match at the start alone, so this tests how the text begins.
  EXPECT_EQ(run.err.rfind("korvalin-sim sweep: the best 3 of 4 runs by steady-state-error (lower is better; runs "
                         "where anything wrapped come last, flagged WRAPPED):\n",
                         0),
            0u)
      << run.err;
  // Run 1, kp 4, leads with 0.2, followed by run 3 and run 2; run 0 falls outside the top three.
  // The figure must have the same digits as in the table, and the newline right after it shows
  // that the row carries no WRAPPED flag.
  EXPECT_NE(run.err.find("     1    1   4  " + field(table, 1, "steady_state_error") + "\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("     2    3   2  "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("     3    2   1  "), std::string::npos) << run.err;
}

// Kp = 100 fits Q24 (up to 127.99999994) but wraps at Q25 and beyond: the
// advice is Q24, and the wrapped runs rank last, flagged.
TEST(SweepProgram, AdviceAndRankingWhereTheGainWrapsBeyondQ24) {
  const ProgramResult run = runSweep({"--kp", "100", "--fraction-length", "22:26:1", "--steps", "50",
                                                "--compare-float", "--rank-by", "iae", "--format", "jsonl"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // JSON lines have no header, so five fraction lengths give five lines.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);
  EXPECT_NE(run.out.find("\"fraction_length\":25,"), std::string::npos);
  EXPECT_NE(run.err.find("fraction-length advice: Q24 is the largest fraction length at which no run of the grid "
                         "wrapped; there the largest difference from the float baseline is "),
            std::string::npos)
      << run.err;
  // Among the wrapped runs the metric ranks as well: Q26's IAE is the lower.
  EXPECT_NE(run.err.find("     4    4               26  "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("     5    3               25  "), std::string::npos) << run.err;
  // A single letter is enough to count the flags as long as no other capital W appears in the
  // text, which a change to the messages must keep in mind.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), 'W'), 3) << run.err;  // the header's WRAPPED and two flags
}

TEST(SweepProgram, OverRecordedSignalsFromStandardInputEveryRunReadsTheSameSignals) {
  const std::string csv = "r0,fb0,r1,fb1\n1,0.25,0.5,0\n1,0.5,0.5,0.25\n0,0.75,-0.5,0\n";
  ScratchDirectory dir;
  // A piped standard input can be read through just once, yet both runs need it. Their matching
  // the plain simulator shows that the second run gets the same three steps of two elements as the
  // first.
  const ProgramResult run = runSimulator(
      sweep({"--input", "-", "--kp", "0.5,1", "--ki", "0.25", "--runs-dir", dir.path("runs").string()}), csv);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(parseCsv(run.out).rows.size(), 2u);
  const std::string input = dir.write("in.csv", csv);
  for (const char *kp : {"0.5", "1"}) {
    const ProgramResult plain = runSimulator({"--input", input, "--kp", kp, "--ki", "0.25"});
    // Two runs need one digit, so the files are run-0.csv for kp 0.5 and run-1.csv for kp 1.
    EXPECT_EQ(readFile(dir.path("runs") / (std::string("run-") + (kp[0] == '1' ? "1" : "0") + ".csv")), plain.out);
  }
  // A value that does not fit a fraction length of the grid names the user's file.
  const std::string wide = dir.write("wide.csv", "r,fb\n100,0\n");
  // In 32 bits Q20 reaches almost 2048 and Q26 almost 32, so the 100 fits run 0 and not run 1. The
  // message has to give the run, its fraction length and the place in the file, whose second line
  // holds the value.
  const ProgramResult narrow = runSweep({"--input", wide, "--fraction-length", "20,26"});
  EXPECT_EQ(narrow.exitStatus, 2);
  EXPECT_EQ(narrow.err.rfind("korvalin-sim sweep: run 1 (fraction_length=26): " + wide + ":2:", 0), 0u) << narrow.err;
}

TEST(SweepProgram, PlotsACurveOverOneAxisAndAHeatmapOverTwo) {
  ScratchDirectory dir;
  // --ki has one value here and is no axis, which leaves --kp and a curve. The later --steps 300
  // replaces the base's 120 to give slow gains time to settle.
  const ProgramResult curve = runSweep(with(kDemoLoop, {"--kp", "0.25:2:0.25", "--ki", "0.12", "--steps", "300", "--plot", dir.path("curve.svg").string(),
                                                                  "--rank-by", "settling-time", "--output",
                                                                  dir.path("t.csv").string()}));
  ASSERT_EQ(curve.exitStatus, 0) << curve.err;
  const std::string line = readFile(dir.path("curve.svg"));
  EXPECT_NE(line.find("settling-time over --kp"), std::string::npos);
  // A run without a settling time would have no point to draw, so eight circles stand for eight
  // gains with a value.
  EXPECT_EQ(count(line, "<circle"), 8u) << "every kp settles within 300 steps";
  // Four fraction lengths and two values of ki make the eight cells. No --rank-by is given, so the
  // plot falls back to iae, and a gain of 100 makes the columns from Q25 on wrap.
  const ProgramResult map = runSweep({"--kp", "100", "--ki", "0,0.1", "--fraction-length", "23:26:1",
                                                "--steps", "40", "--plot", dir.path("map.svg").string(), "--output",
                                                dir.path("m.csv").string()});
  ASSERT_EQ(map.exitStatus, 0) << map.err;
  const std::string heat = readFile(dir.path("map.svg"));
  EXPECT_NE(heat.find("iae over --fraction-length and --ki"), std::string::npos);
  EXPECT_NE(heat.find("wrapped (off scale)"), std::string::npos);
  EXPECT_EQ(count(heat, "<rect x="), 8u + 50u + 1u) << "8 cells, the 50 steps of the colour scale, the wrapped swatch";
  // Wrapped cells are hatched, never coloured on the scale: as many hatched
  // cells (and the legend's swatch) as crosses (and the legend's).
  EXPECT_EQ(count(heat, "fill=\"url(#wrapped)\"/>"), count(heat, "stroke=\"#d00000\" stroke-width=\"2.5\"/>"));
  // The legend's swatch alone would give one, and the equality above would then hold without a
  // single wrapped cell.
  EXPECT_GT(count(heat, "fill=\"url(#wrapped)\"/>"), 1u);
}

// The arguments leave out the subcommand and the message leaves out the program's prefix; the
// loops that use a case add what surrounds them.
struct BadInput {
  std::vector<std::string> arguments;
  std::string message;
};

TEST(SweepProgram, EachBadInputExitsTwoNamingTheOptionAndTheValue) {
  // The messages are compared whole, counts included: 1:10:1 twice is 10 x 10 = 100 runs, and
  // 0:1:0.001 twice is 1001 x 1001 = 1002001, since both ends of a range belong to it. The list is
  // not const because one more case needs a path known at run time.
  std::vector<BadInput> cases{
      {{"--kp", "0.1:0.5:0"}, "--kp: '0.1:0.5:0' has a step of zero"},
      {{"--ki", "0.5:0.1:0.1"}, "--ki: '0.5:0.1:0.1' has a step whose sign leads away from STOP"},
      {{"--kd", ""}, "--kd: '' is an empty list"},
      {{"--out-high", "1,,2"}, "--out-high: '1,,2' has an empty item in its list"},
      {{"--kp", "1:10:1", "--ki", "1:10:1", "--max-runs", "99"},
       "--max-runs: the grid has 100 runs, more than 99; give --yes to run it"},
      {{"--kp", "0:1:0.001", "--ki", "0:1:0.001"},
       "--max-runs: the grid has 1002001 runs, more than 1000000; give --yes to run it"},
      {{"--rank-by", "speed"},
       "--rank-by: 'speed' is not one of settling-time, rise-time, overshoot, iae, steady-state-error, peak-output, "
       "steps-at-limit, wraps, float-error, float-rms, float-error-lsb, float-rms-lsb"},
      {{"--shard", "3/2"}, "--shard: '3/2' is not K/N with whole numbers 1 <= K <= N, as 2/8"},
      {{"--shard", "1-4"}, "--shard: '1-4' is not K/N with whole numbers 1 <= K <= N, as 2/8"},
      {{"--jobs", "0"}, "--jobs: '0' is not a whole number of 1 or more"},
      {{"--top", "x"}, "--top: 'x' is not a whole number of 1 or more"},
      {{"--format", "xml"}, "--format: 'xml' is not one of csv, jsonl"},
      // Outside text is shown escaped: an ESC or BEL would retitle the terminal.
      {{"--kp", "\x1b]0;t\x07"}, "--kp: '\\x1b]0;t\\x07' is not a finite real number"},
      {{"--rank-by", "\x1b[2J"}, "--rank-by: '\\x1b[2J' is not one of settling-time, rise-time, overshoot, iae, "
                                 "steady-state-error, peak-output, steps-at-limit, wraps, float-error, float-rms, float-error-lsb, float-rms-lsb"},
      {{"--shard", "1/\x07"}, "--shard: '1/\\x07' is not K/N with whole numbers 1 <= K <= N, as 2/8"},
      {{"--jobs", "\x1b"}, "--jobs: '\\x1b' is not a whole number of 1 or more"},
      {{"--format", "csv\x1b"}, "--format: 'csv\\x1b' is not one of csv, jsonl"},
      {{"--plant", "first-order:gain=1,tau=0.5,\x1b"}, "--plant tau: '\\x1b' is not a finite real number"},
      {{"--plot", "p.svg"}, "--plot: the grid sweeps no option; give one option two or more values to plot over"},
      {{"--summary"}, "--summary: a sweep's table holds each run's figures; --runs-dir keeps its steps"},
      {{"--report", "r.json"}, "--report: 'r.json' would be written by every run; --format jsonl gives one record per run"},
      {{"--input", "-", "--width", "2"}, "--input excludes --width"},
      {{"--fraction-length", "20:x:1"}, "--fraction-length: '20:x:1' is not a range START:STOP:STEP of integers"},
      {{"--plant", "first-order:gain=1,tau=0.5:2:0.5"},
       "--plant: 'first-order:gain=1,tau=0.5', a plant of the grid: tau must be at least 1 (steps)"},
      {{"--steps", "-1"}, "--steps: '-1' is not a step count of 0 or more"},
      {{"--kp", "1,2", "--plot", "p.png"}, "--plot: 'p.png' does not end in .svg; the plot is written as SVG"},
  };
  ScratchDirectory dir;
  const std::string input = dir.write("in.csv", "r,fb\n1,0\n");
  // Reading and writing the same file must be refused before the output is opened. The expected
  // text quotes the path with the program's own function, so it holds for any scratch directory.
  cases.push_back({{"--input", input, "--kp", "1,2", "--output", input},
                   "--output and --input name the same file " + quotedFileName(input) + "; each needs a file of its own"});
  CommandRows rows = sweepRows();
  for (const BadInput &c : cases) {
    // Each case is offered the same standard input, so the one with --input - has valid signals
    // and can fail only for its --width.
    ProgramResult run = rows.run(c.arguments, "r,fb\n1,0\n");
    std::erase(run.err, '\r');
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    // Equality with the whole text means that one message is printed and nothing after it, not
    // even the pointer to the help that mistyped options get.
    EXPECT_EQ(run.err, "korvalin-sim sweep: " + c.message + "\n");
    EXPECT_EQ(run.out, "");
  }
  // The case that named this file as its output must have left it as it was.
  EXPECT_EQ(readFile(input), "r,fb\n1,0\n");
}

// A mistyped option is answered as the simulator answers it, from the
// sweep's own options and the simulator's it passes on, with the sweep's help.
TEST(SweepProgram, AMistypedOptionNamesTheNearestOfTheSweepsAndTheSimulatorsOptions) {
  // The suggestions cover options of the sweep itself (--rank-by, --runs-dir) and those it passes
  // on (--width, --reference). --colour is near none of them and gets no suggestion; the last two
  // cases are a missing value and a stray word.
  const BadInput cases[] = {
      {{"--kp", "1", "--rank-byy", "wraps"}, "unknown option '--rank-byy'; did you mean --rank-by?"},
      {{"--kp", "1", "--runs-dirr", "rd"}, "unknown option '--runs-dirr'; did you mean --runs-dir?"},
      {{"--kp", "1", "--kpp", "1"}, "unknown option '--kpp'; did you mean --kp?"},
      {{"--kp", "1", "--widht", "2"}, "unknown option '--widht'; did you mean --width?"},
      {{"--kp", "1", "--refrence", "1"}, "unknown option '--refrence'; did you mean --reference?"},
      {{"--kp", "1", "--colour"}, "unknown option '--colour'"},
      {{"--kp"}, "--kp needs a value: VALUES, Proportional gain Kp (default 1)"},
      {{"--kp", "1", "stray"}, "unexpected argument 'stray'; every value follows its option"},
  };
  CommandRows rows = sweepRows();
  for (const BadInput &c : cases) {
    ProgramResult run = rows.run(c.arguments);
    std::erase(run.err, '\r');
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_EQ(run.err, "korvalin-sim sweep: " + c.message + "\nRun 'korvalin-sim sweep --help' for the options.\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST(SweepProgram, HelpListsTheSweepAndThePlainSimulatorPointsToIt) {
  const ProgramResult help = runSimulator({"sweep", "--help"});
  // Help that was asked for is a success and goes to standard output, unlike the usage errors,
  // which go to standard error with status 2.
  EXPECT_EQ(help.exitStatus, 0);
  for (const char *text : {"--shard K/N", "--jobs N", "--rank-by METRIC", "--runs-dir DIR", "START:STOP:STEP", "--yes"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  EXPECT_NE(runSimulator({"--help"}).out.find("korvalin-sim sweep --help"), std::string::npos);
}

}  // namespace
}  // namespace korvalin::sim::testing
