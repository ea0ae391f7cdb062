// Fuzz target entry_point: mexFunction with any left- and right-hand
// counts and any arguments (every class, shape, complexity and value), with
// and without the registration marker of a real context, and flag calls on
// that context with any flag, port and value. A sizes call may end in
// mexErrMsgTxt; a flag call never does. Between calls the host reads and
// clears the error status and gives the ports and work vectors buffers as
// large as their records say.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/exact_buffers.h"
#include "fuzz/support/fuzz_arrays.h"
#include "fuzz/support/invariants.h"
#include "sfun/korvalin.h"
#include "standin/mx/mx_host.h"
#include "fixtures/block_context.h"

namespace korvalin::fuzz {
namespace {

using korvalin::testing::BlockContext;

constexpr double kMarkerVersion = kInterfaceVersion;

std::string readName(ByteReader &in, const char *usual) {
  switch (in.pick(5)) {
    case 0: return std::string(usual) + "x";
    case 1: return std::string(usual).substr(0, std::strlen(usual) - 1);
    case 2: return in.text(40);
    default: return usual;
  }
}

std::unique_ptr<BlockContext> makeContext(ByteReader &in) {
  const auto numParams = static_cast<std::int32_t>(in.pick(9));
  BlockContext::Host host;
  const std::uint8_t choices = in.u8();
  host.acceptInputPortCount = (choices & 1u) == 0;
  host.acceptOutputPortCount = (choices & 2u) == 0;
  host.provideDimensionFunctions = (choices & 4u) == 0;
  host.refuseOutputDims = (choices & 8u) != 0;
  host.provideWorkVectorFunction = (choices & 16u) == 0;
  host.acceptWorkVectorCount = (choices & 32u) == 0;
  host.refuseInputDimsOnPort = (choices & 64u) != 0 ? static_cast<std::int32_t>(in.pick(3)) - 1 : -1;
  auto context = std::make_unique<BlockContext>(numParams, host);
  context->types.setModelOverride(static_cast<standin::DataTypeOverride>(in.pick(4)));
  // Types the host has registered, from id 9 on, for the data type flags to propose.
  for (std::size_t n = in.pick(3); n > 0; --n) {
    context->types.registerBinaryPoint(32, true, static_cast<std::int32_t>(in.pick(33)));
  }
  context->modelName = readName(in, "korvalin");
  context->S.modelName = context->modelName.c_str();
  context->blockPath = readName(in, "model/PID");
  context->S.blockPath = context->blockPath.c_str();
  for (std::int32_t i = 0; i < numParams; ++i) {
    if (in.flag()) {
      context->setParam(i, korvalin::testing::ArrayPtr(readArray(in).release()));
    } else {
      context->setParam(i, in.interestingDouble());
    }
  }
  return context;
}

// Right-hand arguments: FLAG-like scalars, marker-like 2-row arrays and
// arrays of every other kind.
std::vector<OwnedArray> readArguments(ByteReader &in) {
  std::vector<OwnedArray> args(in.pick(13));
  for (OwnedArray &arg : args) {
    switch (in.pick(4)) {
      case 0: arg = readDoubleMatrix(in, 1, 1); break;
      case 1: {
        arg = readDoubleMatrix(in, 2, 1 + in.pick(3));
        if (arg != nullptr && in.pick(4) != 0) mxGetPr(arg.get())[1] = kMarkerVersion;
        break;
      }
      default: arg = readArray(in); break;
    }
  }
  return args;
}

// The registration marker is a full, real double array with 2 rows and a
// column whose second element is the interface version. Its address is the
// real context's, as a host sends it, when the input gives 0 or any address
// where a context could be; an address where none can be (a negative value,
// a fraction below 1, NaN, an infinity, 2^64 and beyond) stays, and the call
// must refuse it. Arrays of other classes and shapes keep what they hold,
// whatever it looks like.
enum class MarkerAddress : std::uint8_t { kNone, kContext, kImpossible };

MarkerAddress pointMarkerAt(mxArray *marker, SimStruct *S) {
  if (marker == nullptr || !mxIsDouble(marker) || mxIsSparse(marker) || mxIsComplex(marker) ||
      mxGetDimensions(marker)[0] != 2 || mxGetN(marker) == 0) {
    return MarkerAddress::kNone;
  }
  double *data = mxGetPr(marker);
  if (std::memcmp(&data[1], &kMarkerVersion, sizeof(double)) != 0) return MarkerAddress::kNone;
  const double given = data[0];
  const bool zero = given == 0.0 && !std::signbit(given);
  const double addressLimit = std::ldexp(1.0, std::numeric_limits<std::uintptr_t>::digits);
  if (!zero && !(std::trunc(given) >= 1.0 && given < addressLimit)) return MarkerAddress::kImpossible;
  data[0] = static_cast<double>(reinterpret_cast<std::uintptr_t>(S));
  return MarkerAddress::kContext;
}

// The right-hand count: mostly the number of arguments, sometimes fewer
// or negative; never more than the host passes.
int readRightHandCount(ByteReader &in, std::size_t arguments) {
  const auto n = static_cast<int>(arguments);
  switch (in.pick(8)) {
    case 0: return -1 - static_cast<int>(in.pick(3));
    case 1: return std::numeric_limits<int>::min();
    case 2: return n > 0 ? static_cast<int>(in.pick(static_cast<std::size_t>(n))) : 0;
    default: return n;
  }
}

struct Call {
  std::vector<OwnedArray> args;
  std::unique_ptr<const mxArray *[]> prhs;
  int nrhs = 0;
  MarkerAddress marker = MarkerAddress::kNone;
};

Call readCall(ByteReader &in, SimStruct *S) {
  Call call;
  call.args = readArguments(in);
  if (call.args.size() >= 2) call.marker = pointMarkerAt(call.args[1].get(), S);
  call.prhs.reset(new const mxArray *[call.args.size()]);
  for (std::size_t i = 0; i < call.args.size(); ++i) call.prhs[i] = call.args[i].get();
  call.nrhs = readRightHandCount(in, call.args.size());
  return call;
}

void sizesCall(ByteReader &in, SimStruct *S) {
  static constexpr int kLeftHandCounts[] = {0, 1, 1, 1, 2, 3, 7, std::numeric_limits<int>::max()};
  const int nlhs = kLeftHandCounts[in.pick(std::size(kLeftHandCounts))];
  // The host provides max(nlhs, 1) result slots; a huge count gets 8, which
  // the argument checks refuse before any is written.
  const std::size_t slots = nlhs <= 1 ? 1 : (nlhs > 8 ? 8 : static_cast<std::size_t>(nlhs));
  std::unique_ptr<mxArray *[]> plhs(new mxArray *[slots]());
  Call call = readCall(in, S);

  trace("sizes call: nlhs %d, nrhs %d of %zu arguments", nlhs, call.nrhs, call.args.size());
  bool returned = false;
  try {
    standin::MexCallScope scope;
    mexFunction(nlhs, plhs.get(), call.nrhs, call.prhs.get());
    returned = true;
  } catch (const standin::MexError &error) {
    trace("  raised: %s", error.what());
  }
  OwnedArray sizes(plhs[0]);
  if (!returned) {
    if (sizes != nullptr) invariantBroken("a sizes call that raised set a result");
    return;
  }
  // Every check before the marker's passed, so the marker was examined.
  if (call.marker == MarkerAddress::kImpossible && call.nrhs >= 4) {
    invariantBroken("a marker whose address can be no context gave a sizes vector");
  }
  if (sizes == nullptr || !mxIsDouble(sizes.get()) || mxGetM(sizes.get()) != kSizesCount ||
      mxGetN(sizes.get()) != 1) {
    invariantBroken("a sizes call returned without a 38-by-1 sizes vector");
  }
  // Whole numbers of the signed 32-bit range, but the five unsigned words;
  // the interface version; the options word with bit 0x2000.
  const double *element = mxGetPr(sizes.get());
  for (int i = 0; i < kSizesCount; ++i) {
    const bool unsignedWord = (i >= 15 && i <= 18) || i == kSizeOptions;
    const double low = unsignedWord ? 0.0 : -2147483648.0;
    const double high = unsignedWord ? 4294967295.0 : 2147483647.0;
    if (!(element[i] >= low && element[i] <= high) || element[i] != std::trunc(element[i])) {
      invariantBroken("a sizes vector element out of its range", "element " + std::to_string(i));
    }
  }
  if (element[kSizeVersion] != kMarkerVersion) invariantBroken("the sizes vector lacks the interface version");
  if ((static_cast<std::uint32_t>(element[kSizeOptions]) & 0x2000u) == 0) {
    invariantBroken("the sizes vector's options word lacks bit 0x2000");
  }
}

// A dimension record as the host hands it over: 0 to 4 dimensions with
// exactly that many sizes, or an odd count without sizes, or none at all.
struct FlagDims {
  std::unique_ptr<std::int32_t[]> sizes;
  DimsInfo info{};
  bool present = false;
};

void readFlagDims(ByteReader &in, FlagDims &dims) {
  dims.present = in.pick(8) != 0;
  dims.info.width = in.smallOrAny();
  dims.info.numDims = static_cast<std::int32_t>(in.pick(6)) - 1;
  if (in.pick(8) == 0) dims.info.numDims = in.smallOrAny();
  if (dims.info.numDims > 0 && dims.info.numDims <= 4 && in.pick(8) != 0) {
    dims.sizes.reset(new std::int32_t[static_cast<std::size_t>(dims.info.numDims)]);
    for (std::int32_t i = 0; i < dims.info.numDims; ++i) dims.sizes[static_cast<std::size_t>(i)] = in.smallOrAny();
  }
  dims.info.dims = dims.sizes.get();
}

// The flag number a flag call carries: FLAG's first element truncated
// toward zero, of which the low 32 bits count; none unless FLAG is a full
// double holding a finite value within the right-hand count.
std::optional<std::int32_t> flagNumberOf(const Call &call) {
  if (call.nrhs < 4 || call.args.size() < 4) return std::nullopt;
  const mxArray *flag = call.prhs[3];
  if (!mxIsDouble(flag) || mxIsSparse(flag) || mxGetNumberOfElements(flag) == 0 ||
      !std::isfinite(mxGetPr(flag)[0])) {
    return std::nullopt;
  }
  double low = std::fmod(std::trunc(mxGetPr(flag)[0]), 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

// What a flag call leaves in the error status whatever the context holds:
// the rows that never run a method. None for the rows whose outcome
// depends on the method slots.
std::optional<const char *> fixedFlagOutcome(std::int32_t flag) {
  static constexpr std::int32_t kInvalid[] = {102, 105, 106, 109, 110, 118, 119, 124, 125, 129, 130};
  const char *invalid = "Invalid flag encountered in simulink";
  if (flag < 101 || flag > 133) return invalid;
  for (std::int32_t row : kInvalid) {
    if (flag == row) return invalid;
  }
  if (flag == 103) {
    return "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
           "mdlGetTimeOfNextVarHit routine";
  }
  if (flag == 108) {
    return "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a mdlZeroCrossings "
           "routine";
  }
  if (flag == 107) return nullptr;
  return std::nullopt;
}

void flagCall(ByteReader &in, SimStruct *S) {
  static constexpr int kLeftHandCounts[] = {-1, -1, -1, -2, -38, std::numeric_limits<int>::min()};
  const int nlhs = kLeftHandCounts[in.pick(std::size(kLeftHandCounts))];
  std::unique_ptr<mxArray *[]> plhs(new mxArray *[2]());
  plhs[1] = reinterpret_cast<mxArray *>(S);

  Call call = readCall(in, S);
  // Most calls carry a flag near the table's range in FLAG.
  if (call.args.size() >= 4 && in.pick(4) != 0) {
    const double whole = 95.0 + static_cast<double>(in.pick(45));
    const double flag = whole + (in.pick(8) == 0 ? 0.75 : 0.0);
    call.args[3] = OwnedArray(mxCreateDoubleScalar(in.pick(16) == 0 ? -flag : flag));
    call.prhs[3] = call.args[3].get();
  }
  FlagDims dims;
  readFlagDims(in, dims);
  S->sizes[kSizePortArgument] = in.smallOrAny();
  S->flagArgs.value = in.smallOrAny();
  S->flagArgs.dims = dims.present ? &dims.info : nullptr;
  S->flagArgs.sampleTime = in.interestingDouble();
  S->flagArgs.offsetTime = in.interestingDouble();
  trace("flag call: nlhs %d, nrhs %d of %zu arguments, FLAG %g, port %d, value %d", nlhs, call.nrhs,
        call.args.size(),
        call.args.size() >= 4 && mxIsDouble(call.prhs[3]) && mxGetNumberOfElements(call.prhs[3]) > 0
            ? mxGetPr(call.prhs[3])[0]
            : -0.0,
        S->sizes[kSizePortArgument], S->flagArgs.value);
  {
    // A flag call never raises: an escaping MexError aborts the target.
    standin::MexCallScope scope;
    mexFunction(nlhs, plhs.get(), call.nrhs, call.prhs.get());
  }
  S->flagArgs.dims = nullptr;
  if (plhs[0] != nullptr) invariantBroken("a flag call set a result");
  if (const std::optional<std::int32_t> flag = flagNumberOf(call)) {
    if (const std::optional<const char *> expected = fixedFlagOutcome(*flag)) {
      const char *actual = getErrorStatus(S);
      const bool same = *expected == nullptr ? actual == nullptr
                                             : actual != nullptr && std::strcmp(actual, *expected) == 0;
      if (!same) {
        invariantBroken("a flag call left another error status than its row",
                        "flag " + std::to_string(*flag) + ": " + (actual != nullptr ? actual : "(none)"));
      }
    }
  }
}

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace korvalin::fuzz;
  ByteReader in(data, size);
  WarningCollector warnings;
  std::unique_ptr<korvalin::testing::BlockContext> context = makeContext(in);
  SimStruct *S = context->get();
  ExactBuffers buffers;
  for (int call = 0; call < 16 && !in.empty(); ++call) {
    if (in.pick(3) == 0) {
      sizesCall(in, S);
    } else {
      flagCall(in, S);
    }
    if (getErrorStatus(S) != nullptr) trace("  error: %s", getErrorStatus(S));
    takeErrorStatus(S);
    buffers.allocate(*S, in);
  }
  return 0;
}
