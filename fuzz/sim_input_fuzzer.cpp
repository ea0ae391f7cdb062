// Fuzz target sim_input: the simulator's input, in process. Random CSV bytes
// through the CSV reader; random command lines (known options with odd
// values, unknown ones, stray text) through the option parser; and both
// together through a whole run on the module, as main would make it.
//
// Every fault must end in a UsageError with a message (main prints it and
// exits with status 2); CSV faults name the file, line and column. No other
// exception may escape. A run that ends in anything but success leaves no
// output file; a successful one leaves it whole.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/invariants.h"
#include "sim/csv_input.h"
#include "sim/options.h"
#include "sim/plants.h"
#include "sim/simulation.h"
#include "sim/usage_error.h"

namespace korvalin::fuzz {
namespace {

// The files of one fuzzing process, in a directory of its own.
struct WorkFiles {
  std::string dir;
  std::string csv;
  std::string output;
  std::string plot;
};
WorkFiles files;

void removeWorkFiles() {
  std::error_code ignored;
  if (!files.dir.empty()) std::filesystem::remove_all(files.dir, ignored);
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool exists(const std::string &path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// Standard error goes nowhere while the simulator runs (it reports every
// warning and stop there), unless the target is asked to tell its story.
class QuietStderr {
 public:
  QuietStderr() {
    if (verbose()) return;
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr &) = delete;
  QuietStderr &operator=(const QuietStderr &) = delete;

 private:
  int saved_ = -1;
};

// ---- CSV ----------------------------------------------------------------------

std::string readCsv(ByteReader &in) {
  // Header forms and field forms that a spreadsheet or a hand might write,
  // then the rest of the input as raw bytes.
  static const char *const kHeaders[] = {"r,fb\n", "r0,fb0\n", "fb0,r0,r1,fb1\n", "\xEF\xBB\xBFr,fb\r\n",
                                         " r0 , fb0 \n", "r0,fb0,r0\n", "r1,fb1\n", "r,fb0,r1,fb1\n", ""};
  static const char *const kFields[] = {"0", "1", "-1", "0.5", "+2", "1e-400", "1e400", "nan", "inf", "",
                                        " 3 ", "2147483647", "-2147483648", "2147483648", "127.99999994", "0x10"};
  std::string csv = kHeaders[in.pick(std::size(kHeaders))];
  for (std::size_t row = in.pick(4); row > 0; --row) {
    for (std::size_t field = in.pick(5); field > 0; --field) {
      csv += kFields[in.pick(std::size(kFields))];
      csv += field > 1 ? "," : "";
    }
    csv += in.flag() ? "\n" : "\r\n";
  }
  for (std::size_t n = in.remaining() / 2; n > 0; --n) csv.push_back(static_cast<char>(in.u8()));
  return csv;
}

// "<file>:<line>:<column>: <text>".
void expectLocated(const sim::UsageError &error, const std::string &file) {
  static const std::regex located("^[0-9]+:[0-9]+: .+", std::regex::extended);
  const std::string message = error.what();
  if (message.rfind(file + ":", 0) != 0 || !std::regex_search(message.substr(file.size() + 1), located)) {
    invariantBroken("a CSV fault without file, line and column", message);
  }
}

void fuzzCsvReader(ByteReader &in) {
  const bool raw = in.flag();
  static constexpr std::int32_t kFractionLengths[] = {24, 0, 1, 29, 30, 31, 32, -1, -30, 1000};
  const std::int32_t referenceQ = kFractionLengths[in.pick(std::size(kFractionLengths))];
  const std::int32_t feedbackQ = in.pick(4) != 0 ? referenceQ : kFractionLengths[in.pick(std::size(kFractionLengths))];
  writeFile(files.csv, readCsv(in));
  try {
    sim::CsvSignalReader reader(files.csv, raw);
    reader.setFractionLengths(referenceQ, feedbackQ);
    const auto width = static_cast<std::size_t>(reader.width());
    // Exactly as long as the header says, so a write past them is seen.
    std::unique_ptr<std::int32_t[]> r(new std::int32_t[width]);
    std::unique_ptr<std::int32_t[]> fb(new std::int32_t[width]);
    while (reader.next({r.get(), width}, {fb.get(), width})) {
    }
  } catch (const sim::UsageError &error) {
    trace("CSV fault: %s", error.what());
    expectLocated(error, files.csv);
  }
}

// ---- Command lines --------------------------------------------------------------

const char *const kOptions[] = {
    "--kp", "--ki", "--ksat", "--kd", "--out-low", "--out-high", "--fraction-length", "--input", "--raw",
    "--plant", "--reference", "--step", "--steps", "--width", "--output", "--state", "--plot",
    "--data-type-override", "--dispatch", "--block-path", "--module", "--kp=0.5", "--steps=3", "-x", "--",
    "--bogus", "--width=0", "--fraction-length=-3"};
const char *const kValues[] = {
    "1", "0", "-1", "+1", "-0", "0.5", ".5", "5.", "1e-400", "1e400", "1e308", "nan", "inf", "-inf", "0x1p3", "1e",
    "", " 1", "+", "+-1", "24", "29", "30", "31", "32", "2147483647", "2147483648", "-2147483649",
    "9223372036854775807", "9223372036854775808", "3", "64", "first-order:gain=1,tau=10",
    "first-order:gain=2,tau=0.5", "first-order:tau=3,gain=-1", "first-order:gain=1", "first-order:gain=1,tau=1,tau=2",
    "second-order:gain=1,wn=0.5,zeta=0.7", "second-order:gain=1,wn=4,zeta=0", "second-order:gain=1,wn=0,zeta=1",
    "second-order:gain=1e13,wn=1,zeta=1", "second-order:gain=1,wn=3.141592653589793,zeta=1000", "first-order:",
    "third-order", "0:1@10", "0:1@-1", "1:2@", ":@", "0:1@0", "use-local", "force-off", "true-doubles",
    "true-singles", "direct", "flags", "a/b\nc", "PID"};

std::vector<std::string> readCommandLine(ByteReader &in) {
  std::vector<std::string> args{"korvalin-sim"};
  for (std::size_t n = in.pick(12); n > 0; --n) {
    switch (in.pick(5)) {
      case 0: case 1: args.emplace_back(kOptions[in.pick(std::size(kOptions))]); break;
      case 2: case 3: args.emplace_back(kValues[in.pick(std::size(kValues))]); break;
      default: args.push_back(in.text(24)); break;
    }
  }
  return args;
}

std::optional<sim::SimOptions> parse(const std::vector<std::string> &args, bool &fault) {
  std::vector<const char *> argv;
  for (const std::string &arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  fault = false;
  try {
    return sim::parseOptions(static_cast<int>(args.size()), argv.data());
  } catch (const sim::UsageError &error) {
    trace("usage fault: %s", error.what());
    if (std::string(error.what()).empty()) invariantBroken("a usage fault without a message");
    fault = true;
    return std::nullopt;
  }
}

// What a parsed command line promises the rest of the program.
void expectSane(const sim::SimOptions &o) {
  const engine::PidParameters &p = o.parameters;
  for (double value : {p.kp, p.ki, p.ksat, p.kd, p.outLow, p.outHigh, o.reference}) {
    if (!std::isfinite(value)) invariantBroken("a dialog value or reference that is not finite passed the parser");
  }
  if (o.width < 1 || o.steps < 0) invariantBroken("a width below 1 or a negative step count passed the parser");
  if (o.step && (o.step->at < 0 || !std::isfinite(o.step->before) || !std::isfinite(o.step->after))) {
    invariantBroken("a bad --step passed the parser");
  }
  const sim::PlantSpec &plant = o.plant;
  if (!std::isfinite(plant.gain) || std::fabs(plant.gain) > sim::kMaxGain) invariantBroken("a plant gain out of range");
  if (plant.order == sim::PlantSpec::Order::First && !(plant.tau >= sim::kMinTau && std::isfinite(plant.tau))) {
    invariantBroken("a first-order plant with tau below 1 passed the parser");
  }
  if (plant.order == sim::PlantSpec::Order::Second &&
      !(plant.wn > 0.0 && plant.wn <= sim::kMaxWn && plant.zeta >= 0.0 && plant.zeta <= sim::kMaxZeta)) {
    invariantBroken("a second-order plant out of range passed the parser");
  }
  const sim::DiscretePlant d = sim::discretise(plant);
  for (double value : {d.a11, d.a12, d.a21, d.a22, d.b1, d.b2}) {
    if (!std::isfinite(value)) invariantBroken("a plant that passed the parser discretises to a non-finite value");
  }
}

void fuzzOptions(ByteReader &in) {
  bool fault = false;
  const std::vector<std::string> args = readCommandLine(in);
  for (const std::string &arg : args) trace("  '%s'", arg.c_str());
  const std::optional<sim::SimOptions> options = parse(args, fault);
  if (options) expectSane(*options);
}

// ---- Whole runs -------------------------------------------------------------------

bool namesFile(const std::string &arg) {
  for (const char *option : {"--input", "--output", "--plot", "--module"}) {
    if (arg.rfind(option, 0) == 0) return true;
  }
  return false;
}

// main's outcome of the run: 0, 1 or 2; -1 for a run that was not made
// (the help was asked for, or the run would be long).
int runLikeMain(const std::vector<std::string> &args) {
  bool fault = false;
  const std::optional<sim::SimOptions> options = parse(args, fault);
  if (!options) return fault ? sim::kExitUsage : -1;
  expectSane(*options);
  // Runs stay short: a few elements, a hundred steps.
  if (options->input.empty() && (options->width > 8 || options->steps > 100)) return -1;
  QuietStderr quiet;
  try {
    return sim::runSimulation(*options);
  } catch (const sim::UsageError &error) {
    trace("usage fault: %s", error.what());
    if (std::string(error.what()).empty()) invariantBroken("a usage fault without a message");
    return sim::kExitUsage;
  } catch (const std::bad_alloc &) {
    return sim::kExitUsage;
  }
}

void fuzzRun(ByteReader &in) {
  std::vector<std::string> args;
  for (const std::string &arg : readCommandLine(in)) {
    if (!namesFile(arg)) args.push_back(arg);
  }
  args.insert(args.end(), {"--module", KORVALIN_FUZZ_MODULE_PATH, "--output", files.output});
  if (in.pick(4) == 0) args.insert(args.end(), {"--plot", files.plot});
  const bool openLoop = in.flag();
  if (openLoop) {
    args.insert(args.end(), {"--input", files.csv});
    writeFile(files.csv, readCsv(in));
  }
  std::error_code ignored;
  std::filesystem::remove(files.output, ignored);
  std::filesystem::remove(files.plot, ignored);
  trace("run:");
  for (const std::string &arg : args) trace("  '%s'", arg.c_str());
  const int status = runLikeMain(args);
  trace("status %d", status);
  if (status < 0) return;
  if ((status == sim::kExitSuccess) != exists(files.output)) {
    invariantBroken("the output file must be there exactly when the run succeeded",
                    "exit status " + std::to_string(status));
  }
}

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  using korvalin::fuzz::files;
  std::string pattern = (std::filesystem::temp_directory_path() / "korvalin-fuzz-sim-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  files.dir = pattern;
  files.csv = pattern + "/input.csv";
  files.output = pattern + "/output.csv";
  files.plot = pattern + "/plot.svg";
  std::atexit(korvalin::fuzz::removeWorkFiles);
  // Held open for the whole process: each run's model closes the module
  // again, and an instrumented module that left memory would take its
  // coverage counters with it, under libFuzzer's feet.
  if (::dlopen(KORVALIN_FUZZ_MODULE_PATH, RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", KORVALIN_FUZZ_MODULE_PATH, ::dlerror());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  korvalin::fuzz::ByteReader in(data, size);
  switch (in.pick(3)) {
    case 0: korvalin::fuzz::fuzzCsvReader(in); break;
    case 1: korvalin::fuzz::fuzzOptions(in); break;
    default: korvalin::fuzz::fuzzRun(in); break;
  }
  return 0;
}
