// The simulator's command line, read with CLI11 into SimOptions.
#include "sim/run/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/run/module_path.h"
#include "sim/run/parse_fault.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"
#include "sim/run/version.h"

namespace korvalin::sim {

namespace {

// choiceOf matches these names exactly and lists them in this order when it refuses a text. The
// help text in describe() spells them out by hand, so a new entry has to be added there too.
constexpr std::array<std::pair<std::string_view, engine::DataTypeOverride>, 4> kOverrideNames{{
    {"use-local", engine::DataTypeOverride::UseLocal},
    {"force-off", engine::DataTypeOverride::ForceOff},
    {"true-doubles", engine::DataTypeOverride::TrueDoubles},
    {"true-singles", engine::DataTypeOverride::TrueSingles},
}};
constexpr std::array<std::pair<std::string_view, engine::Dispatch>, 2> kDispatchNames{{
    {"direct", engine::Dispatch::Direct},
    {"flags", engine::Dispatch::Flags},
}};

// The parameters' defaults as the option texts show them.
std::array<std::string, kNumDialogParams> defaultParameterTexts() {
  // Indexed by the row's dialog position, not by its place in the table; describe() and
  // interpret() use the same index to find a parameter's text again.
  std::array<std::string, kNumDialogParams> texts;
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    texts[static_cast<std::size_t>(row.position)] = shortestText(row.defaultValue);
  }
  return texts;
}

// Every value as its text: the simulator reads numbers with its own strict
// parser, so that an option and a CSV field accept the same forms.
struct OptionTexts {
  std::array<std::string, kNumDialogParams> parameters = defaultParameterTexts();  // in dialog order
  // A default goes through the same parsing and range checks in interpret() as a text the user
  // gives, so each one here has to be a text its option accepts.
  std::string fractionLength = "24";
  std::string input;
  bool raw = false;
  std::string plant = "first-order:gain=1,tau=10";
  std::string reference = "1";
  std::vector<std::string> steps_;  // --step, each change as given
  std::string referenceFile;
  std::vector<std::string> disturbances;
  std::string noise;
  std::string seed = "1";
  std::string adc;
  std::string steps = "200";
  std::string width = "1";
  std::string output = "-";
  bool state = false;
  std::string plot;
  std::string plotSteps;
  std::string golden;
  // A word, not a number: interpret() compares it before parsing and then leaves the count of
  // golden steps unset.
  std::string goldenSteps = "all";
  std::string goldenMaxBytes = "262144";
  std::string dataTypeOverride = "use-local";
  std::string dispatch = "direct";
  std::string blockPath = "untitled/PID Controller";
  // Worked out anew for each OptionTexts, which looks at the file system, even when --module then
  // replaces it.
  std::string modulePath = defaultModulePath();
  bool summary = false;
  std::string report;
  bool compareFloat = false;
  bool failOnWrap = false;
  std::string settlingBand = "2";
  std::string marginBits = "1";
  // Empty stands for not given. The same holds for the other empty texts here, and interpret()
  // asks the parser's count where an empty text on the command line must be told from a missing
  // option.
  std::string steadyWindow;
};

// Binds each option to a field of t by reference, so t must outlive the parse. The help shows the
// value each field holds at this moment as its default, so t must still hold the defaults when
// this is called.
void describe(CLI::App &app, OptionTexts &t) {
  app.set_help_flag("-h,--help", "Print this help and exit");
  app.set_version_flag("--version", std::string("korvalin-sim ") + versionText(), "Print the version and exit");
  app.footer("Sweeps over grids of parameters, on every core and across machines: korvalin-sim sweep --help\n"
             "The fraction length chosen by search over a set of scenarios: korvalin-sim design --help\n"
             "A target's log against the block's run: korvalin-sim verify --help");
  app.get_formatter()->column_width(34);
  // An option given again overrides, so a script can append to a command.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // An option with a value, shown in the help as "--name TYPE=default"; the
  // groups' titles say which options exclude each other.
  const auto value = [&](const char *group, const char *name, std::string &text, const char *type, const char *what) {
    // A field with a default shows as N=200, for example, and one that starts empty shows its type
    // alone.
    return app.add_option(name, text, what)
        ->group(group)
        ->option_text(type + (text.empty() ? std::string() : "=" + text));
  };
  const auto flag = [&](const char *group, const char *name, bool &on, const char *what) {
    return app.add_flag(name, on, what)->group(group);
  };

  const char *block = "Block parameters (finite real numbers, as the dialog holds them)";
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    value(block, row.option, t.parameters[static_cast<std::size_t>(row.position)], "REAL", row.help);
  }
  value(block, "--fraction-length", t.fractionLength, "Q",
        "Fraction length of the signed 32-bit fixed-point type the host proposes on input port 0; the block takes 1 to 29");

