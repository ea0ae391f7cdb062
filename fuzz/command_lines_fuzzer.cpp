// Fuzz target command_lines: the command lines of the simulator's commands,
// in process and without a module: korvalin-sim's own (and its
// --reference-file, a file of the input's rows), the sweep's (and the grid,
// shard and the options of some runs of a parsed sweep), and design's with
// a scenario file of the input's lines. The parsers below them are the
// text_parsers target's.
//
// Each parse builds the command-line library's option table, which makes
// this target far slower than text_parsers; that is why they are two.
// Every fault must end in a UsageError whose message is short and shows as
// it is on a terminal; what a parser accepts is checked against what the
// rest of the program relies on.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/invariants.h"
#include "fuzz/support/sim_checks.h"
#include "fuzz/support/text_pieces.h"
#include "sim/design/design_options.h"
#include "sim/design/scenarios.h"
#include "sim/io/profile_csv.h"
#include "sim/run/options.h"
#include "sim/sweep/grid.h"
#include "sim/sweep/shard.h"
#include "sim/sweep/sweep_options.h"
#include "sim/text/number_text.h"

namespace korvalin::fuzz {
namespace {

// The file a command line names: a scenario file or a reference profile.
std::string filePath;

const std::vector<std::string_view> kSimOptions = {
    "--kp", "--ki", "--ksat", "--kd", "--out-low", "--out-high", "--fraction-length", "--input", "--raw",
    "--plant", "--reference", "--step", "--steps", "--width", "--output", "--state", "--plot",
    "--data-type-override", "--dispatch", "--block-path", "--module", "--summary", "--report", "--compare-float",
    "--fail-on-wrap", "--settling-band", "--kp=0.5", "--steps=3", "-x", "--", "--bogus", "--width=0",
    "--fraction-length=-3", "--settling", "--kpp", "-h", "--help", "--version", "-", "--plot=", "--input=",
    "--reference-file", "--disturbance", "--noise", "--adc", "--seed", "--golden-header", "--golden-steps",
    "--golden-max-bytes"};
const std::vector<std::string_view> kSweepOptions = {
    "--format", "--jobs", "--shard", "--runs-dir", "--rank-by", "--top", "--yes", "--max-runs", "--output",
    "--plot", "--kp", "--ki", "--ksat", "--kd", "--out-low", "--out-high", "--fraction-length", "--plant",
    "--width", "--input", "--steps", "--format=jsonl", "--shard=2/3", "--rank-by=wraps", "--jobs=0"};
std::vector<std::string> readArguments(ByteReader &in, const char *first, const std::vector<std::string_view> &options) {
  std::vector<std::string> args{first};
  for (std::size_t n = in.pick(14); n > 0; --n) {
    switch (in.pick(6)) {
      case 0: case 1: args.emplace_back(options[in.pick(options.size())]); break;
      case 2: case 3: args.emplace_back(kArgumentValues[in.pick(kArgumentValues.size())]); break;
      case 4: args.push_back(composedText(in, kArgumentValues, 4)); break;
      default: args.push_back(in.text(64)); break;
    }
  }
  return args;
}

std::vector<const char *> argvOf(const std::vector<std::string> &args) {
  std::vector<const char *> argv;
  for (const std::string &arg : args) {
    argv.push_back(arg.c_str());
    trace("  '%s'", arg.c_str());
  }
  argv.push_back(nullptr);
  return argv;
}

void fuzzSimOptions(ByteReader &in) {
  const std::vector<std::string> args = readArguments(in, "korvalin-sim", kSimOptions);
  const std::vector<const char *> argv = argvOf(args);
  std::optional<sim::SimOptions> options;
  if (accepted("options", [&] { options = sim::parseOptions(static_cast<int>(args.size()), argv.data()); }) && options) {
    expectSaneOptions(*options);
  }
}

// A parsed sweep: its grid, shard and the options of a few of its runs.
void checkGrid(const sim::sweep::SweepOptions &options, ByteReader &in) {
  std::optional<sim::sweep::Grid> grid;
  if (!accepted("grid", [&] { grid.emplace(options.grid, options.defaults, options.base.input.empty()); })) return;
  for (const sim::sweep::GridAxis &axis : grid->axes()) {
    if (axis.values.empty() || axis.values.size() > sim::sweep::kMaxAxisValues) {
      invariantBroken("an axis of no values or too many", axis.option);
    }
  }
  const std::optional<std::uint64_t> runs = grid->runCount();
  if (!runs) return;
  const sim::sweep::RunRange range = sim::sweep::shardRuns(options.shard, *runs);
  if (range.first > range.end || range.end > *runs) invariantBroken("a shard's runs outside the grid");
  if (*runs == 0) return;
  for (const std::uint64_t run : {std::uint64_t{0}, *runs - 1, in.u64() % *runs}) {
    const std::vector<std::size_t> at = grid->coordinatesOf(run);
    for (std::size_t k = 0; k < at.size(); ++k) {
      if (at[k] >= grid->axes()[k].values.size()) invariantBroken("a run's coordinate beyond its axis");
    }
    expectSaneOptions(grid->optionsOf(run, options.base));
  }
}

void fuzzSweepOptions(ByteReader &in) {
  const std::vector<std::string> args = readArguments(in, "sweep", kSweepOptions);
  const std::vector<const char *> argv = argvOf(args);
  std::optional<sim::sweep::SweepOptions> options;
  if (!accepted("sweep options", [&] { options = sim::sweep::parseSweepOptions(static_cast<int>(args.size()), argv.data()); }) ||
      !options) {
    return;
  }
  expectSaneOptions(options->base);
  if (options->jobs < 1 || options->top < 1 || options->maxRuns < 1) invariantBroken("a count of 0 passed the sweep's parser");
  checkGrid(*options, in);
}

const std::vector<std::string_view> kDesignOptions = {
    "--scenarios", "--report", "--plot", "--jobs", "--kp", "--ki", "--plant", "--width", "--fraction-length",
    "--output", "--steps", "--input", "--noise", "--adc", "--disturbance", "--summary", "--state"};

// A design's command line; then, with a scenario file of the input's lines,
// its scenarios, each line a single run's options.
void fuzzDesign(ByteReader &in) {
  std::vector<std::string> args = readArguments(in, "design", kDesignOptions);
  const bool withFile = in.flag();
  if (withFile) {
    std::string lines;
    for (std::size_t n = in.pick(4); n > 0; --n) {
      std::vector<std::string> words = readArguments(in, "", kSimOptions);
      for (std::size_t w = 1; w < words.size(); ++w) lines += (in.pick(4) == 0 ? "'" + words[w] + "'" : words[w]) + " ";
      lines += in.flag() ? "# a comment\n" : "\n";
    }
    writeFile(filePath, lines);
    trace("scenarios:\n%s", lines.c_str());
    args.insert(args.end(), {"--scenarios", filePath});
  }
  const std::vector<const char *> argv = argvOf(args);
  std::optional<sim::design::DesignOptions> options;
  if (!accepted("design options", [&] { options = sim::design::parseDesignOptions(static_cast<int>(args.size()), argv.data()); }) ||
      !options) {
    return;
  }
  expectSaneOptions(options->base);
  std::vector<sim::design::Scenario> scenarios;
  if (!accepted("scenarios", [&] { scenarios = sim::design::designScenarios(*options); })) return;
  for (const sim::design::Scenario &scenario : scenarios) expectSaneOptions(scenario.run);
}

// ---- A reference profile -----------------------------------------------------------

const std::vector<std::string_view> kProfileWords = {
    "r", "r0", "r1", "r2", "t", "time", ",", ",", "\n", "\n", "\r\n", "0", "1", "-0.5", "1e308", "1e-400", "nan",
    " ", "", "r,t", "r0,r1", "0,1", "0.25,-2"};

// korvalin-sim's command line with --reference-file naming a file of the
// input's rows, now and then with --steps or --width: the profile sets the
// run's length unless --steps does (then it is at most the rows), and a
// profile per element sets the width unless --width does (then they agree).
void fuzzReferenceFile(ByteReader &in) {
  std::string profile;
  switch (in.pick(3)) {
    case 0: profile = "r\n0.5\n1\n"; break;
    case 1: profile = "t,r1,r0\n0,1,2\n1,3,4\n2,5,6\n"; break;
    default: break;
  }
  profile += composedText(in, kProfileWords, 20);
  writeFile(filePath, profile);
  trace("reference profile:\n%s", profile.c_str());
  std::vector<std::string> args = readArguments(in, "korvalin-sim", kSimOptions);
  args.insert(args.end(), {"--reference-file", filePath});
  static constexpr std::string_view kCounts[] = {"0", "1", "2", "3", "4", "200"};
  if (in.flag()) args.insert(args.end(), {"--steps", std::string(kCounts[in.pick(std::size(kCounts))])});
  if (in.flag()) args.insert(args.end(), {"--width", std::string(kCounts[in.pick(std::size(kCounts))])});
  const std::vector<const char *> argv = argvOf(args);
  std::optional<sim::SimOptions> options;
  if (!accepted("options", [&] { options = sim::parseOptions(static_cast<int>(args.size()), argv.data()); }) || !options) {
    return;
  }
  expectSaneOptions(*options);
  const auto given = [&](std::string_view option) {
    for (const std::string &arg : args) {
      if (arg.rfind(option, 0) == 0) return true;
    }
    return false;
  };
  // The last --reference-file is this process's file unless an argument
  // after it named another; only then is the profile read here.
  if (options->referenceFile != filePath || !options->referenceProfile) return;
  const sim::ProfileTable &table = *options->referenceProfile;
  const auto rows = static_cast<std::int64_t>(table.steps());
  if (options->steps > rows) invariantBroken("a run longer than its reference profile", profile);
  if (!given("--steps") && options->steps != rows) invariantBroken("a run whose length is not its profile's", profile);
  if (table.perElement && static_cast<std::size_t>(options->width) != table.columns) {
    invariantBroken("a width other than the profile's columns", profile);
  }
  for (const std::vector<double> &row : table.rows) {
    if (row.size() != table.columns) invariantBroken("a profile row of another size than the header", profile);
  }
}

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  korvalin::fuzz::filePath = korvalin::fuzz::workDirectory() + "/named.txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace korvalin::fuzz;
  ByteReader in(data, size);
  switch (in.pick(4)) {
    case 0: fuzzSimOptions(in); break;
    case 1: fuzzSweepOptions(in); break;
    case 2: fuzzDesign(in); break;
    default: fuzzReferenceFile(in); break;
  }
  return 0;
}
