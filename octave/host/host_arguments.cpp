// Reading the host functions' arguments.
#include "octave/host/host_arguments.h"

#include "engine/session_values.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <optional>
#include <utility>

namespace korvalin::octave_host {

namespace {

// Takes its text by value and changes that copy in place. The cast to unsigned char is needed
// because std::tolower is undefined for negative char values, which bytes above 127 can be.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string shortText(double value) { return engine::shortDoubleText(value); }

// The null test comes first, so the later queries never see a null pointer. A char array is
// neither numeric nor logical, so 'a' is refused although it has one element, and an empty array
// fails the element count.
bool isRealScalar(const mxArray *array) {
  return array != nullptr && mxGetNumberOfElements(array) == 1 && !mxIsComplex(array) && !mxIsSparse(array) &&
         (mxIsNumeric(array) || mxIsLogical(array));
}

// An integer-valued real scalar within the int32 range.
std::int32_t integerOf(const mxArray *array, const std::string &argumentName) {
  if (!isRealScalar(array)) throw ArgumentError(argumentName + " must be a real integer scalar (full, not sparse)");
  const double value = mxGetScalar(array);
  // The range test is written as a negated conjunction so that NaN, for which both comparisons are
  // false, is refused as well. 2147483648 fails the range and 2.5 fails the trunc comparison;
  // whatever passes converts to int32 exactly.
  if (!(value >= -2147483648.0 && value <= 2147483647.0) || std::trunc(value) != value) {
    throw ArgumentError(argumentName + " must be an integer within the signed 32-bit range; got " + shortText(value));
  }
  return static_cast<std::int32_t>(value);
}

bool flagOf(const mxArray *array, const std::string &argumentName) {
  if (!isRealScalar(array)) throw ArgumentError(argumentName + " must be true or false");
  const double value = mxGetScalar(array);
  // NaN differs from both 0 and 1, so it is refused here too. A numeric 1 is taken as well as a
  // logical true.
  if (value != 0.0 && value != 1.0) throw ArgumentError(argumentName + " must be true or false");
  return value != 0.0;
}

// The choice named by the text argument (in any case), by the session's names.
template <typename Named>
auto choiceOf(const mxArray *array, const std::string &argumentName, Named named, const std::string &known) {
  // The lookup receives lower-case text, so named must know its choices in lower case. The error
  // below quotes this lowered form, not the user's spelling.
  const std::string given = lower(textOf(array, argumentName.c_str()));
  if (const auto value = named(given)) return *value;
  throw ArgumentError(argumentName + " must be one of " + known + "; got '" + given + "'");
}

}  // namespace

std::string textOf(const mxArray *array, const char *argumentName) {
  // Only more than one row is refused, so a 0x0 char array, which is what '' gives, gets past this
  // test.
  if (array == nullptr || !mxIsChar(array) || mxGetM(array) > 1) {
    throw ArgumentError(std::string(argumentName) + " must be a character row vector (text)");
  }
  char *text = mxArrayToString(array);
  if (text == nullptr) throw ArgumentError(std::string(argumentName) + ": the text could not be read");
  // The buffer from mxArrayToString is the caller's to release, so its characters are copied
  // before mxFree. The copy ends at the first NUL character.
  std::string result(text);
  mxFree(text);
  return result;
}

std::vector<engine::DialogParam> dialogParamsOf(const mxArray *params, const char *argumentName) {
  const std::string name(argumentName);
  if (params == nullptr || !mxIsStruct(params) || mxGetNumberOfElements(params) != 1) {
    throw ArgumentError(name + " must be a 1x1 struct with the fields Kp, Ki, Ksat, Kd, OutLow and OutHigh");
  }
  const int fields = mxGetNumberOfFields(params);
  // This pass refuses unknown fields and the next one missing fields; together they demand exactly
  // the known set. The comparison is case-sensitive, so 'kp' is an unknown field, unlike the
  // option names.
  for (int i = 0; i < fields; ++i) {
    const std::string field = mxGetFieldNameByNumber(params, i);
    if (std::find(std::begin(kParameterNames), std::end(kParameterNames), field) == std::end(kParameterNames)) {
      throw ArgumentError(name + " has a field '" + field +
                          "' the block does not have; its fields are Kp, Ki, Ksat, Kd, OutLow and OutHigh");
    }
  }
  std::vector<engine::DialogParam> values;
  // Walks the known names rather than the struct's fields, so element i of the result belongs to
  // kParameterNames[i] whatever order the user's struct has.
  for (const char *field : kParameterNames) {
    const mxArray *value = mxGetField(params, 0, field);
    if (value == nullptr) throw ArgumentError(name + " has no field '" + field + "'");
    values.push_back(engine::adoptDialogParam(mxDuplicateArray(value)));
  }
  return values;
}

HostOptions hostOptionsOf(int nrhs, const mxArray *prhs[], int first) {
  HostOptions options;
  options.rawModeHint = "with 'Raw', true";
  bool moduleGiven = false;
  // An even count guarantees that prhs[i + 1] exists for every name the loop reads. With first = 3
  // and nrhs = 6, three arguments remain and the call is refused.
  if ((nrhs - first) % 2 != 0) {
    throw ArgumentError("the options must come in name-value pairs; the last name has no value");
  }
  // When an option is given twice, the later pair overwrites the earlier one.
  for (int i = first; i < nrhs; i += 2) {
    // Until the name has been read, an error can only cite its position, counted from 1: with
    // first = 3, i = 5 is option name 2.
    const std::string name = textOf(prhs[i], ("option name " + std::to_string((i - first) / 2 + 1)).c_str());
    const std::string key = lower(name);
    const std::string label = "'" + name + "'";
    const mxArray *value = prhs[i + 1];
    if (key == "fractionlength") {
      options.fractionLength = integerOf(value, label);
    } else if (key == "dispatch") {
      options.dispatch = choiceOf(value, label, engine::dispatchNamed, engine::dispatchNameList());
    } else if (key == "datatypeoverride") {
      options.dataTypeOverride =
          choiceOf(value, label, engine::dataTypeOverrideNamed, engine::dataTypeOverrideNameList());
    } else if (key == "blockpath") {
      options.blockPath = textOf(value, label.c_str());
    } else if (key == "module") {
      moduleGiven = true;
      options.modulePath = textOf(value, label.c_str());
      if (options.modulePath.empty()) throw ArgumentError(label + " must name a module file; got the empty text");
    } else if (key == "raw") {
      options.raw = flagOf(value, label);
    } else {
      throw ArgumentError("unknown option " + label +
                          "; the options are 'Raw', 'FractionLength', 'Dispatch', 'DataTypeOverride', "
                          "'BlockPath' and 'Module'");
    }
  }
  // Resolved after the loop, so the lookup through the dynamic linker runs only when no 'Module'
  // pair was given.
  if (!moduleGiven) options.modulePath = moduleBesideHostFunction();
  return options;
}

std::int32_t widthOf(const mxArray *array, const char *argumentName) {
  const std::int32_t width = integerOf(array, argumentName);
  if (width < 1) throw ArgumentError(std::string(argumentName) + " must be at least 1; got " + std::to_string(width));
  return width;
}

void checkSignal(const mxArray *array, const char *argumentName, bool raw) {
  const std::string name(argumentName);
  if (array == nullptr || mxGetNumberOfDimensions(array) != 2 || mxIsComplex(array)) {
    throw ArgumentError(name + " must be a real matrix");
  }
  // A sparse array holds its stored elements only, not one per row and column.
  if (mxIsSparse(array)) throw ArgumentError(name + " must be a full matrix, not sparse; pass full(" + name + ")");
  // The class must match exactly because callers read the data through a typed pointer without
  // converting it: int32 elements here, doubles in the other mode.
  if (raw && mxGetClassID(array) != mxINT32_CLASS) {
    throw ArgumentError(name + " must be an int32 matrix of stored integers with 'Raw', true");
  }
  if (!raw && !mxIsDouble(array)) {
    throw ArgumentError(name + " must be a double matrix of real values (or int32 stored integers with 'Raw', true)");
  }
}

std::int32_t storedInteger(double value, std::int32_t q, const char *argumentName, std::size_t row,
                           std::size_t column) {
  // A lambda, so the element's name is built only on failure. Row and column arrive zero-based and
  // are shown one-based: argument r with row 2 and column 0 reads r(3,1).
  const auto element = [&] {
    return std::string(argumentName) + "(" + std::to_string(row + 1) + "," + std::to_string(column + 1) + ")";
  };
  const std::optional<std::int32_t> stored = engine::storedIntegerOf(value, q);
  if (!stored) {
    if (std::isnan(value)) throw ArgumentError(element() + " is not a number (NaN)");
    throw ArgumentError(element() + " = " + shortText(value) + " " + engine::outsideQRangeText(q));
  }
  return *stored;
}

std::string moduleBesideHostFunction() {
  Dl_info info{};
  // dladdr reports which loaded file contains this function's own address, and returns 0 when it
  // finds none. The bare file name is then the fallback.
  if (dladdr(reinterpret_cast<void *>(&moduleBesideHostFunction), &info) == 0 || info.dli_fname == nullptr) {
    return "korvalin.mex";
  }
  std::string path(info.dli_fname);
  const std::size_t slash = path.rfind('/');
  // Keeping slash + 1 characters retains the separator: /a/b/host.mex gives /a/b/korvalin.mex. A
  // path without a slash gives just korvalin.mex.
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "korvalin.mex";
}

}  // namespace korvalin::octave_host
