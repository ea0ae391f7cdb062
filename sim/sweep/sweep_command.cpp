// `korvalin-sim sweep`: parse, build the grid, run it on the workers, write
// the table, then rank, advise and plot.
#include "sim/io/message_line.h"
#include "sim/sweep/sweep_command.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "sim/text/number_text.h"
#include "sim/io/output_file.h"
#include "sim/io/output_set.h"
#include "sim/run/model_cache.h"
#include "sim/run/simulation.h"
#include "sim/sweep/grid.h"
#include "sim/sweep/input_snapshot.h"
#include "sim/sweep/journal.h"
#include "sim/sweep/metric_plot.h"
#include "sim/sweep/progress_bar.h"
#include "sim/sweep/ranking.h"
#include "sim/sweep/run_row.h"
#include "sim/sweep/sweep_options.h"
#include "sim/sweep/workers.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"
#include "engine/module_library.h"
#include "engine/pid_parameters.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korvalin::sim::sweep {

namespace {

constexpr std::size_t kTableBufferBytes = std::size_t{1} << 20;

void printLine(const std::string &text) { printMessageLine(text); }

// "fraction_length=24, kp=0.5" for the axes that are swept.
std::string pointText(const Grid &grid, std::uint64_t run) {
  const std::vector<std::size_t> at = grid.coordinatesOf(run);
  std::string text;
  for (const std::size_t k : grid.sweptAxes()) {
    text += (text.empty() ? "" : ", ") + grid.axes()[k].column + "=" + grid.axes()[k].values[at[k]].text;
  }
  return text;
}

// run-0042.csv: as many digits as the grid's last run needs, the same in every shard.
std::string runFileName(std::uint64_t run, std::uint64_t runs) {
  const std::size_t digits = std::to_string(runs - 1).size();
  std::string number = std::to_string(run);
  return "run-" + std::string(digits - std::min(digits, number.size()), '0') + number + ".csv";
}

// The run's golden header beside its CSV: run-<number>.h.
std::string runHeaderName(std::uint64_t run, std::uint64_t runs) {
  std::string name = runFileName(run, runs);
  return name.replace(name.size() - 4, 4, ".h");
}

// What made one run of the sweep, for its golden header's comment: the
// sweep's run number and the options the grid gave it.
std::string runOrigin(std::uint64_t run, const SimOptions &one) {
  std::string text = "korvalin-sim sweep, run " + std::to_string(run) + ":";
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    text += " " + std::string(row.option) + " " + shortestText(one.parameters.at(row.position));
  }
  text += " --fraction-length " + std::to_string(one.fractionLength) + " --width " + std::to_string(one.width);
  text += one.input.empty() ? " --steps " + std::to_string(one.steps) + ", closed loop" : ", signals from the input";
  return text;
}

// Whether name is the per-run file of a run in range: runFileName's form
// (or runHeaderName's, suffix ".h"), with its number of digits.
bool isRunFileName(const std::string &name, const RunRange &range, std::uint64_t runs,
                   const std::string &suffix = ".csv") {
  const std::size_t digits = std::to_string(runs - 1).size();
  const std::string prefix = "run-";
  if (name.size() != prefix.size() + digits + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(prefix.size() + digits, suffix.size(), suffix) != 0) {
    return false;
  }
  std::uint64_t run = 0;
  for (std::size_t i = prefix.size(); i < prefix.size() + digits; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    run = run * 10 + static_cast<std::uint64_t>(name[i] - '0');
  }
  return run >= range.first && run < range.end;
}

// The machine's memory in bytes; 0 when it cannot be told.
std::uint64_t memoryBytes() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? static_cast<std::uint64_t>(status.ullTotalPhys) : 0;
#else
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageBytes = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && pageBytes > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageBytes) : 0;
#endif
}

