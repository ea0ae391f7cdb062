// Questions the block asks about host data types: fixed-point or not, sign,
// scaling, word length and fraction length, of an id or of a port's type.
//
// Ids below 9 are answered by fixed rules; registered ids are looked up with
// getFixptProperties, anew on every query. A query never stops its caller:
// when the host cannot answer it sets the block's error status to its own
// message and returns a fixed value (false for isFixedPointType,
// isSignedType and the signed power-of-two checks, true for hasUnitSlope and
// hasZeroBias, 0 for getWordLength, -999 for getFractionLength).
#pragma once

#include <cstdint>

#include "host/simstruct.h"

namespace korvalin {

// The port's data type id is -1; no host query.
bool isInputDynamicallyTyped(const SimStruct *S, std::int32_t port);
bool isOutputDynamicallyTyped(const SimStruct *S, std::int32_t port);

// The built-in integers (2 to 7) and registered types of class 0 or 4.
bool isFixedPointType(SimStruct *S, std::int32_t id);
bool isInputFixedPoint(SimStruct *S, std::int32_t port);
bool isOutputFixedPoint(SimStruct *S, std::int32_t port);

bool isSignedType(SimStruct *S, std::int32_t id);
// Fractional slope exactly 1.0; bias == 0.0 (-0.0 passes, NaN fails). True
// for every type that is not a registered fixed-point type.
bool hasUnitSlope(SimStruct *S, std::int32_t id);
bool hasZeroBias(SimStruct *S, std::int32_t id);
// Fixed-point, zero bias, unit slope and signed, asked in that order.
bool isSignedPow2FixedPoint(SimStruct *S, std::int32_t id);
// isSignedPow2FixedPoint of the port's type, and then its word length is wordLength.
bool isInputSignedPow2FixedPoint(SimStruct *S, std::int32_t port, std::int32_t wordLength);
bool isOutputSignedPow2FixedPoint(SimStruct *S, std::int32_t port, std::int32_t wordLength);

// In bits: the record's word length for a registered fixed-point type,
// otherwise 8 times the host's size (-8 when the host has no size operation).
std::int32_t getWordLength(SimStruct *S, std::int32_t id);
// The negated fixed exponent of a registered fixed-point type, otherwise 0.
std::int32_t getFractionLength(SimStruct *S, std::int32_t id);
std::int32_t getInputFractionLength(SimStruct *S, std::int32_t port);
std::int32_t getOutputFractionLength(SimStruct *S, std::int32_t port);

}  // namespace korvalin
