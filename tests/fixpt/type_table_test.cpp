// The stand-in fixed-point library: its data type table, the record layout it
// hands out, Data Type Override settings, and its entry points for blocks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "standin/fixedpoint/type_table.h"
#include "tests/fixpt/test_block.h"

namespace korvalin::testing {
namespace {

using standin::DataTypeOverride;
using standin::DataTypeTable;
using standin::FixedPointType;
using standin::Registration;
using Outcome = standin::ScriptedRegistration::Outcome;

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bitsOf(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(DataTypeTable, BuiltInTypesHaveTheirRecordsAndSizes) {
  struct Row {
    std::int32_t id;
    std::uint16_t typeClass;
    std::uint16_t isSigned;
    std::uint16_t wordLength;
    std::int32_t sizeBytes;
  };
  const Row rows[] = {{0, 1, 1, 64, 8},  {1, 2, 1, 32, 4},  {2, 0, 1, 8, 1},   {3, 0, 0, 8, 1}, {4, 0, 1, 16, 2},
                      {5, 0, 0, 16, 2}, {6, 0, 1, 32, 4}, {7, 0, 0, 32, 4}, {8, 3, 0, 8, 1}};
  const DataTypeTable table;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.id);
    const FixptProperties *record = table.properties(row.id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->typeClass, row.typeClass);
    EXPECT_EQ(record->isSigned, row.isSigned);
    EXPECT_EQ(record->wordLength, row.wordLength);
    EXPECT_EQ(record->fixedExponent, 0);
    EXPECT_EQ(bitsOf(record->fractionalSlope), bitsOf(1.0));
    EXPECT_EQ(bitsOf(record->bias), bitsOf(0.0));
    EXPECT_EQ(table.sizeOf(row.id), row.sizeBytes);
  }
  EXPECT_EQ(table.registeredCount(), 0u);
  for (const std::int32_t unknown : {-1, -10, kInt32Min, 9, 500, kInt32Max}) {
    EXPECT_EQ(table.properties(unknown), nullptr) << unknown;
    EXPECT_EQ(table.sizeOf(unknown), 0) << unknown;
  }
}

// The first two bytes of a record, little-endian, as the host's byte table reads them.
std::uint16_t leadingHalfword(const FixptProperties &record) {
  unsigned char bytes[sizeof(FixptProperties)];
  std::memcpy(bytes, &record, sizeof bytes);
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

TEST(FixptPropertiesLayout, TypeClassFillsBits0To14AndTheSignBit15) {
  struct Row {
    std::uint16_t typeClass;
    std::uint16_t isSigned;
    std::uint16_t halfword;
  };
  const Row rows[] = {{0, 0, 0x0000}, {0, 1, 0x8000}, {4, 0, 0x0004}, {7, 1, 0x8007},
                      {0x7FFF, 0, 0x7FFF}, {0x7FFF, 1, 0xFFFF}, {0x2A55, 1, 0xAA55}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.halfword);
    FixptProperties record{};
    record.typeClass = row.typeClass & 0x7FFFu;
    record.isSigned = row.isSigned & 1u;
    EXPECT_EQ(leadingHalfword(record), row.halfword);
  }
}

TEST(FixptPropertiesLayout, TheTableWritesEveryFieldAtItsBytes) {
  DataTypeTable table;
  const std::int32_t id = table.registerBinaryPoint(0x55, true, 15);
  const FixptProperties *record = table.properties(id);
  ASSERT_NE(record, nullptr);
  unsigned char bytes[sizeof(FixptProperties)];
  std::memcpy(bytes, record, sizeof bytes);
  const unsigned char expected[24] = {
      0x00, 0x80,                                      // class 0, signed
      0x55, 0x00,                                      // word length
      0xF1, 0xFF, 0xFF, 0xFF,                          // exponent -15
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // slope 1.0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // bias 0.0
  };
  for (std::size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
  EXPECT_EQ(leadingHalfword(*table.properties(kDataTypeSingle)), 0x8002);
  EXPECT_EQ(leadingHalfword(*table.properties(kDataTypeBoolean)), 0x0003);
}

TEST(DataTypeTable, RegisteringTheSameTypeAgainGivesTheSameId) {
  DataTypeTable table;
  const FixedPointType types[] = {
      {32, true, -15, 1.0, 0.0}, {32, false, -15, 1.0, 0.0}, {16, true, -15, 1.0, 0.0},
      {32, true, -14, 1.0, 0.0}, {32, true, -15, 1.5, 0.0},  {32, true, -15, 1.0, 0.25},
  };
  std::int32_t expectedId = kFirstRegisteredDataType;
  for (const FixedPointType &type : types) {
    const Registration first = table.registerType(type);
    EXPECT_EQ(first.error, nullptr);
    EXPECT_EQ(first.id, expectedId++) << "ids count up from 9";
  }
  for (std::size_t i = 0; i < std::size(types); ++i) {
    EXPECT_EQ(table.registerType(types[i]).id, kFirstRegisteredDataType + static_cast<std::int32_t>(i));
  }
  EXPECT_EQ(table.registeredCount(), std::size(types));
}

TEST(DataTypeTable, EqualScalingsAreOneType) {
  struct Row {
    const char *name;
    FixedPointType asked;
    FixedPointType same;
    double slope;
    std::int32_t exponent;
  };
  const Row rows[] = {
      {"slope 2 is one exponent up", {16, true, 0, 2.0, 0.0}, {16, true, 1, 1.0, 0.0}, 1.0, 1},
      {"slope 0.75 is 1.5 one exponent down", {16, true, 0, 0.75, 0.0}, {16, true, -1, 1.5, 0.0}, 1.5, -1},
      {"bias -0.0 is 0.0", {16, true, -3, 1.0, -0.0}, {16, true, -3, 1.0, 0.0}, 1.0, -3},
      {"smallest denormal slope", {8, false, 0, std::numeric_limits<double>::denorm_min(), 0.0},
       {8, false, -1074, 1.0, 0.0}, 1.0, -1074},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    DataTypeTable table;
    const Registration asked = table.registerType(row.asked);
    ASSERT_EQ(asked.error, nullptr);
    const FixptProperties *record = table.properties(asked.id);
    EXPECT_EQ(bitsOf(record->fractionalSlope), bitsOf(row.slope));
    EXPECT_EQ(record->fixedExponent, row.exponent);
    EXPECT_EQ(bitsOf(record->bias), bitsOf(0.0));
    EXPECT_EQ(table.registerType(row.same).id, asked.id);
  }
}

TEST(DataTypeTable, RefusesTypesItCannotHold) {
  struct Row {
    const char *name;
    FixedPointType type;
    const char *error;  // null: refused with id -10 and no text
  };
  const Row rows[] = {
      {"word length 0", {0, true, 0, 1.0, 0.0}, nullptr},
      {"word length 129", {129, true, 0, 1.0, 0.0}, nullptr},
      {"word length -1", {-1, true, 0, 1.0, 0.0}, nullptr},
      {"slope 0", {16, true, 0, 0.0, 0.0}, standin::kBadSlopeText},
      {"slope -1", {16, true, 0, -1.0, 0.0}, standin::kBadSlopeText},
      {"slope infinite", {16, true, 0, kInf, 0.0}, standin::kBadSlopeText},
      {"slope NaN", {16, true, 0, kNan, 0.0}, standin::kBadSlopeText},
      {"bias infinite", {16, true, 0, 1.0, -kInf}, standin::kBadBiasText},
      {"bias NaN", {16, true, 0, 1.0, kNan}, standin::kBadBiasText},
      {"exponent beyond int32 after normalising", {16, true, kInt32Max, 2.0, 0.0}, standin::kExponentOutOfRangeText},
      {"exponent below int32 after normalising", {16, true, kInt32Min, 0.5, 0.0}, standin::kExponentOutOfRangeText},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    DataTypeTable table;
    const Registration result = table.registerType(row.type);
    EXPECT_EQ(result.error, row.error);
    EXPECT_EQ(result.id, kDataTypeInvalid);
    EXPECT_EQ(table.registeredCount(), 0u);
  }
  EXPECT_STREQ(standin::kBadSlopeText, "Fixed-point slope must be a positive finite number");
  EXPECT_STREQ(standin::kBadBiasText, "Fixed-point bias must be a finite number");
  EXPECT_STREQ(standin::kExponentOutOfRangeText, "Fixed-point scaling exponent is out of range");
}

TEST(DataTypeTable, ExtremeExponentsAreKeptWhenTheSlopeIsAlreadyNormal) {
  DataTypeTable table;
  for (const std::int32_t exponent : {kInt32Min, kInt32Max}) {
    const Registration result = table.registerType({32, true, exponent, 1.0, 0.0});
    ASSERT_EQ(result.error, nullptr);
    EXPECT_EQ(table.properties(result.id)->fixedExponent, exponent);
  }
}

TEST(DataTypeTable, AFullTableRegistersNothingNew) {
  DataTypeTable table(2);
  const std::int32_t first = table.registerBinaryPoint(16, true, 1);
  const std::int32_t second = table.registerBinaryPoint(16, true, 2);
  EXPECT_EQ(table.registerBinaryPoint(16, true, 3), kDataTypeInvalid);
  EXPECT_EQ(table.registerType({16, true, -3, 1.0, 0.0}).error, nullptr);
  EXPECT_EQ(table.registerBinaryPoint(16, true, 1), first) << "known types are still found";
  EXPECT_EQ(table.registerBinaryPoint(16, true, 2), second);
  EXPECT_EQ(table.registeredCount(), 2u);
}

TEST(DataTypeTable, DefaultCapacityIs65535RegisteredTypes) {
  DataTypeTable table;
  std::int32_t last = kDataTypeInvalid;
  for (std::int32_t i = 0; i < 65535; ++i) last = table.registerBinaryPoint(1 + i % 128, true, i / 128);
  EXPECT_EQ(last, kFirstRegisteredDataType + 65534);
  EXPECT_EQ(table.registerBinaryPoint(128, false, 0), kDataTypeInvalid);
  EXPECT_EQ(table.registeredCount(), 65535u);
  EXPECT_EQ(table.properties(kFirstRegisteredDataType)->wordLength, 1);
}

TEST(DataTypeTable, RecordAddressesStayWhileTheTableGrows) {
  DataTypeTable table;
  const FixptProperties *first = table.properties(table.registerBinaryPoint(32, true, 15));
  for (std::int32_t i = 0; i < 1000; ++i) table.registerBinaryPoint(64, false, i);
  EXPECT_EQ(table.properties(kFirstRegisteredDataType), first);
  EXPECT_EQ(first->fixedExponent, -15);
}

TEST(DataTypeTable, RegisteredSizesAreWholePowerOfTwoBytes) {
  struct Row {
    std::int32_t wordLength;
    std::int32_t bytes;
  };
  const Row rows[] = {{1, 1},  {8, 1},  {9, 2},  {16, 2},  {17, 4},  {24, 4},  {32, 4},
                      {33, 8}, {64, 8}, {65, 16}, {100, 16}, {128, 16}};
  DataTypeTable table;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.wordLength);
    EXPECT_EQ(table.sizeOf(table.registerBinaryPoint(row.wordLength, false, 0)), row.bytes);
  }
}

