// The command line of `korvalin-sim sweep`, read with CLI11.
#include "sim/sweep/sweep_options.h"

#include <CLI/CLI.hpp>
#include <thread>

#include "sim/sweep/journal.h"
#include "sim/sweep/swept_options.h"
#include "sim/text/number_text.h"
#include "sim/run/parse_fault.h"
#include "sim/run/version.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {

namespace {

// The options as typed, before any checking. describe binds each field to an option, and
// parseSweepOptions turns the fields into SweepOptions after the parse. The initial values are the
// defaults, which value() also shows in the help. Numbers stay text here so that countOf and
// parseShard can refuse a bad one with a message that quotes it.
struct SweepTexts {
  SweptOptionTexts swept;
  std::string output = "-";
  std::string format = "csv";
  // Empty because the default depends on the machine; parseSweepOptions reads this only when
  // --jobs was given.
  std::string jobs;
  std::string shard = "1/1";
  std::string runsDir;
  bool goldenHeaders = false;
  std::string rankBy = "iae";
  std::string top = "10";
  std::string plot;
  bool yes = false;
  std::string maxRuns = "1000000";
  std::string samples;
  std::string sampling = "uniform";
  std::string journal;
  bool resume = false;
};

// The exit statuses listed at the end are what runSweep and sweepMain return; change them
// together.
constexpr const char *kDescription =
    "korvalin-sim sweep: runs the simulator over a grid of parameters, every run in a closed loop around the same "
    "plant or over the same signals from --input, and writes one row of results per run.\n"
    "Each swept option takes a value, a list (0.1,0.2,0.5), an inclusive range START:STOP:STEP exact in decimal "
    "(0.1:0.5:0.1 is five values), or a list of those. The runs are the Cartesian product, numbered from 0 in this "
    "order: --fraction-length varies slowest, then --kp, --ki, --ksat, --kd, --out-low, --out-high, the plant's "
    "parameters (gain, tau or wn, zeta, ts, delay), and --width fastest.\n"
    "Every run is a separate simulation in a worker process with its own copy of the module. The table is the same, "
    "byte for byte, whatever --jobs is, and the shards of --shard concatenated in order are the whole table.\n"
    "Exit status: 0 success; 1 a run was stopped by the block or the host; 2 a fault in the options or the input; "
    "3 with --fail-on-wrap, some run wrapped (its arithmetic, or a parameter on conversion); 130 interrupted.";

constexpr const char *kFooter =
    "Every other option of korvalin-sim applies to every run, as 'korvalin-sim --help' describes it: --input, --raw, "
    "--reference, --step, --steps, --state (for --runs-dir), --data-type-override, --dispatch, --block-path, --module "
    "and the rest.";

// Registers the options on app. CLI11 keeps references to the fields of t and writes them during
// parse, so t must stay alive and in place until then.
void describe(CLI::App &app, SweepTexts &t) {
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", std::string("korvalin-sim sweep ") + versionText(), "Print the version and exit");
  app.get_formatter()->column_width(34);
  // A repeated option takes its last value instead of failing the parse. CLI11 applies these
  // defaults to options added afterwards, so this comes before the first of them.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Arguments unknown to this parser are kept in app.remaining(), from which simulatorOptions
  // hands them to the simulator's parser. Without this, --steps would be a parse error here.
  app.allow_extras();
  app.footer(kFooter);
  // Adds a text option whose help shows its type and, if there is one, its default. The text is
  // read now, before parsing: --top shows N=10, while --samples, empty so far, shows just N.
  const auto value = [&](const char *group, const char *name, std::string &text, const char *type, const char *what) {
    return app.add_option(name, text, what)
        ->group(group)
        ->option_text(type + (text.empty() ? std::string() : "=" + text));
  };
  // givenSweptOptions reads t.swept back in parseSweepOptions and must be given the same
  // FractionLengthOption.
  addSweptOptions(app, t.swept, FractionLengthOption::Swept);

  const char *monteCarlo = "Monte Carlo (a swept option or plant parameter given as an interval LOW..HIGH is drawn)";
  value(monteCarlo, "--samples", t.samples, "N",
        "Cross the grid with N samples: every interval drawn once per sample, each sample with a noise seed of its "
        "own; --seed S seeds the draws. Every row carries its sample, its noise seed and its drawn values, so it "
        "reruns as a single run");
  value(monteCarlo, "--sampling", t.sampling, "METHOD",
        "uniform (each interval drawn on its own) or lhs (a Latin hypercube: in every interval, one sample in each "
        "of its N equal strata)");

  const char *results = "Sweep results";
  value(results, "--output", t.output, "FILE", "The table of runs, one row per run; '-' is standard output. Written whole or not at all");
  value(results, "--format", t.format, "FORMAT", "csv (a header, then one line per run) or jsonl (one JSON object per line)");
  value(results, "--runs-dir", t.runsDir, "DIR",
        "Also write each run's per-step CSV into DIR (made if missing) as run-<number>.csv");
  app.add_flag("--golden-headers", t.goldenHeaders,
               "With --runs-dir, also each run's golden header for the replay harness of the portable C step, as "
               "run-<number>.h (at most 262144 bytes of vectors each, as korvalin-sim --golden-max-bytes)")
      ->group(results);
  value(results, "--plot", t.plot, "FILE.svg",
        "SVG of the --rank-by metric over the swept axis (curves, one per value of a second axis) or over two swept "
        "axes (a heatmap)");

  value(results, "--journal", t.journal, "FILE",
        "Append each finished row to FILE as it is made (flushed, in run order), so that an interrupted sweep can "
        "go on with --resume; FILE must not exist unless --resume is given");
  app.add_flag("--resume", t.resume,
               "Go on from the --journal of an interrupted sweep with the same options: its rows are kept, the rest "
               "is made, and the table is the one an uninterrupted sweep writes, byte for byte")
      ->group(results);

  const char *ranking = "Ranking (printed to standard error)";
  // The temporary string behind c_str() lasts until the end of this statement, and CLI11 has
  // copied the description by then.
  value(ranking, "--rank-by", t.rankBy, "METRIC", ("Rank the runs by this metric, lower is better: " + metricList()).c_str());
  value(ranking, "--top", t.top, "N", "How many of the best runs to print; runs where anything wrapped come last, flagged");

  const char *parallel = "Many cores, many machines";
  value(parallel, "--jobs", t.jobs, "N", "Worker processes (default: every core)");
  value(parallel, "--shard", t.shard, "K/N", "Run only the K-th of N contiguous slices of the grid (K from 1)");
  value(parallel, "--max-runs", t.maxRuns, "N", "Refuse a grid of more runs than this unless --yes is given");
  app.add_flag("--yes", t.yes, "Run a grid larger than --max-runs")->group(parallel);
}

// Reads a whole number of at least low, or throws a UsageError naming the option. With low at 1,
// "0" is refused.
std::uint64_t countOf(const char *option, const std::string &text, std::int64_t low) {
  const std::optional<std::int64_t> value = parseInt64(text);
  if (!value || *value < low) {
    throw UsageError(std::string(option) + ": " + quotedInput(text) + " is not a whole number of " + std::to_string(low) +
                     " or more");
  }
  // Callers pass 1 as low, so the value is positive and the cast keeps it unchanged.
  return static_cast<std::uint64_t>(*value);
}

// The command's own long options, for the nearest name to a mistyped one.
SimOptions simulatorOptions(const CLI::App &app) {
  // The simulator's own parser checks every option it knows, with its own messages.
  const std::optional<SimOptions> options =
      parseForwardedOptions(app.remaining(), ForwardingCommand{"korvalin-sim sweep", ownOptionNames(app)});
  // An empty result leaves no options to run with, so it ends as a usage error rather than as a
  // successful help request.
  if (!options) throw UsageError("--help: 'korvalin-sim sweep --help' lists the sweep's options");
  return *options;
}

}  // namespace

