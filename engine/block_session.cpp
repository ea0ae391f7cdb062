// Running one block through the engine on behalf of a host program.
#include "engine/block_session.h"

#include <optional>
#include <utility>

#include "qmath/qmath.h"
#include "sfun/contract/sparse_element.h"

namespace korvalin::engine {

namespace {

BlockSpec specOf(std::vector<DialogParam> params, std::int32_t width0, std::int32_t width1,
                 const SessionOptions &options) {
  BlockSpec spec;
  spec.path = options.blockPath;
  spec.dialogParams = std::move(params);
  spec.ports.fractionLength = options.fractionLength;
  spec.ports.inputDims = DimensionRecord::vector(width0);
  if (width1 != width0) spec.ports.input1Dims = DimensionRecord::vector(width1);
  return spec;
}

ModelOptions modelOptionsOf(const SessionOptions &options) {
  ModelOptions modelOptions;
  modelOptions.dataTypeOverride = options.dataTypeOverride;
  return modelOptions;
}

BlockFailure noFixedPointType(const char *port, const std::string &rawModeHint) {
  return BlockFailure(Status::modelError(std::string("the block's ") + port +
                                         " has no fixed-point type, so real values cannot be "
                                         "converted; pass stored integers " + rawModeHint));
}

// Element (1,1) of a numeric or logical array with at least one element,
// as the block reads it: of a sparse array by the block's own rule
// (sfun/contract/sparse_element.h).
double firstElementOf(const mxArray *array) {
  const void *data = mxGetData(array);
  if (mxIsSparse(array)) {
    const std::optional<std::size_t> position = sparseFirstElementPosition(mxGetIr(array), mxGetJc(array));
    if (!position) return 0.0;
    if (mxIsLogical(array)) return static_cast<const unsigned char *>(data)[*position] != 0 ? 1.0 : 0.0;
    return mxGetPr(array)[*position];
  }
  switch (mxGetClassID(array)) {
    case mxLOGICAL_CLASS: return *static_cast<const unsigned char *>(data) != 0 ? 1.0 : 0.0;
    case mxDOUBLE_CLASS: return *static_cast<const double *>(data);
    case mxSINGLE_CLASS: return *static_cast<const float *>(data);
    case mxINT8_CLASS: return *static_cast<const std::int8_t *>(data);
    case mxUINT8_CLASS: return *static_cast<const std::uint8_t *>(data);
    case mxINT16_CLASS: return *static_cast<const std::int16_t *>(data);
    case mxUINT16_CLASS: return *static_cast<const std::uint16_t *>(data);
    case mxINT32_CLASS: return *static_cast<const std::int32_t *>(data);
    case mxUINT32_CLASS: return *static_cast<const std::uint32_t *>(data);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const std::int64_t *>(data));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const std::uint64_t *>(data));
    default: return 0.0;
  }
}

}  // namespace

BlockFailure::BlockFailure(const Status &status, std::vector<std::string> warnings)
    : std::runtime_error(status.message()),
      blockError_(status.error() != nullptr && status.error()->block.has_value()),
      warnings_(std::move(warnings)) {}

BlockSession::BlockSession(std::vector<DialogParam> params, std::int32_t width0, std::int32_t width1,
                           const SessionOptions &options)
    : model_(options.modulePath, options.dispatch, modelOptionsOf(options)),
      raw_(options.raw),
      rawModeHint_(options.rawModeHint) {
  block_ = model_.addBlock(specOf(std::move(params), width0, width1, options));
  const Status status = model_.initialize();
  if (!status.ok()) fail(status);
}

void BlockSession::fail(const Status &status) { throw BlockFailure(status, takeNewWarnings()); }

std::int32_t BlockSession::inputFractionLength(std::int32_t port) const {
  const std::optional<std::int32_t> q = model_.inputFractionLength(block_, port);
  if (!q) throw noFixedPointType(port == 0 ? "input port 0 (r)" : "input port 1 (fb)", rawModeHint_);
  return *q;
}

std::int32_t BlockSession::outputFractionLength() const {
  const std::optional<std::int32_t> q = model_.outputFractionLength(block_);
  if (!q) throw noFixedPointType("output port", rawModeHint_);
  return *q;
}

void BlockSession::terminate() {
  const Status status = model_.terminate();
  if (!status.ok()) fail(status);
}

std::vector<std::string> BlockSession::warnings() const {
  std::vector<std::string> texts;
  for (const Warning &warning : model_.warnings()) {
    texts.push_back("in '" + model_.blockPath(warning.block) + "': " + warning.text);
  }
  return texts;
}

std::vector<std::string> BlockSession::takeNewWarnings() {
  std::vector<std::string> texts = warnings();
  texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(warningsTaken_));
  warningsTaken_ += texts.size();
  return texts;
}

std::vector<std::int32_t> effectiveParameters(const std::vector<DialogParam> &params, std::int32_t q) {
  std::vector<std::int32_t> values;
  for (const DialogParam &param : params) {
    const bool readable = param != nullptr && mxGetNumberOfElements(param.get()) > 0 &&
                          (mxIsNumeric(param.get()) || mxIsLogical(param.get())) && mxGetData(param.get()) != nullptr;
    values.push_back(readable ? toQ(narrowToSingle(firstElementOf(param.get())), q) : 0);
  }
  return values;
}

}  // namespace korvalin::engine
