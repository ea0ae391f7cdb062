// Port fixed-point type registration through the stand-in fixed-point
// library: the sizes-only shortcut, word-length limits, failed
// registrations, and the Data Type Override warning.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fixpt/fixpt_registration.h"
#include "fixtures/expected_texts.h"
#include "tests/fixpt/test_block.h"

namespace korvalin::testing {
namespace {

using standin::DataTypeOverride;
using standin::RegistrationCall;
using standin::ScriptedRegistration;
using Outcome = standin::ScriptedRegistration::Outcome;

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// A port type that no registration here gives, to see that a port stays as it was.
constexpr std::int32_t kEarlierType = kDataTypeUint16;

std::string composedWarning(const std::string &blockPath) {
  std::string shown = blockPath;
  for (char &c : shown) {
    if (c == '\n') c = ' ';
  }
  return kOverrideWarningBeforePath + shown + kOverrideWarningAfterPath;
}

// A block path that makes the composed warning exactly `length` characters.
std::string blockPathForWarningOf(std::size_t length) {
  const std::size_t around = std::strlen(kOverrideWarningBeforePath) + std::strlen(kOverrideWarningAfterPath);
  std::string path = "m/";
  path.resize(length - around, 'x');
  return path;
}

// One port direction: its registration function and its data type.
struct Direction {
  const char *name;
  void (*registerType)(SimStruct *S, std::int32_t port, std::int32_t wordLength, std::int32_t fractionLength,
                       std::int32_t isSigned);
  std::int32_t port;
  std::int32_t &(*portType)(TestBlock &block);
};

const Direction kInput{"input", registerInputFixedPointType, 1,
                       [](TestBlock &block) -> std::int32_t & { return block.input(1).dataTypeId; }};
const Direction kOutput{"output", registerOutputFixedPointType, 0,
                        [](TestBlock &block) -> std::int32_t & { return block.output().dataTypeId; }};

class Registration : public ::testing::TestWithParam<const Direction *> {
 protected:
  const Direction &direction() const { return *GetParam(); }
  SimStruct *S() { return block_.context(); }
  std::int32_t &portType() { return direction().portType(block_); }
  void registerOnPort(std::int32_t wordLength, std::int32_t fractionLength, std::int32_t isSigned) {
    direction().registerType(S(), direction().port, wordLength, fractionLength, isSigned);
  }
  const std::vector<RegistrationCall> &libraryCalls() { return block_.table().registrationCalls(); }
  const FixptProperties &portRecord() {
    const FixptProperties *properties = block_.table().properties(portType());
    EXPECT_NE(properties, nullptr) << "port type " << portType();
    static const FixptProperties none{};
    return properties != nullptr ? *properties : none;
  }

  TestBlock block_{"pid_model/Controller"};
  WarningRecorder warnings_;
};

TEST_P(Registration, SizesOnlyContextSetsThePortDynamicAndNothingElse) {
  for (const std::int32_t wordLength : {200, 32, -8}) {
    SCOPED_TRACE(wordLength);
    block_.setSizesOnly();
    portType() = kEarlierType;
    registerOnPort(wordLength, 15, 1);
    EXPECT_EQ(portType(), kDataTypeDynamic);
    EXPECT_EQ(getErrorStatus(S()), nullptr);
  }
  EXPECT_TRUE(libraryCalls().empty());
  EXPECT_TRUE(warnings_.texts().empty());
}

TEST_P(Registration, WordLengthsFrom2To128AreRegisteredAndOthersRefused) {
  struct Row {
    std::int32_t wordLength;
    bool registered;
  };
  const Row rows[] = {{2, true},      {128, true},   {32, true},   {1, false},        {129, false},
                      {0, false},     {-8, false},   {-1, false},  {kInt32Min, false}, {kInt32Max, false}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.wordLength);
    portType() = kEarlierType;
    setErrorStatus(S(), nullptr);
    const std::size_t callsBefore = libraryCalls().size();
    registerOnPort(row.wordLength, 4, 1);
    if (row.registered) {
      EXPECT_EQ(getErrorStatus(S()), nullptr);
      EXPECT_GE(portType(), kFirstRegisteredDataType);
      EXPECT_EQ(portRecord().wordLength, row.wordLength);
      EXPECT_EQ(portRecord().isSigned, 1);
      EXPECT_EQ(portRecord().fixedExponent, -4);
      EXPECT_EQ(libraryCalls().size(), callsBefore + 2);
    } else {
      EXPECT_STREQ(getErrorStatus(S()), kWordLengthRangeText);
      EXPECT_EQ(portType(), kEarlierType);
      EXPECT_EQ(libraryCalls().size(), callsBefore) << "refused before the library is asked";
    }
  }
  EXPECT_TRUE(warnings_.texts().empty());
}

TEST_P(Registration, OnlyIsSignedOneRegistersASignedType) {
  struct Row {
    std::int32_t isSigned;
    std::int32_t passed;
  };
  const Row rows[] = {{1, 1}, {0, 0}, {2, 0}, {-1, 0}, {kInt32Min, 0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.isSigned);
    const std::size_t callsBefore = libraryCalls().size();
    registerOnPort(16, 8, row.isSigned);
    ASSERT_EQ(libraryCalls().size(), callsBefore + 2);
    EXPECT_EQ(libraryCalls()[callsBefore].isSigned, row.passed);
    EXPECT_EQ(libraryCalls()[callsBefore + 1].isSigned, row.passed);
    EXPECT_EQ(portRecord().isSigned, row.passed);
    EXPECT_EQ(getErrorStatus(S()), nullptr);
  }
}

TEST_P(Registration, TheExponentIsTheNegatedFractionLength) {
  struct Row {
    std::int32_t fractionLength;
    std::int32_t exponent;
  };
  // INT32_MIN has no negation in 32 bits and stays as it is.
  const Row rows[] = {{0, 0}, {-3, 3}, {15, -15}, {24, -24}, {kInt32Max, -kInt32Max}, {kInt32Min, kInt32Min}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.fractionLength);
    const std::size_t callsBefore = libraryCalls().size();
    registerOnPort(32, row.fractionLength, 1);
    ASSERT_EQ(libraryCalls().size(), callsBefore + 2);
    EXPECT_EQ(libraryCalls()[callsBefore].fixedExponent, row.exponent);
    EXPECT_EQ(libraryCalls()[callsBefore + 1].fixedExponent, row.exponent);
    EXPECT_EQ(portRecord().fixedExponent, row.exponent);
  }
}

