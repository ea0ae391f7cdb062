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
  WarningPrinter(const engine::Model &model, bool enabled) : model_(model), enabled_(enabled) {}
  void printNew() {
    const std::vector<engine::Warning> &all = model_.warnings();
    for (; printed_ < all.size(); ++printed_) {
      const engine::Warning &warning = all[printed_];
      if (enabled_) printLine("warning in '" + model_.blockPath(warning.block) + "': " + warning.text);
    }
  }

 private:
  const engine::Model &model_;
  bool enabled_;
  std::size_t printed_ = 0;
};

std::string stopped(const engine::Status &status, WarningPrinter &warnings) {
  warnings.printNew();
  return status.message();
}

std::string disagreementText(const std::string &blockPath, std::int64_t k, const Disagreement &d) {
  return "error in '" + blockPath + "' (analysis): at step " + std::to_string(k) + ", element " +
         std::to_string(d.element) + ", " + d.what + " is " + std::to_string(d.block) +
         " in the block but the analysis model computed " + std::to_string(d.model) +
         "; the run is stopped, since its analysis would not describe this block";
}

std::string plantText(const PlantSpec &plant) {
  if (plant.order == PlantSpec::Order::First) {
    return "first-order plant, gain " + shortestText(plant.gain) + ", tau " + shortestText(plant.tau);
  }
  return "second-order plant, gain " + shortestText(plant.gain) + ", wn " + shortestText(plant.wn) + ", zeta " +
         shortestText(plant.zeta);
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
  subtitle += options.input.empty() ? plantText(options.plant) : "signals from " + options.input;
  return PlotText{"PID controller '" + options.blockPath + "'", subtitle, result.parameters[kParamOutLow].real,
                  result.parameters[kParamOutHigh].real};
}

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
  OutputFile *output = nullptr, *plotFile = nullptr, *reportFile = nullptr;
  if (outputs) {
    output = &outputs->add("--output", options.output);
    if (!options.plot.empty()) plotFile = &outputs->add("--plot", options.plot);
    if (!options.report.empty()) reportFile = &outputs->add("--report", options.report);
  }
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
  WarningPrinter warnings(model, hooks.printMessages);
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
    if (writer) {
      writer->writeRow(StepRecord{k, a.y, a.prev, a.ui, a.ud, a.r, a.fb, analysis.baselineOutput(),
                                  reader ? reader->time() : 0.0});
    }
    if (plot) plot->record(k, BlockStep{a.r, a.fb, a.y, a.prev, a.ui, a.ud}, analysis);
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
  // Every file is written out before any is renamed into place.
  if (outputs) outputs->commit();
  return result;
}

int runSimulation(const SimOptions &options) { return simulateOnce(options).exitStatus; }

}  // namespace korvalin::sim
