// Arrays of the stand-in host: any class, real or complex, any shape, full
// or sparse.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "standin/mx/mx_host.h"

struct mxArray_tag {
  mxClassID classId;
  bool complex;
  std::vector<mwSize> dims;  // at least two entries, as the host keeps them
  std::size_t elementSize;
  std::size_t count;
  void *real;                // null when count is 0
  void *imag;                // null when real or count is 0
  // A sparse array holds only its stored elements: real and imag have
  // nzmax elements, not count; ir has nzmax row indices, jc n + 1 offsets.
  bool sparse;
  std::size_t nzmax;
  std::vector<mwIndex> ir;
  std::vector<mwIndex> jc;
  // A struct array: its field names, and each element's values, element by
  // element (count * fieldNames.size() entries, null when unset).
  std::vector<std::string> fieldNames;
  std::vector<mxArray *> fields;
};

namespace {

std::size_t elementSizeOf(mxClassID classId) {
  switch (classId) {
    case mxLOGICAL_CLASS: case mxINT8_CLASS: case mxUINT8_CLASS: return 1;
    case mxCHAR_CLASS: case mxINT16_CLASS: case mxUINT16_CLASS: return 2;
    case mxSINGLE_CLASS: case mxINT32_CLASS: case mxUINT32_CLASS: return 4;
    case mxDOUBLE_CLASS: case mxINT64_CLASS: case mxUINT64_CLASS: return 8;
    default: return sizeof(void *);
  }
}

bool isNumericClass(mxClassID classId) {
  return classId >= mxDOUBLE_CLASS && classId <= mxUINT64_CLASS;
}

// Product of the sizes, or false when it does not fit in memory at all.
bool countElements(const std::vector<mwSize> &dims, std::size_t elementSize, std::size_t *count) {
  std::size_t n = 1;
  for (mwSize d : dims) {
    if (d != 0 && n > SIZE_MAX / d) return false;
    n *= d;
  }
  if (n != 0 && elementSize > SIZE_MAX / n) return false;
  *count = n;
  return true;
}

bool holdsNoData(mxClassID classId) { return classId == mxFUNCTION_CLASS || classId == mxUNKNOWN_CLASS; }

mxArray *makeArray(mxClassID classId, mwSize ndim, const mwSize *dims, mxComplexity complexity) {
  std::vector<mwSize> shape(dims, dims + ndim);
  while (shape.size() < 2) shape.push_back(shape.empty() ? 0 : 1);
  while (shape.size() > 2 && shape.back() == 1) shape.pop_back();
  auto *array = new (std::nothrow) mxArray_tag{classId, complexity == mxCOMPLEX, std::move(shape),
                                               elementSizeOf(classId), 0, nullptr, nullptr,
                                               false, 0, {}, {}, {}, {}};
  if (array == nullptr) return nullptr;
  if (!countElements(array->dims, array->elementSize, &array->count)) {
    delete array;
    return nullptr;
  }
  // Function handles and objects hold no data (readableData).
  if (array->count > 0 && !holdsNoData(classId)) {
    array->real = std::calloc(array->count, array->elementSize);
    if (array->complex) array->imag = std::calloc(array->count, array->elementSize);
    if (array->real == nullptr || (array->complex && array->imag == nullptr)) {
      mxDestroyArray(array);
      return nullptr;
    }
  }
  return array;
}

// Function handles and objects hold no data that a module may read: the
// real host aborts the whole process when a module asks for it, and so does
// the stand-in, so that a module that reads before it looks at the class
// fails in every test. (The accessors stay pure: ending the process changes
// nothing that their caller could see afterwards.)
const mxArray *readableData(const mxArray *array, const char *service) {
  if (holdsNoData(array->classId)) {
    std::fprintf(stderr, "stand-in host: %s of a %s, which holds no data: aborting\n", service,
                 array->classId == mxFUNCTION_CLASS ? "function handle" : "object");
    std::abort();
  }
  return array;
}

}  // namespace

extern "C" {

mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID classId,
                              mxComplexity complexity) {
  if (!isNumericClass(classId) && classId != mxLOGICAL_CLASS) return nullptr;
  if (classId == mxLOGICAL_CLASS && complexity == mxCOMPLEX) return nullptr;
  return makeArray(classId, ndim, dims, complexity);
}

mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId, mxComplexity complexity) {
  const mwSize dims[2] = {m, n};
  return mxCreateNumericArray(2, dims, classId, complexity);
}

mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity) {
  return mxCreateNumericMatrix(m, n, mxDOUBLE_CLASS, complexity);
}

mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity) {
  // At least one stored element, as the real host keeps.
  const mwSize stored = std::max<mwSize>(nzmax, 1);
  std::size_t count = 0;
  if (n == SIZE_MAX || !countElements({m, n}, 1, &count)) return nullptr;
  const mwSize storedDims[2] = {stored, 1};
  mxArray *array = makeArray(mxDOUBLE_CLASS, 2, storedDims, complexity);
  if (array == nullptr) return nullptr;
  try {
    array->ir.assign(stored, 0);
    array->jc.assign(n + 1, 0);
  } catch (const std::bad_alloc &) {
    mxDestroyArray(array);
    return nullptr;
  }
  array->dims = {m, n};
  array->count = count;
  array->sparse = true;
  array->nzmax = stored;
  return array;
}

mxArray *mxCreateDoubleScalar(double value) {
  mxArray *array = mxCreateDoubleMatrix(1, 1, mxREAL);
  if (array != nullptr) *static_cast<double *>(array->real) = value;
  return array;
}

mxArray *mxCreateString(const char *text) {
  const std::size_t length = text != nullptr ? std::strlen(text) : 0;
  const mwSize dims[2] = {length > 0 ? 1u : 0u, length};
  mxArray *array = makeArray(mxCHAR_CLASS, 2, dims, mxREAL);
  if (array == nullptr) return nullptr;
  auto *units = static_cast<std::uint16_t *>(array->real);
  for (std::size_t i = 0; i < length; ++i) units[i] = static_cast<unsigned char>(text[i]);
  return array;
}

void mxDestroyArray(mxArray *array) {
  if (array == nullptr) return;
  for (mxArray *value : array->fields) mxDestroyArray(value);
  std::free(array->real);
  std::free(array->imag);
  delete array;
}

mwSize mxGetM(const mxArray *array) { return array->dims[0]; }
mwSize mxGetN(const mxArray *array) {
  // Columns: the product of every dimension after the first.
  mwSize n = 1;
  for (std::size_t i = 1; i < array->dims.size(); ++i) n *= array->dims[i];
  return n;
}
mwSize mxGetNumberOfDimensions(const mxArray *array) { return array->dims.size(); }
const mwSize *mxGetDimensions(const mxArray *array) { return array->dims.data(); }
std::size_t mxGetNumberOfElements(const mxArray *array) { return array->count; }
std::size_t mxGetElementSize(const mxArray *array) { return array->elementSize; }
mxClassID mxGetClassID(const mxArray *array) { return array->classId; }

double *mxGetPr(const mxArray *array) {
  readableData(array, "mxGetPr");
  return array->classId == mxDOUBLE_CLASS ? static_cast<double *>(array->real) : nullptr;
}
double *mxGetPi(const mxArray *array) {
  readableData(array, "mxGetPi");
  return array->classId == mxDOUBLE_CLASS ? static_cast<double *>(array->imag) : nullptr;
}
void *mxGetData(const mxArray *array) {
  // An array with data is readable; only one without (empty, a function
  // handle, an object) needs the class test. A block reads six at every step.
  if (array->real != nullptr) [[likely]] return array->real;
  return readableData(array, "mxGetData")->real;
}
void *mxGetImagData(const mxArray *array) { return readableData(array, "mxGetImagData")->imag; }
mwIndex *mxGetIr(const mxArray *array) {
  return array->sparse ? const_cast<mwIndex *>(array->ir.data()) : nullptr;
}
mwIndex *mxGetJc(const mxArray *array) {
  return array->sparse ? const_cast<mwIndex *>(array->jc.data()) : nullptr;
}
mwSize mxGetNzmax(const mxArray *array) { return array->sparse ? array->nzmax : array->count; }

bool mxIsComplex(const mxArray *array) { return array->complex; }
bool mxIsDouble(const mxArray *array) { return array->classId == mxDOUBLE_CLASS; }
bool mxIsNumeric(const mxArray *array) { return isNumericClass(array->classId); }
bool mxIsLogical(const mxArray *array) { return array->classId == mxLOGICAL_CLASS; }
bool mxIsChar(const mxArray *array) { return array->classId == mxCHAR_CLASS; }
bool mxIsEmpty(const mxArray *array) { return array->count == 0; }
bool mxIsSparse(const mxArray *array) { return array->sparse; }
bool mxIsStruct(const mxArray *array) { return array->classId == mxSTRUCT_CLASS; }

double mxGetScalar(const mxArray *array) {
  readableData(array, "mxGetScalar");
  const char *refused = array->sparse ? "sparse array" : array->count == 0 ? "empty array"
                        : array->classId == mxSTRUCT_CLASS ? "struct" : array->classId == mxCELL_CLASS ? "cell array"
                        : nullptr;
  if (refused != nullptr) {
    std::fprintf(stderr, "stand-in host: mxGetScalar of a %s, which has no scalar: aborting\n", refused);
    std::abort();
  }
  const void *data = array->real;
  switch (array->classId) {
    case mxDOUBLE_CLASS: return *static_cast<const double *>(data);
    case mxSINGLE_CLASS: return *static_cast<const float *>(data);
    case mxINT8_CLASS: return *static_cast<const std::int8_t *>(data);
    case mxUINT8_CLASS: case mxLOGICAL_CLASS: return *static_cast<const std::uint8_t *>(data);
    case mxINT16_CLASS: return *static_cast<const std::int16_t *>(data);
    case mxUINT16_CLASS: case mxCHAR_CLASS: return *static_cast<const std::uint16_t *>(data);
    case mxINT32_CLASS: return *static_cast<const std::int32_t *>(data);
    case mxUINT32_CLASS: return *static_cast<const std::uint32_t *>(data);
    case mxINT64_CLASS: return static_cast<double>(*static_cast<const std::int64_t *>(data));
    case mxUINT64_CLASS: return static_cast<double>(*static_cast<const std::uint64_t *>(data));
    default: return 0.0;
  }
}

