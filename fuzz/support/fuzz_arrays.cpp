// Arrays of any kind from a fuzz input.
#include "fuzz/support/fuzz_arrays.h"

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

}  // namespace

OwnedArray readArray(ByteReader &in) {
  const mxClassID classId = kClasses[in.pick(sizeof kClasses / sizeof kClasses[0])];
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
  OwnedArray array(standin::createArrayOfClass(classId, dims.size(), dims.data(), complexity));
  // The host refuses some shapes (sizes whose product overflows before the
  // zero); a host hands over arrays only, never null, so take an empty one.
  if (array == nullptr) array.reset(mxCreateDoubleMatrix(0, 0, mxREAL));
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