TEST_P(Registration, AsksTheLibraryTwiceDifferingOnlyInTheOverrideArgument) {
  registerOnPort(32, 24, 1);
  ASSERT_EQ(libraryCalls().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const RegistrationCall &call = libraryCalls()[i];
    EXPECT_EQ(call.blockPath, "pid_model/Controller");
    EXPECT_EQ(call.reserved, 0);
    EXPECT_EQ(call.wordLength, 32);
    EXPECT_EQ(call.isSigned, 1);
    EXPECT_EQ(call.fixedExponent, -24);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(call.fractionalSlope), 0x3FF0000000000000u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(call.bias), 0u) << "+0.0, not -0.0";
  }
  EXPECT_EQ(libraryCalls()[0].overrideArgument, 5);
  EXPECT_EQ(libraryCalls()[1].overrideArgument, 0);
}

TEST_P(Registration, BlockWithoutDataTypeTableGetsTheLibrarysTextAsItIs) {
  block_.setDataTypeAccess(nullptr);
  portType() = kEarlierType;
  registerOnPort(32, 15, 1);
  EXPECT_EQ(getErrorStatus(S()), standin::kNoDataTypeTableText) << "the library's own text, not a copy";
  EXPECT_STREQ(getErrorStatus(S()), "No data type table for this block");
  EXPECT_EQ(portType(), kEarlierType);
  EXPECT_TRUE(warnings_.texts().empty());
}

TEST_P(Registration, FailedLibraryCallsFollowTheFailureTable) {
  static const char kRefusal[] = "scripted refusal";
  struct Row {
    const char *name;
    std::vector<ScriptedRegistration> script;
    const char *expectedError;  // compared by address when it is the library's text
    bool portGetsFirstId;
    std::size_t libraryCalls;
  };
  const Row rows[] = {
      {"first call returns a text", {{Outcome::RefuseWithText, kRefusal}}, kRefusal, false, 1},
      {"first call gives -10", {{Outcome::GiveInvalidId, nullptr}}, kRegistrationFailedText, false, 1},
      {"second call returns a text", {{Outcome::Register, nullptr}, {Outcome::RefuseWithText, kRefusal}}, kRefusal,
       true, 2},
      {"second call gives -10", {{Outcome::Register, nullptr}, {Outcome::GiveInvalidId, nullptr}},
       kRegistrationFailedText, true, 2},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TestBlock block;
    const std::int32_t expectedId = block.table().registerBinaryPoint(32, true, 15);
    block.table().scriptRegistrations(row.script);
    block.table().setModelOverride(DataTypeOverride::TrueDoubles);  // no warning even so
    direction().portType(block) = kEarlierType;
    direction().registerType(block.context(), direction().port, 32, 15, 1);
    if (row.expectedError == kRefusal) {
      EXPECT_EQ(getErrorStatus(block.context()), kRefusal);
    } else {
      EXPECT_STREQ(getErrorStatus(block.context()), row.expectedError);
    }
    EXPECT_EQ(direction().portType(block), row.portGetsFirstId ? expectedId : kEarlierType);
    EXPECT_EQ(block.table().registrationCalls().size(), row.libraryCalls);
  }
  EXPECT_TRUE(warnings_.texts().empty());
}

TEST_P(Registration, FullTableGivesTheRegistrationMessage) {
  TestBlock block("pid_model/Controller", 0);
  direction().portType(block) = kEarlierType;
  direction().registerType(block.context(), direction().port, 32, 15, 1);
  EXPECT_STREQ(getErrorStatus(block.context()), kRegistrationFailedText);
  EXPECT_EQ(direction().portType(block), kEarlierType);
}

