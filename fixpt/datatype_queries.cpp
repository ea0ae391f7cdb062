// Data type property queries over the built-in ids and the host's
// fixed-point property records.
#include "fixpt/datatype_queries.h"

#include <bit>

#include "fixpt/fraction_length.h"

namespace korvalin {
namespace {

using fixpt_internal::isBuiltIn;
using fixpt_internal::isRegisteredFixedPoint;
using fixpt_internal::recordOrMessage;

constexpr char kSignedQueryFailed[] =
    "Error occurred querying whether data type is signed, possibly due to an invalid data type or a missing "
    "fixed-point license.";
constexpr char kUnitSlopeQueryFailed[] =
    "Error occurred querying whether data type has unit slope, possibly due to an invalid data type or a "
    "missing fixed-point license.";
constexpr char kZeroBiasQueryFailed[] =
    "Error occurred querying whether data type has zero bias, possibly due to an invalid data type or a "
    "missing fixed-point license.";
constexpr char kWordLengthQueryFailed[] =
    "Error occurred getting data type word length, possibly due to an invalid data type or a missing "
    "fixed-point license.";
constexpr std::uint64_t kOnePointZeroBits = 0x3FF0000000000000u;
constexpr std::int32_t kWordLengthWithoutSizeOperation = -8;

// 8 bits per byte of the host's size. Computed in 32-bit words and read back
// as signed, so an absurd size wraps instead of overflowing.
std::int32_t wordLengthFromSize(const SimStruct *S, std::int32_t id) {
  if (!hostProvidesDataTypeSize(S)) return kWordLengthWithoutSizeOperation;
  return static_cast<std::int32_t>(8u * static_cast<std::uint32_t>(getDataTypeSize(S, id)));
}

}  // namespace

bool isInputDynamicallyTyped(const SimStruct *S, std::int32_t port) {
  return getInputPortDataType(S, port) == kDataTypeDynamic;
}

bool isOutputDynamicallyTyped(const SimStruct *S, std::int32_t port) {
  return getOutputPortDataType(S, port) == kDataTypeDynamic;
}

bool isFixedPointType(SimStruct *S, std::int32_t id) {
  if (isBuiltIn(id)) return id >= kDataTypeInt8 && id <= kDataTypeUint32;
  return isRegisteredFixedPoint(S, id);
}

bool isInputFixedPoint(SimStruct *S, std::int32_t port) { return isFixedPointType(S, getInputPortDataType(S, port)); }

bool isOutputFixedPoint(SimStruct *S, std::int32_t port) {
  return isFixedPointType(S, getOutputPortDataType(S, port));
}

bool isSignedType(SimStruct *S, std::int32_t id) {
  if (isBuiltIn(id)) {
    return id == kDataTypeDouble || id == kDataTypeSingle || id == kDataTypeInt8 || id == kDataTypeInt16 ||
           id == kDataTypeInt32;
  }
  if (!isRegisteredFixedPoint(S, id)) return false;
  const FixptProperties *record = recordOrMessage(S, id, kSignedQueryFailed);
  return record != nullptr && record->isSigned != 0;
}

bool hasUnitSlope(SimStruct *S, std::int32_t id) {
  if (isBuiltIn(id) || !isRegisteredFixedPoint(S, id)) return true;
  const FixptProperties *record = recordOrMessage(S, id, kUnitSlopeQueryFailed);
  // Exactly 1.0: no tolerance, so one ulp above fails.
  return record == nullptr || std::bit_cast<std::uint64_t>(record->fractionalSlope) == kOnePointZeroBits;
}

bool hasZeroBias(SimStruct *S, std::int32_t id) {
  if (isBuiltIn(id) || !isRegisteredFixedPoint(S, id)) return true;
  const FixptProperties *record = recordOrMessage(S, id, kZeroBiasQueryFailed);
  // A floating-point comparison: -0.0 is zero, NaN is not.
  return record == nullptr || record->bias == 0.0;
}

bool isSignedPow2FixedPoint(SimStruct *S, std::int32_t id) {
  return isFixedPointType(S, id) && hasZeroBias(S, id) && hasUnitSlope(S, id) && isSignedType(S, id);
}

bool isInputSignedPow2FixedPoint(SimStruct *S, std::int32_t port, std::int32_t wordLength) {
  const std::int32_t id = getInputPortDataType(S, port);
  return isSignedPow2FixedPoint(S, id) && getWordLength(S, id) == wordLength;
}

bool isOutputSignedPow2FixedPoint(SimStruct *S, std::int32_t port, std::int32_t wordLength) {
  const std::int32_t id = getOutputPortDataType(S, port);
  return isSignedPow2FixedPoint(S, id) && getWordLength(S, id) == wordLength;
}

std::int32_t getWordLength(SimStruct *S, std::int32_t id) {
  if (isBuiltIn(id) || !isRegisteredFixedPoint(S, id)) return wordLengthFromSize(S, id);
  const FixptProperties *record = recordOrMessage(S, id, kWordLengthQueryFailed);
  return record != nullptr ? std::int32_t{record->wordLength} : 0;
}

std::int32_t getFractionLength(SimStruct *S, std::int32_t id) { return fractionLengthOfType(S, id); }

std::int32_t getInputFractionLength(SimStruct *S, std::int32_t port) {
  return fractionLengthOfType(S, getInputPortDataType(S, port));
}

std::int32_t getOutputFractionLength(SimStruct *S, std::int32_t port) {
  return fractionLengthOfType(S, getOutputPortDataType(S, port));
}

}  // namespace korvalin
