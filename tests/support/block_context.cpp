// The stand-in block context for unit tests and its call recorder.
#include "tests/support/block_context.h"

#include <cstdio>

#include "standin/engine/port_records.h"

namespace korvalin::testing {

std::vector<std::string> &hostCalls() {
  static std::vector<std::string> calls;
  return calls;
}

namespace {

BlockContext &contextOf(void *arg) { return *static_cast<BlockContext *>(arg); }
BlockContext &contextOf(SimStruct *S) { return *static_cast<BlockContext *>(S->hostData); }

using engine::freshPort;

template <typename Port>
std::int32_t setNumPorts(BlockContext &c, std::int32_t n, bool accept, std::vector<Port> &ports,
                         std::vector<std::vector<std::int32_t>> &dims, Port *&records, int countEntry) {
  if (!accept || n < 0) return 0;
  ports.assign(static_cast<std::size_t>(n), freshPort<Port>());
  dims.assign(static_cast<std::size_t>(n), {});
  records = ports.data();
  c.S.sizes[countEntry] = n;
  return 1;
}

std::int32_t setNumInputs(void *arg, std::int32_t n) {
  BlockContext &c = contextOf(arg);
  return setNumPorts(c, n, c.host.acceptInputPortCount, c.inputs, c.inputDims, c.S.inputPorts, kSizeNumInputPorts);
}

std::int32_t setNumOutputs(void *arg, std::int32_t n) {
  BlockContext &c = contextOf(arg);
  return setNumPorts(c, n, c.host.acceptOutputPortCount, c.outputs, c.outputDims, c.S.outputPorts,
                     kSizeNumOutputPorts);
}

template <typename Port>
void storeDims(Port &port, std::vector<std::int32_t> &storage, const DimsInfo *dims) {
  port.width = dims->width;
  port.numDimensions = dims->numDims;
  storage.clear();
  if (dims->numDims > 0 && dims->dims != nullptr) storage.assign(dims->dims, dims->dims + dims->numDims);
  port.dimensions = storage.empty() ? nullptr : storage.data();
}

std::int32_t setInputDims(SimStruct *S, std::int32_t port, const DimsInfo *dims) {
  BlockContext &c = contextOf(S);
  if (port < 0 || port >= static_cast<std::int32_t>(c.inputs.size()) || dims == nullptr) return 0;
  if (port == c.host.refuseInputDimsOnPort) return 0;
  storeDims(c.inputs[static_cast<std::size_t>(port)], c.inputDims[static_cast<std::size_t>(port)], dims);
  return 1;
}

std::int32_t setOutputDims(SimStruct *S, std::int32_t port, const DimsInfo *dims) {
  BlockContext &c = contextOf(S);
  if (port < 0 || port >= static_cast<std::int32_t>(c.outputs.size()) || dims == nullptr) return 0;
  if (c.host.refuseOutputDims) return 0;
  storeDims(c.outputs[static_cast<std::size_t>(port)], c.outputDims[static_cast<std::size_t>(port)], dims);
  return 1;
}

std::int32_t setNumWorkVectors(SimStruct *S, std::int32_t n) {
  BlockContext &c = contextOf(S);
  if (!c.host.acceptWorkVectorCount || n < 0) return 0;
  c.dwork.assign(static_cast<std::size_t>(n), DWorkRecord{});
  c.S.dwork = c.dwork.data();
  c.S.numDWork = n;
  c.S.numDWorkRecords = n;
  return 1;
}

}  // namespace

BlockContext::BlockContext(std::int32_t numParams, Host chosen) : host(chosen) {
  S.root = &S;
  S.simInfo = &info;
  S.modelName = modelName.c_str();
  S.blockPath = blockPath.c_str();
  S.methods2 = &methods2;
  S.hostData = this;
  S.setNumInputPortsFcn = setNumInputs;
  S.setNumInputPortsArg = this;
  S.setNumOutputPortsFcn = setNumOutputs;
  S.setNumOutputPortsArg = this;
  if (host.provideDimensionFunctions) {
    S.setInputPortDimensionInfoFcn = setInputDims;
    S.setOutputPortDimensionInfoFcn = setOutputDims;
  }
  if (host.provideWorkVectorFunction) S.setNumDWorkFcn = setNumWorkVectors;
  S.numSampleTimesAllocated = 2;
  S.sampleTimes = sampleTimes;
  S.offsetTimes = offsetTimes;
  access = korvalin::standin::accessFor(types);
  S.dataTypeAccess = &access;

  paramArrays.resize(static_cast<std::size_t>(numParams));
  params.assign(static_cast<std::size_t>(numParams), nullptr);
  tunable.assign(static_cast<std::size_t>(numParams), 1);
  for (std::int32_t i = 0; i < numParams; ++i) setParam(i, 0.0);
  S.numDialogParams = numParams;
  S.dialogParams = params.data();
  S.paramTunable = tunable.data();
  hostCalls().clear();
}

void BlockContext::setParam(std::int32_t i, double value) { setParam(i, ArrayPtr(mxCreateDoubleScalar(value))); }

void BlockContext::setParam(std::int32_t i, ArrayPtr array) {
  const auto index = static_cast<std::size_t>(i);
  params[index] = array.get();
  paramArrays[index] = std::move(array);
}

void BlockContext::declarePorts() {
  setNumInputs(this, 2);
  setNumOutputs(this, 1);
}

void BlockContext::allocateSignals(std::int32_t width) { allocateSignals(width, width, width, width); }

void BlockContext::allocateSignals(std::int32_t input0, std::int32_t input1, std::int32_t output,
                                   std::int32_t work) {
  if (inputs.size() < 2 || outputs.empty()) declarePorts();
  const std::int32_t widths[2] = {input0, input1};
  for (std::size_t port = 0; port < 2; ++port) {
    inputs[port].width = widths[port];
    inputs[port].numDimensions = 1;
    inputSignal[port].assign(static_cast<std::size_t>(widths[port]), 0);
    inputs[port].signal = inputSignal[port].data();
    if (inputs[port].dataTypeId == kDataTypeDynamic) inputs[port].dataTypeId = kDataTypeInt32;
  }
  outputs[0].width = output;
  outputs[0].numDimensions = 1;
  outputSignal.assign(static_cast<std::size_t>(output), 0);
  outputs[0].signal = outputSignal.data();
  if (outputs[0].dataTypeId == kDataTypeDynamic) outputs[0].dataTypeId = kDataTypeInt32;
  setNumWorkVectors(&S, 3);
  for (std::size_t i = 0; i < 3; ++i) {
    dwork[i].width = work;
    dwork[i].dataTypeId = kDataTypeInt32;
    workData[i].assign(static_cast<std::size_t>(work), 0);
    dwork[i].data = workData[i].data();
  }
}

}  // namespace korvalin::testing

// Every traced setter of the block lands here.
void korvalinTraceHostCall(const SimStruct *, const char *operation, std::int32_t index, double value) {
  char entry[128];
  std::snprintf(entry, sizeof entry, "%s(%d,%.17g)", operation, static_cast<int>(index), value);
  korvalin::testing::hostCalls().emplace_back(entry);
}
