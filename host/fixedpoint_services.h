// The host's fixed-point library (libfixedpoint), as a module sees it. The
// stand-in host implements it (standin/fixedpoint).
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(KORVALIN_FIXEDPOINT_STATIC)
#if defined(KORVALIN_BUILDING_FIXEDPOINT)
#define KORVALIN_FXP_API __declspec(dllexport)
#else
#define KORVALIN_FXP_API __declspec(dllimport)
#endif
#else
#define KORVALIN_FXP_API __attribute__((visibility("default")))
#endif

struct SimStruct;

// Storage the caller provides for the library's block-properties record.
inline constexpr int kFxpBlockPropertiesBytes = 120;

// The overrideMode of fxpDataTypeRegisterFullWithCheck that registers the
// type as asked for.
inline constexpr std::int32_t kFxpOverrideAsAsked = 5;

extern "C" {

// Fills the caller's block-properties record (kFxpBlockPropertiesBytes of
// storage) for the block context. Returns 1 when the record was filled.
KORVALIN_FXP_API int fxpBlockProp_SetSFun(void *blockProperties, SimStruct *S);

// Registers a fixed-point type for the block described by blockProperties and
// writes its data type id to *dataTypeId (-10 when nothing was registered).
// overrideMode kFxpOverrideAsAsked registers the type as asked for; any other value applies the
// Data Type Override setting in force for the block. Returns null on success
// or a constant error text that stays valid as long as the library is loaded.
KORVALIN_FXP_API const char *fxpDataTypeRegisterFullWithCheck(
    const void *blockProperties, std::int32_t reserved, std::int32_t wordLength,
    std::int32_t isSigned, std::int32_t fixedExponent, double fractionalSlope, double bias,
    std::int32_t overrideMode, std::int32_t *dataTypeId);

}  // extern "C"