// Parses the command line, then checks the texts one by one; the first fault throws UsageError.
// Returns nullopt once help or version has been printed, which sweepMain turns into success.
std::optional<SweepOptions> parseSweepOptions(int argc, const char *const *argv) {
  CLI::App app(kDescription, "korvalin-sim sweep");
  SweepTexts t;
  describe(app, t);
  try {
    // CLI11 signals help and version with exceptions derived from ParseError, so their handlers
    // must stay ahead of the general one, or --help would end as a usage fault.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    std::fputs(app.help().c_str(), stdout);
    return std::nullopt;
  } catch (const CLI::CallForVersion &version) {
    std::printf("%s\n", version.what());
    return std::nullopt;
  } catch (const CLI::ParseError &error) {
    throw UsageError(parseFault(error, app, argc, argv) + "\nRun 'korvalin-sim sweep --help' for the options.");
  }
  SweepOptions options;
  options.grid = givenSweptOptions(app, t.swept, FractionLengthOption::Swept);
  options.defaults = defaultOptions();
  options.base = simulatorOptions(app);
  if (!options.base.input.empty()) {
    // count tells whether the user gave the option, whatever its value. It throws for a name that
    // app has not registered, so both names must stay registered.
    for (const char *option : {"--plant", "--width"}) {
      if (app.count(option) > 0) throw UsageError(std::string("--input excludes ") + option);
    }
  }
  options.output = t.output;
  if (t.output.empty()) throw UsageError("--output: the file name is empty");
  if (t.format == "csv") {
    options.format = TableFormat::Csv;
  } else if (t.format == "jsonl") {
    options.format = TableFormat::JsonLines;
  } else {
    throw UsageError("--format: " + quotedInput(t.format) + " is not one of csv, jsonl");
  }
  const unsigned cores = std::thread::hardware_concurrency();
  // The cap is applied in 64 bits, before narrowing: 4294967297 becomes 4096, where a plain cast
  // to a 32-bit unsigned would give 1. hardware_concurrency may return 0 when it cannot tell, and
  // then one worker is used.
  options.jobs = app.count("--jobs") > 0 ? static_cast<unsigned>(std::min<std::uint64_t>(countOf("--jobs", t.jobs, 1), 4096))
                                         : (cores > 0 ? cores : 1);
  // The default "1/1" takes the same path as a given shard: shardRuns then yields the whole grid,
  // from 0 to runs.
  options.shard = parseShard(t.shard);
  options.runsDir = t.runsDir;
  // Later code takes an empty runsDir to mean no per-run files, so an empty name given explicitly
  // would otherwise be dropped silently.
  if (app.count("--runs-dir") > 0 && t.runsDir.empty()) throw UsageError("--runs-dir: the directory name is empty");
  options.goldenHeaders = t.goldenHeaders;
  // makeRun joins each header's name to runsDir; with an empty one the headers would land in the
  // working directory.
  if (options.goldenHeaders && options.runsDir.empty()) {
    throw UsageError("--golden-headers: the headers go into the runs' folder; give --runs-dir DIR as well");
  }
  // Either option turns the printed ranking on. The metric is checked and stored regardless,
  // because the plot uses it too.
  options.rank = app.count("--rank-by") > 0 || app.count("--top") > 0;
  const std::optional<Metric> metric = metricNamed(t.rankBy);
  if (!metric) throw UsageError("--rank-by: " + quotedInput(t.rankBy) + " is not one of " + metricList());
  options.rankBy = *metric;
  options.top = countOf("--top", t.top, 1);
  options.plot = t.plot;
  // The simulator's own rules for a plot's name.
  if (app.count("--plot") > 0) checkPlotName(t.plot);
  options.yes = t.yes;
  // The limit itself is allowed: checkedRange refuses only a grid with more runs than this.
  options.maxRuns = countOf("--max-runs", t.maxRuns, 1);
  // countOf refuses 0, so a sample count of 0 in the check below means that --samples was not
  // given.
  if (app.count("--samples") > 0) options.sampling.samples = countOf("--samples", t.samples, 1);
  if (t.sampling == "lhs") {
    options.sampling.method = SamplingMethod::LatinHypercube;
  } else if (t.sampling != "uniform") {
    throw UsageError("--sampling: " + quotedInput(t.sampling) + " is not one of uniform, lhs");
  }
  // Tests whether --sampling was given, not its value, since the default "uniform" is present in
  // every sweep.
  if (app.count("--sampling") > 0 && options.sampling.samples == 0) {
    throw UsageError("--sampling: draws belong to a Monte Carlo sweep; give --samples N");
  }
  // The draws share the seed of the simulator's sensor, so this must follow the call to
  // simulatorOptions that fills options.base.
  options.sampling.seed = options.base.sensor.seed;
  options.journal = t.journal;
  options.resume = t.resume;
  if (app.count("--journal") > 0 && t.journal.empty()) throw UsageError("--journal: the file name is empty");
  // collectRuns looks at resume only when a journal is named, so --resume alone would otherwise
  // start from the first run without a word.
  if (t.resume && t.journal.empty()) throw UsageError("--resume: give the --journal FILE to go on from");
  // Made from the raw arguments, not the parsed options; collectRuns passes it to Journal along
  // with the resume flag and the shard's first run.
  options.journalIdentity = journalIdentity(argc, argv);
  return options;
}

}  // namespace korvalin::sim::sweep
