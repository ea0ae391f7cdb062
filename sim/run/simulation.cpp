// One run of the simulator: model, steps, results.
#include "sim/io/message_line.h"
#include "sim/run/simulation.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "sim/run/advice.h"
#include "sim/run/closed_loop.h"
#include "sim/run/model_cache.h"
#include "sim/run/interrupt_watch.h"
#include "sim/io/csv_input.h"
#include "sim/io/csv_output.h"
#include "sim/io/golden_header.h"
#include "sim/text/number_text.h"
#include "sim/io/output_set.h"
#include "sim/analysis/derived_ranges.h"
#include "sim/analysis/effective_parameters.h"
#include "sim/report/json_report.h"
#include "sim/analysis/run_analysis.h"
#include "sim/report/summary_tables.h"
#include "sim/io/progress.h"
#include "sim/plot/run_plot.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"
#include "engine/model.h"

namespace korvalin::sim {

namespace {

AnalysisSettings analysisSettings(const SimOptions &options, const RunHooks &hooks) {
  return AnalysisSettings{options.parameters,
                          referenceOf(options),
                          processOf(options),
                          options.compareFloat && !hooks.headroomOnly,
                          options.settlingBand,
                          options.steadyWindow,
                          !hooks.headroomOnly,
                          !hooks.headroomOnly,
                          hooks.reportDetails};
}

void printLine(const std::string &text) { printMessageLine(text); }

// Prints the warnings the blocks showed since the last call, each once, and
// keeps them in the run's record as printed.
class WarningPrinter {
 public:
  WarningPrinter(const engine::Model &model, const RunHooks &hooks, RunResult &result)
      : model_(model), hooks_(hooks), result_(result) {}
  void printNew() {
    const std::vector<engine::Warning> &all = model_.warnings();
    for (; printed_ < all.size(); ++printed_) {
      const engine::Warning &warning = all[printed_];
      const std::string text = "in '" + model_.blockPath(warning.block) + "': " + warning.text;
      result_.warnings.push_back("warning " + text);
      if (hooks_.printMessages) printLine(result_.warnings.back());
      if (hooks_.blockWarning) hooks_.blockWarning(text);
    }
  }

 private:
  const engine::Model &model_;
  const RunHooks &hooks_;
  RunResult &result_;
  std::size_t printed_ = 0;
};

std::string stopped(const engine::Status &status, WarningPrinter &warnings) {
  warnings.printNew();
  return status.message();
}

// A closed loop's --step whose change comes after the run's last step: the
// run never sees it, so its step metrics cannot describe it.
std::vector<std::string> unreachedStepWarnings(const SimOptions &options) {
  std::vector<std::string> lines;
  for (const StepChange &change : options.stepChanges) {
    if (change.at < options.steps) continue;
    lines.push_back("korvalin-sim: warning: --step " + shortestText(change.before) + ":" + shortestText(change.after) +
                    "@" + std::to_string(change.at) + " changes the reference at step " + std::to_string(change.at) +
                    ", but the run's " + std::to_string(options.steps) + " steps end " +
                    (options.steps == 0 ? "before step 0" : "at step " + std::to_string(options.steps - 1)) +
                    ": the run never sees the change; give --steps " + std::to_string(change.at + 1) +
                    " or more to see it, more to see it settle");
  }
  return lines;
}

// The limits drawn are the ones the block uses.
PlotText plotTextFor(const SimOptions &options, const RunResult &result) {
  const std::int32_t q = result.fractionLength;
  const engine::PidParameters &p = options.parameters;
  std::string subtitle;
  for (const std::int32_t position : {korvalin::kParamKp, korvalin::kParamKi, korvalin::kParamKsat, korvalin::kParamKd}) {
    subtitle += std::string(kParamNames[position]) + " " + shortestText(p.at(position)) + ", ";
  }
  subtitle += "limits " + shortestText(p.outLow) + " to " + shortestText(p.outHigh) + ", Q" + std::to_string(q) + "; ";
  subtitle += options.input.empty() ? plantDescription(options.plant) : "signals from " + options.input;
  return PlotText{"PID controller '" + options.blockPath + "'", subtitle, result.parameters[kParamOutLow].real,
                  result.parameters[kParamOutHigh].real};
}

// The golden header's vectors, collected step by step up to --golden-steps,
// within --golden-max-bytes of a target's memory.
class GoldenRecorder {
 public:
  GoldenRecorder(const SimOptions &options, std::size_t width)
      : keptSteps_(options.goldenSteps < 0 ? INT64_MAX : options.goldenSteps),
        maxBytes_(static_cast<std::uint64_t>(options.goldenMaxBytes)) {
    run_.width = width;
    run_.origin = options.commandLine.empty() ? "korvalin-sim" : options.commandLine;
    // A closed loop's step count is known now: a run too large is refused before it starts.
    if (options.input.empty()) refuseBeyondLimit(std::min(options.steps, keptSteps_));
  }

