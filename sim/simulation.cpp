// One run of the simulator: model, steps, results.
#include "sim/simulation.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "sim/closed_loop.h"
#include "sim/csv_input.h"
#include "sim/csv_output.h"
#include "sim/number_text.h"
#include "sim/output_file.h"
#include "sim/plot_recorder.h"
#include "sim/progress.h"
#include "sim/svg_plot.h"
#include "sim/usage_error.h"
#include "standin/engine/model.h"

namespace korvalin::sim {

namespace {

// Lines beyond these many elements would not be told apart in one plot.
constexpr std::size_t kMaxPlottedElements = 8;

void printLine(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

// Prints the warnings the blocks showed since the last call, each once.
class WarningPrinter {
 public:
  explicit WarningPrinter(const engine::Model &model) : model_(model) {}
  void printNew() {
    const std::vector<engine::Warning> &all = model_.warnings();
    for (; printed_ < all.size(); ++printed_) {
      const engine::Warning &warning = all[printed_];
      printLine("warning in '" + model_.blockPath(warning.block) + "': " + warning.text);
    }
  }

 private:
  const engine::Model &model_;
  std::size_t printed_ = 0;
};

int stopped(const engine::Status &status, WarningPrinter &warnings) {
  warnings.printNew();
  printLine(status.message());
  return kExitModelStopped;
}

std::string plantText(const PlantSpec &plant) {
  if (plant.order == PlantSpec::Order::First) {
    return "first-order plant, gain " + shortestText(plant.gain) + ", tau " + shortestText(plant.tau);
  }
  return "second-order plant, gain " + shortestText(plant.gain) + ", wn " + shortestText(plant.wn) + ", zeta " +
         shortestText(plant.zeta);
}

PlotText plotTextFor(const SimOptions &options, std::int32_t q) {
  const engine::PidParameters &p = options.parameters;
  std::string subtitle = "Kp " + shortestText(p.kp) + ", Ki " + shortestText(p.ki) + ", Ksat " + shortestText(p.ksat) + ", Kd " +
                         shortestText(p.kd) + ", limits " + shortestText(p.outLow) + " to " + shortestText(p.outHigh) + ", Q" +
                         std::to_string(q) + "; ";
  subtitle += options.input.empty() ? plantText(options.plant) : "signals from " + options.input;
  return PlotText{"PID controller '" + options.blockPath + "'", subtitle, p.outLow, p.outHigh};
}

std::vector<PlotSeries> plotSeriesFor(std::size_t width, std::int32_t referenceQ, std::int32_t feedbackQ,
                                      std::int32_t outputQ) {
  std::vector<PlotSeries> series;
  for (std::size_t i = 0; i < std::min(width, kMaxPlottedElements); ++i) {
    const std::string k = std::to_string(i);
    series.push_back({"r" + k + " reference", referenceQ, i, PlotSeries::Kind::Reference});
    series.push_back({"fb" + k + " feedback", feedbackQ, i, PlotSeries::Kind::Feedback});
    series.push_back({"y" + k + " output", outputQ, i, PlotSeries::Kind::Output});
  }
  return series;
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

// None unless every array the run needs is there, width elements long,
// and every port has a fixed-point type.
std::optional<BlockArrays> arraysOf(engine::Model &model, engine::BlockId pid, std::size_t width, bool state) {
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
                     model.workVector(pid, "PREV_OUT"),
                     model.workVector(pid, "UI_REG3"),
                     model.workVector(pid, "UD_REG3")};
  const bool sized = arrays.r.size() == width && arrays.fb.size() == width && arrays.y.size() == width;
  const bool stateSized = arrays.prev.size() == width && arrays.ui.size() == width && arrays.ud.size() == width;
  if (!sized || (state && !stateSized)) return std::nullopt;
  return arrays;
}

}  // namespace

int runSimulation(const SimOptions &options) {
  // Everything the user named is checked or opened before the model runs.
  checkModuleFile(options.modulePath);
  std::optional<CsvSignalReader> reader;
  if (!options.input.empty()) reader.emplace(options.input, options.raw);
  const std::size_t width = reader ? static_cast<std::size_t>(reader->width()) : static_cast<std::size_t>(options.width);
  OutputFile output(options.output);
  std::optional<OutputFile> plotFile;
  if (!options.plot.empty()) plotFile.emplace(options.plot);

  engine::Model model(options.modulePath, options.dispatch, engine::ModelOptions{false, options.dataTypeOverride});
  engine::BlockSpec spec;
  spec.path = options.blockPath;
  spec.dialogParams = engine::dialogParamsOf(options.parameters);
  spec.ports.fractionLength = options.fractionLength;
  spec.ports.inputDims = engine::DimensionRecord::vector(static_cast<std::int32_t>(width));
  const engine::BlockId pid = model.addBlock(spec);
  WarningPrinter warnings(model);
  if (engine::Status status = model.initialize(); !status.ok()) return stopped(status, warnings);
  warnings.printNew();
  const std::optional<BlockArrays> block = arraysOf(model, pid, width, options.state);
  if (!block) {
    printLine("error in '" + options.blockPath + "' (start): the block's ports and work vectors are not signed " +
              "fixed-point arrays of width " + std::to_string(width));
    return kExitModelStopped;
  }

  std::optional<ClosedLoop> loop;
  if (reader) {
    reader->setFractionLengths(block->referenceQ, block->feedbackQ);
  } else {
    loop.emplace(options, width, block->referenceQ, block->feedbackQ, block->outputQ);
  }
  CsvResultWriter writer(output, CsvLayout{width, options.state, !reader}, options.raw, block->outputQ,
                         block->referenceQ, block->feedbackQ);
  writer.writeHeader();
  const std::vector<PlotSeries> series = plotSeriesFor(width, block->referenceQ, block->feedbackQ, block->outputQ);
  const std::size_t plotted = series.size() / 3;
  std::optional<PlotRecorder> recorder;
  if (plotFile) recorder.emplace(series.size());

  Progress progress(reader ? -1 : options.steps);
  const BlockArrays &a = *block;
  for (std::int64_t k = 0;; ++k) {
    if (reader) {
      if (!reader->next(a.r, a.fb)) break;
    } else {
      if (k == options.steps) break;
      loop->inputs(k, a.r, a.fb);
    }
    if (engine::Status status = model.step(); !status.ok()) return stopped(status, warnings);
    writer.writeRow(StepRecord{k, a.y, a.prev, a.ui, a.ud, a.r, a.fb});
    if (recorder) {
      recorder->beginStep(k);
      for (std::size_t i = 0; i < plotted; ++i) {
        recorder->add(3 * i, a.r[i]);
        recorder->add(3 * i + 1, a.fb[i]);
        recorder->add(3 * i + 2, a.y[i]);
      }
      recorder->endStep();
    }
    if (loop) loop->advance(a.y);
    if (progress.due(width)) progress.show(k + 1, reader ? reader->fractionRead() : -1.0);
  }
  if (engine::Status status = model.terminate(); !status.ok()) return stopped(status, warnings);
  warnings.printNew();

  // Both files are written out before either is renamed into place.
  writer.flush();
  if (plotFile) {
    const std::string svg = renderSvgPlot(*recorder, series, plotTextFor(options, block->outputQ));
    plotFile->write(svg.data(), svg.size());
  }
  output.commit();
  if (plotFile) plotFile->commit();
  return kExitSuccess;
}

}  // namespace korvalin::sim
