// One run of the simulator: model, steps, results.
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

#include "sim/run/closed_loop.h"
#include "sim/io/csv_input.h"
#include "sim/io/csv_output.h"
#include "sim/io/golden_header.h"
#include "sim/text/number_text.h"
#include "sim/io/output_set.h"
#include "sim/analysis/effective_parameters.h"
#include "sim/report/json_report.h"
#include "sim/analysis/run_analysis.h"
#include "sim/report/summary_tables.h"
#include "sim/io/progress.h"
#include "sim/plot/run_plot.h"
#include "sim/text/usage_error.h"
#include "engine/model.h"

namespace korvalin::sim {

namespace {

AnalysisSettings analysisSettings(const SimOptions &options) {
  return AnalysisSettings{options.parameters, options.reference,    options.step,
                          options.plant,      options.compareFloat, options.settlingBand};
}

void printLine(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

// Prints the warnings the blocks showed since the last call, each once.
class WarningPrinter {
 public:
  WarningPrinter(const engine::Model &model, const RunHooks &hooks) : model_(model), hooks_(hooks) {}
  void printNew() {
    const std::vector<engine::Warning> &all = model_.warnings();
    for (; printed_ < all.size(); ++printed_) {
      const engine::Warning &warning = all[printed_];
      const std::string text = "in '" + model_.blockPath(warning.block) + "': " + warning.text;
      if (hooks_.printMessages) printLine("warning " + text);
      if (hooks_.blockWarning) hooks_.blockWarning(text);
    }
  }

 private:
  const engine::Model &model_;
  const RunHooks &hooks_;
  std::size_t printed_ = 0;
};

std::string stopped(const engine::Status &status, WarningPrinter &warnings) {
  warnings.printNew();
  return status.message();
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

void checkModuleFile(const std::string &path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw UsageError("--module: no module file at '" + path + "'");
  }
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

}  // namespace

RunResult simulateOnce(const SimOptions &options, const RunHooks &hooks) {
  RunResult result;
  // Everything the user named is checked or opened before the model runs.
  // No output may be a file the run reads, nor another output.
  checkModuleFile(options.modulePath);
  std::optional<OutputSet> outputs;
  if (hooks.writeOutputs) {
    outputs.emplace();
    outputs->addInput("--module", options.modulePath);
    if (!options.input.empty()) outputs->addInput("--input", options.input);
  }
  std::optional<CsvSignalReader> reader;
  if (!options.input.empty()) reader.emplace(options.input, options.raw);
  const std::size_t width = reader ? static_cast<std::size_t>(reader->width()) : static_cast<std::size_t>(options.width);
  OutputFile *output = nullptr, *plotFile = nullptr, *reportFile = nullptr, *goldenFile = nullptr;
  if (outputs) {
    if (hooks.writeCsv) output = &outputs->add("--output", options.output);
    if (!options.plot.empty()) plotFile = &outputs->add("--plot", options.plot);
    if (!options.report.empty()) reportFile = &outputs->add("--report", options.report);
    if (!options.golden.empty()) goldenFile = &outputs->add("--golden", options.golden);
  }
  std::optional<GoldenRecorder> golden;
  if (goldenFile) golden.emplace(options, width);
  const auto stop = [&](std::string message) {
    result.exitStatus = kExitModelStopped;
    result.message = std::move(message);
    if (hooks.printMessages) printLine(result.message);
    return result;
  };

  engine::Model model(options.modulePath, options.dispatch, engine::ModelOptions{false, options.dataTypeOverride});
  engine::BlockSpec spec;
  spec.path = options.blockPath;
  spec.dialogParams = engine::dialogParamsOf(options.parameters);
  spec.ports.fractionLength = options.fractionLength;
  spec.ports.inputDims = engine::DimensionRecord::vector(static_cast<std::int32_t>(width));
  const engine::BlockId pid = model.addBlock(spec);
  WarningPrinter warnings(model, hooks);
  if (engine::Status status = model.initialize(); !status.ok()) return stop(stopped(status, warnings));
  warnings.printNew();
  const std::optional<BlockArrays> block = arraysOf(model, pid, width);
  if (!block) {
    return stop("error in '" + options.blockPath + "' (start): the block's ports and work vectors are not signed " +
                "fixed-point arrays of width " + std::to_string(width));
  }

  std::optional<ClosedLoop> loop;
  if (reader) {
    reader->setFractionLengths(block->referenceQ, block->feedbackQ);
  } else {
    loop.emplace(options, width, block->referenceQ, block->feedbackQ, block->outputQ);
  }
  const bool details = options.summary || !options.report.empty() || hooks.stepMetrics;
  RunAnalysis analysis(analysisSettings(options), width, !reader, block->outputQ, block->referenceQ, block->feedbackQ, details, result);
  if (hooks.printMessages) {
    for (const std::string &line : result.warnings) printLine(line);
  }
  std::optional<CsvResultWriter> writer;
  if (output) {
    writer.emplace(*output, CsvLayout{width, options.state, !reader, options.compareFloat, reader ? reader->timeName() : ""}, options.raw,
                   block->outputQ, block->referenceQ, block->feedbackQ);
    writer->writeHeader();
  }
  if (hooks.recorder) hooks.recorder->start(width, block->referenceQ, block->feedbackQ, block->outputQ);
  std::optional<RunPlot> plot;
  if (plotFile) plot.emplace(width, block->referenceQ, block->feedbackQ, block->outputQ, options.compareFloat,
                                !reader);

  Progress progress(reader ? -1 : options.steps);
  const BlockArrays &a = *block;
  std::int64_t k = 0;
  for (;; ++k) {
    if (reader) {
      if (!reader->next(a.r, a.fb)) break;
    } else {
      if (k == options.steps) break;
      loop->inputs(k, a.r, a.fb);
    }
    if (engine::Status status = model.step(); !status.ok()) {
      result.steps = k;
      return stop(stopped(status, warnings));
    }
    if (hooks.perturbAnalysisAt == k) analysis.model().perturbIntegral(0);
    if (const std::optional<Disagreement> d = analysis.step(k, BlockStep{a.r, a.fb, a.y, a.prev, a.ui, a.ud})) {
      result.steps = k;
      return stop(disagreementText(options.blockPath, k, *d));
    }
    if (writer || hooks.recorder) {
      const StepRecord record{k, a.y, a.prev, a.ui, a.ud, a.r, a.fb, analysis.baselineOutput(),
                              reader ? reader->time() : 0.0};
      if (writer) writer->writeRow(record);
      if (hooks.recorder) hooks.recorder->record(record);
    }
    if (plot) plot->record(k, BlockStep{a.r, a.fb, a.y, a.prev, a.ui, a.ud}, analysis);
    if (golden) golden->record(k, a.r, a.fb, a.y, a.prev, a.ui, a.ud);
    if (loop) loop->advance(a.y);
    if (hooks.printMessages && progress.due(width)) progress.show(k + 1, reader ? reader->fractionRead() : -1.0);
  }
  if (engine::Status status = model.terminate(); !status.ok()) return stop(stopped(status, warnings));
  warnings.printNew();
  analysis.finish(k);

  if (result.totalWraps > 0) {
    result.warnings.push_back(wrapWarning(result));
    if (hooks.printMessages) printLine(result.warnings.back());
  }
  if (options.failOnWrap && result.totalWraps > 0) result.exitStatus = kExitWrapped;
  if (options.summary && hooks.printMessages) {
    const std::string tables = summaryTables(result);
    std::fwrite(tables.data(), 1, tables.size(), stderr);
  }
  if (writer) writer->flush();
  if (plotFile) {
    const std::string svg = plot->render(plotTextFor(options, result));
    plotFile->write(svg.data(), svg.size());
  }
  if (reportFile) {
    const std::string text = reportText(result);
    reportFile->write(text.data(), text.size());
  }
  if (goldenFile) {
    const std::string text = golden->text(result);
    goldenFile->write(text.data(), text.size());
  }
  // Every file is written out before any is renamed into place.
  if (outputs) outputs->commit();
  return result;
}

int runSimulation(const SimOptions &options) { return simulateOnce(options).exitStatus; }

}  // namespace korvalin::sim
