// Setting up a block context as the host does, and the host functions the
// context offers the block: port counts, dimension records, work-vector count.
#include "engine/block_host.h"

#include <utility>

#include "engine/port_records.h"

namespace korvalin::engine {

namespace {

BlockHost &hostOf(SimStruct *S) { return *static_cast<BlockHost *>(S->hostData); }

// A new count replaces the ports and whatever was set on them.
std::int32_t setNumInputPortsFcn(void *arg, std::int32_t n) {
  if (n < 0 || n > kMaxPortsPerDirection) return 0;
  auto &host = *static_cast<BlockHost *>(arg);
  const auto count = static_cast<std::size_t>(n);
  host.inputs.assign(count, freshPort<InputPortRecord>());
  host.inputDimSizes.assign(count, {});
  host.S.inputPorts = n > 0 ? host.inputs.data() : nullptr;
  host.S.sizes[kSizeNumInputPorts] = n;
  return 1;
}

std::int32_t setNumOutputPortsFcn(void *arg, std::int32_t n) {
  if (n < 0 || n > kMaxPortsPerDirection) return 0;
  auto &host = *static_cast<BlockHost *>(arg);
  const auto count = static_cast<std::size_t>(n);
  host.outputs.assign(count, freshPort<OutputPortRecord>());
  host.outputDimSizes.assign(count, {});
  host.S.outputPorts = n > 0 ? host.outputs.data() : nullptr;
  host.S.sizes[kSizeNumOutputPorts] = n;
  return 1;
}

// Stores a record on a port, copying its sizes into the host's storage.
// Refuses a missing record, more than kMaxDimensions dimensions, and
// dimensions without sizes. The copy is made before the old sizes go, since
// the record may point at them.
template <typename PortRecord>
std::int32_t storeDimensions(PortRecord &port, std::vector<std::int32_t> &storage, const DimsInfo *dims) {
  if (dims == nullptr || dims->numDims > kMaxDimensions) return 0;
  if (dims->numDims > 0 && dims->dims == nullptr) return 0;
  std::vector<std::int32_t> sizes;
  if (dims->numDims > 0) sizes.assign(dims->dims, dims->dims + dims->numDims);
  storage.swap(sizes);
  port.width = dims->width;
  port.numDimensions = dims->numDims;
  port.dimensions = storage.empty() ? nullptr : storage.data();
  return 1;
}

std::int32_t setInputPortDimensionInfoFcn(SimStruct *S, std::int32_t port, const DimsInfo *dims) {
  BlockHost &host = hostOf(S);
  if (port < 0 || port >= static_cast<std::int32_t>(host.inputs.size())) return 0;
  const auto index = static_cast<std::size_t>(port);
  return storeDimensions(host.inputs[index], host.inputDimSizes[index], dims);
}

std::int32_t setOutputPortDimensionInfoFcn(SimStruct *S, std::int32_t port, const DimsInfo *dims) {
  BlockHost &host = hostOf(S);
  if (port < 0 || port >= static_cast<std::int32_t>(host.outputs.size())) return 0;
  const auto index = static_cast<std::size_t>(port);
  return storeDimensions(host.outputs[index], host.outputDimSizes[index], dims);
}

}  // namespace

std::int32_t hostSetNumDWork(SimStruct *S, std::int32_t n) {
  if (n < 0 || n > kMaxWorkVectors) return 0;
  BlockHost &host = hostOf(S);
  host.dwork.assign(static_cast<std::size_t>(n), DWorkRecord{});
  S->numDWork = n;
  S->numDWorkRecords = n;
  S->dwork = n > 0 ? host.dwork.data() : nullptr;
  return 1;
}

BlockHost::BlockHost(BlockId blockId, const BlockSpec &spec, const std::string &modelName,
                     const DataTypeAccess *access, WarningLog &warnings)
    : id(blockId), path(spec.path), plan(spec.ports), warningSink{&warnings, blockId}, params(spec.dialogParams) {
  S.root = &S;
  S.simInfo = &simInfo;
  simInfo.simMode = 0;
  S.modelName = modelName.c_str();
  S.blockPath = path.c_str();
  S.methods2 = &methods2;

  for (const DialogParam &param : params) paramPointers.push_back(param.get());
  paramTunable.assign(params.size(), 1);
  S.numDialogParams = static_cast<std::int32_t>(params.size());
  S.dialogParams = paramPointers.empty() ? nullptr : paramPointers.data();
  S.paramTunable = paramTunable.empty() ? nullptr : paramTunable.data();

  S.setNumInputPortsFcn = setNumInputPortsFcn;
  S.setNumInputPortsArg = this;
  S.setNumOutputPortsFcn = setNumOutputPortsFcn;
  S.setNumOutputPortsArg = this;
  S.setInputPortDimensionInfoFcn = setInputPortDimensionInfoFcn;
  S.setOutputPortDimensionInfoFcn = setOutputPortDimensionInfoFcn;

  S.dataTypeAccess = access;
  S.hostData = this;
}

}  // namespace korvalin::engine
