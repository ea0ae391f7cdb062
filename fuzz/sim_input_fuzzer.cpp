// Fuzz target sim_input: the simulator's input, in process. Random CSV bytes
// through the CSV reader; random command lines (known options with odd
// values, unknown ones, stray text) through the option parser; and both
// together through a whole run on the module, as main would make it.
//
// Every fault must end in a UsageError with a message (main prints it and
// exits with status 2) that is short and shows as it is on a terminal
// (expectPlainMessage); CSV faults name the file, line and column. No other
// exception may escape.
//
// Whole runs name their files from a small pool, so that input, output,
// plot and module often name one file (by the same name, another spelling,
// a symbolic link or a hard link); old outputs are in place before each
// run; and a run may meet a file size limit or a device that is always
// full. A run that does not succeed must leave every file of the work
// directory byte for byte as it was and no temporary file; one that
// succeeds leaves its outputs and no temporary file, and never changes the
// input or the module.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <map>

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
#include "fuzz/support/sim_checks.h"
#include "sim/io/csv_input.h"
#include "sim/run/options.h"
#include "sim/scenario/discrete_plant.h"
#include "sim/scenario/plants.h"
#include "sim/run/simulation.h"
#include "sim/text/usage_error.h"

namespace korvalin::fuzz {
namespace {

// The files of one fuzzing process, in a directory of its own.
struct WorkFiles {
  std::string dir;
  std::string csv;
  std::string output;
  std::string plot;
  std::string module;  // a symbolic link to the fuzzing module
  std::string moduleBytes;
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


// The bytes of a regular file; nothing for anything else (a device such as
// /dev/full reads without end).
std::string readFile(const std::string &path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return "";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry of the work directory with its bytes (links as their targets).
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(files.dir, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + std::filesystem::read_symlink(entry.path(), error).string();
    } else if (entry.is_directory()) {
      entries[name] = "<folder>";
    } else {
      entries[name] = readFile(entry.path().string());
    }
  }
  return entries;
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
  // Now and then a large run of one piece, beyond the header's bounds
  // (4 MiB, 65535 columns) or a row of a field per element.
  if (in.pick(64) == 0) {
    static const char *const kPieces[] = {",", "r0,", "fb1,", "1,", " ", "7", "\x1b"};
    static constexpr std::size_t kCounts[] = {70000, 1 << 20, 5 << 20, 32768};
    const std::string piece = kPieces[in.pick(std::size(kPieces))];
    const std::size_t count = kCounts[in.pick(std::size(kCounts))] / piece.size();
    for (std::size_t i = 0; i < count; ++i) csv += piece;
    csv += in.flag() ? "\n1,2\n" : "";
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
    expectPlainMessage(error.what());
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
    expectPlainMessage(error.what());
    fault = true;
    return std::nullopt;
  }
}

void fuzzOptions(ByteReader &in) {
  bool fault = false;
  const std::vector<std::string> args = readCommandLine(in);
  for (const std::string &arg : args) trace("  '%s'", arg.c_str());
  const std::optional<sim::SimOptions> options = parse(args, fault);
  if (options) expectSaneOptions(*options);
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
  expectSaneOptions(*options);
  // Runs stay short: a few elements, a hundred steps.
  if (options->input.empty() && (options->width > 8 || options->steps > 100)) return -1;
  QuietStderr quiet;
  try {
    return sim::runSimulation(*options);
  } catch (const sim::UsageError &error) {
    trace("usage fault: %s", error.what());
    expectPlainMessage(error.what());
    return sim::kExitUsage;
  } catch (const std::bad_alloc &) {
    return sim::kExitUsage;
  }
}

// A file size limit for the length of one run (RLIMIT_FSIZE; SIGXFSZ is
// ignored, so a write beyond it fails with EFBIG as under the program).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    if (bytes == RLIM_INFINITY) return;
    // libFuzzer's own handler would end the process; the program ignores the signal.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    active_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = SIG_DFL;
  bool active_ = false;
};

// The names a run's files get: the work files by their own names, other
// spellings and links of them, and a device that is always full.
std::string pathFromPool(ByteReader &in) {
  const std::string &dir = files.dir;
  const std::string pool[] = {files.output,         files.plot,          files.csv,
                              files.module,         dir + "/./output.csv",  dir + "/sub/../plot.svg",
                              dir + "/link-out.csv", dir + "/link-in.svg", dir + "/hard-in.csv",
                              dir + "/full.svg",    dir + "/new.svg",    dir + "/missing/out.csv"};
  return pool[in.pick(std::size(pool))];
}

void fuzzRun(ByteReader &in) {
  std::vector<std::string> args;
  for (const std::string &arg : readCommandLine(in)) {
    if (!namesFile(arg)) args.push_back(arg);
  }
  // Mostly distinct files, so that runs get far; else any from the pool.
  const bool pooled = in.pick(3) == 0;
  const std::string output = pooled ? pathFromPool(in) : files.output;
  const std::string module = pooled && in.pick(4) == 0 ? pathFromPool(in) : files.module;
  args.insert(args.end(), {"--module", module, "--output", output});
  if (in.pick(3) == 0) args.insert(args.end(), {"--plot", pooled ? pathFromPool(in) : files.plot});
  const std::string input = !in.flag() ? "" : pooled && in.flag() ? pathFromPool(in) : files.csv;
  if (!input.empty()) args.insert(args.end(), {"--input", input});
  writeFile(files.csv, readCsv(in));
  // Old outputs that must survive every failure.
  writeFile(files.output, "old output " + std::to_string(in.u8()) + "\n");
  writeFile(files.plot, "old plot\n");
  static constexpr rlim_t kLimits[] = {RLIM_INFINITY, 0, 1, 100, 4096, 1 << 16};
  const rlim_t limit = in.pick(4) == 0 ? kLimits[in.pick(std::size(kLimits))] : RLIM_INFINITY;

  const std::map<std::string, std::string> before = snapshot();
  const std::string inputBefore = input.empty() ? "" : readFile(input);
  trace("run (file size limit %lld):", limit == RLIM_INFINITY ? -1LL : static_cast<long long>(limit));
  for (const std::string &arg : args) trace("  '%s'", arg.c_str());
  int status = 0;
  {
    const FileSizeLimit limited(limit);
    status = runLikeMain(args);
  }
  trace("status %d", status);
  const std::map<std::string, std::string> after = snapshot();
  if (readFile(KORVALIN_FUZZ_MODULE_PATH) != files.moduleBytes) {
    invariantBroken("the module file was changed by a run");
  }
  if (status < 0) return;
  for (const auto &[name, bytes] : after) {
    if (name.find(".tmp-") != std::string::npos) invariantBroken("a temporary file was left behind", name);
  }
  if (status != sim::kExitSuccess) {
    if (after != before) invariantBroken("a run that failed changed a file", "exit status " + std::to_string(status));
    return;
  }
  // What a run reads stays as it was; what it made are its outputs.
  if (!input.empty() && readFile(input) != inputBefore) invariantBroken("a successful run changed its input");
  if (after.size() != before.size() && !(after.size() == before.size() + 1 && after.count("new.svg") == 1)) {
    invariantBroken("a successful run made a file other than its outputs");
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
  files.module = pattern + "/korvalin.mexa64";
  std::atexit(korvalin::fuzz::removeWorkFiles);
  // The pool's other names: spellings, links and a full device.
  namespace fs = std::filesystem;
  fs::create_directory(pattern + "/sub");
  fs::create_symlink(KORVALIN_FUZZ_MODULE_PATH, files.module);
  fs::create_symlink("output.csv", pattern + "/link-out.csv");
  fs::create_symlink("input.csv", pattern + "/link-in.svg");
  korvalin::fuzz::writeFile(files.csv, "r,fb\n");
  fs::create_hard_link(files.csv, pattern + "/hard-in.csv");
  fs::create_symlink("/dev/full", pattern + "/full.svg");
  files.moduleBytes = korvalin::fuzz::readFile(KORVALIN_FUZZ_MODULE_PATH);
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
