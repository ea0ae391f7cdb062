// What the two Octave host functions take from their arguments: the block's
// dialog parameters from a struct, the name-value options, and signals as
// Octave matrices. A fault in an argument throws ArgumentError with a text
// that names the argument. Built against Octave's MEX interface for the host
// functions and against the stand-in host's for fuzzing (host/host_api.h
// chooses).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/block_session.h"
#include "engine/block_spec.h"
#include "engine/dispatch.h"
#include "engine/q_scale.h"
#include "host/host_api.h"

namespace korvalin::octave_host {

using engine::QScale;

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A block handle argument that is not a live block's.
class HandleError : public ArgumentError {
 public:
  using ArgumentError::ArgumentError;
};

// The dialog parameters in dialog order.
inline constexpr const auto &kParameterNames = korvalin::kParamNames;
inline constexpr std::size_t kParameterCount = std::size(kParameterNames);

// The module path, when not given, is korvalin.mex beside the host function.
using HostOptions = engine::SessionOptions;

// A 1x1 struct with exactly the six fields Kp, Ki, Ksat, Kd, OutLow and
// OutHigh, of any class: the block judges the values, as the dialog's. Each
// is copied, so the block keeps it across calls.
std::vector<engine::DialogParam> dialogParamsOf(const mxArray *params, const char *argumentName);

// Name-value pairs from prhs[first] on; names are case-insensitive.
HostOptions hostOptionsOf(int nrhs, const mxArray *prhs[], int first);

// A positive integer scalar that fits the engine's widths.
std::int32_t widthOf(const mxArray *array, const char *argumentName);

// The text of a char row vector.
std::string textOf(const mxArray *array, const char *argumentName);

// A real matrix of the signal's class: int32 when raw, double otherwise.
void checkSignal(const mxArray *array, const char *argumentName, bool raw);

// The element of a double signal as the block's stored integer at fraction
// length q: rounded to nearest, half away from zero; a value outside the
// range of Q format q, or not finite, is a fault of the argument, named with
// the element's (row, column).
std::int32_t storedInteger(double value, std::int32_t q, const char *argumentName, std::size_t row,
                           std::size_t column);

// storedInteger with the scale of q made once for a whole signal: inline,
// since it runs for every element; a value it refuses goes to
// storedInteger, which names the fault.
inline std::int32_t storedIntegerScaled(double value, const QScale &scale, const char *argumentName,
                                        std::size_t row, std::size_t column) {
  if (const std::optional<std::int32_t> stored = scale.stored(value)) [[likely]] return *stored;
  return storedInteger(value, scale.q(), argumentName, row, column);
}

// The default module: korvalin.mex in the directory of this host function's file.
std::string moduleBesideHostFunction();

}  // namespace korvalin::octave_host