  const char *open = "Open loop: signals from CSV";
  // The pointers to the options are kept only to declare below which of them exclude each other.
  CLI::Option *input = value(open, "--input", t.input, "FILE",
                             "CSV with a header naming r0..r{n-1} and fb0..fb{n-1} (r and fb for one element) and an optional time column t or time, one "
                             "row per step; '-' reads standard input. Without it the loop is closed over --plant");
  flag(open, "--raw", t.raw, "CSV values in and out are the stored 32-bit integers, not real values");

  const char *closed = "Closed loop (without --input)";
  CLI::Option *plant = value(closed, "--plant", t.plant, "SPEC",
                             "first-order:gain=G,tau=T (tau >= 1 steps), second-order:gain=G,wn=W,zeta=Z "
                             "(0 < W <= pi rad/step, 0 <= Z <= 1000), tf:num=[b0 b1 ..],den=[a0 a1 ..] (discrete, in "
                             "powers of 1/z) or ctf:num=[..],den=[..],ts=T (continuous, in powers of s, highest first, "
                             "sampled with the input held over each step of T time units, default 1); up to order 10, "
                             "coefficients separated by spaces. Each also takes delay=D: the controller's output "
                             "reaches the plant D steps late");
  CLI::Option *reference = value(closed, "--reference", t.reference, "REAL", "Constant reference, a real value");
  // Added without the helper because it collects into a vector. TakeAll replaces the TakeLast set
  // for the other options; under that policy only the last change of a series would be left.
  CLI::Option *step =
      app.add_option("--step", t.steps_,
                     "Reference R0 before step K and R1 from it on (steps count from 0); instead of --reference. "
                     "Given again, the changes follow each other in the order of their steps, each starting from "
                     "the value the one before ends at: --step 0:1@10 --step 1:-1@60")
          ->group(closed)
          ->option_text("R0:R1@K")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option *referenceFile =
      value(closed, "--reference-file", t.referenceFile, "FILE",
            "Reference profile: CSV with a column r (every element) or r0..r{n-1} and an optional time column t or "
            "time, one row per step; the run lasts its rows unless --steps says fewer");
  CLI::Option *steps = value(closed, "--steps", t.steps, "N", "Number of steps");
  CLI::Option *width = value(closed, "--width", t.width, "N", "Elements per signal, each with its own copy of the plant");
  // TakeAll again, as for --step: the disturbances add up, so an earlier one must not be dropped
  // when another follows.
  CLI::Option *disturbance =
      app.add_option("--disturbance", t.disturbances,
                     "Load disturbance at the plant's input, in real units, after the dead time; given again, they "
                     "add up: step:A@K (A from step K on), ramp:S@K (slope S per step from step K), sine:A@P "
                     "(amplitude A, period P steps), csv:FILE (a column d or d0..d{n-1}, one row per step)")
          ->group(closed)
          ->option_text("SPEC")
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option *noise = value(closed, "--noise", t.noise, "SPEC",
                             "Sensor noise added to the plant's output before it becomes the feedback: gaussian:SIGMA "
                             "or uniform:A (over -A..A), the same sequence for a seed on every platform");
  CLI::Option *seed = value(closed, "--seed", t.seed, "N", "Seed of the sensor noise, 0 to 2^63-1");
  CLI::Option *adc = value(closed, "--adc", t.adc, "BITS:LOW:HIGH",
                           "The sensor's converter: the measurement clamped to LOW..HIGH and rounded to the nearest "
                           "of the 2^BITS codes from LOW to HIGH (BITS 1 to 32), before the Q conversion");
  // An exclusion counts only options given on the command line, so the defaults of --plant,
  // --steps and the others do not clash with --input. It works in both directions, whichever of
  // the two comes first.
  for (CLI::Option *option : {plant, reference, step, steps, referenceFile, disturbance, noise, seed, adc}) {
    input->excludes(option);
  }
  static_cast<void>(width);  // with --input: refused in interpret(), with the reason
  // These three pairs leave at most one form of reference on a command line. The closed loop would
  // otherwise take the profile before the steps and the steps before the constant, without a word.
  reference->excludes(step);
  referenceFile->excludes(reference);
  referenceFile->excludes(step);

