// The host's array and error services (libmx, libmex), as a MEX module sees
// them. The stand-in host implements them (standin/mx); a module built for
// GNU Octave sees Octave's declarations instead (host/host_api.h chooses).
//
// Ownership follows the host: arrays and mxCalloc memory belong to the host.
// Memory from mxCalloc, and arrays not handed back as results, are released
// by the host when the MEX call that made them returns.
#pragma once

#include <cstddef>
#include <cstdint>

// libmx and libmex are two DLLs on Windows: each exports its own functions
// and imports the other's, so each has its own macro.
#if defined(_WIN32)
#if defined(KORVALIN_BUILDING_LIBMX)
#define KORVALIN_MX_API __declspec(dllexport)
#else
#define KORVALIN_MX_API __declspec(dllimport)
#endif
#if defined(KORVALIN_BUILDING_LIBMEX)
#define KORVALIN_MEX_API __declspec(dllexport)
#else
#define KORVALIN_MEX_API __declspec(dllimport)
#endif
#else
#define KORVALIN_MX_API __attribute__((visibility("default")))
#define KORVALIN_MEX_API __attribute__((visibility("default")))
#endif

// The array accessors only read the array: pure, so that a caller may keep
// what it read of other memory across their calls (a block reads six
// parameters at every step). Where GCC targets x86 ELF they are also called
// through the GOT entry directly rather than through a PLT stub, as -fno-plt
// would do; they remain calls into the library.
#if defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && (defined(__x86_64__) || defined(__i386__))
#define KORVALIN_MX_ACCESSOR KORVALIN_MX_API __attribute__((pure, noplt))
#elif defined(__GNUC__)
#define KORVALIN_MX_ACCESSOR KORVALIN_MX_API __attribute__((pure))
#else
#define KORVALIN_MX_ACCESSOR KORVALIN_MX_API
#endif

typedef std::size_t mwSize;
typedef std::size_t mwIndex;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

// Opaque to modules; the host defines it.
typedef struct mxArray_tag mxArray;

extern "C" {

// Zeroed storage for n elements of the given size; null when n * size
// overflows or memory runs out. Released by the host when the call returns.
KORVALIN_MX_API void *mxCalloc(std::size_t n, std::size_t size);
// Releases mxCalloc storage early; null is ignored.
KORVALIN_MX_API void mxFree(void *ptr);

// A real or complex double matrix of m rows and n columns, zeroed.
KORVALIN_MX_API mxArray *mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
// A zeroed array of any numeric or logical class and any shape.
KORVALIN_MX_API mxArray *mxCreateNumericArray(mwSize ndim, const mwSize *dims, mxClassID classId,
                                              mxComplexity complexity);
KORVALIN_MX_API mxArray *mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classId,
                                               mxComplexity complexity);
KORVALIN_MX_API mxArray *mxCreateDoubleScalar(double value);
// A sparse double matrix of m rows and n columns with room for nzmax stored
// elements (at least one), all zero: its data, mxGetIr and mxGetJc hold the
// stored elements only, not m * n of them.
KORVALIN_MX_API mxArray *mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity);
// A 1-by-n char array holding the text (one 16-bit unit per byte).
KORVALIN_MX_API mxArray *mxCreateString(const char *text);
// Releases an array; null is ignored.
KORVALIN_MX_API void mxDestroyArray(mxArray *array);

KORVALIN_MX_ACCESSOR mwSize mxGetM(const mxArray *array);
KORVALIN_MX_ACCESSOR mwSize mxGetN(const mxArray *array);
KORVALIN_MX_ACCESSOR mwSize mxGetNumberOfDimensions(const mxArray *array);
KORVALIN_MX_ACCESSOR const mwSize *mxGetDimensions(const mxArray *array);
KORVALIN_MX_ACCESSOR std::size_t mxGetNumberOfElements(const mxArray *array);
KORVALIN_MX_ACCESSOR std::size_t mxGetElementSize(const mxArray *array);
KORVALIN_MX_ACCESSOR mxClassID mxGetClassID(const mxArray *array);