TEST_P(Registration, SettingsThatKeepTheTypeGiveOneIdAndNoWarning) {
  for (const DataTypeOverride setting : {DataTypeOverride::UseLocal, DataTypeOverride::ForceOff}) {
    TestBlock block;
    block.table().setModelOverride(setting);
    const std::int32_t expectedId = block.table().registerBinaryPoint(32, true, 15);
    direction().registerType(block.context(), direction().port, 32, 15, 1);
    EXPECT_EQ(direction().portType(block), expectedId);
    EXPECT_EQ(getErrorStatus(block.context()), nullptr);
  }
  EXPECT_TRUE(warnings_.texts().empty());
}

TEST_P(Registration, OverrideToFloatingPointIsIgnoredWithAWarning) {
  for (const DataTypeOverride setting : {DataTypeOverride::TrueDoubles, DataTypeOverride::TrueSingles}) {
    TestBlock block("pid_model/Loop/Controller");
    block.table().setSubsystemOverride("pid_model/Loop", setting);
    const std::int32_t expectedId = block.table().registerBinaryPoint(32, true, 15);
    direction().registerType(block.context(), direction().port, 32, 15, 1);
    EXPECT_EQ(direction().portType(block), expectedId) << "the port keeps the type as asked for";
    EXPECT_EQ(getErrorStatus(block.context()), nullptr);
  }
  ASSERT_EQ(warnings_.texts().size(), 2u);
  for (const std::string &text : warnings_.texts()) EXPECT_EQ(text, composedWarning("pid_model/Loop/Controller"));
}

TEST_P(Registration, WarningShowsTheBlockPathWithNewlinesAsSpaces) {
  const std::string paths[] = {
      "\nm/PID",               // first character
      "m/PID\n",               // last character
      "\nm/Sub\n\nsystem/PID\n",
      "\n",
      "",
      "m/100%s%n%d",           // the path is an argument, never a format
  };
  block_.table().setModelOverride(DataTypeOverride::TrueDoubles);
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    block_.setBlockPath(path);
    registerOnPort(32, 15, 1);
    ASSERT_FALSE(warnings_.texts().empty());
    EXPECT_EQ(warnings_.texts().back(), composedWarning(path));
  }
  EXPECT_EQ(warnings_.texts().size(), std::size(paths));
  EXPECT_EQ(composedWarning("\nm/PID\n"), std::string(kOverrideWarningBeforePath) + " m/PID " +
                                              kOverrideWarningAfterPath);
}

TEST_P(Registration, WarningOfUpTo1023CharactersIsShownAndALongerOneFallsBack) {
  struct Row {
    std::string blockPath;
    bool composed;
  };
  const std::string path1022 = blockPathForWarningOf(1022);
  const Row rows[] = {
      {blockPathForWarningOf(1023), true},
      {blockPathForWarningOf(1024), false},
      {path1022, true},
      {"\n" + path1022, true},
      {std::string(1 << 20, 'b'), false},
  };
  block_.table().setModelOverride(DataTypeOverride::TrueSingles);
  for (const Row &row : rows) {
    SCOPED_TRACE(row.blockPath.size());
    block_.setBlockPath(row.blockPath);
    registerOnPort(32, 15, 1);
    ASSERT_FALSE(warnings_.texts().empty());
    if (row.composed) {
      EXPECT_EQ(warnings_.texts().back(), composedWarning(row.blockPath));
    } else {
      EXPECT_EQ(warnings_.texts().back(), kOverrideWarningWithoutPath);
    }
  }
  EXPECT_EQ(composedWarning(blockPathForWarningOf(1023)).size(), 1023u);
  EXPECT_EQ(composedWarning(blockPathForWarningOf(1024)).size(), 1024u);
}

INSTANTIATE_TEST_SUITE_P(Ports, Registration, ::testing::Values(&kInput, &kOutput),
                         [](const ::testing::TestParamInfo<const Direction *> &direction) {
                           return std::string(direction.param->name);
                         });

TEST(RegistrationWarning, EachFunctionComposesInItsOwnBuffer) {
  WarningRecorder warnings;
  TestBlock block("m/Input\nside");
  block.table().setModelOverride(DataTypeOverride::TrueDoubles);
  registerInputFixedPointType(block.context(), 0, 32, 15, 1);
  block.setBlockPath("m/Output side, a longer path");
  registerOutputFixedPointType(block.context(), 0, 32, 15, 1);
  ASSERT_EQ(warnings.pointers().size(), 2u);
  EXPECT_NE(warnings.pointers()[0], warnings.pointers()[1]);
  // The input function's buffer still holds its text after the output's warning.
  EXPECT_EQ(std::string(warnings.pointers()[0]), composedWarning("m/Input side"));
  EXPECT_EQ(std::string(warnings.pointers()[1]), composedWarning("m/Output side, a longer path"));
}

}  // namespace
}  // namespace korvalin::testing
