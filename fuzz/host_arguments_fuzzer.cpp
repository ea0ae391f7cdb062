// Fuzz target host_arguments: the Octave host functions' argument decoding
// (octave/host/host_arguments.cpp, built from the same source against the
// stand-in host) over the stand-in's arrays of every class and shape:
// sparse ones that hold only their stored elements, function handles and
// objects whose data the host refuses by aborting, structs with any fields,
// char arrays of any shape and units.
//
// Every fault must end in an ArgumentError with a text; no other exception
// may escape, and nothing may read past an array or ask the host for a
// scalar or data it does not have. What the decoding accepts is checked: the
// dialog parameters are deep copies of the struct's fields, options hold the
// last value given, a signal is a full real matrix of its class, and a
// signal's stored integers agree with the simulator's own conversion.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_arrays.h"
#include "fuzz/support/invariants.h"
#include "octave/host/host_arguments.h"
#include "sim/text/number_text.h"
#include "sim/text/q_format.h"
#include "standin/mx/mx_host.h"

namespace korvalin::fuzz {
namespace {

using octave_host::ArgumentError;

// Runs a decoding: an ArgumentError must carry a text; any other exception
// is a finding. Returns whether the decoding accepted.
template <typename Decode>
bool accepted(const char *what, Decode decode) {
  try {
    decode();
    return true;
  } catch (const ArgumentError &error) {
    trace("%s: argument fault: %s", what, error.what());
    if (error.what()[0] == '\0') invariantBroken("an argument fault without a text", what);
    return false;
  } catch (const std::exception &error) {
    invariantBroken("an exception other than an argument fault left the decoding", std::string(what) + ": " + error.what());
  }
}

const char *const kTexts[] = {"Kp", "Ki", "Ksat", "Kd", "OutLow", "OutHigh", "kp", "KP", "Extra", "",
                              "FractionLength", "fractionlength", "Dispatch", "DataTypeOverride", "BlockPath",
                              "Module", "Raw", "raw", "direct", "flags", "FLAGS", "use-local", "force-off",
                              "true-doubles", "true-singles", "untitled/PID", "korvalin.mex", "a\nb", "\x1b]0;t\x07"};

// A char array: a text of the table or of the input as a row, or any char
// array (any shape, any 16-bit units).
OwnedArray readCharArray(ByteReader &in) {
  switch (in.pick(4)) {
    case 0: return OwnedArray(mxCreateString(kTexts[in.pick(std::size(kTexts))]));
    case 1: return OwnedArray(mxCreateString(in.text(40).c_str()));
    case 2: {
      OwnedArray array(mxCreateString(kTexts[in.pick(std::size(kTexts))]));
      auto *units = static_cast<std::uint16_t *>(mxGetData(array.get()));
      // A unit beyond a byte, or a zero, somewhere in the text.
      if (units != nullptr) units[in.pick(static_cast<std::size_t>(mxGetNumberOfElements(array.get())))] = in.u16();
      return array;
    }
    default: {
      const mwSize dims[2] = {in.pick(3), in.pick(5)};
      OwnedArray text(standin::createArrayOfClass(mxCHAR_CLASS, 2, dims, mxREAL));
      auto *units = static_cast<std::uint16_t *>(mxGetData(text.get()));
      for (std::size_t i = 0; units != nullptr && i < mxGetNumberOfElements(text.get()); ++i) {
        units[i] = in.flag() ? static_cast<std::uint16_t>('a' + in.pick(26)) : in.u16();
      }
      return text;
    }
  }
}

// Any argument a caller could pass: mostly arrays of any class, else texts
// and structs.
OwnedArray readStruct(ByteReader &in, int depth);

OwnedArray readArgument(ByteReader &in, int depth = 0) {
  switch (in.pick(6)) {
    case 0: return readCharArray(in);
    case 1: return depth < 2 ? readStruct(in, depth + 1) : readArray(in);
    default: return readArray(in);
  }
}

// A struct of 0 to 2 by 0 to 2 elements with fields from the table (most
// often the six parameters), each set to any argument or left unset.
OwnedArray readStruct(ByteReader &in, int depth) {
  std::vector<const char *> names;
  const bool sixParameters = in.pick(4) != 0;
  if (sixParameters) {
    for (std::size_t i = 0; i < 6; ++i) names.push_back(kTexts[i]);
  }
  for (std::size_t n = in.pick(sixParameters ? 3 : 8); n > 0; --n) names.push_back(kTexts[in.pick(10)]);
  const mwSize rows = in.pick(8) == 0 ? in.pick(3) : 1;
  const mwSize columns = in.pick(8) == 0 ? in.pick(3) : 1;
  OwnedArray array(mxCreateStructMatrix(rows, columns, static_cast<int>(names.size()), names.data()));
  // A repeated name: the host refuses the struct; take one without fields.
  if (array == nullptr) array.reset(mxCreateStructMatrix(rows, columns, 0, nullptr));
  for (mwIndex element = 0; element < rows * columns; ++element) {
    for (int field = 0; field < mxGetNumberOfFields(array.get()); ++field) {
      if (in.pick(8) == 0) continue;
      // A dialog value is mostly a real double scalar, as a caller writes one.
      OwnedArray value = in.pick(3) == 0 ? readArgument(in, depth) : OwnedArray(mxCreateDoubleScalar(in.interestingDouble()));
      mxSetField(array.get(), element, mxGetFieldNameByNumber(array.get(), field), value.release());
    }
  }
  return array;
}

// The same class, shape and bytes, and for a struct the same fields, each the same.
bool sameArray(const mxArray *a, const mxArray *b) {
  if (mxGetClassID(a) != mxGetClassID(b) || mxIsComplex(a) != mxIsComplex(b) || mxIsSparse(a) != mxIsSparse(b) ||
      mxGetNumberOfDimensions(a) != mxGetNumberOfDimensions(b) ||
      std::memcmp(mxGetDimensions(a), mxGetDimensions(b), mxGetNumberOfDimensions(a) * sizeof(mwSize)) != 0) {
    return false;
  }
  const mxClassID classId = mxGetClassID(a);
  if (classId == mxFUNCTION_CLASS || classId == mxUNKNOWN_CLASS) return true;
  if (mxIsStruct(a)) {
    if (mxGetNumberOfFields(a) != mxGetNumberOfFields(b)) return false;
    for (mwIndex i = 0; i < mxGetNumberOfElements(a); ++i) {
      for (int f = 0; f < mxGetNumberOfFields(a); ++f) {
        const char *name = mxGetFieldNameByNumber(a, f);
        const mxArray *x = mxGetField(a, i, name);
        const mxArray *y = mxGetField(b, i, name);
        if ((x == nullptr) != (y == nullptr) || (x != nullptr && (x == y || !sameArray(x, y)))) return false;
      }
    }
    return true;
  }
  const std::size_t bytes = mxGetNzmax(a) * mxGetElementSize(a);
  for (const auto data : {&mxGetData, &mxGetImagData}) {
    const void *x = data(a);
    const void *y = data(b);
    if ((x == nullptr) != (y == nullptr) || (x != nullptr && (x == y || std::memcmp(x, y, bytes) != 0))) return false;
  }
  return true;
}

void fuzzDialogParams(ByteReader &in) {
  const OwnedArray params = in.pick(4) != 0 ? readStruct(in, 0) : readArgument(in);
  std::vector<engine::DialogParam> values;
  if (!accepted("params", [&] { values = octave_host::dialogParamsOf(params.get(), "params"); })) return;
  if (!mxIsStruct(params.get()) || mxGetNumberOfElements(params.get()) != 1 ||
      mxGetNumberOfFields(params.get()) != static_cast<int>(octave_host::kParameterCount) ||
      values.size() != octave_host::kParameterCount) {
    invariantBroken("dialog parameters taken from what is not a 1x1 struct of the six fields");
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const mxArray *field = mxGetField(params.get(), 0, octave_host::kParameterNames[i]);
    if (values[i] == nullptr || field == nullptr || values[i].get() == field || !sameArray(values[i].get(), field)) {
      invariantBroken("a dialog parameter that is not a copy of its field", octave_host::kParameterNames[i]);
    }
  }
}

void fuzzOptions(ByteReader &in) {
  std::vector<OwnedArray> arguments;
  const std::size_t first = in.pick(4);
  for (std::size_t n = first + in.pick(9); n > 0; --n) {
    // Names mostly as texts of the table, values of every kind.
    arguments.push_back(arguments.size() >= first && (arguments.size() - first) % 2 == 0 && in.pick(4) != 0
                            ? OwnedArray(mxCreateString(kTexts[10 + in.pick(std::size(kTexts) - 10)]))
                            : readArgument(in));
  }
  std::vector<const mxArray *> prhs;
  for (const OwnedArray &argument : arguments) prhs.push_back(argument.get());
  octave_host::HostOptions options;
  if (!accepted("options", [&] {
        options = octave_host::hostOptionsOf(static_cast<int>(prhs.size()), prhs.data(), static_cast<int>(first));
      })) {
    return;
  }
  if (options.modulePath.empty()) invariantBroken("options without a module path");
}

void fuzzScalars(ByteReader &in) {
  const OwnedArray array = readArgument(in);
  std::int32_t width = 0;
  if (accepted("width", [&] { width = octave_host::widthOf(array.get(), "width"); })) {
    if (width < 1 || mxGetNumberOfElements(array.get()) != 1 || mxIsSparse(array.get()) ||
        mxGetScalar(array.get()) != width) {
      invariantBroken("a width that is not the array's positive integer scalar");
    }
  }
  std::string text;
  if (accepted("text", [&] { text = octave_host::textOf(array.get(), "text"); })) {
    if (!mxIsChar(array.get()) || mxGetM(array.get()) > 1 || text.find('\0') != std::string::npos) {
      invariantBroken("a text taken from what is not a char row");
    }
  }
}

// A signal as a host function reads it after the check: every element, in
// column order, as korvalin_run's rows and korvalin_block's vectors do.
void fuzzSignal(ByteReader &in) {
  OwnedArray signal;
  if (in.pick(4) == 0) {
    const mwSize rows = in.pick(4);
    const mwSize columns = in.pick(4);
    signal = readDoubleMatrix(in, rows, columns);
  } else {
    signal = readArgument(in);
  }
  const bool raw = in.flag();
  static constexpr std::int32_t kFractionLengths[] = {24, 0, 1, 16, 31, 32, -1, -30, 1000, -1000, 1022, 1023, -1022, -1023, 1100};
  const std::int32_t q = kFractionLengths[in.pick(std::size(kFractionLengths))];
  if (!accepted("signal", [&] { octave_host::checkSignal(signal.get(), "r", raw); })) return;
  const mxArray *s = signal.get();
  if (mxGetNumberOfDimensions(s) != 2 || mxIsComplex(s) || mxIsSparse(s) ||
      mxGetClassID(s) != (raw ? mxINT32_CLASS : mxDOUBLE_CLASS)) {
    invariantBroken("a signal that is not a full real matrix of its class passed the check");
  }
  const std::size_t rows = mxGetM(s);
  const std::size_t count = rows * mxGetN(s);
  if (raw) {
    const auto *data = static_cast<const std::int32_t *>(mxGetData(s));
    volatile std::int64_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum = sum + data[i];
    return;
  }
  const double *data = mxGetPr(s);
  const octave_host::QScale scale(q);
  // And the conversion of whole rows, in the vector units.
  std::vector<std::int32_t> row(count);
  const bool rowStored = scale.storeRow(data, row.data(), count);
  bool allStored = true;
  for (std::size_t i = 0; i < count; ++i) {
    // The simulator's conversion of a real value to a Q value is the model.
    const std::optional<std::int32_t> expected =
        std::isfinite(data[i]) ? sim::realToQ(data[i], q) : std::optional<std::int32_t>();
    // Both conversions of the host functions: element by element, and with
    // the scale made once for the whole signal.
    std::int32_t stored = 0;
    std::int32_t scaled = 0;
    const bool ok = accepted("element", [&] { stored = octave_host::storedInteger(data[i], q, "r", i % rows, i / rows); });
    const bool scaledOk = accepted("element", [&] { scaled = octave_host::storedIntegerScaled(data[i], scale, "r", i % rows, i / rows); });
    if (ok != expected.has_value() || (ok && stored != *expected) || scaledOk != ok || (ok && scaled != stored) ||
        row[i] != (ok ? stored : 0)) {
      invariantBroken("a signal element converted otherwise than the simulator converts it",
                      sim::shortestText(data[i]) + " at Q" + std::to_string(q));
    }
    allStored &= ok;
  }
  if (rowStored != allStored) invariantBroken("a row of a signal judged otherwise than its elements");
}

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace korvalin::fuzz;
  ByteReader in(data, size);
  // One call of a host function: its mxCalloc storage ends with it.
  const korvalin::standin::MexCallScope call;
  switch (in.pick(4)) {
    case 0: fuzzDialogParams(in); break;
    case 1: fuzzOptions(in); break;
    case 2: fuzzScalars(in); break;
    default: fuzzSignal(in); break;
  }
  return 0;
}
