// A stand-in block context for unit tests: a host whose every answer the
// test chooses, which records the block's host calls in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/simstruct.h"
#include "standin/fixedpoint/type_table.h"

namespace korvalin::testing {

// Owns an mxArray for the length of a test.
struct ArrayDeleter {
  void operator()(mxArray *array) const { mxDestroyArray(array); }
};
using ArrayPtr = std::unique_ptr<mxArray, ArrayDeleter>;

// Every setter the block calls, as "operation(index,value)", in order.
std::vector<std::string> &hostCalls();

// Choices of the host; the defaults are a complete, accepting host.
struct HostChoices {
  bool acceptInputPortCount = true;
  bool acceptOutputPortCount = true;
  bool provideDimensionFunctions = true;
  std::int32_t refuseInputDimsOnPort = -1;  // -1: accept every input record
  bool refuseOutputDims = false;
  bool provideWorkVectorFunction = true;
  bool acceptWorkVectorCount = true;
};

struct BlockContext {
  using Host = HostChoices;

  explicit BlockContext(std::int32_t numParams = 6, Host host = Host{});
  BlockContext(const BlockContext &) = delete;
  BlockContext &operator=(const BlockContext &) = delete;

  SimStruct *operator->() { return &S; }
  SimStruct *get() { return &S; }

  // Dialog parameter i as a real double scalar, or any array.
  void setParam(std::int32_t i, double value);
  void setParam(std::int32_t i, ArrayPtr array);

  // Both inputs and the output get ports (as the declaration would) so tests
  // of later methods can start there.
  void declarePorts();
  void setSizesOnly() { info.simMode = 1; }
  // Gives the three ports int32 buffers of the given width (typing a port
  // still dynamically typed as int32), and work vectors of the same width,
  // as the host would before the first step.
  void allocateSignals(std::int32_t width);
  void allocateSignals(std::int32_t input0, std::int32_t input1, std::int32_t output,
                       std::int32_t work);

  std::vector<std::int32_t> &input(std::int32_t port) { return inputSignal[static_cast<std::size_t>(port)]; }
  std::vector<std::int32_t> &output() { return outputSignal; }
  std::vector<std::int32_t> &work(std::int32_t i) { return workData[static_cast<std::size_t>(i)]; }

  SimStruct S{};
  SimInfo info{};
  ModelMethods2 methods2{};
  Host host;
  korvalin::standin::DataTypeTable types;
  DataTypeAccess access{};
  std::string blockPath = "model/PID";
  std::string modelName = "korvalin";
  std::vector<InputPortRecord> inputs;
  std::vector<OutputPortRecord> outputs;
  std::vector<std::vector<std::int32_t>> inputDims;
  std::vector<std::vector<std::int32_t>> outputDims;
  std::vector<DWorkRecord> dwork;
  std::vector<ArrayPtr> paramArrays;
  std::vector<const mxArray *> params;
  std::vector<std::int8_t> tunable;
  double sampleTimes[2] = {0, 0};
  double offsetTimes[2] = {0, 0};
  std::vector<std::int32_t> inputSignal[2];
  std::vector<std::int32_t> outputSignal;
  std::vector<std::int32_t> workData[3];
};

}  // namespace korvalin::testing