TEST(DataTypeTable, BinaryPointHelperRefusesAFractionLengthWithoutNegation) {
  DataTypeTable table;
  EXPECT_EQ(table.registerBinaryPoint(32, true, kInt32Min), kDataTypeInvalid);
  const std::int32_t id = table.registerBinaryPoint(32, true, kInt32Max);
  ASSERT_NE(id, kDataTypeInvalid);
  EXPECT_EQ(table.properties(id)->fixedExponent, -kInt32Max);
  EXPECT_EQ(table.registerBinaryPoint(129, true, 0), kDataTypeInvalid);
}

TEST(DataTypeOverride, LongestMatchingSubsystemPrefixWins) {
  DataTypeTable table;
  table.setModelOverride(DataTypeOverride::TrueSingles);
  table.setSubsystemOverride("m/A", DataTypeOverride::TrueDoubles);
  table.setSubsystemOverride("m/A/B", DataTypeOverride::ForceOff);
  table.setSubsystemOverride("m/A/B/C", DataTypeOverride::UseLocal);
  struct Row {
    const char *blockPath;
    DataTypeOverride setting;
  };
  const Row rows[] = {
      {"m/A", DataTypeOverride::TrueDoubles},          {"m/A/x", DataTypeOverride::TrueDoubles},
      {"m/AB/x", DataTypeOverride::TrueSingles},       {"m/A/B", DataTypeOverride::ForceOff},
      {"m/A/B/x", DataTypeOverride::ForceOff},         {"m/A/Bx", DataTypeOverride::TrueDoubles},
      {"m/A/B/C/x", DataTypeOverride::UseLocal},       {"m", DataTypeOverride::TrueSingles},
      {"", DataTypeOverride::TrueSingles},             {"other/A/x", DataTypeOverride::TrueSingles},
      {"m/A/Line\nbreak", DataTypeOverride::TrueDoubles}, {"m/A\n/x", DataTypeOverride::TrueSingles},
  };
  for (const Row &row : rows) EXPECT_EQ(table.overrideFor(row.blockPath), row.setting) << row.blockPath;
  table.clearSubsystemOverride("m/A/B");
  EXPECT_EQ(table.overrideFor("m/A/B/x"), DataTypeOverride::TrueDoubles);
}