  const char *results = "Results";
  value(results, "--output", t.output, "FILE",
        "CSV: step,y0..y{n-1}[,prev0..,ui0..,ud0..][,r0..,fb0..]; '-' is standard output. Written whole or not at all");
  flag(results, "--state", t.state, "Add the work vectors PREV_OUT, UI_REG3, UD_REG3 after each step");
  value(results, "--plot", t.plot, "FILE.svg",
        "SVG plot of reference, feedback and output over the steps, or over the input's time column (the first 8 "
        "elements)");
  value(results, "--plot-steps", t.plotSteps, "A:B",
        "Plot only steps A to B (steps count from 0; a B past the run's end ends with the run)");
  value(results, "--golden", t.golden, "FILE.h",
        "C header of golden vectors for the replay harness of the portable C step: q, width, steps, the "
        "coefficients as stored integers, and per step and element r, fb (as the block saw them), y and the work "
        "vectors, as integer literals; the options in its comment. Written whole or not at all");
  value(results, "--golden-steps", t.goldenSteps, "K", "Keep only the first K steps in the golden header (all: every step)");
  // The 24 bytes are six 32-bit integers: r, fb, y and the three work vectors. The default of
  // 262144 thus has room for 10922 steps of one element, which take 262128 bytes.
  value(results, "--golden-max-bytes", t.goldenMaxBytes, "N",
        "The most bytes the golden vectors may take in a target's memory (24 per step and element); a run "
        "beyond it is refused");

  const char *insight = "Fixed-point insight (the analysis runs in every run; these report it)";
  flag(insight, "--summary", t.summary,
       "Print tables to standard error: effective parameters, wrap-arounds per place, time at the limits, ranges, "
       "headroom and fraction-length advice, the float baseline's difference, step metrics");
  value(insight, "--report", t.report, "FILE.json", "Write all of it as JSON (schema in the README); written whole or not at all");
  flag(insight, "--compare-float", t.compareFloat,
       "Run the same controller in double precision beside the block (closed loop: with its own plant); adds "
       "yf0.. to the CSV, and to the plot a dashed line and a panel of y - yf in LSB");
  flag(insight, "--fail-on-wrap", t.failOnWrap,
       "Exit with status 3 when the 32-bit arithmetic wrapped anywhere or a parameter wrapped on conversion");
  value(insight, "--margin-bits", t.marginBits, "N",
        "Bits of headroom the fraction-length advice keeps below the int32 range, 0 to 30");
  value(insight, "--settling-band", t.settlingBand, "PERCENT",
        "Band around the reference, in % of its change, that the response must stay in to count as settled");
  value(insight, "--steady-window", t.steadyWindow, "K",
        "Steps of the steady window the limit-cycle figures cover, at the end of the run after the reference's last "
        "change (default: the last fifth of those steps)");

  const char *host = "Host";
  value(host, "--data-type-override", t.dataTypeOverride, "SETTING",
        "The model's Data Type Override setting: use-local, force-off, true-doubles or true-singles");
  value(host, "--dispatch", t.dispatch, "MODE", "How the host calls the block: direct or flags (through mexFunction)");
  value(host, "--block-path", t.blockPath, "PATH", "The block's path in the model; any text, newlines included");
  value(host, "--module", t.modulePath, "PATH", "The module file to load");
}

