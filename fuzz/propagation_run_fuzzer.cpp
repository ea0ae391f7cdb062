// Fuzz target propagation_run: one block registered through mexFunction,
// then a random sequence of the host's propagation calls (dimension records
// of 0 to 4 dimensions with any sizes, frame settings, data types, in any
// order, with repeats), then the sample times, the work widths, the buffers,
// mdlStart and a few steps with random inputs and dialog parameters of any
// kind (empty, complex, non-double, NaN, huge).
//
// The host goes on after every block error, as a host that ignores them
// would, and gives every port and work vector exactly the bytes its record
// asks for. Nothing may reach beyond them. A model the block cannot serve
// must have ended in a block error; a model it accepted must compute what
// an independent 64-bit controller computes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixpt/datatype_queries.h"
#include "fuzz/support/byte_reader.h"
#include "fuzz/support/exact_buffers.h"
#include "fuzz/support/fuzz_arrays.h"
#include "fuzz/support/invariants.h"
#include "fuzz/support/reference_controller.h"
#include "sfun/dialog_params.h"
#include "sfun/korvalin.h"
#include "standin/mx/mx_host.h"
#include "fixtures/block_context.h"

namespace korvalin::fuzz {
namespace {

using korvalin::testing::BlockContext;

// A dimension record with exactly numDims sizes (or none), owned here.
struct Dims {
  std::unique_ptr<std::int32_t[]> sizes;
  DimsInfo info{};
};

std::int32_t readExtent(ByteReader &in) {
  static constexpr std::int32_t kOdd[] = {0, -1, -2, 32767, 32768, 65536, 2147483647, -2147483647 - 1};
  return in.pick(8) != 0 ? static_cast<std::int32_t>(in.pick(9)) : kOdd[in.pick(std::size(kOdd))];
}

void readDims(ByteReader &in, Dims &dims) {
  static constexpr std::int32_t kDimensionCounts[] = {1, 1, 1, 2, 2, 0, 3, 4, -1};
  const std::int32_t numDims = kDimensionCounts[in.pick(std::size(kDimensionCounts))];
  dims.info.numDims = numDims;
  std::int64_t product = 1;
  if (numDims > 0) {
    dims.sizes.reset(new std::int32_t[static_cast<std::size_t>(numDims)]);
    for (std::int32_t i = 0; i < numDims; ++i) {
      const std::int32_t extent = readExtent(in);
      dims.sizes[static_cast<std::size_t>(i)] = extent;
      // Held below 2^32 times a 31-bit extent, so within 64 bits; -1 once
      // there is no product that a width could hold.
      product = (product < 0 || extent < 0 || product > (std::int64_t{1} << 32)) ? -1 : product * extent;
    }
  }
  dims.info.dims = dims.sizes.get();
  // Mostly the product of the sizes, as a host computes it; sometimes anything.
  const bool consistent = in.pick(6) != 0 && product >= 0 && product <= 2147483647;
  dims.info.width = consistent ? static_cast<std::int32_t>(product) : readExtent(in);
}

// A data type id a host may propose: built-in ids, signed 32-bit
// fixed-point types of any fraction length the host registers for it,
// other fixed-point types, anything.
std::int32_t readProposedType(ByteReader &in, standin::DataTypeTable &table) {
  switch (in.pick(6)) {
    case 0: case 1: case 2: {
      const std::int32_t fractionLength = in.pick(8) != 0 ? static_cast<std::int32_t>(in.pick(34)) - 2 : in.i32();
      return table.registerBinaryPoint(32, true, fractionLength);
    }
    case 3: {
      static constexpr std::int32_t kWordLengths[] = {8, 16, 31, 33, 64, 32};
      const std::int32_t wordLength = kWordLengths[in.pick(std::size(kWordLengths))];
      const bool isSigned = in.flag();
      return table.registerBinaryPoint(wordLength, isSigned, static_cast<std::int32_t>(in.pick(34)) - 2);
    }
    case 4: return static_cast<std::int32_t>(in.pick(12)) - 2;
    default: return in.smallOrAny();
  }
}

struct Target {
  explicit Target(ByteReader &input, std::int32_t numParams) : in(input), context(numParams, readHost(input)) {}

  static BlockContext::Host readHost(ByteReader &in) {
    BlockContext::Host host;
    const std::uint8_t choices = in.pick(4) == 0 ? in.u8() : 0;
    host.provideDimensionFunctions = (choices & 1u) == 0;
    host.refuseOutputDims = (choices & 2u) != 0;
    host.provideWorkVectorFunction = (choices & 4u) == 0;
    host.acceptWorkVectorCount = (choices & 8u) == 0;
    host.refuseInputDimsOnPort = (choices & 16u) != 0 ? static_cast<std::int32_t>(in.pick(2)) : -1;
    return host;
  }

  ByteReader &in;
  BlockContext context;
  WarningCollector warnings;
  ExactBuffers buffers;
  bool blockError = false;

  SimStruct *S() { return context.get(); }

  void afterCall() {
    if (getErrorStatus(S()) != nullptr) trace("  error: %s", getErrorStatus(S()));
    if (takeErrorStatus(S())) blockError = true;
  }

