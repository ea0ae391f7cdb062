// A snapshot of what a block declared, read from the host's records.
#include "engine/describe_block.h"

#include <algorithm>
#include <iterator>

namespace korvalin::engine {

namespace {

std::vector<std::int32_t> dimensionsOf(const std::int32_t *sizes, std::int32_t count) {
  if (sizes == nullptr || count <= 0) return {};
  return std::vector<std::int32_t>(sizes, sizes + count);
}

}  // namespace

Declaration describeBlock(const BlockHost &host) {
  Declaration d{};
  d.sizesVector = host.sizesVector;
  std::copy(std::begin(host.S.sizes), std::end(host.S.sizes), d.sizes.begin());
  d.numParamsExpected = getNumParams(&host.S);
  d.paramTunable = host.paramTunable;
  for (const InputPortRecord &port : host.inputs) {
    d.inputs.push_back(PortDeclaration{port.width, port.numDimensions,
                                       dimensionsOf(port.dimensions, port.numDimensions), port.dataTypeId,
                                       port.frameData, port.complexSignal, port.optimOpts, port.connected,
                                       port.directFeedThrough, port.overWritable, port.requiredContiguous});
  }
  for (const OutputPortRecord &port : host.outputs) {
    d.outputs.push_back(PortDeclaration{port.width, port.numDimensions,
                                        dimensionsOf(port.dimensions, port.numDimensions), port.dataTypeId,
                                        port.frameData, port.complexSignal, port.optimOpts, port.connected, 0,
                                        0, 0});
  }
  d.sampleTimes = host.sampleTimes;
  d.offsetTimes = host.offsetTimes;
  d.options = getOptions(&host.S);
  for (const DWorkRecord &record : host.dwork) {
    d.workVectors.push_back(WorkVectorDeclaration{record.name != nullptr ? record.name : "", record.width,
                                                  record.dataTypeId, record.complexSignal});
  }
  return d;
}

}  // namespace korvalin::engine