  void record(std::int64_t step, std::span<const std::int32_t> r, std::span<const std::int32_t> fb,
              std::span<const std::int32_t> y, std::span<const std::int32_t> prev, std::span<const std::int32_t> ui,
              std::span<const std::int32_t> ud) {
    if (step >= keptSteps_) return;
    refuseBeyondLimit(step + 1);
    for (std::size_t i = 0; i < run_.width; ++i) run_.rows.push_back({r[i], fb[i], y[i], prev[i], ui[i], ud[i]});
  }

  std::string text(const RunResult &result) {
    if (run_.rows.empty()) throw UsageError("--golden: the run has no steps to write as golden vectors");
    run_.fractionLength = result.fractionLength;
    for (std::size_t k = 0; k < run_.coefficients.size(); ++k) run_.coefficients[k] = result.parameters.at(k).value;
    return goldenHeaderText(run_);
  }

 private:
  void refuseBeyondLimit(std::int64_t steps) const {
    const std::uint64_t bytes = goldenTargetBytes(static_cast<std::uint64_t>(steps) * run_.width);
    if (bytes <= maxBytes_) return;
    const std::uint64_t fitting = maxBytes_ / (6 * sizeof(std::int32_t) * run_.width);
    throw UsageError("--golden: " + std::to_string(steps) + " steps of " + std::to_string(run_.width) +
                     " elements take " + std::to_string(bytes) + " bytes on a target, more than --golden-max-bytes " +
                     std::to_string(maxBytes_) + "; keep the first steps with --golden-steps " +
                     std::to_string(fitting > 1 ? fitting - 1 : 1) + ", or raise the limit");
  }