  static std::string describe(const DimsInfo &dims) {
    std::string text = "width " + std::to_string(dims.width) + ", " + std::to_string(dims.numDims) + " dims";
    for (std::int32_t i = 0; dims.dims != nullptr && i < dims.numDims; ++i) {
      text += (i == 0 ? " [" : " x ") + std::to_string(dims.dims[i]);
    }
    return dims.dims != nullptr ? text + "]" : text;
  }

  void readParams() {
    for (std::int32_t i = 0; i < context.S.numDialogParams; ++i) {
      switch (in.pick(4)) {
        case 0: context.setParam(i, korvalin::testing::ArrayPtr(readArray(in).release())); break;
        case 1: context.setParam(i, in.interestingDouble()); break;
        default: {
          // Gains and limits of a usable size, in steps of 1/64.
          context.setParam(i, static_cast<double>(static_cast<std::int8_t>(in.u8())) / 64.0);
          break;
        }
      }
    }
  }

  // The registration call, as the host makes it: FLAG 0 and the marker.
  void registerBlock() {
    trace("registration call");
    mxArray *marker = mxCreateDoubleMatrix(2, 1, mxREAL);
    mxGetPr(marker)[0] = static_cast<double>(reinterpret_cast<std::uintptr_t>(S()));
    mxGetPr(marker)[1] = kInterfaceVersion;
    mxArray *flag = mxCreateDoubleScalar(0.0);
    mxArray *empty = mxCreateDoubleMatrix(0, 0, mxREAL);
    const mxArray *prhs[4] = {empty, marker, empty, flag};
    mxArray *plhs[1] = {nullptr};
    try {
      standin::MexCallScope scope;
      mexFunction(1, plhs, 4, prhs);
    } catch (const standin::MexError &) {
      blockError = true;
    }
    mxDestroyArray(plhs[0]);
    mxDestroyArray(marker);
    mxDestroyArray(flag);
    mxDestroyArray(empty);
    afterCall();
  }

  void inputDims(std::int32_t port, const DimsInfo *dims) {
    const MdlAnyMethod slot = S()->methods.mdlSetInputPortWidthOrDimensionInfo;
    if (slot == nullptr) return;
    if ((S()->flags & kSsFlagDimsInfoMethods) != 0) {
      reinterpret_cast<MdlPortDimsMethod>(slot)(S(), port, dims);
    } else {
      reinterpret_cast<MdlPortValueMethod>(slot)(S(), port, dims->width);
    }
  }
  void outputDims(std::int32_t port, const DimsInfo *dims) {
    const MdlAnyMethod slot = S()->methods.mdlSetOutputPortWidthOrDimensionInfo;
    if (slot == nullptr) return;
    if ((S()->flags & kSsFlagDimsInfoMethods) != 0) {
      reinterpret_cast<MdlPortDimsMethod>(slot)(S(), port, dims);
    } else {
      reinterpret_cast<MdlPortValueMethod>(slot)(S(), port, dims->width);
    }
  }
  template <typename Method, typename... Args>
  void callSlot(Method method, Args... args) {
    if (method != nullptr) method(S(), args...);
  }

  void propagate() {
    for (int op = 0; op < 24 && in.pick(8) != 0; ++op) {
      const std::int32_t port = in.pick(8) != 0 ? static_cast<std::int32_t>(in.pick(2)) : in.smallOrAny();
      switch (in.pick(5)) {
        case 0: {
          Dims dims;
          readDims(in, dims);
          trace("input dimensions, port %d: %s", port, describe(dims.info).c_str());
          inputDims(port, &dims.info);
          break;
        }
        case 1: {
          Dims dims;
          readDims(in, dims);
          const std::int32_t output = in.pick(8) != 0 ? 0 : port;
          trace("output dimensions, port %d: %s", output, describe(dims.info).c_str());
          outputDims(output, &dims.info);
          break;
        }
        case 2: {
          const std::int32_t frame = in.pick(4) != 0 ? static_cast<std::int32_t>(in.pick(4)) - 1 : in.smallOrAny();
          trace("input frame data, port %d: %d", port, frame);
          if (S()->methods2 != nullptr) callSlot(S()->methods2->mdlSetInputPortFrameData, port, frame);
          break;
        }
        case 3: {
          const std::int32_t id = readProposedType(in, context.types);
          trace("input data type, port %d: %d", port, id);
          callSlot(S()->methods.mdlSetInputPortDataType, port, id);
          break;
        }
        default: {
          const std::int32_t output = in.pick(8) != 0 ? 0 : port;
          const std::int32_t id = readProposedType(in, context.types);
          trace("output data type, port %d: %d", output, id);
          callSlot(S()->methods.mdlSetOutputPortDataType, output, id);
          break;
        }
      }
      afterCall();
    }
  }

  bool portsResolved() {
    for (std::int32_t port = 0; port < 2; ++port) {
      if (getInputPortDataType(S(), port) == -1 || getInputPortWidth(S(), port) == -1) return false;
    }
    return getOutputPortDataType(S(), 0) != -1 && getOutputPortWidth(S(), 0) != -1;
  }