TEST(DataTypeOverride, ApplyToEveryOverrideArgumentButFive) {
  struct Row {
    DataTypeOverride setting;
    bool givesAsked;
    std::int32_t overriddenId;
  };
  const Row rows[] = {{DataTypeOverride::UseLocal, true, 0},
                      {DataTypeOverride::ForceOff, true, 0},
                      {DataTypeOverride::TrueDoubles, false, kDataTypeDouble},
                      {DataTypeOverride::TrueSingles, false, kDataTypeSingle}};
  for (const Row &row : rows) {
    SCOPED_TRACE(static_cast<int>(row.setting));
    DataTypeTable table;
    table.setModelOverride(row.setting);
    const std::int32_t asked = table.registerBinaryPoint(24, true, 10);
    for (const std::int32_t argument : {0, 1, 4, 6, -1}) {
      SCOPED_TRACE(argument);
      const Registration result = table.registerForBlock("m/b", 0, 24, 1, -10, 1.0, 0.0, argument);
      EXPECT_EQ(result.error, nullptr);
      EXPECT_EQ(result.id, row.givesAsked ? asked : row.overriddenId);
    }
    EXPECT_EQ(table.registerForBlock("m/b", 0, 24, 1, -10, 1.0, 0.0, 5).id, asked);
    EXPECT_EQ(table.registeredCount(), 1u);
  }
}