// The sweep holds every run's figures until its end, for the ranking, the
// advice and the plot; a range whose figures would not fit in the machine's
// memory is refused before anything is allocated for it.
void refuseUnholdableRuns(const RunRange &range, std::uint64_t runs, std::uint64_t shards) {
  const std::uint64_t memory = memoryBytes();
  const std::uint64_t perRun = sizeof(RankedRun);
  const std::uint64_t limit = memory > 0 ? memory / perRun : std::numeric_limits<std::uint64_t>::max() / perRun;
  if (range.size() <= limit) return;
  const std::string which = shards > 1 ? "this shard's " + std::to_string(range.size()) + " runs (of " +
                                             std::to_string(runs) + ")"
                                       : "the grid's " + std::to_string(runs) + " runs";
  throw UsageError(which + " are more than can be held: their figures take " + std::to_string(perRun) +
                   " bytes each, " + std::to_string(limit) + " runs fill the machine's " +
                   std::to_string(memory >> 20) + " MiB; split the grid with --shard K/N");
}

void refuseSingleRunOptions(const SimOptions &base) {
  if (base.summary) throw UsageError("--summary: a sweep's table holds each run's figures; --runs-dir keeps its steps");
  if (!base.report.empty()) {
    throw UsageError("--report: " + quotedFileName(base.report) + " would be written by every run; --format jsonl gives one record per run");
  }
  if (base.designRanges) {
    throw UsageError("--design-range: a sweep's table holds no derived ranges; 'korvalin-sim design' derives them "
                     "for every scenario, a single run with --summary or --report for its own");
  }
}

// Collects the table in a buffer and writes it out in large blocks.
class TableWriter {
 public:
  explicit TableWriter(OutputFile &file) : file_(file) {}
  void add(const std::string &text) {
    buffer_ += text;
    if (buffer_.size() >= kTableBufferBytes) flush();
  }
  void flush() {
    file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  OutputFile &file_;
  std::string buffer_;
};

// The grid's runs this process makes: the shard's slice of them, checked
// against the limits before anything is run.
RunRange checkedRange(const SweepOptions &options, const Grid &grid, std::uint64_t &runs) {
  const std::optional<std::uint64_t> count = grid.runCount();
  if (!count) throw UsageError("the grid has more than 2^63 runs, more than any sweep can count");
  if (*count > options.maxRuns && !options.yes) {
    throw UsageError("--max-runs: the grid has " + std::to_string(*count) + " runs, more than " +
                     std::to_string(options.maxRuns) + "; give --yes to run it");
  }
  runs = *count;
  const RunRange range = shardRuns(options.shard, runs);
  refuseUnholdableRuns(range, runs, options.shard.count);
  return range;
}

// The sweep's own outputs, committed together; none may be a file the runs
// read. With --input, the runs read a private copy of it.
struct SweepFiles {
  std::optional<InputSnapshot> snapshot;
  // From the first output file on, a signal stops the sweep, which removes
  // the files as it unwinds. The input's copy comes first: it may wait on a
  // pipe, and the signal itself ends it, removing the copy.
  std::optional<InterruptScope> interrupts;
  OutputSet outputs;
  OutputFile *table = nullptr;
  OutputFile *plot = nullptr;
};

void openSweepFiles(const SweepOptions &options, const RunRange &range, std::uint64_t runs, SimOptions &base,
                    SweepFiles &files) {
  files.outputs.addInput("--module", options.base.modulePath);
  if (!options.base.input.empty()) {
    files.outputs.addInput("--input", options.base.input);
    files.snapshot.emplace(base.input);
    base.input = files.snapshot->path();
  }
  files.interrupts.emplace();
  if (!options.journal.empty()) files.outputs.addInput("--journal", options.journal);
  if (!options.runsDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.runsDir, error);
    if (error) throw UsageError("--runs-dir: cannot make " + quotedFileName(options.runsDir) + ": " + error.message());
  }
  files.table = &files.outputs.add("--output", options.output);
  if (!options.plot.empty()) files.plot = &files.outputs.add("--plot", options.plot);
  if (!options.runsDir.empty()) {
    files.outputs.refuseAmong("--runs-dir", options.runsDir, [&](const std::string &name) {
      return isRunFileName(name, range, runs) || (options.goldenHeaders && isRunFileName(name, range, runs, ".h"));
    });
  }
}

