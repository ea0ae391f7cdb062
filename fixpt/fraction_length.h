// The fraction length of a data type, inline: the controller asks for its
// output's at every step. getFractionLength and its port variants
// (fixpt/datatype_queries.h) are this function.
#pragma once

#include <cstdint>

#include "host/simstruct.h"

namespace korvalin {

namespace fixpt_internal {

inline constexpr char kFixedPointQueryFailed[] =
    "Error occurred querying whether data type is fixed-point, possibly due to an invalid data type or a "
    "missing fixed-point license.";
inline constexpr char kFractionLengthQueryFailed[] =
    "Error occurred getting data type fraction length, possibly due to an invalid data type or a missing "
    "fixed-point license.";

inline constexpr std::int32_t kFractionLengthUnknown = -999;

[[gnu::always_inline]] inline bool isBuiltIn(std::int32_t id) { return id < kFirstRegisteredDataType; }

// The host's record for the id, or null after setting the query's message.
[[gnu::always_inline]] inline const FixptProperties *recordOrMessage(SimStruct *S, std::int32_t id,
                                                                     const char *message) {
  const FixptProperties *record = getFixptProperties(S, id);
  if (record == nullptr) [[unlikely]] setErrorStatus(S, message);
  return record;
}

// isFixedPointType for a registered id: the first host query of every
// question about such an id.
[[gnu::always_inline]] inline bool isRegisteredFixedPoint(SimStruct *S, std::int32_t id) {
  const FixptProperties *record = recordOrMessage(S, id, kFixedPointQueryFailed);
  return record != nullptr && (record->typeClass == 0 || record->typeClass == 4);
}

}  // namespace fixpt_internal

// The negated fixed exponent of a registered fixed-point type, otherwise 0;
// -999 when the host answers the fixed-point question but then has no
// record. Two host queries for a registered id, as for every question about
// one: whether it is fixed-point, and then its exponent.
[[gnu::always_inline]] inline std::int32_t fractionLengthOfType(SimStruct *S, std::int32_t id) {
  using namespace fixpt_internal;
  if (isBuiltIn(id) || !isRegisteredFixedPoint(S, id)) return 0;
  const FixptProperties *record = recordOrMessage(S, id, kFractionLengthQueryFailed);
  if (record == nullptr) [[unlikely]] return kFractionLengthUnknown;
  // Negated in 32-bit words: an exponent of INT32_MIN gives INT32_MIN back
  // instead of overflowing.
  return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(record->fixedExponent));
}

}  // namespace korvalin
