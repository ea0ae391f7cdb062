// Arrays of any kind from a fuzz input.
#include "fuzz/support/fuzz_arrays.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "standin/mx/mx_host.h"

namespace korvalin::fuzz {

namespace {

constexpr mxClassID kClasses[] = {
    mxDOUBLE_CLASS, mxDOUBLE_CLASS, mxDOUBLE_CLASS, mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS,
    mxUINT8_CLASS,  mxINT16_CLASS,  mxUINT16_CLASS, mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,
    mxUINT64_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,  mxCELL_CLASS,   mxSTRUCT_CLASS, mxFUNCTION_CLASS,
    mxVOID_CLASS,   mxUNKNOWN_CLASS};
// This slot of the table makes a sparse double array instead of a full one.
constexpr std::size_t kSparseSlot = 3;

// A dimension: mostly 0 to 3; sometimes one that no memory could hold,
// which the shape then pairs with a zero dimension.
mwSize readDimension(ByteReader &in, bool &huge) {
  const std::uint8_t choice = in.u8();
  if (choice < 0xF0) return choice % 4;
  huge = true;
  static constexpr mwSize kHuge[] = {mwSize{1} << 32, mwSize{1} << 40, ~mwSize{0}, ~mwSize{0} / 3 + 1,
                                     0xAAAAAAAAAAAAAAABull};
  return kHuge[choice % (sizeof kHuge / sizeof kHuge[0])];
}

void fill(ByteReader &in, void *data, mxClassID classId, std::size_t count, std::size_t elementSize) {
  if (data == nullptr) return;
  if (classId == mxDOUBLE_CLASS) {
    auto *values = static_cast<double *>(data);
    for (std::size_t i = 0; i < count; ++i) values[i] = in.interestingDouble();
    return;
  }
  auto *bytes = static_cast<unsigned char *>(data);
  for (std::size_t i = 0; i < count * elementSize; ++i) bytes[i] = in.u8();
}

// A sparse double matrix of the shape's first dimension by the product of
// the others (no more than kMaxElements elements), storing a leading run of
// its elements in column order, with room for at least one.
OwnedArray readSparse(ByteReader &in, const std::vector<mwSize> &dims, mxComplexity complexity) {
  const mwSize rows = dims.empty() ? 1 : dims[0];
  mwSize columns = 1;
  for (std::size_t i = 1; i < dims.size(); ++i) columns = dims[i] > kMaxElements ? kMaxElements + 1 : columns * dims[i];
  if (columns > kMaxElements || (rows != 0 && columns > kMaxElements / rows)) columns = 0;
  const std::size_t count = rows * columns;
  const std::size_t stored = in.pick(count + 1);
  OwnedArray array(mxCreateSparse(rows, columns, stored, complexity));
  if (array == nullptr) return OwnedArray(mxCreateDoubleMatrix(0, 0, mxREAL));
  mwIndex *ir = mxGetIr(array.get());
  mwIndex *jc = mxGetJc(array.get());
  for (std::size_t k = 0; k < stored; ++k) ir[k] = k % rows;
  for (mwSize c = 0; c < columns; ++c) jc[c + 1] = std::min<std::size_t>(stored, (c + 1) * rows);
  fill(in, mxGetPr(array.get()), mxDOUBLE_CLASS, stored, sizeof(double));
  fill(in, mxGetPi(array.get()), mxDOUBLE_CLASS, stored, sizeof(double));
  return array;
}

}  // namespace

OwnedArray readArray(ByteReader &in) {
  const std::size_t slot = in.pick(sizeof kClasses / sizeof kClasses[0]);
  const mxClassID classId = kClasses[slot];
  const std::size_t ndim = in.pick(5);
  std::vector<mwSize> dims(ndim);
  bool huge = false;
  for (mwSize &d : dims) d = readDimension(in, huge);
  // The element count, saturated just above the limit; zero with any zero dimension.
  std::size_t count = 1;
  bool hasZero = false;
  for (mwSize d : dims) {
    if (d == 0) hasZero = true;
    count = (d > kMaxElements || count > kMaxElements) ? kMaxElements + 1 : count * d;
  }
  if (!hasZero && (huge || count > kMaxElements)) {
    // Keep the shape's odd sizes but make it empty, so it can be made.
    if (dims.empty()) dims.push_back(0);
    dims[in.pick(dims.size())] = 0;
  }
  const mxComplexity complexity = in.flag() ? mxCOMPLEX : mxREAL;
  if (slot == kSparseSlot) return readSparse(in, dims, complexity);
  OwnedArray array(standin::createArrayOfClass(classId, dims.size(), dims.data(), complexity));
  // The host refuses some shapes (sizes whose product overflows before the
  // zero); a host hands over arrays only, never null, so take an empty one.
  if (array == nullptr) array.reset(mxCreateDoubleMatrix(0, 0, mxREAL));
  // A function handle or an object holds no data to fill: the host aborts
  // on a request for it.
  if (classId == mxFUNCTION_CLASS || classId == mxUNKNOWN_CLASS) return array;
  const std::size_t elements = mxGetNumberOfElements(array.get());
  const std::size_t elementSize = mxGetElementSize(array.get());
  fill(in, mxGetData(array.get()), classId, elements, elementSize);
  fill(in, mxGetImagData(array.get()), classId, elements, elementSize);
  return array;
}

OwnedArray readDoubleMatrix(ByteReader &in, mwSize rows, mwSize columns) {
  OwnedArray array(mxCreateDoubleMatrix(rows, columns, mxREAL));
  if (array != nullptr) fill(in, mxGetPr(array.get()), mxDOUBLE_CLASS, rows * columns, sizeof(double));
  return array;
}

}  // namespace korvalin::fuzz
