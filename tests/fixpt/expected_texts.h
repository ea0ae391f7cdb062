// The block's error and warning texts as users read them, written out here
// independently of the code that produces them.
#pragma once

namespace korvalin::testing {

// Data type queries that the host could not answer.
inline constexpr char kFixedPointQueryText[] =
    "Error occurred querying whether data type is fixed-point, possibly due to an invalid data type or a "
    "missing fixed-point license.";
inline constexpr char kSignedQueryText[] =
    "Error occurred querying whether data type is signed, possibly due to an invalid data type or a missing "
    "fixed-point license.";
inline constexpr char kUnitSlopeQueryText[] =
    "Error occurred querying whether data type has unit slope, possibly due to an invalid data type or a "
    "missing fixed-point license.";
inline constexpr char kZeroBiasQueryText[] =
    "Error occurred querying whether data type has zero bias, possibly due to an invalid data type or a "
    "missing fixed-point license.";
inline constexpr char kWordLengthQueryText[] =
    "Error occurred getting data type word length, possibly due to an invalid data type or a missing "
    "fixed-point license.";
inline constexpr char kFractionLengthQueryText[] =
    "Error occurred getting data type fraction length, possibly due to an invalid data type or a missing "
    "fixed-point license.";

// Port type registration.
inline constexpr char kWordLengthRangeText[] =
    "DSP fixed-point infrastructure supports word lengths from 2 to 128 bits, inclusive.";
inline constexpr char kRegistrationFailedText[] = "Error occurred during fixed-point data type registration.";
// The override warning around the block path, and the text without it.
inline constexpr char kOverrideWarningBeforePath[] =
    "Blocks in the Oberlane do not support mixed floating-point and fixed-point data types. Therefore, the "
    "Data Type Override setting of the Fixed-Point Settings interface has been ignored for block '";
inline constexpr char kOverrideWarningAfterPath[] =
    "'. In order for this block to obey the Data Type Override setting, place a Data Type Conversion block "
    "before the input to the first block in the subsystem. Set the output data type of the Data Type "
    "Conversion block to the input data type of the subsystem.";
inline constexpr char kOverrideWarningWithoutPath[] =
    "Blocks in the Oberlane do not support mixed floating-point and fixed-point data types. Therefore, the "
    "Data Type Override setting of the Fixed-Point Settings interface has been ignored. In order for the "
    "block to obey the Data Type Override setting, place a Data Type Conversion block before the input to "
    "the first block in the subsystem. Set the output data type of the Data Type Conversion block to the "
    "input data type of the subsystem.";

// Port data type rules.
inline constexpr char kInputNotSigned32Text[] =
    "Input must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";
inline constexpr char kOutputNotSigned32Text[] =
    "Output must be signed 32-bit fixed-point (with zero bias and power-of-two slope).";
inline constexpr char kInputFractionLengthText[] = "The input fraction length has to be between 1 and 29 (inclusive)";
inline constexpr char kInputNotFixedPointText[] = "Input must be fixed-point.";
inline constexpr char kOutputNotFixedPointText[] = "Output must be fixed-point.";

}  // namespace korvalin::testing
