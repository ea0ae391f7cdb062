// The host's propagation of dimensions, frame settings and data types.
#include "engine/propagation.h"

#include <string>
#include <vector>

namespace korvalin::engine {

namespace {

// The count is signed so that it compares directly with port numbers and with a plan's firstInput,
// which may be negative.
std::int32_t inputCount(const BlockHost &host) { return static_cast<std::int32_t>(host.inputs.size()); }
std::int32_t outputCount(const BlockHost &host) { return static_cast<std::int32_t>(host.outputs.size()); }

// The plan's first input, then the others in ascending order. A first input
// the block does not have is left out.
std::vector<std::int32_t> inputOrder(const BlockHost &host) {
  // With three inputs, a firstInput of 1 gives 1, 0, 2. A firstInput of -1 or 7 equals no port
  // number, so the loop skips nothing and gives 0, 1, 2.
  std::vector<std::int32_t> order;
  const std::int32_t first = host.plan.firstInput;
  if (first >= 0 && first < inputCount(host)) order.push_back(first);
  for (std::int32_t port = 0; port < inputCount(host); ++port) {
    if (port != first) order.push_back(port);
  }
  return order;
}

// Each input gets its record whether or not it already has a width; only the outputs are tested
// first.
Status propagateDimensions(HostCaller &caller, BlockHost &host, const std::vector<std::int32_t> &order) {
  for (std::int32_t port : order) {
    const DimsInfo dims = dimsInfoOf(plannedInputRecord(host, port));
    if (Status s = caller.call(host, Method::SetInputPortDimensionInfo, {port, 0, &dims}); !s.ok()) return s;
  }
  // Input 0's record serves the outputs even when the plan starts at another input or gives input
  // 1 a record of its own.
  const DimsInfo outputDims = dimsInfoOf(plannedInputRecord(host, 0));
  for (std::int32_t port = 0; port < outputCount(host); ++port) {
    // The width is read just before each call, so an output the block has sized in the meantime
    // keeps its size.
    if (getOutputPortWidth(&host.S, port) != -1) continue;
    if (Status s = caller.call(host, Method::SetOutputPortDimensionInfo, {port, 0, &outputDims}); !s.ok()) {
      return s;
    }
  }
  return Status();
}

Status propagateDataTypes(HostCaller &caller, BlockHost &host, standin::DataTypeTable &table,
                          const std::vector<std::int32_t> &order) {
  // The type is settled before the test for inputs, so a failed registration is reported even for
  // a block that has none.
  std::int32_t id = kDataTypeInvalid;
  if (host.plan.dataTypeId.has_value()) {
    id = *host.plan.dataTypeId;
  } else {
    id = table.registerBinaryPoint(32, true, host.plan.fractionLength);
    if (id == kDataTypeInvalid) {
      return caller.fail(host, kPropagationPhase,
                         "the host cannot register a signed 32-bit fixed-point type with fraction length " +
                             std::to_string(host.plan.fractionLength));
    }
  }
  // order.front() needs at least one input. Without inputs the outputs keep their types, and
  // checkPortsResolved reports one that is still dynamic.
  if (order.empty()) return Status();
  if (Status s = caller.call(host, Method::SetInputPortDataType, {order.front(), id, nullptr}); !s.ok()) return s;
  // The first input comes round again here and is offered the type a second time if it is still
  // dynamic. Types are read afresh for each port, so one set during an earlier call stays.
  for (std::int32_t port : order) {
    if (getInputPortDataType(&host.S, port) != kDataTypeDynamic) continue;
    if (Status s = caller.call(host, Method::SetInputPortDataType, {port, id, nullptr}); !s.ok()) return s;
  }
  for (std::int32_t port = 0; port < outputCount(host); ++port) {
    if (getOutputPortDataType(&host.S, port) != kDataTypeDynamic) continue;
    if (Status s = caller.call(host, Method::SetOutputPortDataType, {port, id, nullptr}); !s.ok()) return s;
  }
  return Status();
}

}  // namespace

// Input 1 alone can have its own record. The reference points into host.plan, which keeps the
// sizes pointer from dimsInfoOf valid during the calls.
const DimensionRecord &plannedInputRecord(const BlockHost &host, std::int32_t port) {
  if (port == 1 && host.plan.input1Dims.has_value()) return *host.plan.input1Dims;
  return host.plan.inputDims;
}

DimsInfo dimsInfoOf(const DimensionRecord &record) {
  // Sizes fewer than numDims are not handed over: the block would read past them.
  const bool haveSizes =
      record.numDims > 0 && record.sizes.size() >= static_cast<std::size_t>(record.numDims);
  // Width and numDims go through unchanged even when the sizes are withheld: numDims 2 with one
  // size gives a null pointer beside the 2.
  return DimsInfo{record.width, record.numDims, haveSizes ? record.sizes.data() : nullptr};
}

Status propagateBlock(HostCaller &caller, BlockHost &host, standin::DataTypeTable &table) {
  const std::vector<std::int32_t> order = inputOrder(host);
  if (Status s = propagateDimensions(caller, host, order); !s.ok()) return s;
  if (!order.empty()) {
    if (Status s = caller.call(host, Method::SetInputPortFrameData, {order.front(), host.plan.frameData, nullptr});
        !s.ok()) {
      return s;
    }
  }
  if (Status s = propagateDataTypes(caller, host, table, order); !s.ok()) return s;
  // This check comes last because every call can succeed and still leave a port without a type or
  // width.
  return checkPortsResolved(caller, host);
}

Status checkPortsResolved(HostCaller &caller, BlockHost &host) {
  // Builds messages such as "input port 1 is still dynamically sized after propagation". A port
  // lacking both is reported for its type, which is tested first.
  auto unresolved = [&](const std::string &port, const char *what) {
    return caller.fail(host, kPropagationPhase, port + " is still " + what + " after propagation");
  };
  for (std::int32_t port = 0; port < inputCount(host); ++port) {
    const std::string name = "input port " + std::to_string(port);
    if (getInputPortDataType(&host.S, port) == kDataTypeDynamic) return unresolved(name, "dynamically typed");
    if (getInputPortWidth(&host.S, port) == -1) return unresolved(name, "dynamically sized");
  }
  for (std::int32_t port = 0; port < outputCount(host); ++port) {
    const std::string name = "output port " + std::to_string(port);
    if (getOutputPortDataType(&host.S, port) == kDataTypeDynamic) return unresolved(name, "dynamically typed");
    if (getOutputPortWidth(&host.S, port) == -1) return unresolved(name, "dynamically sized");
  }
  return Status();
}

}  // namespace korvalin::engine