// The caller's words must fit after "is not", as in "a finite real number" or "one of direct,
// flags".
std::string optionFault(std::string_view option, const std::string &text, std::string_view expected) {
  return std::string(option) + ": " + quotedInput(text) + " is not " + std::string(expected);
}

double realOf(std::string_view option, const std::string &text) {
  const std::optional<double> value = parseFiniteReal(text);
  if (!value) throw UsageError(optionFault(option, text, "a finite real number"));
  return *value;
}

// A text that is no number and a number out of range get the same message, so the expected text
// has to state the range itself. With limits 0 and 30, the text 31 parses but is refused by the
// comparison.
template <typename Integer, typename Parse>
Integer integerOf(std::string_view option, const std::string &text, Integer low, Integer high, Parse parse,
                  std::string_view expected) {
  const std::optional<Integer> value = parse(text);
  if (!value || *value < low || *value > high) throw UsageError(optionFault(option, text, expected));
  return *value;
}

// The comparison is exact, so a name in capitals is refused. The list for the message grows as the
// names are passed over and is complete when the loop ends without a match.
template <typename Value, std::size_t N>
Value choiceOf(std::string_view option, const std::string &text,
               const std::array<std::pair<std::string_view, Value>, N> &names) {
  std::string known;
  for (const auto &[name, value] : names) {
    if (name == text) return value;
    known += (known.empty() ? "" : ", ") + std::string(name);
  }
  throw UsageError(optionFault(option, text, "one of " + known));
}

// Takes one change apart at its first colon and the first '@' after it. In 0:1@10 the colon is at
// index 1 and the '@' at 3, which gives the parts 0, 1 and 10.
StepChange stepOf(const std::string &text) {
  const std::size_t colon = text.find(':');
  // Looking only from the colon on keeps the '@' behind it, so that the length at - colon - 1
  // below cannot go under zero. A text such as 1@5:2 has no '@' after its colon and is refused as
  // malformed.
  const std::size_t at = text.find('@', colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || at == std::string::npos) {
    throw UsageError(optionFault("--step", text, "of the form R0:R1@K, as 0:1@10"));
  }
  const std::optional<double> before = parseFiniteReal(std::string_view(text).substr(0, colon));
  const std::optional<double> after = parseFiniteReal(std::string_view(text).substr(colon + 1, at - colon - 1));
  const std::optional<std::int64_t> step = parseInt64(std::string_view(text).substr(at + 1));
  // The form is right here but a part may not be a number, hence a message that says what each
  // part must be. Step 0 is allowed and means the new value from the first step on.
  if (!before || !after || !step || *step < 0) {
    throw UsageError(optionFault("--step", text, "of the form R0:R1@K with finite reals R0, R1 and a step K >= 0"));
  }
  return StepChange{*before, *after, *step};
}

// Every --step, in the order of their steps; each must start where the one
// before it ends, so that the reference between two changes is one value.
std::vector<StepChange> stepChangesOf(const std::vector<std::string> &texts) {
  // Each change keeps a pointer to its text so that a fault can quote it as it was typed. The
  // pointers stay good because texts is not changed while they are in use.
  std::vector<std::pair<StepChange, const std::string *>> changes;
  for (const std::string &text : texts) changes.emplace_back(stepOf(text), &text);
  // Stable, so that two changes at the same step stay in the order given and the message below
  // names them in that order.
  std::stable_sort(changes.begin(), changes.end(), [](const auto &a, const auto &b) { return a.first.at < b.first.at; });
  std::vector<StepChange> ordered;
  for (std::size_t n = 0; n < changes.size(); ++n) {
    const StepChange &change = changes[n].first;
    // After sorting, comparing each change with the one before is enough: equal steps are
    // neighbours, and the first change has nothing to meet.
    if (n > 0) {
      const StepChange &before = changes[n - 1].first;
      const std::string pair = quotedInput(*changes[n - 1].second) + " and " + quotedInput(*changes[n].second);
      if (before.at == change.at) {
        throw UsageError("--step: " + pair + " both change the reference at step " + std::to_string(change.at));
      }
      // An exact comparison of doubles is right here, since both values come from the same parser
      // and 1 and 1.0 give the same double. 0:1@10 with 1:-1@60 passes, while 0:1@10 with 0:2@60
      // is refused because 1 is not 0.
      if (before.after != change.before) {
        throw UsageError("--step: " + pair + " do not meet: the reference is " + shortestText(before.after) +
                         " from step " + std::to_string(before.at) + " on, but the change at step " +
                         std::to_string(change.at) + " starts from " + shortestText(change.before));
      }
    }
    ordered.push_back(change);
  }
  return ordered;
}

}  // namespace

