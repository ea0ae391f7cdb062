// The registration call: the host hands the block's context to the module
// inside the registration marker and receives the sizes vector.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/call_boundary.h"
#include "engine/host_caller.h"

namespace korvalin::engine {

namespace {

constexpr char kRegistrationMethod[] = "mdlInitializeSizes";
// The interface version, sent as the marker's second element.
constexpr double kMarkerVersion = kInterfaceVersion;

// A 2x1 real double array: the context's address, then the interface
// version. Addresses of this host fit the 53 bits a double holds exactly.
mxArray *makeRegistrationMarker(const SimStruct &S) {
  mxArray *marker = mxCreateDoubleMatrix(2, 1, mxREAL);
  if (marker == nullptr) return nullptr;
  double *element = mxGetPr(marker);
  element[0] = static_cast<double>(reinterpret_cast<std::uintptr_t>(&S));
  element[1] = kMarkerVersion;
  return marker;
}

bool readSizesVector(const mxArray *sizes, std::array<double, kSizesCount> &out) {
  if (sizes == nullptr || !mxIsDouble(sizes) || mxIsComplex(sizes) ||
      mxGetNumberOfElements(sizes) != static_cast<std::size_t>(kSizesCount)) {
    return false;
  }
  std::memcpy(out.data(), mxGetPr(sizes), sizeof out);
  return true;
}

}  // namespace

Status HostCaller::registerBlock(BlockHost &host) {
  if (entry_ == nullptr) return fail(host, kRegistrationMethod, "the module is not loaded");
  mxArray *marker = makeRegistrationMarker(host.S);
  if (marker == nullptr) return fail(host, kRegistrationMethod, "the host could not make the registration marker");

  mxArray *plhs[2] = {nullptr, nullptr};
  const mxArray *prhs[4] = {arrays_.empty(), marker, arrays_.empty(), arrays_.flag(0)};
  const CallOutcome outcome =
      callInsideBoundary(host.warningSink, CallKind::MexCall, [&] { entry_(1, plhs, 4, prhs); });
  mxDestroyArray(marker);
  // The sizes vector is the host's to release once read.
  const bool haveSizes = readSizesVector(plhs[0], host.sizesVector);
  mxDestroyArray(plhs[0]);

  Status status = afterCall(host, kRegistrationMethod, outcome);
  if (!status.ok() || outcome.raised) return status;
  if (!haveSizes) {
    return fail(host, kRegistrationMethod, "the registration call returned no sizes vector of 38 elements");
  }
  host.registered = true;

  // The declaration stops quietly at a parameter count it does not expect;
  // the host is the one that says so.
  const std::int32_t expected = getNumParams(&host.S);
  const std::int32_t given = getParamCount(&host.S);
  if (expected != given) {
    return fail(host, kRegistrationMethod,
                "the block expects " + std::to_string(expected) + " dialog parameters, but " +
                    std::to_string(given) + (given == 1 ? " was" : " were") + " given");
  }
  return Status();
}

}  // namespace korvalin::engine