// One run of the grid in a worker, its row and figures, or its fault.
RunOutcome makeRun(std::uint64_t r, const SweepOptions &options, const Grid &grid, const SimOptions &base,
                   std::uint64_t runs, ModelCache &models) {
  SimOptions one = grid.optionsOf(r, base);
  one.plot.clear();
  RunHooks hooks;
  hooks.printMessages = false;
  hooks.stepMetrics = true;
  hooks.reportDetails = false;  // the table has no column for them
  hooks.writeOutputs = !options.runsDir.empty();
  hooks.models = &models;
  one.output = hooks.writeOutputs ? (std::filesystem::path(options.runsDir) / runFileName(r, runs)).string() : "-";
  if (options.goldenHeaders) {
    one.golden = (std::filesystem::path(options.runsDir) / runHeaderName(r, runs)).string();
    one.commandLine = runOrigin(r, one);
  }
  try {
    const RunResult result = simulateOnce(one, hooks);
    if (result.exitStatus != kExitSuccess && result.exitStatus != kExitWrapped) {
      return RunOutcome{r, result.exitStatus, result.message, {}};
    }
    return outcomeOf(r, grid, result, options.format);
  } catch (const UsageError &error) {
    return RunOutcome{r, kExitUsage, error.what(), {}};
  } catch (const std::bad_alloc &) {
    return RunOutcome{r, kExitUsage, "out of memory", {}};
  } catch (const std::exception &error) {
    return RunOutcome{r, kExitModelStopped, error.what(), {}};
  }
}

// The runs of the range, in run order: the journal's rows first, then the
// rest made on the workers, each row into the table and the journal. Throws
// RunFailed for the first run that did not run to its end.
std::vector<RankedRun> collectRuns(const SweepOptions &options, const Grid &grid, const RunRange &range,
                                   std::uint64_t runs, const SimOptions &base, const SweepFiles &files,
                                   TableWriter &writer, std::FILE *reports) {
  std::optional<Journal> journal;
  if (!options.journal.empty()) journal.emplace(options.journal, options.journalIdentity, options.resume, range.first);
  // Said on every resume, so that a requeued job's log shows how far it had come.
  if (journal && options.resume && reports) {
    const std::uint64_t kept = journal->rows().size();
    const std::string line = "korvalin-sim sweep: --resume: " + std::to_string(kept) + " of " +
                             std::to_string(range.size()) + " runs from " + quotedFileName(options.journal) +
                             ", making the other " + std::to_string(range.size() - kept) + "\n";
    std::fputs(line.c_str(), reports);
  }
  // The header belongs to the first slice, so that the shards concatenated are the whole table.
  if (options.format == TableFormat::Csv && options.shard.index == 1) writer.add(csvHeader(grid));
  std::vector<RankedRun> ranked;
  ranked.reserve(static_cast<std::size_t>(range.size()));
  for (const RunOutcome &row : journal ? journal->rows() : std::vector<RunOutcome>{}) {
    writer.add(row.text);
    ranked.push_back(RankedRun{row.run, row.facts});
  }
  const RunRange rest{range.first + ranked.size(), range.end};

  // Each process keeps one hold on the module for as long as it runs, and
  // its models, each restarted for the next run of its block set-up
  // (sim/run/model_cache.h): a run then neither loads the module nor builds
  // a model. The module keeps no state between runs that this could carry
  // over: its only static storage is text buffers, each written in full
  // before it is read.
  std::unique_ptr<engine::ModuleLibrary> heldModule;
  ModelCache models;
  const RunFunction run = [&](std::uint64_t r) -> RunOutcome {
    if (!heldModule) {
      std::string ignored;  // a module that does not load is the run's own fault to report
      heldModule = engine::openModuleLibrary(base.modulePath, ignored);
    }
    return makeRun(r, options, grid, base, runs, models);
  };
  std::optional<RunOutcome> failure;
  ProgressBar progress(range.size());
  const DeliverFunction deliver = [&](RunOutcome &&outcome) {
    if (outcome.status != kExitSuccess) {
      failure = std::move(outcome);
      return false;
    }
    if (journal) journal->append(outcome);
    writer.add(outcome.text);
    ranked.push_back(RankedRun{outcome.run, outcome.facts});
    return true;
  };
  const std::uint64_t resumed = ranked.size();
  try {
    runInWorkers(rest, options.jobs, run, deliver, [&](std::uint64_t done) { progress.show(resumed + done); });
  } catch (LostRun &lost) {
    failure = RunOutcome{lost.run, kExitModelStopped, "the run did not end: " + lost.why, {}};
  }
  progress.show(range.size());
  if (failure) {
    std::string message = failure->text;
    if (files.snapshot) {
      // The runs read the private copy; the user knows the file by its own name.
      for (std::size_t at; (at = message.find(files.snapshot->path())) != std::string::npos;) {
        message.replace(at, files.snapshot->path().size(), options.base.input == "-" ? "<stdin>" : options.base.input);
      }
    }
    const std::string point = pointText(grid, failure->run);
    throw RunFailed(failure->status, "run " + std::to_string(failure->run) + (point.empty() ? "" : " (" + point + ")") +
                                         ": " + message);
  }
  return ranked;
}

