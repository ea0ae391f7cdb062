// The command line of `korvalin-sim design`, read with CLI11.
#include "sim/design/design_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <thread>

#include "engine/pid_parameters.h"
#include "sim/text/number_text.h"
#include "sim/run/parse_fault.h"
#include "sim/run/version.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"
#include "sim/sweep/swept_options.h"

namespace korvalin::sim::design {

namespace {

// Turns the design's command line into a DesignOptions, with the program's own options held as
// text until they are checked. CLI11 takes the options registered in describe and leaves the
// others in app.remaining(), which are refused if they belong to a single run and otherwise
// forwarded to the simulator's own parser. The swept options then split: those that make a grid
// axis stay in the grid, and those of one value join the common arguments. That split needs the
// Grid, and the Grid needs to know whether an input file was given, so the forwarded arguments are
// parsed once before the split and again after it.
struct DesignTexts {
  sweep::SweptOptionTexts swept;  // --fraction-length omitted: the design searches it
  std::string scenarios;
  std::string report;
  std::string plot;
  std::string jobs;
};

constexpr const char *kDescription =
    "korvalin-sim design: chooses the fraction length by search. Every scenario runs at every fraction length the "
    "block accepts, Q1 to Q29, on worker processes; the answer is the largest fraction length at which every "
    "scenario runs with no wrap-around anywhere (the parameters' conversion included) and keeps at least "
    "--margin-bits bits of headroom (default 1).\n"
    "Scenarios: the options of a single run given here; each point of a grid of swept options (a list a,b,c or a "
    "range START:STOP:STEP, as in 'korvalin-sim sweep'); and with --scenarios FILE, one scenario per line of FILE, "
    "each the options of a single run on top of the command line's (# starts a comment). Lines times grid points "
    "are the scenarios.\n"
    "Standard output: per fraction length whether every scenario ran clean, the worst headroom and the scenario, "
    "place, step and element that limit it, and the difference from the double-precision baseline in real units "
    "(largest and RMS over the scenarios); then the recommendation, and why the next finer fraction length fails.\n"
    "Declared ranges: with --design-range r=LOW:HIGH,fb=LOW:HIGH (ui= and ud= optional), every fraction length "
    "also says whether the worst-case bounds derived from those ranges can wrap (potential overflow); the answer "
    "gives the largest fraction length the scenarios held and the largest at which the declared ranges cannot "
    "wrap, and recommends the smaller. Without ui=, the range the scenarios' integral reached is used.\n"
    "Exit status: 0 with an answer; 1 a run was stopped by the block or the host; 2 a fault in the options or in a "
    "scenario line (FILE:LINE: ...); 3 no fraction length holds every scenario (or, with --design-range, keeps "
    "the declared ranges from wrapping); 130 interrupted.";

constexpr const char *kFooter =
    "Every other option of korvalin-sim applies to every scenario, as 'korvalin-sim --help' describes it: "
    "--reference, --step, --steps, --input, --margin-bits, --settling-band and the rest. The design refuses "
    "--fraction-length (it searches it) and a single run's outputs (--output, --summary, --state).";

// Registration binds the strings in t by reference, so t has to outlive app.parse, which fills
// them.
void describe(CLI::App &app, DesignTexts &t) {
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", std::string("korvalin-sim design ") + versionText(), "Print the version and exit");
  app.get_formatter()->column_width(34);
  // CLI11 copies these defaults into options as they are added, so this has to come before the
  // first add_option. With TakeLast, "--jobs 2 --jobs 8" gives 8 where CLI11 would otherwise
  // report an error.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Without this, CLI11 would reject a single-run option such as --reference as unknown; with it,
  // such arguments are collected for forwarding.
  app.allow_extras();
  app.footer(kFooter);
  const auto value = [&](const char *group, const char *name, std::string &text, const char *type, const char *what) {
    return app.add_option(name, text, what)->group(group)->option_text(type);
  };
  sweep::addSweptOptions(app, t.swept, sweep::FractionLengthOption::Omitted);

  const char *design = "The design";
  value(design, "--scenarios", t.scenarios, "FILE",
        "One scenario per line, each the options of a single run; blank lines and text from # on are ignored");
  value(design, "--report", t.report, "FILE.json", "Write the search as JSON (README, \"Choosing a fraction length\")");
  value(design, "--plot", t.plot, "FILE.svg",
        "SVG of the difference from the float baseline over the fraction length, on a log axis, clean and wrapping "
        "fraction lengths marked and the margin's limit drawn");
  value(design, "--jobs", t.jobs, "N", "Worker processes (default: every core)");
}

// The command's own long options, for the nearest name to a mistyped one.
SimOptions simulatorOptions(const std::vector<std::string> &arguments, const CLI::App &app) {
  // The fault texts carry the design's name, and an empty result becomes a UsageError, so callers
  // can use the returned options without a check.
  const std::optional<SimOptions> options =
      parseForwardedOptions(arguments, ForwardingCommand{"korvalin-sim design", sweep::ownOptionNames(app)});
  if (!options) throw UsageError("--help: 'korvalin-sim design --help' lists the design's options");
  return *options;
}

// Whether an axis belongs to the option as given on the command line.
bool axisOfOption(const sweep::GridAxis &axis, std::string_view option) {
  // The --plant option can yield several axes, named by the option, a space and a further part, so
  // a prefix test is needed. The space in the prefix keeps a longer option name that merely begins
  // with --plant from matching.
  return axis.option == option || (option == "--plant" && axis.option.rfind("--plant ", 0) == 0);
}

// The file name ends in the suffix, in any case.
void checkSuffix(const char *option, const std::string &name, std::string_view suffix) {
  // Lowers ASCII letters of the file name and leaves the suffix as it is, so callers have to pass
  // the suffix in lower case.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (name.empty()) throw UsageError(std::string(option) + ": the file name is empty");
  // The size test comes first because the iterator arithmetic would otherwise reach before the
  // start of a short name. It is strict, so ".svg" alone (4 > 4 is false) is refused while "a.SVG"
  // (5 > 4) passes.
  const bool ends = name.size() > suffix.size() &&
                    std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                               [&](char a, char b) { return a == lower(b); });
  if (!ends) throw UsageError(std::string(option) + ": " + quotedFileName(name) + " does not end in " + std::string(suffix));
}

}  // namespace

