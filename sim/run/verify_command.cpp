// korvalin-sim verify LOG (--golden-header FILE.h | run options): reads the
// log of stored integers a target recorded, "step,y0..[,prev0..,ui0..,ud0..]"
// (what the replay harness prints with korvalin_replay_print_log), takes
// the block's run from the golden header or runs the block with the options,
// and compares every value.
#include "sim/io/message_line.h"
#include "sim/run/verify_command.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/io/golden_header.h"
#include "sim/io/line_reader.h"
#include "sim/run/options.h"
#include "sim/run/simulation.h"
#include "sim/run/version.h"
#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

// Goes to standard output for --help, and is appended to the error when no log is named.
constexpr const char *kUsage =
    "Usage: korvalin-sim verify LOG --golden-header FILE.h\n"
    "       korvalin-sim verify LOG [RUN OPTIONS]\n"
    "Compares a log recorded on a target, CSV of stored integers with the header\n"
    "step,y0..y{n-1}[,prev0..,ui0..,ud0..] (the work vectors PREV_OUT, UI_REG3, UD_REG3\n"
    "after each step) and one line per step from step 0, with the block's run: the golden\n"
    "header's vectors, or the block run with the options (those of korvalin-sim, see\n"
    "korvalin-sim --help). The first difference is named by the log's line.\n"
    "Exit status: 0 equal; 1 different; 2 bad input (FILE:LINE:COLUMN) or bad options.\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help and exit\n"
    "  --version                   Print the version and exit\n"
    "  --golden-header FILE.h      Compare with the vectors of a golden header (korvalin-sim --golden)\n"
    "  RUN OPTIONS                 Compare with the block run with these options of korvalin-sim\n";

// The four arrays the log may hold, in its column order.
constexpr const char *kArrays[4] = {"y", "prev", "ui", "ud"};
// Names for the messages of compare, in the same order as kArrays: one array index serves both
// tables, the log's columns and Steps::values, so the orders must change together.
constexpr const char *kArrayNames[4] = {"y", "PREV_OUT", "UI_REG3", "UD_REG3"};

// The block's run: per step, the four arrays, element by element.
struct Steps {
  std::size_t width = 0;
  // With width 2, element 1 of ui (array 2) is at 2 * 2 + 1 = 5. y comes first, so a log row
  // without the state lines up with the start of a step's values.
  std::vector<std::vector<std::int32_t>> values;  // [step][array * width + element]
};