// Stands between the two unnamed namespaces so that it has external linkage and can be called from
// other source files.
void checkPlotName(const std::string &name) {
  if (name.empty()) throw UsageError("--plot: the file name is empty");
  if (name == "-") throw UsageError("--plot: the plot goes to a file; standard output ('-') is for the CSV");
  // The length test comes first because size() - 4 would wrap around for a shorter name. Such a
  // name gets an empty suffix, which the test on its size below refuses before the characters are
  // compared.
  const std::string_view suffix = name.size() >= 4 ? std::string_view(name).substr(name.size() - 4) : "";
  // Folds only the letters A to Z and does not depend on the locale; plot.SVG is accepted like
  // plot.svg.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (suffix.size() != 4 || !std::equal(suffix.begin(), suffix.end(), ".svg", [&](char a, char b) { return lower(a) == b; })) {
    throw UsageError("--plot: " + quotedFileName(name) + " does not end in .svg; the plot is written as SVG");
  }
}

namespace {

// An argument as a shell reads it back, in printable ASCII: as it is when
// it holds only plain characters, otherwise in single quotes; any other
// byte shows as '?'.
std::string shellWord(std::string_view argument) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-+=:,.@/%").find(c) != std::string_view::npos;
  };
  // An empty argument must not pass as plain, or it would vanish from the command line; it goes on
  // to the quotes and shows as ''.
  if (!argument.empty() && std::all_of(argument.begin(), argument.end(), plain)) return std::string(argument);
  std::string word = "'";
  for (const char c : argument) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
      // added and the word opened again: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      // The replacement is byte by byte, so a letter of two bytes in UTF-8 shows as two question
      // marks, and a newline in --block-path as one. A line with such a mark shows the run but
      // does not reproduce that argument.
      word += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
  }
  return word + "'";
}

// The reference profile sets the run's length unless --steps is given, and
// must be at least that long.
void interpretReferenceFile(const OptionTexts &t, const CLI::App &app, SimOptions &options) {
  // The name - is refused as well as an empty one: a profile is read from a named file, not from
  // standard input.
  if (t.referenceFile.empty() || t.referenceFile == "-") {
    throw UsageError("--reference-file: give the name of a file (" + quotedInput(t.referenceFile) + " is none)");
  }
  options.referenceFile = t.referenceFile;
  // Held through a shared pointer to a constant table, so that handing the profile on does not
  // copy its rows.
  options.referenceProfile = std::make_shared<const ProfileTable>(readProfile(t.referenceFile, "--reference-file", "r"));
  const auto rows = static_cast<std::int64_t>(options.referenceProfile->steps());
  // Only the count can tell a given --steps from its default of 200. For a file of 50 rows, no
  // --steps runs 50 steps, --steps 20 runs the first 20, and --steps 60 is refused.
  if (app.count("--steps") == 0) {
    options.steps = rows;
  } else if (options.steps > rows) {
    throw UsageError("--reference-file: " + quotedFileName(t.referenceFile) + " has " + std::to_string(rows) +
                     " rows, fewer than the " + std::to_string(options.steps) + " steps of --steps");
  }
}

