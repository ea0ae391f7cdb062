// Arrays of any class, shape, complexity and contents, as a host could pass
// them to the module, read from a fuzz input.
#pragma once

#include <memory>

#include "fuzz/support/byte_reader.h"
#include "host/mex_services.h"

namespace korvalin::fuzz {

struct ArrayDeleter {
  void operator()(mxArray *array) const { mxDestroyArray(array); }
};
using OwnedArray = std::unique_ptr<mxArray, ArrayDeleter>;

// Any class (cell, struct, function and unknown included), full or sparse
// double, 0 to 4 dimensions, at most kMaxElements elements but dimensions of
// any size beside a zero one, real or complex, every element from the input. Doubles
// favour the edge cases (NaN, infinities, -0.0, huge, 5200229.0). Never null.
inline constexpr std::size_t kMaxElements = 64;
OwnedArray readArray(ByteReader &in);

// A real double array of the given rows and columns filled from the input.
OwnedArray readDoubleMatrix(ByteReader &in, mwSize rows, mwSize columns);

}  // namespace korvalin::fuzz
