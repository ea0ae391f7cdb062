// korvalin_run: the block over whole signals, one mdlOutputs per row.
//   [y, state, info] = korvalin_run(params, r, fb, name, value, ...)
// The help text is korvalin_run.m beside the built function.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/export.h"
#include "octave/host/analysis_info.h"
#include "octave/host/host_function.h"
#include "sfun/contract/block_contract.h"
#include "sim/analysis/run_analysis.h"
#include "sim/analysis/run_result.h"
#include "sim/report/json_report.h"

namespace {

using namespace korvalin::octave_host;

// Octave takes the field names as const char **.
const char *kStateFields[] = {"prev", "ui", "ud"};

// The steps run in blocks of rows. The matrices are column-major, N by W:
// one element of every column per step would touch W cache lines, each in a
// page of its own once N is large. A block is copied between a matrix and a
// row-major buffer in tiles of the block's rows by kTileColumns columns: a
// tile touches the block's rows of each of its columns, contiguous, and 64
// contiguous elements of each buffer row, so that the lines and pages it
// touches stay few. The conversions run on the buffer's rows, which are
// contiguous.
constexpr std::size_t kTileColumns = 64;

// 32 rows: 256 contiguous bytes of a column of doubles per tile; fewer for
// wide signals, so that a signal's buffer stays near 512 KiB (16 rows at
// width 4096).
std::size_t blockRowsFor(std::size_t width) {
  constexpr std::size_t kBufferBytes = std::size_t{512} << 10;
  return std::clamp<std::size_t>(kBufferBytes / (width * sizeof(double)), 4, 32);
}

// The buffer's rows lie 64 bytes or more further apart than their length:
// rows a power of two apart would share the cache's sets, and a tile
// touches one run of every row of the block.
std::size_t rowStrideFor(std::size_t width) { return width + 16; }

// Rows k0 to k0 + rows - 1 of a column-major matrix with `steps` rows and
// `width` columns into the rows of block, stride elements apart, or back
// (toMatrix).
template <typename Element>
void copyBlock(Element *matrix, Element *block, std::size_t stride, std::size_t k0, std::size_t rows,
               std::size_t steps, std::size_t width, bool toMatrix) {
  for (std::size_t j0 = 0; j0 < width; j0 += kTileColumns) {
    const std::size_t j1 = std::min(width, j0 + kTileColumns);
    for (std::size_t i = 0; i < rows; ++i) {
      Element *row = block + i * stride;
      Element *column = matrix + k0 + i;
      if (toMatrix) {
        for (std::size_t j = j0; j < j1; ++j) column[j * steps] = row[j];
      } else {
        for (std::size_t j = j0; j < j1; ++j) row[j] = column[j * steps];
      }
    }
  }
}

// A signal argument and the row-major buffer of its current block: int32
// stored integers with 'Raw', real values otherwise.
class SignalRows {
 public:
  SignalRows(const mxArray *signal, const char *name, std::size_t steps, std::size_t width, std::size_t blockRows,
             bool raw, std::int32_t q)
      : signal_(signal), name_(name), steps_(steps), width_(width), stride_(rowStrideFor(width)), raw_(raw),
        scale_(q) {
    if (raw) {
      stored_.resize(blockRows * stride_);
    } else {
      real_.resize(blockRows * stride_);
    }
  }
  void loadBlock(std::size_t k0, std::size_t rows) {
    k0_ = k0;
    if (raw_) {
      copyBlock(static_cast<std::int32_t *>(mxGetData(signal_)), stored_.data(), stride_, k0, rows, steps_, width_,
                false);
    } else {
      copyBlock(mxGetPr(signal_), real_.data(), stride_, k0, rows, steps_, width_, false);
    }
  }
  // Row i of the block into the input's buffer; a value outside the Q
  // range is a fault named by its row and column.
  void loadRow(std::size_t i, std::span<std::int32_t> input) const {
    if (raw_) {
      std::copy_n(stored_.begin() + static_cast<std::ptrdiff_t>(i * stride_), width_, input.begin());
      return;
    }
    const double *row = real_.data() + i * stride_;
    if (scale_.storeRow(row, input.data(), width_)) [[likely]] return;
    for (std::size_t j = 0; j < width_; ++j) storedIntegerScaled(row[j], scale_, name_, k0_ + i, j);
  }