// Expects options.steps to be set already, because the reference profile is compared with it or
// replaces it.
void interpretScenario(const OptionTexts &t, const CLI::App &app, SimOptions &options) {
  if (app.count("--reference-file") > 0) interpretReferenceFile(t, app, options);
  // The specs are kept in the order given, and the first that cannot be parsed ends the reading
  // with the parser's own explanation.
  for (const std::string &text : t.disturbances) {
    std::string fault;
    std::optional<DisturbanceSpec> disturbance = parseDisturbanceSpec(text, fault);
    if (!disturbance) throw UsageError("--disturbance: " + fault);
    options.disturbances.push_back(std::move(*disturbance));
  }
  // Tested by count, not by an empty text, so that an empty --noise reaches the parser while a
  // missing one leaves the sensor's noise as it was.
  if (app.count("--noise") > 0) {
    std::string fault;
    const std::optional<NoiseSpec> noise = parseNoiseSpec(t.noise, fault);
    if (!noise) throw UsageError("--noise: " + fault);
    options.sensor.noise = *noise;
  }
  // Read as a signed number, which is why the seeds end at 2^63-1; none is negative, so the
  // conversion to unsigned keeps the value.
  options.sensor.seed = static_cast<std::uint64_t>(
      integerOf<std::int64_t>("--seed", t.seed, 0, INT64_MAX, parseInt64, "a seed from 0 to 2^63-1"));
  if (app.count("--adc") > 0) {
    std::string fault;
    const std::optional<AdcSpec> adc = parseAdcSpec(t.adc, fault);
    if (!adc) throw UsageError("--adc: " + fault);
    options.sensor.adc = *adc;
  }
}

// A per-element reference profile gives the width unless --width does,
// which must then agree with it.
void widthFromProfile(const CLI::App &app, SimOptions &options) {
  // A single column r serves every element and says nothing about the width, so --width or its
  // default stands.
  if (!options.referenceProfile || !options.referenceProfile->perElement) return;
  const auto columns = static_cast<std::int32_t>(options.referenceProfile->columns);
  // The default width is 1, so only the count shows whether --width 1 was asked for: columns
  // r0..r2 give a width of 3 without the option and a refusal with it.
  if (app.count("--width") == 0) {
    options.width = columns;
  } else if (options.width != columns) {
    throw UsageError("--reference-file: " + quotedFileName(options.referenceFile) + " has the columns r0..r" +
                     std::to_string(columns - 1) + " for " + std::to_string(columns) + " elements, but --width is " +
                     std::to_string(options.width));
  }
}