void refuseSingleRunOptions(const std::vector<std::string> &arguments, const std::string &where) {
  // CLI11 consumes --plot and --report on the design's own command line, so those two rows serve
  // callers that pass a scenario's arguments.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kRefused{{
      {"--fraction-length", "the design searches every fraction length from 1 to 29"},
      {"--output", "the design writes no run's steps; a single run at the answer does"},
      {"--plot", "a scenario writes no plot; the design's --plot goes on its command line"},
      {"--report", "a scenario writes no report; the design's --report goes on its command line"},
      {"--summary", "the design prints its own table; a single run at the answer gives the summary"},
      {"--state", "the design writes no run's steps"},
  }};
  for (const std::string &argument : arguments) {
    for (const auto &[option, why] : kRefused) {
      // Matches both spellings, "--output x" and "--output=x". Requiring the equals sign keeps
      // longer names that share the beginning from being refused.
      if (argument == option || argument.rfind(std::string(option) + "=", 0) == 0) {
        throw UsageError(where + std::string(option) + ": " + std::string(why));
      }
    }
  }
}

std::optional<DesignOptions> parseDesignOptions(int argc, const char *const *argv) {
  CLI::App app(kDescription, "korvalin-sim design");
  DesignTexts t;
  describe(app, t);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    // Help and version requests arrive as exceptions derived from CLI::ParseError, so their
    // handlers have to stand before the general one, or they would be reported as usage faults.
    std::fputs(app.help().c_str(), stdout);
    return std::nullopt;
  } catch (const CLI::CallForVersion &version) {
    std::printf("%s\n", version.what());
    return std::nullopt;
  } catch (const CLI::ParseError &error) {
    throw UsageError(parseFault(error, app, argc, argv) + "\nRun 'korvalin-sim design --help' for the options.");
  }
  DesignOptions options;
  options.grid = sweep::givenSweptOptions(app, t.swept, sweep::FractionLengthOption::Omitted);
  // Pairs each swept option's name with its text, empty when not given, so that the loop below can
  // treat parameters, plant and width alike.
  std::vector<std::pair<std::string, std::optional<std::string>>> swept;
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    swept.emplace_back(row.option, options.grid.parameters[static_cast<std::size_t>(row.position)]);
  }
  swept.emplace_back("--plant", options.grid.plant);
  swept.emplace_back("--width", options.grid.width);
  std::vector<std::string> remaining = app.remaining();
  refuseSingleRunOptions(remaining, "");
  // Parsing an empty argument list yields the simulator's defaults.
  options.defaults = simulatorOptions({}, app);
  // A provisional parse, needed here to learn whether --input was given before the Grid is built.
  // It lacks the swept options of one value, so base is parsed afresh further down.
  const SimOptions first = simulatorOptions(remaining, app);
  if (!first.input.empty()) {
    for (const char *option : {"--plant", "--width"}) {
      if (app.count(option) > 0) throw UsageError(std::string("--input excludes ") + option);
    }
  }
  const sweep::Grid grid(options.grid, options.defaults, first.input.empty());
  // An option of one value is a common option like any other; only those
  // with several values make a grid.
  for (const auto &[option, text] : swept) {
    if (!text) continue;
    bool isSwept = false;
    // One swept axis is enough to keep the option's whole text out of the common arguments. For
    // --plant this means that sweeping one part leaves the entire text to the grid.
    for (const std::size_t k : grid.sweptAxes()) isSwept = isSwept || axisOfOption(grid.axes()[k], option);
    if (!isSwept) {
      // Name and value go in as two arguments: "--width 16", having no swept axis, appends
      // "--width" and "16".
      remaining.push_back(option);
      remaining.push_back(*text);
    }
  }
  // Stored after the loop, so that commonArguments and base describe the same list, one-valued
  // options included.
  options.commonArguments = remaining;
  options.base = simulatorOptions(remaining, app);
  if (options.base.input == "-") {
    throw UsageError("--input: the design reads its input at every fraction length; standard input can be read "
                     "only once, so give a file");
  }
  options.scenariosFile = t.scenarios;
  // An omitted option and an empty value both leave the text empty; the count tells them apart, so
  // only the explicit empty value is a fault.
  if (app.count("--scenarios") > 0 && t.scenarios.empty()) throw UsageError("--scenarios: the file name is empty");
  options.report = t.report;
  if (app.count("--report") > 0 && t.report.empty()) throw UsageError("--report: the file name is empty");
  options.plot = t.plot;
  if (app.count("--plot") > 0) checkSuffix("--plot", t.plot, ".svg");
  // The standard lets hardware_concurrency return 0 when the number is unknown, and the design
  // needs at least one worker.
  const unsigned cores = std::thread::hardware_concurrency();
  options.jobs = cores > 0 ? cores : 1;
  if (app.count("--jobs") > 0) {
    const std::optional<std::int64_t> jobs = parseInt64(t.jobs);
    if (!jobs || *jobs < 1) throw UsageError("--jobs: " + quotedInput(t.jobs) + " is not a whole number of 1 or more");
    // The cap is applied in 64 bits before narrowing: 5000000000 becomes 4096, whereas a direct
    // cast to a 32-bit unsigned would give 705032704.
    options.jobs = static_cast<unsigned>(std::min<std::int64_t>(*jobs, 4096));
  }
  return options;
}

}  // namespace korvalin::sim::design