// Every output is complete before any of them is renamed into place.
void commitOutputs(const SweepOptions &options, const Grid &grid, const std::vector<RankedRun> &ranked,
                   SweepFiles &files, TableWriter &writer) {
  writer.flush();
  if (files.plot) {
    std::string subtitle = std::to_string(ranked.size()) + " runs";
    if (options.shard.count > 1) {
      subtitle += ", shard " + std::to_string(options.shard.index) + " of " + std::to_string(options.shard.count);
    }
    subtitle += options.base.input.empty() ? ", " + std::to_string(options.base.steps) + " steps each"
                                           : ", signals from " + options.base.input;
    const std::string svg = renderMetricPlot(grid, ranked, options.rankBy, subtitle);
    files.plot->write(svg.data(), svg.size());
  }
  files.outputs.commit();
}

}  // namespace

SweepPlan planSweep(const SweepOptions &options) {
  refuseSingleRunOptions(options.base);
  const bool closedLoop = options.base.input.empty();
  Grid grid(options.grid, options.defaults, closedLoop, options.sampling);
  if (!options.plot.empty()) checkPlottable(grid);
  std::uint64_t runs = 0;
  const RunRange range = checkedRange(options, grid, runs);
  return SweepPlan{std::move(grid), runs, range};
}

int runSweep(const SweepOptions &options, std::FILE *reports) {
  const SweepPlan plan = planSweep(options);
  const Grid &grid = plan.grid;
  const std::uint64_t runs = plan.runs;
  const RunRange &range = plan.range;
  SimOptions base = options.base;
  SweepFiles files;
  openSweepFiles(options, range, runs, base, files);
  TableWriter writer(*files.table);
  const std::vector<RankedRun> ranked = collectRuns(options, grid, range, runs, base, files, writer, reports);
  commitOutputs(options, grid, ranked, files, writer);

  if (options.rank && reports) std::fputs(rankingText(grid, ranked, options.rankBy, options.top).c_str(), reports);
  constexpr std::size_t kFractionLengthAxis = 0;
  if ((options.rank || grid.axes()[kFractionLengthAxis].values.size() > 1) && reports) {
    std::fputs(adviceText(adviseFractionLength(ranked), options.shard.count == 1).c_str(), reports);
  }
  bool anyWrapped = false;
  for (const RankedRun &r : ranked) anyWrapped = anyWrapped || r.facts.wrapped != 0;
  return base.failOnWrap && anyWrapped ? kExitWrapped : kExitSuccess;
}

int sweepMain(int argc, const char *const *argv) {
  try {
    const std::optional<SweepOptions> options = parseSweepOptions(argc, argv);
    if (!options) return kExitSuccess;
    return runSweep(*options, stderr);
  } catch (const UsageError &error) {
    printLine(std::string("korvalin-sim sweep: ") + error.what());
    return kExitUsage;
  } catch (const Interrupted &) {
    printLine("korvalin-sim sweep: interrupted; no table or plot was written");
    return kExitInterrupted;
  } catch (const RunFailed &failed) {
    printLine(std::string("korvalin-sim sweep: ") + failed.what());
    return failed.status();
  } catch (const std::bad_alloc &) {
    printLine("korvalin-sim sweep: out of memory");
    return kExitUsage;
  } catch (const std::runtime_error &error) {
    printLine(std::string("korvalin-sim sweep: ") + error.what());
    return kExitModelStopped;
  } catch (const std::exception &error) {
    // A fault of the program itself: said, not an abort.
    printLine(std::string("korvalin-sim sweep: internal error: ") + error.what());
    return kExitModelStopped;
  }
}

}  // namespace korvalin::sim::sweep