 private:
  const mxArray *signal_;
  const char *name_;
  std::size_t steps_, width_, stride_;
  bool raw_;
  QScale scale_;
  std::size_t k0_ = 0;
  std::vector<std::int32_t> stored_;
  std::vector<double> real_;
};

// One result matrix, the block's buffer it copies after each step, and the
// row-major buffer of its current block.
class ResultRows {
 public:
  ResultRows(std::span<const std::int32_t> values, std::size_t steps, std::size_t blockRows, bool raw, std::int32_t q)
      // Every element is written before the function returns.
      : matrix_(mxCreateUninitNumericMatrix(static_cast<mwSize>(steps), static_cast<mwSize>(values.size()),
                                            raw ? mxINT32_CLASS : mxDOUBLE_CLASS, mxREAL)),
        values_(values),
        steps_(steps),
        stride_(rowStrideFor(values.size())),
        raw_(raw),
        scale_(q) {
    if (raw) {
      stored_.resize(blockRows * stride_);
    } else {
      real_.resize(blockRows * stride_);
    }
  }
  mxArray *matrix() const { return matrix_; }
  // The values after a step as row i of the block.
  void storeRow(std::size_t i) {
    if (raw_) {
      std::copy(values_.begin(), values_.end(), stored_.begin() + static_cast<std::ptrdiff_t>(i * stride_));
    } else {
      scale_.realRow(values_.data(), real_.data() + i * stride_, values_.size());
    }
  }
  void storeBlock(std::size_t k0, std::size_t rows) {
    if (raw_) {
      copyBlock(static_cast<std::int32_t *>(mxGetData(matrix_)), stored_.data(), stride_, k0, rows, steps_,
                values_.size(), true);
    } else {
      copyBlock(mxGetPr(matrix_), real_.data(), stride_, k0, rows, steps_, values_.size(), true);
    }
  }

 private:
  mxArray *matrix_;
  std::span<const std::int32_t> values_;
  std::size_t steps_, stride_;
  bool raw_;
  QScale scale_;
  std::vector<std::int32_t> stored_;
  std::vector<double> real_;
};

// The simulator's analysis beside the block, when it can describe the run:
// six real numbers as parameters, both inputs as wide as the output and
// the work vectors, real signals (the analysis reads their Q formats).
std::optional<korvalin::sim::RunAnalysis> analysisOf(BlockSession &session,
                                                     const std::vector<korvalin::engine::DialogParam> &params,
                                                     bool raw, korvalin::sim::RunResult &result) {
  const std::optional<std::int32_t> q = session.outputFractionLengthIfAny();
  const std::optional<korvalin::engine::PidParameters> numbers = parameterNumbersOf(params);
  const std::size_t width = session.output().size();
  if (!q || !numbers || session.input(0).size() != width || session.input(1).size() != width) return std::nullopt;
  for (const char *name : korvalin::kWorkVectorNames) {
    if (session.workVector(name).size() != width) return std::nullopt;
  }
  korvalin::sim::AnalysisSettings settings;
  settings.parameters = *numbers;
  const std::int32_t q0 = raw ? *q : session.inputFractionLength(0);
  const std::int32_t q1 = raw ? *q : session.inputFractionLength(1);
  return std::optional<korvalin::sim::RunAnalysis>(std::in_place, settings, width, false, *q, q0, q1, true, result);
}

mxArray *infoOf(const BlockSession &session, const std::vector<korvalin::engine::DialogParam> &params,
                const korvalin::sim::RunResult *analysed) {
  const char *fields[] = {"FractionLength", "Q", "Effective", "Warnings", "Analysis"};
  mxArray *info = mxCreateStructMatrix(1, 1, 5, fields);
  // The simulator's report record; [] when the analysis cannot describe the run.
  mxSetField(info, 0, "Analysis",
             analysed ? octaveValueOf(korvalin::sim::runResultJson(*analysed)) : mxCreateDoubleMatrix(0, 0, mxREAL));
  const std::optional<std::int32_t> q = session.outputFractionLengthIfAny();
  mxSetField(info, 0, "FractionLength", mxCreateDoubleScalar(q ? *q : std::nan("")));
  if (q) {
    const std::vector<std::int32_t> stored = effectiveParameters(params, *q);
    const char *names[kParameterCount];
    std::copy(std::begin(kParameterNames), std::end(kParameterNames), names);
    mxArray *storedStruct = mxCreateStructMatrix(1, 1, static_cast<int>(kParameterCount), names);
    mxArray *realStruct = mxCreateStructMatrix(1, 1, static_cast<int>(kParameterCount), names);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
      mxArray *value = mxCreateNumericMatrix(1, 1, mxINT32_CLASS, mxREAL);
      *static_cast<std::int32_t *>(mxGetData(value)) = stored[i];
      mxSetField(storedStruct, 0, kParameterNames[i], value);
      mxSetField(realStruct, 0, kParameterNames[i], mxCreateDoubleScalar(QScale(*q).real(stored[i])));
    }
    mxSetField(info, 0, "Q", storedStruct);
    mxSetField(info, 0, "Effective", realStruct);
  }
  const std::vector<std::string> warnings = session.warnings();
  mxArray *cell = mxCreateCellMatrix(static_cast<mwSize>(warnings.size()), warnings.empty() ? 0 : 1);
  for (std::size_t i = 0; i < warnings.size(); ++i) mxSetCell(cell, static_cast<mwIndex>(i), mxCreateString(warnings[i].c_str()));
  mxSetField(info, 0, "Warnings", cell);
  return info;
}