  std::int64_t keptSteps_;
  std::uint64_t maxBytes_;
  GoldenRun run_;
};

bool isRegularFile(const std::string &path) {
#ifdef _WIN32
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
#else
  // What is_regular_file asks, without making a path object: a sweep asks at every run.
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

void checkModuleFile(const std::string &path) {
  if (!isRegularFile(path)) throw UsageError("--module: no module file at " + quotedFileName(path));
}

// What the run reads and writes of the block after start: its ports' Q
// formats, its port buffers and its work vectors.
struct BlockArrays {
  std::int32_t referenceQ, feedbackQ, outputQ;
  std::span<std::int32_t> r, fb;
  std::span<const std::int32_t> y, prev, ui, ud;
};

// None unless every array the run needs is there, width elements long
// (the analysis reads the work vectors at every step), and every port has a
// fixed-point type.
std::optional<BlockArrays> arraysOf(engine::Model &model, engine::BlockId pid, std::size_t width) {
  const std::optional<std::int32_t> referenceQ = model.inputFractionLength(pid, 0);
  const std::optional<std::int32_t> feedbackQ = model.inputFractionLength(pid, 1);
  const std::optional<std::int32_t> outputQ = model.outputFractionLength(pid);
  if (!referenceQ || !feedbackQ || !outputQ) return std::nullopt;
  BlockArrays arrays{*referenceQ,
                     *feedbackQ,
                     *outputQ,
                     model.inputSignal(pid, 0),
                     model.inputSignal(pid, 1),
                     model.outputSignal(pid),
                     model.workVector(pid, kWorkVectorNames[kWorkPrevOut]),
                     model.workVector(pid, kWorkVectorNames[kWorkIntegral]),
                     model.workVector(pid, kWorkVectorNames[kWorkDerivative])};
  const bool sized = arrays.r.size() == width && arrays.fb.size() == width && arrays.y.size() == width;
  const bool stateSized = arrays.prev.size() == width && arrays.ui.size() == width && arrays.ud.size() == width;
  if (!sized || !stateSized) return std::nullopt;
  return arrays;
}

// Everything the user named, checked or opened before the model runs: the
// input and the outputs (none of which may be a file the run reads, nor
// another output).
struct RunFiles {
  std::optional<OutputSet> outputs;
  std::optional<CsvSignalReader> reader;
  OutputFile *output = nullptr, *plot = nullptr, *report = nullptr, *golden = nullptr;
};

void openFiles(const SimOptions &options, const RunHooks &hooks, RunFiles &files) {
  checkModuleFile(options.modulePath);
  if (hooks.writeOutputs) {
    files.outputs.emplace();
    files.outputs->addInput("--module", options.modulePath);
    if (!options.input.empty()) files.outputs->addInput("--input", options.input);
    if (!options.referenceFile.empty()) files.outputs->addInput("--reference-file", options.referenceFile);
  }
  if (!options.input.empty()) files.reader.emplace(options.input, options.raw);
  if (files.outputs) {
    if (hooks.writeCsv) files.output = &files.outputs->add("--output", options.output);
    if (!options.plot.empty()) files.plot = &files.outputs->add("--plot", options.plot);
    if (!options.report.empty()) files.report = &files.outputs->add("--report", options.report);
    if (!options.golden.empty()) files.golden = &files.outputs->add("--golden", options.golden);
  }
}

// Where each step's results go besides the analysis: the CSV, the plot and the golden vectors.
struct StepSinks {
  std::optional<CsvResultWriter> writer;
  std::optional<RunPlot> plot;
  std::optional<GoldenRecorder> golden;
};

StepSinks stepSinksOf(const SimOptions &options, const RunFiles &files, const BlockArrays &block, std::size_t width) {
  const bool closedLoop = !files.reader;
  StepSinks sinks;
  if (files.output) {
    sinks.writer.emplace(*files.output,
                         CsvLayout{width, options.state, closedLoop, options.compareFloat,
                                   files.reader ? files.reader->timeName() : ""},
                         options.raw, block.outputQ, block.referenceQ, block.feedbackQ);
    sinks.writer->writeHeader();
  }
  if (files.plot) {
    sinks.plot.emplace(RunPlotSetup{width, block.referenceQ, block.feedbackQ, block.outputQ, options.compareFloat,
                                    closedLoop, options.plotSteps, files.reader ? files.reader->timeName() : ""});
  }
  if (files.golden) sinks.golden.emplace(options, width);
  return sinks;
}

// Why a run stopped before its end, and the exit status it gives.
struct StopReason {
  std::string message;
  int exitStatus = kExitModelStopped;
};

// The steps, each with the block's inputs from the CSV or the loop, the
// block's step, the analysis beside it and the step's results written; why
// the run stopped when the block, the analysis or a signal stopped it.
std::optional<StopReason> runSteps(const SimOptions &options, const RunHooks &hooks, engine::Model &model,
                                    const BlockArrays &a, RunFiles &files, std::optional<ClosedLoop> &loop,
                                    RunAnalysis &analysis, StepSinks &sinks, std::int64_t &k) {
  CsvSignalReader *reader = files.reader ? &*files.reader : nullptr;
  const std::size_t width = a.y.size();
  Progress progress(reader ? -1 : options.steps);
  for (k = 0;; ++k) {
    if (hooks.interrupt != nullptr && *hooks.interrupt != 0) {
      const int signal = *hooks.interrupt;
      return StopReason{"interrupted by " + interruptName(signal) + " before step " + std::to_string(k),
                        interruptedExitStatus(signal)};
    }
    if (reader) {
      if (!reader->next(a.r, a.fb)) break;
    } else {
      if (k == options.steps) break;
      loop->inputs(k, a.r, a.fb);
    }
    if (engine::Status status = model.step(); !status.ok()) return StopReason{status.message()};
    if (hooks.perturbAnalysisAt == k) analysis.model().perturbIntegral(0);
    const BlockStep step{a.r, a.fb, a.y, a.prev, a.ui, a.ud};
    if (const std::optional<Disagreement> d = analysis.step(k, step)) {
      return StopReason{disagreementText(options.blockPath, k, *d)};
    }
    if (sinks.writer || hooks.recorder) {
      const StepRecord record{k, a.y, a.prev, a.ui, a.ud, a.r, a.fb, analysis.baselineOutput(),
                              reader ? reader->time() : 0.0};
      if (sinks.writer) sinks.writer->writeRow(record);
      if (hooks.recorder) hooks.recorder->record(record);
    }
    if (sinks.plot) sinks.plot->record(k, step, analysis, reader ? reader->time() : 0.0);
    if (sinks.golden) sinks.golden->record(k, a.r, a.fb, a.y, a.prev, a.ui, a.ud);
    if (loop) loop->advance(k, a.y);
    if (hooks.printMessages && progress.due(width)) progress.show(k + 1, reader ? reader->fractionRead() : -1.0);
  }
  return std::nullopt;
}

// Whether the run gathers ranges, headroom and metrics beside its counts.
bool gathersDetails(const SimOptions &options, const RunHooks &hooks) {
  return options.summary || !options.report.empty() || hooks.stepMetrics || hooks.headroomOnly;
}

// After the last step: the wrap warning, the exit status, the summary, and
// every output written out before any is renamed into place.
void finishRun(const SimOptions &options, const RunHooks &hooks, RunFiles &files, StepSinks &sinks,
               RunResult &result) {
  if (result.totalWraps > 0) {
    result.warnings.push_back(wrapWarning(result));
    if (hooks.printMessages) printLine(result.warnings.back());
  }
  if (gathersDetails(options, hooks) && hooks.checkAdvice) adviseByRunning(options, result, hooks.models);
  if (options.failOnWrap && anythingWrapped(result)) result.exitStatus = kExitWrapped;
  if (options.summary && hooks.printMessages) {
    const std::string tables = summaryTables(result);
    std::fwrite(tables.data(), 1, tables.size(), stderr);
  }
  if (sinks.writer) sinks.writer->flush();
  if (files.plot) {
    const std::string svg = sinks.plot->render(plotTextFor(options, result));
    files.plot->write(svg.data(), svg.size());
  }
  if (files.report) {
    writeReport(result, [&](std::string_view piece) { files.report->write(piece.data(), piece.size()); });
  }
  if (files.golden) {
    const std::string text = sinks.golden->text(result);
    files.golden->write(text.data(), text.size());
  }
  if (files.outputs) files.outputs->commit();
}

// A run that stopped: its summary and its report say why and what the
// steps before the stop found. Only the report is written: the CSV file,
// the plot and the golden vectors are written whole or not at all, and
// theirs are removed with the run.
void finishStoppedRun(const SimOptions &options, const RunHooks &hooks, RunFiles &files, RunResult &result) {
  result.headroom.marginBits = options.marginBits;
  result.headroom.advice.reset();
  result.headroom.adviceReason =
      result.analysed ? "the run stopped before its end" : "the run stopped before its first step";
  if (options.summary && hooks.printMessages) {
    const std::string tables = summaryTables(result);
    std::fwrite(tables.data(), 1, tables.size(), stderr);
  }
  if (files.report) {
    writeReport(result, [&](std::string_view piece) { files.report->write(piece.data(), piece.size()); });
    files.report->commit();
  }
}

}  // namespace

RunResult simulateOnce(const SimOptions &options, const RunHooks &hooks) {
  RunResult result;
  RunFiles files;
  openFiles(options, hooks, files);
  const std::size_t width =
      files.reader ? static_cast<std::size_t>(files.reader->width()) : static_cast<std::size_t>(options.width);
  result.width = width;
  result.closedLoop = !files.reader;
  result.settlingBand = options.settlingBand;
  // The analysis, once the block has started; a stopped run's record is
  // completed over the steps it ran.
  std::optional<RunAnalysis> analysis;
  std::int64_t k = 0;
  const auto stop = [&](std::string message, int exitStatus = kExitModelStopped) {
    result.exitStatus = exitStatus;
    result.message = std::move(message);
    // The block's own errors name it ("error in '<path>' ..."); the host's
    // (a module that does not load) are the program's, said as its own.
    if (hooks.printMessages) {
      printLine(result.message.rfind("error in '", 0) == 0 ? result.message : "korvalin-sim: " + result.message);
    }
    if (analysis) analysis->finish(k);
    finishStoppedRun(options, hooks, files, result);
    return result;
  };

  RunModel runModel(hooks.models, options, width);
  engine::Model &model = runModel.model();
  const engine::BlockId pid = runModel.block();
  WarningPrinter warnings(model, hooks, result);
  if (engine::Status status = runModel.start(); !status.ok()) return stop(stopped(status, warnings));
  warnings.printNew();
  const std::optional<BlockArrays> block = arraysOf(model, pid, width);
  if (!block) {
    return stop("error in '" + options.blockPath + "' (start): the block's ports and work vectors are not signed " +
                "fixed-point arrays of width " + std::to_string(width));
  }

  std::optional<ClosedLoop> loop;
  if (files.reader) {
    files.reader->setFractionLengths(block->referenceQ, block->feedbackQ);
  } else {
    loop.emplace(options, width, block->referenceQ, block->feedbackQ, block->outputQ);
  }
  if (options.designRanges && hooks.refuseUnfitDesignRanges) {
    const DerivedRanges check = deriveRanges(*options.designRanges, ModelCoefficients{}, block->outputQ,
                                             block->referenceQ, block->feedbackQ, std::nullopt);
    if (!check.inputUnfit.empty()) throw UsageError(check.inputUnfit);
  }
  const bool details = gathersDetails(options, hooks);
  const std::size_t printedWarnings = result.warnings.size();
  analysis.emplace(analysisSettings(options, hooks), width, !files.reader, block->outputQ, block->referenceQ,
                   block->feedbackQ, details, result);
  if (!files.reader && !hooks.headroomOnly) {
    for (std::string &line : unreachedStepWarnings(options)) result.warnings.push_back(std::move(line));
  }
  if (hooks.printMessages) {
    for (std::size_t n = printedWarnings; n < result.warnings.size(); ++n) printLine(result.warnings[n]);
  }
  StepSinks sinks = stepSinksOf(options, files, *block, width);
  if (hooks.recorder) hooks.recorder->start(width, block->referenceQ, block->feedbackQ, block->outputQ);

  if (std::optional<StopReason> reason = runSteps(options, hooks, model, *block, files, loop, *analysis, sinks, k)) {
    warnings.printNew();
    return stop(std::move(reason->message), reason->exitStatus);
  }
  if (engine::Status status = model.terminate(); !status.ok()) return stop(stopped(status, warnings));
  warnings.printNew();
  analysis->finish(k);
  if (options.designRanges) {
    result.derivedRanges = deriveRanges(*options.designRanges, coefficientsOf(result.parameters), block->outputQ,
                                        block->referenceQ, block->feedbackQ, reachedIntegral(result));
  }
  finishRun(options, hooks, files, sinks, result);
  return result;
}

int runSimulation(const SimOptions &options) {
  if (options.report.empty() && !options.summary) return simulateOnce(options).exitStatus;
  InterruptWatch watch;
  RunHooks hooks;
  hooks.interrupt = watch.caught();
  const int exitStatus = simulateOnce(options, hooks).exitStatus;
  // A run the signal stopped has written its report and removed its other
  // files by now: the signal ends the process as it would have. A run that
  // had finished its steps when the signal came is complete, and says so.
  if (*watch.caught() != 0 && exitStatus == interruptedExitStatus(*watch.caught())) watch.raiseCaught();
  return exitStatus;
}

}  // namespace korvalin::sim
