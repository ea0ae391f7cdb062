// Running one block through the engine inside Octave.
#include "octave/host/block_session.h"

#include <utility>

#include "qmath/qmath.h"

namespace korvalin::octave_host {

namespace {

engine::BlockSpec specOf(std::vector<engine::DialogParam> params, std::int32_t width0, std::int32_t width1,
                         const HostOptions &options) {
  engine::BlockSpec spec;
  spec.path = options.blockPath;
  spec.dialogParams = std::move(params);
  spec.ports.fractionLength = options.fractionLength;
  spec.ports.inputDims = engine::DimensionRecord::vector(width0);
  if (width1 != width0) spec.ports.input1Dims = engine::DimensionRecord::vector(width1);
  return spec;
}

engine::ModelOptions modelOptionsOf(const HostOptions &options) {
  engine::ModelOptions modelOptions;
  modelOptions.dataTypeOverride = options.dataTypeOverride;
  return modelOptions;
}

BlockFailure noFixedPointType(const char *port) {
  return BlockFailure(engine::Status::modelError(std::string("the block's ") + port +
                                                 " has no fixed-point type, so real values cannot be "
                                                 "converted; pass stored integers with 'Raw', true"));
}

// Element (1,1) of a numeric or logical parameter, as the block reads it:
// of a sparse array the stored element in row 1 of column 1, else 0.
double firstElement(const mxArray *param) {
  if (!mxIsSparse(param)) return mxGetScalar(param);
  const mwIndex *rows = mxGetIr(param);
  const mwIndex *columns = mxGetJc(param);
  if (rows == nullptr || columns == nullptr || columns[1] == columns[0] || rows[columns[0]] != 0) return 0.0;
  if (mxIsLogical(param)) return static_cast<const mxLogical *>(mxGetData(param))[columns[0]] ? 1.0 : 0.0;
  return mxGetPr(param)[columns[0]];
}

}  // namespace

BlockFailure::BlockFailure(const engine::Status &status)
    : std::runtime_error(status.message()),
      identifier_(status.error() != nullptr && status.error()->block.has_value() ? kBlockErrorId : kHostErrorId) {}

BlockSession::BlockSession(std::vector<engine::DialogParam> params, std::int32_t width0, std::int32_t width1,
                           const HostOptions &options)
    : model_(options.modulePath, options.dispatch, modelOptionsOf(options)), raw_(options.raw) {
  block_ = model_.addBlock(specOf(std::move(params), width0, width1, options));
  const engine::Status status = model_.initialize();
  if (!status.ok()) {
    // Warnings given before the error are the user's to see.
    showNewWarnings();
    throw BlockFailure(status);
  }
}

void BlockSession::step() {
  const engine::Status status = model_.step();
  if (!status.ok()) [[unlikely]] {
    showNewWarnings();
    throw BlockFailure(status);
  }
}

std::int32_t BlockSession::inputFractionLength(std::int32_t port) const {
  const std::optional<std::int32_t> q = model_.inputFractionLength(block_, port);
  if (!q) throw noFixedPointType(port == 0 ? "input port 0 (r)" : "input port 1 (fb)");
  return *q;
}

std::int32_t BlockSession::outputFractionLength() const {
  const std::optional<std::int32_t> q = model_.outputFractionLength(block_);
  if (!q) throw noFixedPointType("output port");
  return *q;
}

void BlockSession::terminate() {
  const engine::Status status = model_.terminate();
  if (!status.ok()) throw BlockFailure(status);
}

std::vector<std::string> BlockSession::warnings() const {
  std::vector<std::string> texts;
  for (const engine::Warning &warning : model_.warnings()) {
    texts.push_back("in '" + model_.blockPath(warning.block) + "': " + warning.text);
  }
  return texts;
}

void BlockSession::showNewWarnings() {
  const std::vector<std::string> texts = warnings();
  // Counted as shown first: an Octave setting may turn the warning into an error.
  const std::size_t from = warningsShown_;
  warningsShown_ = texts.size();
  for (std::size_t i = from; i < texts.size(); ++i) mexWarnMsgIdAndTxt(kBlockWarningId, "%s", texts[i].c_str());
}

std::vector<std::int32_t> effectiveParameters(const std::vector<engine::DialogParam> &params, std::int32_t q) {
  std::vector<std::int32_t> values;
  for (const engine::DialogParam &param : params) {
    const bool readable = param != nullptr && mxGetNumberOfElements(param.get()) > 0 &&
                          (mxIsNumeric(param.get()) || mxIsLogical(param.get()));
    values.push_back(readable ? toQ(narrowToSingle(firstElement(param.get())), q) : 0);
  }
  return values;
}

}  // namespace korvalin::octave_host