void run(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs < 3) throw ArgumentError("korvalin_run needs params, r and fb (see help korvalin_run)");
  if (nlhs > 3) throw ArgumentError("korvalin_run gives at most three results: y, state and info");
  const HostOptions options = hostOptionsOf(nrhs, prhs, 3);
  std::vector<korvalin::engine::DialogParam> params = dialogParamsOf(prhs[0], "params");
  const mxArray *r = prhs[1];
  const mxArray *fb = prhs[2];
  checkSignal(r, "r", options.raw);
  checkSignal(fb, "fb", options.raw);
  const std::size_t steps = static_cast<std::size_t>(mxGetM(r));
  if (static_cast<std::size_t>(mxGetM(fb)) != steps) {
    throw ArgumentError("r and fb must have as many rows (steps): r has " + std::to_string(steps) + ", fb has " +
                        std::to_string(mxGetM(fb)));
  }
  const auto width0 = static_cast<std::size_t>(mxGetN(r));
  const auto width1 = static_cast<std::size_t>(mxGetN(fb));
  if (width0 == 0 || width1 == 0) throw ArgumentError("r and fb must have at least one column (element)");
  if (width0 > 0x7fffffffu || width1 > 0x7fffffffu) throw ArgumentError("r and fb have too many columns");

  BlockSession session(params, static_cast<std::int32_t>(width0), static_cast<std::int32_t>(width1), options);
  showNewWarnings(session);
  const bool raw = options.raw;
  const std::int32_t q0 = raw ? 0 : session.inputFractionLength(0);
  const std::int32_t q1 = raw ? 0 : session.inputFractionLength(1);
  const std::int32_t qOut = raw ? 0 : session.outputFractionLength();

  const std::span<std::int32_t> input0 = session.input(0);
  const std::span<std::int32_t> input1 = session.input(1);
  const std::size_t blockRows = blockRowsFor(std::max(input0.size(), input1.size()));
  SignalRows signal0(r, "r", steps, input0.size(), blockRows, raw, q0);
  SignalRows signal1(fb, "fb", steps, input1.size(), blockRows, raw, q1);
  std::vector<ResultRows> results;
  results.emplace_back(session.output(), steps, blockRows, raw, qOut);
  if (nlhs >= 2) {
    for (const char *name : korvalin::kWorkVectorNames) {
      results.emplace_back(session.workVector(name), steps, blockRows, raw, qOut);
    }
  }
  // The analysis only when info is asked for: it costs more than the block.
  korvalin::sim::RunResult analysed;
  std::optional<korvalin::sim::RunAnalysis> analysis =
      nlhs >= 3 ? analysisOf(session, params, raw, analysed) : std::nullopt;
  const std::span<const std::int32_t> output = session.output();
  std::array<std::span<const std::int32_t>, 3> work;
  if (analysis) {
    for (std::size_t v = 0; v < 3; ++v) work[v] = session.workVector(korvalin::kWorkVectorNames[v]);
  }
  for (std::size_t k0 = 0; k0 < steps; k0 += blockRows) {
    const std::size_t rows = std::min(blockRows, steps - k0);
    signal0.loadBlock(k0, rows);
    signal1.loadBlock(k0, rows);
    for (std::size_t i = 0; i < rows; ++i) {
      signal0.loadRow(i, input0);
      signal1.loadRow(i, input1);
      session.step();
      for (ResultRows &result : results) result.storeRow(i);
      if (analysis) {
        const auto k = static_cast<std::int64_t>(k0 + i);
        const korvalin::sim::BlockStep block{input0, input1, output, work[0], work[1], work[2]};
        if (const std::optional<korvalin::sim::Disagreement> d = analysis->step(k, block)) {
          throw BlockFailure(korvalin::sim::disagreementText(options.blockPath, k, *d), true);
        }
      }
    }
    for (ResultRows &result : results) result.storeBlock(k0, rows);
  }
  showNewWarnings(session);
  if (analysis) {
    analysis->finish(static_cast<std::int64_t>(steps));
    analysed.steps = static_cast<std::int64_t>(steps);
  }
  if (nlhs >= 3) plhs[2] = infoOf(session, params, analysis ? &analysed : nullptr);
  session.terminate();

  plhs[0] = results[0].matrix();
  if (nlhs >= 2) {
    mxArray *stateStruct = mxCreateStructMatrix(1, 1, 3, kStateFields);
    for (std::size_t v = 0; v < 3; ++v) mxSetField(stateStruct, 0, kStateFields[v], results[v + 1].matrix());
    plhs[1] = stateStruct;
  }
}

}  // namespace

extern "C" KORVALIN_MODULE_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  runHostFunction([&] { run(nlhs, plhs, nrhs, prhs); });
}