TEST(DataTypeOverride, BadRequestsAreRefusedWhateverTheSetting) {
  DataTypeTable table;
  table.setModelOverride(DataTypeOverride::TrueDoubles);
  EXPECT_EQ(table.registerForBlock("m/b", 0, 129, 1, 0, 1.0, 0.0, 0).id, kDataTypeInvalid);
  EXPECT_EQ(table.registerForBlock("m/b", 0, 16, 2, 0, 1.0, 0.0, 0).error, standin::kBadSignednessText);
  EXPECT_EQ(table.registerForBlock("m/b", 0, 16, 1, 0, kNan, 0.0, 0).error, standin::kBadSlopeText);
  EXPECT_STREQ(standin::kBadSignednessText, "Fixed-point signedness must be 0 (unsigned) or 1 (signed)");
}

TEST(DataTypeTable, ScriptedOutcomesAnswerTheNextCallsInOrder) {
  static const char kText[] = "scripted";
  DataTypeTable table;
  table.scriptRegistrations({{Outcome::GiveInvalidId, nullptr}, {Outcome::Register, nullptr},
                             {Outcome::RefuseWithText, kText}});
  const Registration first = table.registerForBlock("m/b", 0, 16, 1, -4, 1.0, 0.0, 5);
  const Registration second = table.registerForBlock("m/b", 0, 16, 1, -4, 1.0, 0.0, 5);
  const Registration third = table.registerForBlock("m/b", 0, 16, 1, -4, 1.0, 0.0, 5);
  const Registration fourth = table.registerForBlock("m/b", 0, 16, 1, -4, 1.0, 0.0, 5);
  EXPECT_EQ(first.error, nullptr);
  EXPECT_EQ(first.id, kDataTypeInvalid);
  EXPECT_EQ(second.error, nullptr);
  EXPECT_EQ(second.id, kFirstRegisteredDataType);
  EXPECT_EQ(third.error, kText);
  EXPECT_EQ(third.id, kDataTypeInvalid);
  EXPECT_EQ(fourth.id, kFirstRegisteredDataType) << "back to normal once the script is used up";
  EXPECT_EQ(table.registrationCalls().size(), 4u);
}

TEST(DataTypeTable, RecordsEveryCallOfTheBlockEntry) {
  DataTypeTable table;
  table.registerForBlock("m/x\ny", 3, 12, 0, -2, 1.5, 0.25, 0);
  table.registerForBlock(nullptr, 0, 0, 1, 0, 1.0, 0.0, 5);
  table.registerType({8, true, 0, 1.0, 0.0});  // the host's own, not recorded
  ASSERT_EQ(table.registrationCalls().size(), 2u);
  const standin::RegistrationCall &call = table.registrationCalls()[0];
  EXPECT_EQ(call.blockPath, "m/x\ny");
  EXPECT_EQ(call.reserved, 3);
  EXPECT_EQ(call.wordLength, 12);
  EXPECT_EQ(call.isSigned, 0);
  EXPECT_EQ(call.fixedExponent, -2);
  EXPECT_EQ(call.fractionalSlope, 1.5);
  EXPECT_EQ(call.bias, 0.25);
  EXPECT_EQ(call.overrideArgument, 0);
  EXPECT_EQ(table.registrationCalls()[1].blockPath, "");
}