// Turns the texts into checked values and throws at the first fault, so the order below also
// decides which of several faults is reported. Some steps build on earlier ones: the step count
// comes before the scenario, the scenario before the width, and both the count and the profile
// before the plot's window.
SimOptions interpret(const OptionTexts &t, const CLI::App &app) {
  SimOptions options;
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    options.parameters.at(row.position) = realOf(row.option, t.parameters[static_cast<std::size_t>(row.position)]);
  }
  // Any 32-bit integer is let through, although the block takes 1 to 29: the value goes on as the
  // port's fraction length and is not judged here. The lowest value is written as a difference
  // because 2147483648 does not fit a 32-bit int.
  options.fractionLength = integerOf<std::int32_t>("--fraction-length", t.fractionLength, -2147483647 - 1,
                                                   2147483647, parseInt32, "a 32-bit integer");
  options.input = t.input;
  // An empty input name means a closed loop from here on, so an empty --input has to be refused or
  // it would quietly run the plant instead.
  if (app.count("--input") > 0 && t.input.empty()) throw UsageError("--input: the file name is empty");
  options.raw = t.raw;
  std::string plantFault;
  const std::optional<PlantSpec> plant = parsePlantSpec(t.plant, plantFault);
  if (!plant) throw UsageError("--plant: " + plantFault);
  options.plant = *plant;
  options.reference = realOf("--reference", t.reference);
  // The order on the command line does not matter here; the changes come back sorted by step and
  // checked to meet.
  options.stepChanges = stepChangesOf(t.steps_);
  options.steps = integerOf<std::int64_t>("--steps", t.steps, 0, INT64_MAX, parseInt64, "a step count of 0 or more");
  // Has to follow the line that sets options.steps, since a reference file may replace that number
  // by its count of rows.
  interpretScenario(t, app, options);
  if (app.count("--input") > 0 && app.count("--width") > 0) {
    throw UsageError("--width: with --input the width comes from the input's header (one r and one fb column for "
                     "each element); leave --width out");
  }
  options.width = integerOf<std::int32_t>("--width", t.width, 1, INT32_MAX, parseInt32, "a width of 1 or more");
  // Comes after the width is parsed and set, because it either overwrites the default or compares
  // the value given with the profile's columns.
  widthFromProfile(app, options);
  options.output = t.output;
  if (t.output.empty()) throw UsageError("--output: the file name is empty");
  options.state = t.state;
  options.plot = t.plot;
  // The check refuses an empty name, so it may run only when the option was given; without it an
  // empty name means no plot.
  if (app.count("--plot") > 0) checkPlotName(t.plot);
  if (app.count("--plot-steps") > 0) {
    if (t.plot.empty()) throw UsageError("--plot-steps: it picks the steps of the plot; give --plot FILE.svg as well");
    options.plotSteps = parseStepWindow(t.plotSteps);
    // A closed loop's length is known now: a window past it is refused before the run.
    if (t.input.empty()) checkWindowWithin(*options.plotSteps, options.steps);
  }
  options.golden = t.golden;
  if (app.count("--golden") > 0 && t.golden.empty()) throw UsageError("--golden: the file name is empty");
  if (t.golden == "-") throw UsageError("--golden: the header goes to a file; standard output ('-') is for the CSV");
  if (t.goldenSteps != "all") {
    options.goldenSteps = integerOf<std::int64_t>("--golden-steps", t.goldenSteps, 1, INT64_MAX, parseInt64,
                                                  "a step count of 1 or more, or all");
  }
  options.goldenMaxBytes = integerOf<std::int64_t>("--golden-max-bytes", t.goldenMaxBytes, 1, INT64_MAX,
                                                   parseInt64, "a byte count of 1 or more");
  // Goes by the count because both options have defaults. Even --golden-steps all, which changes
  // nothing, is refused without --golden.
  for (const char *option : {"--golden-steps", "--golden-max-bytes"}) {
    if (app.count(option) > 0 && t.golden.empty()) {
      throw UsageError(std::string(option) + ": it shapes the golden header; give --golden FILE.h as well");
    }
  }
  options.dataTypeOverride = choiceOf("--data-type-override", t.dataTypeOverride, kOverrideNames);
  options.dispatch = choiceOf("--dispatch", t.dispatch, kDispatchNames);
  options.blockPath = t.blockPath;
  options.modulePath = t.modulePath;
  options.summary = t.summary;
  options.report = t.report;
  if (app.count("--report") > 0 && t.report.empty()) throw UsageError("--report: the file name is empty");
  options.compareFloat = t.compareFloat;
  options.failOnWrap = t.failOnWrap;
  const double band = realOf("--settling-band", t.settlingBand);
  // A band so narrow that its fraction is no normal double would count as 0.
  if (!(band > 0.0 && band < 100.0) || !std::isnormal(band / 100.0)) {
    throw UsageError(optionFault("--settling-band", t.settlingBand, "a percentage above 0 and below 100"));
  }
  // Given in percent but kept as a fraction: the default of 2 becomes 0.02.
  options.settlingBand = band / 100.0;
  options.marginBits = integerOf<std::int32_t>("--margin-bits", t.marginBits, 0, 30, parseInt32, "a whole number from 0 to 30");
  // Left unset when not given, which is how the later analysis can tell its own default window
  // from a chosen one.
  if (app.count("--steady-window") > 0) {
    options.steadyWindow =
        integerOf<std::int64_t>("--steady-window", t.steadyWindow, 1, INT64_MAX, parseInt64, "a step count of 1 or more");
  }
  return options;
}

