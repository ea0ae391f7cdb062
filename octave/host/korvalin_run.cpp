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

// Row k of a result from the values of one step.
void storeRow(mxArray *result, std::size_t k, std::size_t rows, std::span<const std::int32_t> values, bool raw,
              std::int32_t q) {
  if (raw) {
    auto *data = static_cast<std::int32_t *>(mxGetData(result));
    for (std::size_t j = 0; j < values.size(); ++j) data[k + j * rows] = values[j];
  } else {
    double *data = mxGetPr(result);
    for (std::size_t j = 0; j < values.size(); ++j) data[k + j * rows] = std::ldexp(static_cast<double>(values[j]), -q);
  }
}

// Row k of a signal argument into the input's buffer.
void loadRow(const mxArray *signal, const char *name, std::size_t k, std::size_t rows, std::span<std::int32_t> input,
             bool raw, std::int32_t q) {
  if (raw) {
    const auto *data = static_cast<const std::int32_t *>(mxGetData(signal));
    for (std::size_t j = 0; j < input.size(); ++j) input[j] = data[k + j * rows];
  } else {
    const double *data = mxGetPr(signal);
    for (std::size_t j = 0; j < input.size(); ++j) input[j] = storedInteger(data[k + j * rows], q, name, k, j);
  }
}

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
      mxSetField(realStruct, 0, kParameterNames[i], mxCreateDoubleScalar(std::ldexp(static_cast<double>(stored[i]), -*q)));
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
  session.showNewWarnings();
  const bool raw = options.raw;
  const std::int32_t q0 = raw ? 0 : session.inputFractionLength(0);
  const std::int32_t q1 = raw ? 0 : session.inputFractionLength(1);
  const std::int32_t qOut = raw ? 0 : session.outputFractionLength();
  const std::size_t outWidth = session.output().size();

  mxArray *y = resultMatrix(steps, outWidth, raw);
  mxArray *state[3] = {nullptr, nullptr, nullptr};
  if (nlhs >= 2) {
    for (std::size_t v = 0; v < 3; ++v) state[v] = resultMatrix(steps, session.workVector(korvalin::kWorkVectorNames[v]).size(), raw);
  }
  for (std::size_t k = 0; k < steps; ++k) {
    loadRow(r, "r", k, steps, session.input(0), raw, q0);
    loadRow(fb, "fb", k, steps, session.input(1), raw, q1);
    session.step();
    storeRow(y, k, steps, session.output(), raw, qOut);
    if (nlhs >= 2) {
      for (std::size_t v = 0; v < 3; ++v) storeRow(state[v], k, steps, session.workVector(korvalin::kWorkVectorNames[v]), raw, qOut);
    }
  }
  session.showNewWarnings();
  if (nlhs >= 3) plhs[2] = infoOf(session, params);
  session.terminate();

  plhs[0] = y;
  if (nlhs >= 2) {
    mxArray *stateStruct = mxCreateStructMatrix(1, 1, 3, kStateFields);
    for (std::size_t v = 0; v < 3; ++v) mxSetField(stateStruct, 0, kStateFields[v], state[v]);
    plhs[1] = stateStruct;
  }
}

}  // namespace

extern "C" KORVALIN_MODULE_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  runHostFunction([&] { run(nlhs, plhs, nrhs, prhs); });
}