TEST(DataTypeAccessService, AnswersSelector2WithTheTablesRecords) {
  DataTypeTable table;
  const std::int32_t id = table.registerBinaryPoint(20, true, 5);
  const DataTypeAccess access = standin::accessFor(table);
  EXPECT_EQ(access.dataTypeTable, &table);
  EXPECT_EQ(access.getPropertyFcn(&table, "m/b", id, kFixptPropertySelector), table.properties(id));
  EXPECT_EQ(access.getPropertyFcn(&table, "m/b", kDataTypeInt8, 2), table.properties(kDataTypeInt8));
  for (const std::int32_t selector : {0, 1, 3, -2}) EXPECT_EQ(access.getPropertyFcn(&table, "m/b", id, selector), nullptr);
  EXPECT_EQ(access.getPropertyFcn(&table, "m/b", id + 1, 2), nullptr);
  EXPECT_EQ(access.getPropertyFcn(&table, "m/b", -1, 2), nullptr);
  EXPECT_EQ(access.getPropertyFcn(nullptr, "m/b", id, 2), nullptr);
  EXPECT_EQ(access.getDataTypeSizeFcn(&table, id), 4);
  EXPECT_EQ(access.getDataTypeSizeFcn(&table, kDataTypeDouble), 8);
  EXPECT_EQ(access.getDataTypeSizeFcn(nullptr, kDataTypeDouble), 0);
}

TEST(FixedPointLibrary, BlockPropertiesCarryTheContextsTableAndPath) {
  TestBlock block("m/Sub/PID");
  block.table().setSubsystemOverride("m/Sub", DataTypeOverride::TrueDoubles);
  alignas(std::max_align_t) unsigned char record[kFxpBlockPropertiesBytes];
  EXPECT_EQ(fxpBlockProp_SetSFun(record, block.context()), 1);
  std::int32_t id = 12345;
  EXPECT_EQ(fxpDataTypeRegisterFullWithCheck(record, 0, 32, 1, -15, 1.0, 0.0, 5, &id), nullptr);
  EXPECT_EQ(id, block.table().registerBinaryPoint(32, true, 15));
  EXPECT_EQ(fxpDataTypeRegisterFullWithCheck(record, 0, 32, 1, -15, 1.0, 0.0, 0, &id), nullptr);
  EXPECT_EQ(id, kDataTypeDouble) << "the override of the block's subsystem";
  ASSERT_EQ(block.table().registrationCalls().size(), 2u);
  EXPECT_EQ(block.table().registrationCalls()[0].blockPath, "m/Sub/PID");
}

TEST(FixedPointLibrary, RefusesWithoutATableRecordOrIdDestination) {
  TestBlock block;
  block.setDataTypeAccess(nullptr);
  unsigned char record[kFxpBlockPropertiesBytes];
  EXPECT_EQ(fxpBlockProp_SetSFun(record, block.context()), 1);
  std::int32_t id = 12345;
  EXPECT_EQ(fxpDataTypeRegisterFullWithCheck(record, 0, 32, 1, -15, 1.0, 0.0, 5, &id), standin::kNoDataTypeTableText);
  EXPECT_EQ(id, kDataTypeInvalid);
  EXPECT_STREQ(standin::kNoDataTypeTableText, "No data type table for this block");
  id = 12345;
  EXPECT_EQ(fxpDataTypeRegisterFullWithCheck(nullptr, 0, 32, 1, -15, 1.0, 0.0, 5, &id),
            standin::kNoBlockPropertiesText);
  EXPECT_EQ(id, kDataTypeInvalid);
  EXPECT_EQ(fxpDataTypeRegisterFullWithCheck(record, 0, 32, 1, -15, 1.0, 0.0, 5, nullptr),
            standin::kNoIdDestinationText);
  EXPECT_EQ(fxpBlockProp_SetSFun(nullptr, block.context()), 0);
  EXPECT_EQ(fxpBlockProp_SetSFun(record, nullptr), 0);
}

}  // namespace
}  // namespace korvalin::testing