// Real and imaginary data. mxGetPr/mxGetPi give null unless the array is of
// the double class; mxGetPi and mxGetImagData give null for a real array.
// Every data pointer is null for an empty full array. A function handle or
// an object has no data: asking for it aborts the process, as the real host
// does.
KORVALIN_MX_ACCESSOR double *mxGetPr(const mxArray *array);
KORVALIN_MX_ACCESSOR double *mxGetPi(const mxArray *array);
KORVALIN_MX_ACCESSOR void *mxGetData(const mxArray *array);
KORVALIN_MX_ACCESSOR void *mxGetImagData(const mxArray *array);
// The row index of each stored element and the offset of each column's first
// one (n + 1 entries) of a sparse array; null for a full array.
KORVALIN_MX_ACCESSOR mwIndex *mxGetIr(const mxArray *array);
KORVALIN_MX_ACCESSOR mwIndex *mxGetJc(const mxArray *array);
// Room for stored elements of a sparse array; the element count of a full one.
KORVALIN_MX_ACCESSOR mwSize mxGetNzmax(const mxArray *array);

KORVALIN_MX_ACCESSOR bool mxIsComplex(const mxArray *array);
KORVALIN_MX_ACCESSOR bool mxIsDouble(const mxArray *array);
KORVALIN_MX_ACCESSOR bool mxIsNumeric(const mxArray *array);
KORVALIN_MX_ACCESSOR bool mxIsLogical(const mxArray *array);
KORVALIN_MX_ACCESSOR bool mxIsChar(const mxArray *array);
KORVALIN_MX_ACCESSOR bool mxIsEmpty(const mxArray *array);
KORVALIN_MX_ACCESSOR bool mxIsSparse(const mxArray *array);
KORVALIN_MX_ACCESSOR bool mxIsStruct(const mxArray *array);

// The value of the first element as a double: the real part, a char's code,
// a logical's 0 or 1. The host gives no scalar of a sparse, empty, struct or
// cell array, nor of a function handle or an object; the stand-in aborts on
// such a request, as it does for data that is not there.
KORVALIN_MX_API double mxGetScalar(const mxArray *array);
// The text of a char array, its elements in column order up to the first
// zero, as UTF-8 in mxCalloc storage; null for an array of another class.
KORVALIN_MX_API char *mxArrayToString(const mxArray *array);
// A deep copy of any array (the fields of a struct included); null when
// memory runs out.
KORVALIN_MX_API mxArray *mxDuplicateArray(const mxArray *array);

// A struct array of m rows and n columns with the given field names, every
// field of every element unset; null for a repeated or empty name.
KORVALIN_MX_API mxArray *mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char **fieldnames);
// Fields of a struct array, 0 for any other array, and the name of field
// number n from 0 (null beyond the last).
KORVALIN_MX_ACCESSOR int mxGetNumberOfFields(const mxArray *array);
KORVALIN_MX_ACCESSOR const char *mxGetFieldNameByNumber(const mxArray *array, int n);
// The field's value in element index; null when the array is no struct, the
// element or the field does not exist, or the field is unset.
KORVALIN_MX_ACCESSOR mxArray *mxGetField(const mxArray *array, mwIndex index, const char *name);
// Sets the field of element index; the struct owns the value from then on
// (a value set before is not destroyed, as with the real host). Ignored
// when there is no such element or field.
KORVALIN_MX_API void mxSetField(mxArray *array, mwIndex index, const char *name, mxArray *value);

// Raises the text as the error of the current MEX call. Does not return: the
// host unwinds to the boundary of the call and reports the text there.
[[noreturn]] KORVALIN_MEX_API void mexErrMsgTxt(const char *text);
// Shows the text through the host's warning channel and returns.
KORVALIN_MEX_API void mexWarnMsgTxt(const char *text);

}  // extern "C"