// A fault of the input, at FILE:LINE:COLUMN.
[[noreturn]] void badInput(const std::string &file, std::int64_t line, std::size_t column, const std::string &what) {
  // Thrown as a UsageError, so verifyMain prints it and the exit status is 2, apart from the 1 of
  // a log that differs.
  throw UsageError(file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

// The fields of a CSV line with the column (1-based) each begins at.
std::vector<std::pair<std::string_view, std::size_t>> fieldsOf(std::string_view line) {
  // The names are views into line and must not outlive its text. "0,5,7" gives 0 at column 1, 5 at
  // 3 and 7 at 5; an empty line gives one empty field, and a trailing comma an empty last one.
  std::vector<std::pair<std::string_view, std::size_t>> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.emplace_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start),
                        start + 1);
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// The log: its header gives the width and whether the state is there.
struct Log {
  std::size_t width = 0;
  bool state = false;
  std::vector<std::vector<std::int32_t>> rows;  // as Steps::values, the state only when present
  std::vector<std::int64_t> lines;              // each row's line
};

// Fills log.width and log.state, which readLog needs before it can tell how many fields a row has.
void readLogHeader(const std::string &path, std::string_view line, Log &log) {
  const auto fields = fieldsOf(line);
  if (fields.empty() || fields[0].first != "step") badInput(path, 1, 1, "the header begins with 'step'");
  // The width is the run of names y0, y1, ... without a gap: step,y0,y2 counts 1, and y2 is then
  // reported as the field out of place.
  std::size_t width = 0;
  while (1 + width < fields.size() && fields[1 + width].first == "y" + std::to_string(width)) ++width;
  if (width == 0) badInput(path, 1, fields.size() > 1 ? fields[1].second : line.size() + 1, "the header names y0 after step");
  const std::size_t total = fields.size();
  // With width 2 the header has 3 fields, or 9 with the state. The count above stops within the
  // fields, so any other total leaves a field at 1 + width for the message to point at.
  if (total != 1 + width && total != 1 + 4 * width) {
    badInput(path, 1, fields[1 + width].second,
             "after y0..y" + std::to_string(width - 1) + " the header ends or names prev0..,ui0..,ud0.. (" +
                 std::to_string(width) + " of each)");
  }
  log.width = width;
  log.state = total == 1 + 4 * width;
  // Starts at 1 because the y names were matched while counting. With width 2, array 2 and element
  // 1 give field 1 + 4 + 1 = 6, which must be ui1.
  for (std::size_t a = 1; log.state && a < 4; ++a) {
    for (std::size_t i = 0; i < width; ++i) {
      const auto &[name, column] = fields[1 + a * width + i];
      const std::string expected = kArrays[a] + std::to_string(i);
      if (name != expected) badInput(path, 1, column, quotedInput(name) + " where " + expected + " was due");
    }
  }
}

Log readLog(const std::string &path) {
  LineReader reader(path);
  Log log;
  std::string_view line;
  if (!reader.next(line)) badInput(path, 1, 1, "the log is empty; it begins with the header step,y0..");
  readLogHeader(path, line, log);
  const std::size_t columns = 1 + (log.state ? 4 : 1) * log.width;
  while (reader.next(line)) {
    const std::int64_t number = reader.lineNumber();
    // Blank lines take no step number, which is why each row keeps its own line number for the
    // messages.
    if (line.empty()) continue;
    const auto fields = fieldsOf(line);
    if (fields.size() != columns) {
      // A short line is reported just past its end, a long one at the comma before the first extra
      // field: with 2 columns, "0,5,7" is reported at column 4.
      badInput(path, number, fields.size() < columns ? line.size() + 1 : fields[columns].second - 1,
               "the line has " + std::to_string(fields.size()) + " fields, the header " + std::to_string(columns));
    }
    const std::optional<std::int64_t> step = parseInt64(fields[0].first);
    // Steps must count up from 0 without gaps or repeats, so a row's index is its step and compare
    // can pair it with the run's step by index alone.
    const auto due = static_cast<std::int64_t>(log.rows.size());
    if (!step) badInput(path, number, 1, quotedInput(fields[0].first) + " is not a step number");
    if (*step != due) badInput(path, number, 1, "step " + std::to_string(*step) + " where step " + std::to_string(due) + " was due");
    std::vector<std::int32_t> row;
    row.reserve(columns - 1);
    for (std::size_t f = 1; f < columns; ++f) {
      const std::optional<std::int32_t> value = parseInt32(fields[f].first);
      if (!value) badInput(path, number, fields[f].second, quotedInput(fields[f].first) + " is not a 32-bit integer");
      row.push_back(*value);
    }
    log.rows.push_back(std::move(row));
    log.lines.push_back(number);
  }
  return log;
}

// The block's run from a golden header.
Steps stepsOfGolden(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("--golden-header: cannot read " + quotedFileName(path));
  std::ostringstream text;
  text << in.rdbuf();
  const GoldenRun run = parseGoldenHeader(text.str(), path);
  Steps steps;
  steps.width = run.width;
  // The golden rows hold one element each, the elements of a step side by side: with width 2, rows
  // 2 and 3 are step 1. The loop relies on a width above 0 and on whole steps, and regroups the
  // rows by array as in Steps::values.
  for (std::size_t n = 0; n < run.rows.size(); n += run.width) {
    std::vector<std::int32_t> values(4 * run.width);
    for (std::size_t i = 0; i < run.width; ++i) {
      const GoldenRow &row = run.rows[n + i];
      values[i] = row.y;
      values[run.width + i] = row.prev;
      values[2 * run.width + i] = row.ui;
      values[3 * run.width + i] = row.ud;
    }
    steps.values.push_back(std::move(values));
  }
  return steps;
}

// The block's run of the options, kept in memory.
class StepsRecorder : public StepRecorder {
 public:
  explicit StepsRecorder(Steps &steps) : steps_(steps) {}
  // simulateOnce calls this before the first step, so record can size its rows by the width.
  void start(std::size_t width, std::int32_t, std::int32_t, std::int32_t) override { steps_.width = width; }
  void record(const StepRecord &step) override {
    std::vector<std::int32_t> values;
    values.reserve(4 * steps_.width);
    // Copied at each step, as the block's next step changes its arrays. The order is that of
    // kArrays.
    for (const auto &array : {step.y, step.prev, step.ui, step.ud}) values.insert(values.end(), array.begin(), array.end());
    steps_.values.push_back(std::move(values));
  }

 private:
  Steps &steps_;
};

// 0 equal, 1 different, with the message on standard output or error.
int compare(const std::string &path, const Log &log, const Steps &run) {
  // The log's name as a message shows it, in the FILE:LINE form.
  const std::string shown = printableText(path);
  const char *const where = shown.c_str();
  // Checked first, because the indices below use the log's width for both sides.
  if (log.width != run.width) {
    std::fprintf(stderr, "%s:1: the log has %zu elements, the block's run %zu\n", where, log.width, run.width);
    return 1;
  }
  const std::size_t arrays = log.state ? 4 : 1;
  for (std::size_t k = 0; k < log.rows.size(); ++k) {
    // Tested as each step is reached, so a differing value in an earlier step is reported before
    // the surplus steps.
    if (k >= run.values.size()) {
      std::fprintf(stderr, "%s:%lld: step %zu is beyond the block's run of %zu steps\n", where,
                   static_cast<long long>(log.lines[k]), k, run.values.size());
      return 1;
    }
    for (std::size_t a = 0; a < arrays; ++a) {
      for (std::size_t i = 0; i < log.width; ++i) {
        const std::int32_t got = log.rows[k][a * log.width + i];
        const std::int32_t expected = run.values[k][a * log.width + i];
        if (got != expected) {
          std::fprintf(stderr, "%s:%lld: step %zu element %zu %s: the block gives %d, the log has %d\n", where,
                       static_cast<long long>(log.lines[k]), k, i, kArrayNames[a], expected, got);
          return 1;
        }
      }
    }
  }
  // A log that stops early counts as different even if each step it has agrees; one with only a
  // header ends here unless the run has no steps either.
  if (log.rows.size() < run.values.size()) {
    std::fprintf(stderr, "%s: the log ends after %zu steps; the block's run has %zu\n", where, log.rows.size(),
                 run.values.size());
    return 1;
  }
  std::printf("%s: equal to the block's run: %zu steps of %zu elements, y%s\n", where, log.rows.size(),
              log.width, log.state ? " and the work vectors" : "");
  return 0;
}

// Gets the block's run first and reads the log after it, so a fault in the log shows only once the
// run is done.
int verify(int argc, char **argv) {
  if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return kExitSuccess;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("korvalin-sim verify %s\n", versionText());
    return kExitSuccess;
  }
  if (argc < 2) throw UsageError(std::string("verify: give the log to compare\n") + kUsage);
  const std::string logPath = argv[1];
  Steps run;
  if (argc >= 3 && std::string_view(argv[2]) == "--golden-header") {
    // The four are the program, the log, the option and its file; the option is recognised only
    // directly after the log.
    if (argc != 4) throw UsageError("verify: --golden-header takes one file and no run options");
    run = stepsOfGolden(argv[3]);
  } else {
    // The run options, parsed as korvalin-sim parses them.
    std::vector<char *> arguments = {argv[0]};
    // Leaves out argv[1], the log, so that parseOptions sees a plain command line: "LOG --steps
    // 10" becomes "--steps 10" after the program's name.
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    const std::optional<SimOptions> options = parseOptions(static_cast<int>(arguments.size()), arguments.data());
    if (!options) return kExitSuccess;
    StepsRecorder recorder(run);
    RunHooks hooks;
    // Keeps the run from writing the files its options name and its CSV to standard output; the
    // steps reach only the recorder.
    hooks.writeOutputs = false;
    hooks.recorder = &recorder;
    const RunResult result = simulateOnce(*options, hooks);
    // A stopped run may hold only part of its steps, so it is not compared. It gives 2, since 1
    // would say that the log differs; simulateOnce has already printed the reason. A run that ends
    // with kExitWrapped is complete and is compared.
    if (result.exitStatus == kExitModelStopped) return kExitUsage;
  }
  const Log log = readLog(logPath);
  return compare(logPath, log, run);
}

}  // namespace

// Turns a UsageError from the options, the run, the golden header or the log into one message and
// exit status 2; other exceptions pass through to the caller.
int verifyMain(int argc, char **argv) {
  try {
    return verify(argc, argv);
  } catch (const UsageError &error) {
    printMessageLine(std::string("korvalin-sim verify: ") + error.what());
    return kExitUsage;
  }
}

}  // namespace korvalin::sim