// Opens the help text. The exit statuses are written out here as words and numbers, so a change to
// the exit codes needs a change here too.
constexpr const char *kDescription =
    "korvalin-sim: runs the fixed-point PID block korvalin, loaded through its entry point by the stand-in host, "
    "over signals from CSV or in a closed loop with a plant, and writes the results as CSV and an SVG plot.\n"
    "Exit status: 0 success; 1 the block or the host stopped the model, or the analysis model disagreed with the "
    "block; 2 a fault in the options or the input; 3 with --fail-on-wrap, the 32-bit arithmetic wrapped or a parameter wrapped on conversion. "
    "The report of a run the block stopped is written. With --report or --summary, Ctrl-C or SIGTERM stops the run "
    "between two steps, writes its report and summary, and ends the process by that signal.";

}  // namespace

namespace {

// An empty result means that the help or the version was printed and there is nothing to run; a
// fault is thrown as a UsageError instead. The command given decides which --help a fault points
// to, and its own options are passed on for wording the fault.
std::optional<SimOptions> parseFor(int argc, const char *const *argv, const ForwardingCommand &command) {
  CLI::App app(kDescription, "korvalin-sim");
  OptionTexts texts;
  describe(app, texts);
  try {
    // The requests for help and version are kinds of ParseError in CLI11, so their handlers have
    // to come before the general one, or they would be reported as faults.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    std::fputs(app.help().c_str(), stdout);
    return std::nullopt;
  } catch (const CLI::CallForVersion &version) {
    std::printf("%s\n", version.what());
    return std::nullopt;
  } catch (const CLI::ParseError &error) {
    throw UsageError(parseFault(error, app, argc, argv, command.ownOptions) + "\nRun '" + command.name +
                     " --help' for the options.");
  }
  SimOptions options = interpret(texts, app);
  options.commandLine = "korvalin-sim";
  // Built from the arguments as given, not from the options, so defaults do not appear. It starts
  // at 1 because the fixed name above takes the place of the program's path.
  for (int k = 1; k < argc; ++k) options.commandLine += " " + shellWord(argv[k]);
  return options;
}

}  // namespace

// Called by the plain command, which has no options of its own beside the simulator's, hence the
// empty list.
std::optional<SimOptions> parseOptions(int argc, const char *const *argv) {
  return parseFor(argc, argv, ForwardingCommand{"korvalin-sim", {}});
}

// For a command that passes arguments on to the simulator: they are read by the same rules as a
// direct call, but a fault names that command.
std::optional<SimOptions> parseForwardedOptions(const std::vector<std::string> &arguments,
                                                const ForwardingCommand &command) {
  // The first entry stands for the program's name, which the parser skips; without it the first
  // forwarded argument would be lost. The other pointers lead into the strings of arguments, which
  // must stay unchanged until the parse is done.
  std::vector<const char *> argv{"korvalin-sim"};
  for (const std::string &argument : arguments) argv.push_back(argument.c_str());
  return parseFor(static_cast<int>(argv.size()), argv.data(), command);
}

// Hands on all three forms of the reference without choosing between them.
ReferenceSpec referenceOf(const SimOptions &options) {
  return ReferenceSpec{options.reference, options.stepChanges, options.referenceProfile};
}

ProcessSpec processOf(const SimOptions &options) {
  return ProcessSpec{options.plant, options.disturbances, options.sensor};
}

// Runs the defaults through interpret(), so they pass the checks a command line passes and cannot
// drift from what the help shows. The command line in the result stays unset, as only parseFor
// fills it in.
SimOptions defaultOptions() {
  CLI::App app(kDescription, "korvalin-sim");
  OptionTexts texts;
  describe(app, texts);
  return interpret(texts, app);  // nothing parsed: every option at its default
}

// Builds its own parser with fresh texts, so the defaults shown are the program's and not values
// some earlier command line has set.
std::string helpText() {
  CLI::App app(kDescription, "korvalin-sim");
  OptionTexts texts;
  describe(app, texts);
  return app.help();
}

}  // namespace korvalin::sim
