// Port fixed-point type registration through the host's fixed-point library,
// and the Data Type Override warning.
#include "fixpt/fixpt_registration.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace korvalin {
namespace {

constexpr char kWordLengthOutOfRange[] =
    "DSP fixed-point infrastructure supports word lengths from 2 to 128 bits, inclusive.";
constexpr char kRegistrationFailed[] = "Error occurred during fixed-point data type registration.";

// The head's one placeholder is the block path.
constexpr char kOverrideWarningHead[] =
    "Blocks in the Oberlane do not support mixed floating-point and fixed-point data types. Therefore, the "
    "Data Type Override setting of the Fixed-Point Settings interface has been ignored for block '%s'. ";
constexpr char kOverrideWarningTail[] =
    "In order for this block to obey the Data Type Override setting, place a Data Type Conversion block "
    "before the input to the first block in the subsystem. Set the output data type of the Data Type "
    "Conversion block to the input data type of the subsystem.";
constexpr char kOverrideWarningFallback[] =
    "Blocks in the Oberlane do not support mixed floating-point and fixed-point data types. Therefore, the "
    "Data Type Override setting of the Fixed-Point Settings interface has been ignored. In order for the "
    "block to obey the Data Type Override setting, place a Data Type Conversion block before the input to "
    "the first block in the subsystem. Set the output data type of the Data Type Conversion block to the "
    "input data type of the subsystem.";

constexpr std::size_t kWarningBufferBytes = 1024;
using WarningBuffer = char[kWarningBufferBytes];

constexpr std::uint32_t kMinWordLength = 2;
constexpr std::uint32_t kMaxWordLength = 128;
constexpr std::int32_t kLibraryReserved = 0;
// Any overrideMode but kFxpOverrideAsAsked applies the override.
constexpr std::int32_t kOverrideApplied = 0;

using SetPortDataType = void (*)(SimStruct *S, std::int32_t port, std::int32_t id);

// The head with the block path and newlines made spaces, then the tail; the
// fallback text when that would not fit the buffer with its terminating zero.
void warnOverrideIgnored(const SimStruct *S, WarningBuffer &buffer) {
  const char *blockPath = getBlockPath(S);
  // The path occupies memory, so its length plus two short constants cannot
  // wrap a size_t.
  const std::size_t headLength = sizeof kOverrideWarningHead - 1 - 2 + std::strlen(blockPath);
  const std::size_t length = headLength + (sizeof kOverrideWarningTail - 1);
  if (length > kWarningBufferBytes - 1) {
    mexWarnMsgTxt(kOverrideWarningFallback);
    return;
  }
  std::snprintf(buffer, kWarningBufferBytes, kOverrideWarningHead, blockPath);
  // Block paths may hold newlines; the head itself has none.
  for (std::size_t i = headLength; i-- > 0;) {
    if (buffer[i] == '\n') buffer[i] = ' ';
  }
  std::snprintf(buffer + headLength, kWarningBufferBytes - headLength, "%s", kOverrideWarningTail);
  mexWarnMsgTxt(buffer);
}

// Registers the type through the library with the override mode and gives
// its id; false, with the block's error set, when the library refuses it or
// registers nothing.
bool registerThroughLibrary(SimStruct *S, const void *blockProperties, std::int32_t wordLength,
                            std::int32_t signedness, std::int32_t exponent, std::int32_t overrideMode,
                            std::int32_t *id) {
  *id = kDataTypeInvalid;
  const char *refusal = fxpDataTypeRegisterFullWithCheck(blockProperties, kLibraryReserved, wordLength, signedness,
                                                         exponent, 1.0, 0.0, overrideMode, id);
  if (refusal != nullptr) {
    setErrorStatus(S, refusal);
    return false;
  }
  if (*id == kDataTypeInvalid) {
    setErrorStatus(S, kRegistrationFailed);
    return false;
  }
  return true;
}

// The body shared by both port directions; setPortDataType is the port's
// setter and buffer the calling function's own warning buffer.
void registerFixedPointType(SimStruct *S, std::int32_t port, std::int32_t wordLength,
                            std::int32_t fractionLength, std::int32_t isSigned,
                            SetPortDataType setPortDataType, WarningBuffer &buffer) {
  if (getSimulationMode(S) == 1) {
    setPortDataType(S, port, kDataTypeDynamic);
    return;
  }
  // Unsigned, so that every negative word length is out of range too.
  const auto bits = static_cast<std::uint32_t>(wordLength);
  if (bits < kMinWordLength || bits > kMaxWordLength) {
    setErrorStatus(S, kWordLengthOutOfRange);
    return;
  }

  alignas(std::max_align_t) unsigned char blockProperties[kFxpBlockPropertiesBytes];
  fxpBlockProp_SetSFun(blockProperties, S);
  const std::int32_t signedness = isSigned == 1 ? 1 : 0;
  // Negated in 32-bit words: a fraction length of INT32_MIN gives the
  // exponent INT32_MIN instead of overflowing.
  const auto exponent = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(fractionLength));

  std::int32_t asAskedId = kDataTypeInvalid;
  if (!registerThroughLibrary(S, blockProperties, wordLength, signedness, exponent, kFxpOverrideAsAsked,
                              &asAskedId)) {
    return;
  }
  setPortDataType(S, port, asAskedId);

  // The type the override would make of it; only compared, never set.
  std::int32_t overriddenId = kDataTypeInvalid;
  if (!registerThroughLibrary(S, blockProperties, wordLength, signedness, exponent, kOverrideApplied,
                              &overriddenId)) {
    return;
  }
  if (overriddenId != asAskedId) warnOverrideIgnored(S, buffer);
}

}  // namespace

void registerInputFixedPointType(SimStruct *S, std::int32_t port, std::int32_t wordLength,
                                 std::int32_t fractionLength, std::int32_t isSigned) {
  static WarningBuffer warning;
  registerFixedPointType(S, port, wordLength, fractionLength, isSigned, setInputPortDataType, warning);
}

void registerOutputFixedPointType(SimStruct *S, std::int32_t port, std::int32_t wordLength,
                                  std::int32_t fractionLength, std::int32_t isSigned) {
  static WarningBuffer warning;
  registerFixedPointType(S, port, wordLength, fractionLength, isSigned, setOutputPortDataType, warning);
}

}  // namespace korvalin
