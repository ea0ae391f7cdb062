// How the block reads one of its six dialog parameters as a number (their
// positions and names are the block's contract, sfun/contract/block_contract.h).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "host/simstruct.h"
#include "sfun/contract/block_contract.h"
#include "sfun/contract/sparse_element.h"

namespace korvalin {

// Whether the parameter has a real element to read: a numeric array (double,
// single or integer class, real or complex) with at least one element.
inline bool paramHasRealElement(const mxArray *param) {
  return param != nullptr && mxIsNumeric(param) && mxGetNumberOfElements(param) > 0 &&
         mxGetData(param) != nullptr;
}

// What a parameter without a real element reads as.
inline constexpr double kNoParamValue = std::numeric_limits<double>::quiet_NaN();

// Element (1,1) of a sparse double array: its first stored element when that
// one lies in row 1 of column 1, else 0, the value of an element not stored.
// Out of line, like every case but a full double array: the step reads the
// common case inline six times.
[[gnu::noinline, gnu::cold]] inline double sparseFirstElement(const mxArray *param, const double *data) {
  const std::optional<std::size_t> position = sparseFirstElementPosition(mxGetIr(param), mxGetJc(param));
  return position ? data[*position] : 0.0;
}

// The first real element of a parameter of any class but double. The class
// is tested before the data is asked for: the host aborts on a data read of
// a function handle or an object. The numeric classes, double to uint64,
// are consecutive in the host's class list.
[[gnu::noinline, gnu::cold]] inline double otherClassParamValue(const mxArray *param, mxClassID classId) {
  if (classId < mxDOUBLE_CLASS || classId > mxUINT64_CLASS) return kNoParamValue;
  if (mxGetNumberOfElements(param) == 0) return kNoParamValue;
  const void *data = mxGetData(param);
  if (data == nullptr) return kNoParamValue;
  switch (classId) {
    case mxSINGLE_CLASS: return *static_cast<const float *>(data);
    case mxINT8_CLASS: return *static_cast<const std::int8_t *>(data);
    case mxUINT8_CLASS: return *static_cast<const std::uint8_t *>(data);
    case mxINT16_CLASS: return *static_cast<const std::int16_t *>(data);
    case mxUINT16_CLASS: return *static_cast<const std::uint16_t *>(data);
    case mxINT32_CLASS: return *static_cast<const std::int32_t *>(data);
    case mxUINT32_CLASS: return *static_cast<const std::uint32_t *>(data);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const std::int64_t *>(data));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const std::uint64_t *>(data));
    default: return kNoParamValue;
  }
}

// The first real element of the parameter, element (1,1), as a double; of a
// sparse array that is the element (1,1) it stands for, 0 when not stored. A
// parameter without a real element (missing, empty, or not numeric) reads as
// NaN, which the Q conversion turns into 0; the block refuses such parameters
// before its first step, so the NaN only reaches a host that ignores that
// error. Four host calls for a double array, the class of every dialog
// value, which is tested first: the controller reads all six parameters at
// every step, and this inline.
[[gnu::always_inline]] inline double paramValueOf(const mxArray *param) {
  if (param == nullptr) [[unlikely]] return kNoParamValue;
  const mxClassID classId = mxGetClassID(param);
  if (classId != mxDOUBLE_CLASS) [[unlikely]] return otherClassParamValue(param, classId);
  if (mxGetNumberOfElements(param) == 0) [[unlikely]] return kNoParamValue;
  const auto *data = static_cast<const double *>(mxGetData(param));
  if (data == nullptr) [[unlikely]] return kNoParamValue;
  // Only double arrays can be sparse; their stored elements are not the
  // array's elements in order.
  if (mxIsSparse(param)) [[unlikely]] return sparseFirstElement(param, data);
  return *data;
}

// paramValueOf of parameter i of the block.
inline double getParamValue(const SimStruct *S, std::int32_t i) { return paramValueOf(getParam(S, i)); }

}  // namespace korvalin
