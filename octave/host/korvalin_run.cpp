// korvalin_run: the block over whole signals, one mdlOutputs per row.
//   [y, state, info] = korvalin_run(params, r, fb, name, value, ...)
// The help text is korvalin_run.m beside the built function.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/export.h"
#include "octave/host/host_function.h"

namespace {

using namespace korvalin::octave_host;

// Octave takes the field names as const char **.
const char *kStateFields[] = {"prev", "ui", "ud"};

// An N-by-W result of the signals' kind: int32 stored integers, or doubles.
mxArray *resultMatrix(std::size_t rows, std::size_t columns, bool raw) {
  return mxCreateNumericMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns),
                               raw ? mxINT32_CLASS : mxDOUBLE_CLASS, mxREAL);
}

// The steps run in blocks of kBlockRows rows. The matrices are column-major,
// N by W: one element of every column per step would touch W cache lines,
// each in a page of its own once N is large. A block is copied through a
// row-major buffer in tiles of kBlockRows rows by kTileColumns columns: a
// tile reads or writes 128 contiguous bytes of each of its columns and 256 of
// each of its rows, so that the lines and pages it touches stay few.
constexpr std::size_t kBlockRows = 16;
constexpr std::size_t kTileColumns = 64;

// Calls element(i, j, k) for the rows i < rows of the block and every column
// j < width, tile by tile; k = i + j * steps indexes the column-major matrix.
template <typename Element>
void forEachInTiles(std::size_t rows, std::size_t steps, std::size_t width, Element element) {
  for (std::size_t j0 = 0; j0 < width; j0 += kTileColumns) {
    const std::size_t j1 = std::min(width, j0 + kTileColumns);
    for (std::size_t i = 0; i < rows; ++i) {
      for (std::size_t j = j0; j < j1; ++j) element(i, j, i + j * steps);
    }
  }
}

// Rows k0 to k0 + rows - 1 of a signal argument, row after row.
void loadBlock(const mxArray *signal, const char *name, std::size_t k0, std::size_t rows, std::size_t steps,
               std::size_t width, bool raw, const QScale &scale, std::vector<std::int32_t> &block) {
  if (raw) {
    const auto *data = static_cast<const std::int32_t *>(mxGetData(signal)) + k0;
    forEachInTiles(rows, steps, width, [&](std::size_t i, std::size_t j, std::size_t k) { block[i * width + j] = data[k]; });
    return;
  }
  const double *data = mxGetPr(signal) + k0;
  bool allInRange = true;
  forEachInTiles(rows, steps, width, [&](std::size_t i, std::size_t j, std::size_t k) {
    std::int32_t stored = 0;
    allInRange &= roundedToInt32(scale.scaled(data[k]), stored);
    block[i * width + j] = stored;
  });
  if (allInRange) [[likely]] return;
  // The fault named is the first in the order the steps read the signal:
  // row by row, each row from its first column.
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < width; ++j) storedIntegerScaled(data[i + j * steps], scale, name, k0 + i, j);
  }
}

// The same rows of a result from its row-major block.
void storeBlock(mxArray *result, std::size_t k0, std::size_t rows, std::size_t steps, std::size_t width, bool raw,
                const QScale &scale, const std::vector<std::int32_t> &block) {
  if (raw) {
    auto *data = static_cast<std::int32_t *>(mxGetData(result)) + k0;
    forEachInTiles(rows, steps, width, [&](std::size_t i, std::size_t j, std::size_t k) { data[k] = block[i * width + j]; });
  } else {
    double *data = mxGetPr(result) + k0;
    forEachInTiles(rows, steps, width,
                   [&](std::size_t i, std::size_t j, std::size_t k) { data[k] = scale.realValue(block[i * width + j]); });
  }
}

// One result matrix and the block of rows it is written from.
struct Result {
  mxArray *matrix;
  std::span<const std::int32_t> values;  // the block's buffer it copies after each step
  std::vector<std::int32_t> block;
};

mxArray *infoOf(const BlockSession &session, const std::vector<korvalin::engine::DialogParam> &params) {
  const char *fields[] = {"FractionLength", "Q", "Effective", "Warnings"};
  mxArray *info = mxCreateStructMatrix(1, 1, 4, fields);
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
      mxSetField(realStruct, 0, kParameterNames[i], mxCreateDoubleScalar(QScale(*q).realValue(stored[i])));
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
  const std::size_t outWidth = session.output().size();

  const QScale inScale0(q0), inScale1(q1), outScale(qOut);
  std::vector<Result> results{{resultMatrix(steps, outWidth, raw), session.output(), {}}};
  if (nlhs >= 2) {
    for (const char *name : korvalin::kWorkVectorNames) {
      const std::span<const std::int32_t> values = session.workVector(name);
      results.push_back({resultMatrix(steps, values.size(), raw), values, {}});
    }
  }
  for (Result &result : results) result.block.resize(kBlockRows * result.values.size());
  const std::span<std::int32_t> input0 = session.input(0);
  const std::span<std::int32_t> input1 = session.input(1);
  std::vector<std::int32_t> block0(kBlockRows * input0.size()), block1(kBlockRows * input1.size());
  for (std::size_t k0 = 0; k0 < steps; k0 += kBlockRows) {
    const std::size_t rows = std::min(kBlockRows, steps - k0);
    loadBlock(r, "r", k0, rows, steps, input0.size(), raw, inScale0, block0);
    loadBlock(fb, "fb", k0, rows, steps, input1.size(), raw, inScale1, block1);
    for (std::size_t i = 0; i < rows; ++i) {
      std::copy_n(block0.begin() + static_cast<std::ptrdiff_t>(i * input0.size()), input0.size(), input0.begin());
      std::copy_n(block1.begin() + static_cast<std::ptrdiff_t>(i * input1.size()), input1.size(), input1.begin());
      session.step();
      for (Result &result : results) {
        std::copy(result.values.begin(), result.values.end(),
                  result.block.begin() + static_cast<std::ptrdiff_t>(i * result.values.size()));
      }
    }
    for (Result &result : results) {
      storeBlock(result.matrix, k0, rows, steps, result.values.size(), raw, outScale, result.block);
    }
  }
  showNewWarnings(session);
  if (nlhs >= 3) plhs[2] = infoOf(session, params);
  session.terminate();

  plhs[0] = results[0].matrix;
  if (nlhs >= 2) {
    mxArray *stateStruct = mxCreateStructMatrix(1, 1, 3, kStateFields);
    for (std::size_t v = 0; v < 3; ++v) mxSetField(stateStruct, 0, kStateFields[v], results[v + 1].matrix);
    plhs[1] = stateStruct;
  }
}

}  // namespace

extern "C" KORVALIN_MODULE_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  runHostFunction([&] { run(nlhs, plhs, nrhs, prhs); });
}