char *mxArrayToString(const mxArray *array) {
  if (array->classId != mxCHAR_CLASS) return nullptr;
  const auto *units = static_cast<const std::uint16_t *>(array->real);
  std::string text;
  for (std::size_t i = 0; i < array->count && units[i] != 0; ++i) {
    const unsigned point = units[i];
    if (point < 0x80) {
      text += static_cast<char>(point);
    } else if (point < 0x800) {
      text += static_cast<char>(0xC0 | (point >> 6));
      text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (point >> 12));
      text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  auto *copy = static_cast<char *>(mxCalloc(text.size() + 1, 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

mxArray *mxDuplicateArray(const mxArray *array) {
  auto *copy = new (std::nothrow) mxArray_tag(*array);
  if (copy == nullptr) return nullptr;
  const std::size_t stored = array->sparse ? array->nzmax : array->count;
  copy->real = nullptr;
  copy->imag = nullptr;
  std::fill(copy->fields.begin(), copy->fields.end(), nullptr);
  bool complete = true;
  for (auto [from, to] : {std::pair{array->real, &copy->real}, std::pair{array->imag, &copy->imag}}) {
    if (from == nullptr) continue;
    *to = std::malloc(stored * array->elementSize);
    if (*to == nullptr) {
      complete = false;
      continue;
    }
    std::memcpy(*to, from, stored * array->elementSize);
  }
  for (std::size_t i = 0; i < array->fields.size(); ++i) {
    if (array->fields[i] == nullptr) continue;
    copy->fields[i] = mxDuplicateArray(array->fields[i]);
    complete = complete && copy->fields[i] != nullptr;
  }
  if (!complete) {
    mxDestroyArray(copy);
    return nullptr;
  }
  return copy;
}

mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fieldnames) {
  if (nfields < 0) return nullptr;
  std::vector<std::string> names;
  for (int i = 0; i < nfields; ++i) {
    if (fieldnames[i] == nullptr || fieldnames[i][0] == '\0') return nullptr;
    if (std::find(names.begin(), names.end(), fieldnames[i]) != names.end()) return nullptr;
    names.emplace_back(fieldnames[i]);
  }
  const mwSize dims[2] = {m, n};
  mxArray *array = makeArray(mxSTRUCT_CLASS, 2, dims, mxREAL);
  if (array == nullptr) return nullptr;
  try {
    array->fields.assign(array->count * names.size(), nullptr);
  } catch (const std::bad_alloc &) {
    mxDestroyArray(array);
    return nullptr;
  }
  array->fieldNames = std::move(names);
  return array;
}

int mxGetNumberOfFields(const mxArray *array) { return static_cast<int>(array->fieldNames.size()); }

const char *mxGetFieldNameByNumber(const mxArray *array, int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= array->fieldNames.size()) return nullptr;
  return array->fieldNames[static_cast<std::size_t>(n)].c_str();
}

namespace {

// The slot of the field in element index; null when there is none.
mxArray **fieldSlot(const mxArray *array, mwIndex index, const char *name) {
  if (array->classId != mxSTRUCT_CLASS || index >= array->count || name == nullptr) return nullptr;
  const auto found = std::find(array->fieldNames.begin(), array->fieldNames.end(), name);
  if (found == array->fieldNames.end()) return nullptr;
  const auto field = static_cast<std::size_t>(found - array->fieldNames.begin());
  return const_cast<mxArray **>(&array->fields[index * array->fieldNames.size() + field]);
}

}  // namespace

mxArray *mxGetField(const mxArray *array, mwIndex index, const char *name) {
  mxArray **slot = fieldSlot(array, index, name);
  return slot == nullptr ? nullptr : *slot;
}

void mxSetField(mxArray *array, mwIndex index, const char *name, mxArray *value) {
  if (mxArray **slot = fieldSlot(array, index, name)) *slot = value;
}

}  // extern "C"

namespace korvalin::standin {

mxArray *createArrayOfClass(mxClassID classId, mwSize ndim, const mwSize *dims,
                            mxComplexity complexity) {
  return makeArray(classId, ndim, dims, complexity);
}

}  // namespace korvalin::standin