  // Whether the controller can run on this model: one width for both inputs
  // and the output within the 16-bit element count, 4-byte port types, every
  // dialog parameter a number.
  bool servable() {
    const std::int32_t width = getInputPortWidth(S(), 0);
    if (width != getInputPortWidth(S(), 1) || width != getOutputPortWidth(S(), 0) || width > 32767) return false;
    for (std::int32_t port = 0; port < 2; ++port) {
      if (getDataTypeSize(S(), getInputPortDataType(S(), port)) != 4) return false;
    }
    if (getDataTypeSize(S(), getOutputPortDataType(S(), 0)) != 4) return false;
    for (std::int32_t i = 0; i < 6; ++i) {
      if (!paramHasRealElement(getParam(S(), i))) return false;
    }
    return true;
  }

  void run() {
    readParams();
    context.types.setModelOverride(static_cast<standin::DataTypeOverride>(in.pick(4)));
    registerBlock();
    propagate();
    const bool resolved = portsResolved();
    const bool errorBeforeRun = blockError;

    trace("ports: input 0 width %d type %d (%d bytes), input 1 width %d type %d (%d bytes), output width %d type "
          "%d (%d bytes)",
          getInputPortWidth(S(), 0), getInputPortDataType(S(), 0), getDataTypeSize(S(), getInputPortDataType(S(), 0)),
          getInputPortWidth(S(), 1), getInputPortDataType(S(), 1), getDataTypeSize(S(), getInputPortDataType(S(), 1)),
          getOutputPortWidth(S(), 0), getOutputPortDataType(S(), 0),
          getDataTypeSize(S(), getOutputPortDataType(S(), 0)));
    callSlot(S()->methods.mdlInitializeSampleTimes);
    afterCall();
    trace("mdlSetWorkWidths");
    callSlot(S()->methods.mdlSetWorkWidths);
    afterCall();
    if (resolved && !blockError && !servable()) {
      invariantBroken("the block accepted a model it cannot serve",
                      "widths " + std::to_string(getInputPortWidth(S(), 0)) + ", " +
                          std::to_string(getInputPortWidth(S(), 1)) + ", " +
                          std::to_string(getOutputPortWidth(S(), 0)));
    }
    buffers.allocate(*S(), in);
    trace("mdlStart");
    callSlot(S()->methods.mdlStart);
    afterCall();

    // The reference runs along when the block took the model without a word.
    const bool compare = resolved && !blockError && !errorBeforeRun && getNumDWork(S()) == 3;
    const std::int32_t width = getOutputPortWidth(S(), 0);
    std::vector<ReferenceController::State> state(compare && width > 0 ? static_cast<std::size_t>(width) : 0,
                                                  ReferenceController::State{0, 0, 0});
    const int steps = 1 + static_cast<int>(in.pick(6));
    for (int step = 0; step < steps; ++step) {
      if (step > 0) buffers.refillInputs(*S(), in);
      trace("mdlOutputs, step %d", step + 1);
      callSlot(S()->methods.mdlOutputs, static_cast<std::int32_t>(in.pick(3)) - 2);
      afterCall();
      if (compare) expectReference(state, step);
    }
    callSlot(S()->methods.mdlTerminate);
    afterCall();
  }

  void expectReference(std::vector<ReferenceController::State> &state, int step) {
    const std::int32_t q = getOutputFractionLength(S(), 0);
    takeErrorStatus(S());
    if (q < 1 || q > 30) return;  // toQ has no scale factor there
    ReferenceController::Gains g{};
    std::int32_t *gains[6] = {&g.kp, &g.ki, &g.ksat, &g.kd, &g.lo, &g.hi};
    for (std::int32_t k = 0; k < 6; ++k) *gains[k] = ReferenceController::toQ(getParamValue(S(), k), q);
    const std::int32_t *r = getInputPortSignal(S(), 0);
    const std::int32_t *fb = getInputPortSignal(S(), 1);
    const std::int32_t *y = getOutputPortSignal(S(), 0);
    const std::int32_t *work[3] = {getDWork(S(), 0), getDWork(S(), 1), getDWork(S(), 2)};
    trace("  %zu elements at q %d as the reference computes them", state.size(), q);
    for (std::size_t i = 0; i < state.size(); ++i) {
      const std::int32_t expected = ReferenceController::step(g, q, r[i], fb[i], state[i]);
      if (y[i] != expected || work[0][i] != state[i].prev || work[1][i] != state[i].ui ||
          work[2][i] != state[i].ud) {
        invariantBroken("a step differs from the reference controller",
                        "step " + std::to_string(step) + " element " + std::to_string(i) + " q " +
                            std::to_string(q) + ": y " + std::to_string(y[i]) + " expected " +
                            std::to_string(expected));
      }
    }
  }
};

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  korvalin::fuzz::ByteReader in(data, size);
  const std::int32_t numParams = in.pick(8) != 0 ? 6 : static_cast<std::int32_t>(in.pick(9));
  korvalin::fuzz::Target target(in, numParams);
  target.run();
  return 0;
}
