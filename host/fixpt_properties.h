// The fixed-point property record that the host's data type access service
// hands back for a registered data type id (property selector 2).
//
// The module reads it through a pointer owned by the host, during one query
// only; it never keeps the pointer and never frees it. The layout is fixed by
// the host and checked below, byte for byte, little-endian:
//
//   bytes 0-1   bits 0-14  typeClass      0 and 4 mean fixed-point
//               bit 15     isSigned       1 signed, 0 unsigned
//   bytes 2-3              wordLength     unsigned, in bits
//   bytes 4-7              fixedExponent  signed; fraction length = -exponent
//   bytes 8-15             fractionalSlope  IEEE-754 double
//   bytes 16-23            bias             IEEE-754 double
#pragma once

#include <cstddef>
#include <cstdint>

// The data type access service answers this selector with a FixptProperties.
inline constexpr std::int32_t kFixptPropertySelector = 2;

struct FixptProperties {
  std::uint16_t typeClass : 15;
  std::uint16_t isSigned : 1;
  std::uint16_t wordLength;
  std::int32_t fixedExponent;
  double fractionalSlope;
  double bias;
};

static_assert(offsetof(FixptProperties, wordLength) == 2, "wordLength must sit at byte 2");
static_assert(offsetof(FixptProperties, fixedExponent) == 4, "fixedExponent must sit at byte 4");
static_assert(offsetof(FixptProperties, fractionalSlope) == 8, "fractionalSlope must sit at byte 8");
static_assert(offsetof(FixptProperties, bias) == 16, "bias must sit at byte 16");
static_assert(sizeof(FixptProperties) == 24, "the host's record is exactly 24 bytes");
static_assert(sizeof(double) == 8, "fractionalSlope and bias are IEEE-754 doubles");

// The host's property-query function: (table handle, block path, id, selector).
// Returns null when the host cannot answer for that id or selector. The record
// stays valid at least until the next call into the host.
using DataTypePropertyQueryFcn = const void *(*)(void *dataTypeTable, const char *blockPath,
                                                 std::int32_t dataTypeId, std::int32_t selector);

// The host's data type size operation: size of one value of the type in bytes.
using DataTypeSizeFcn = std::int32_t (*)(void *dataTypeTable, std::int32_t dataTypeId);

// The host's data type access service, as the block context carries it.
struct DataTypeAccess {
  void *dataTypeTable;                     // host-owned handle of the model's type table
  DataTypePropertyQueryFcn getPropertyFcn; // null: the host answers no property question
  DataTypeSizeFcn getDataTypeSizeFcn;      // null: the host has no size operation
};

// Data type ids of the host's built-in types; 9 and above are registered types.
inline constexpr std::int32_t kDataTypeDynamic = -1;
inline constexpr std::int32_t kDataTypeInvalid = -10;
inline constexpr std::int32_t kDataTypeDouble = 0;
inline constexpr std::int32_t kDataTypeSingle = 1;
inline constexpr std::int32_t kDataTypeInt8 = 2;
inline constexpr std::int32_t kDataTypeUint8 = 3;
inline constexpr std::int32_t kDataTypeInt16 = 4;
inline constexpr std::int32_t kDataTypeUint16 = 5;
inline constexpr std::int32_t kDataTypeInt32 = 6;
inline constexpr std::int32_t kDataTypeUint32 = 7;
inline constexpr std::int32_t kDataTypeBoolean = 8;
inline constexpr std::int32_t kFirstRegisteredDataType = 9;
