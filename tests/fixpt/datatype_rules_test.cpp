// The block's port data type rules: which proposed types it accepts, which
// ports receive a matching registered type, and which connected ports it
// refuses. The rules' source is linked here on its own, with the fixed-point
// services it calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/simstruct.h"
#include "sfun/korvalin.h"
#include "fixtures/expected_texts.h"
#include "tests/fixpt/test_block.h"

namespace korvalin::testing {
namespace {

using standin::DataTypeOverride;
using standin::FixedPointType;
using standin::ScriptedRegistration;
using Outcome = standin::ScriptedRegistration::Outcome;

class DataTypeRules : public ::testing::Test {
 protected:
  SimStruct *S() { return block_.context(); }
  std::int32_t &input(std::int32_t port) { return block_.input(port).dataTypeId; }
  std::int32_t &output() { return block_.output().dataTypeId; }
  std::int32_t sfix32(std::int32_t fractionLength) { return block_.table().registerBinaryPoint(32, true, fractionLength); }
  std::int32_t registered(const FixedPointType &type) {
    const standin::Registration registration = block_.table().registerType(type);
    EXPECT_EQ(registration.error, nullptr);
    return registration.id;
  }
  std::size_t libraryCalls() { return block_.table().registrationCalls().size(); }
  // The port holds a registered signed 32-bit type with this fraction length.
  void expectSfix32(std::int32_t id, std::int32_t fractionLength) {
    const FixptProperties *properties = block_.table().properties(id);
    ASSERT_NE(properties, nullptr);
    EXPECT_GE(id, kFirstRegisteredDataType);
    EXPECT_EQ(properties->typeClass, 0);
    EXPECT_EQ(properties->isSigned, 1);
    EXPECT_EQ(properties->wordLength, 32);
    EXPECT_EQ(properties->fixedExponent, -fractionLength);
  }

  TestBlock block_{"pid_model/PID Controller"};
  WarningRecorder warnings_;
};

TEST_F(DataTypeRules, InputProposalGivesTheOtherPortsItsFractionLength) {
  const std::int32_t proposed = sfix32(15);
  mdlSetInputPortDataType(S(), 0, proposed);
  EXPECT_EQ(getErrorStatus(S()), nullptr);
  EXPECT_EQ(input(0), proposed);
  expectSfix32(input(1), 15);
  expectSfix32(output(), 15);
  EXPECT_EQ(libraryCalls(), 4u) << "two calls for each port that was dynamically typed";
  EXPECT_TRUE(warnings_.texts().empty());
}

TEST_F(DataTypeRules, ProposalOnInput1ReachesInput0AndTheOutput) {
  mdlSetInputPortDataType(S(), 1, sfix32(7));
  EXPECT_EQ(getErrorStatus(S()), nullptr);
  expectSfix32(input(0), 7);
  expectSfix32(output(), 7);
}

TEST_F(DataTypeRules, InputFractionLengthMustLieFrom1To29) {
  struct Row {
    const char *name;
    std::int32_t fractionLength;  // for a registered sfix32; kDataTypeInt32 itself for the built-in
    bool builtInInt32;
    bool accepted;
  };
  const Row rows[] = {{"1", 1, false, true},     {"29", 29, false, true},     {"built-in int32", 0, true, false},
                      {"0", 0, false, false},    {"30", 30, false, false},    {"31", 31, false, false},
                      {"-3", -3, false, false}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TestBlock block;
    const std::int32_t proposed =
        row.builtInInt32 ? kDataTypeInt32 : block.table().registerBinaryPoint(32, true, row.fractionLength);
    mdlSetInputPortDataType(block.context(), 0, proposed);
    EXPECT_EQ(block.input(0).dataTypeId, proposed);
    if (row.accepted) {
      EXPECT_EQ(getErrorStatus(block.context()), nullptr);
      EXPECT_EQ(block.input(1).dataTypeId, proposed);
      EXPECT_EQ(block.output().dataTypeId, proposed);
    } else {
      EXPECT_STREQ(getErrorStatus(block.context()), kInputFractionLengthText);
      EXPECT_EQ(block.input(1).dataTypeId, kDataTypeDynamic);
      EXPECT_EQ(block.output().dataTypeId, kDataTypeDynamic);
      EXPECT_TRUE(block.table().registrationCalls().empty());
    }
  }
}

// Proposals that are not signed 32-bit binary-point types, for either side.
struct RefusedType {
  const char *name;
  std::int32_t id;  // kRegisterIt: register `type`
  FixedPointType type;
};
constexpr std::int32_t kRegisterIt = -100;
const RefusedType kNotSigned32BinaryPoint[] = {
    {"unset", kDataTypeDynamic, {}},
    {"double", kDataTypeDouble, {}},
    {"single", kDataTypeSingle, {}},
    {"int8", kDataTypeInt8, {}},
    {"int16", kDataTypeInt16, {}},
    {"uint32", kDataTypeUint32, {}},
    {"boolean", kDataTypeBoolean, {}},
    {"registered id the host does not know", 500, {}},
    {"sfix16_En8", kRegisterIt, {16, true, -8, 1.0, 0.0}},
    {"sfix33_En8", kRegisterIt, {33, true, -8, 1.0, 0.0}},
    {"ufix32_En8", kRegisterIt, {32, false, -8, 1.0, 0.0}},
    {"bias 0.5", kRegisterIt, {32, true, -8, 1.0, 0.5}},
    {"slope 1.25", kRegisterIt, {32, true, -8, 1.25, 0.0}},
};

TEST_F(DataTypeRules, InputRefusesAnythingButSigned32BitBinaryPoint) {
  for (const RefusedType &row : kNotSigned32BinaryPoint) {
    SCOPED_TRACE(row.name);
    TestBlock block;
    const std::int32_t proposed = row.id == kRegisterIt ? block.table().registerType(row.type).id : row.id;
    mdlSetInputPortDataType(block.context(), 0, proposed);
    EXPECT_STREQ(getErrorStatus(block.context()), kInputNotSigned32Text);
    EXPECT_EQ(block.input(0).dataTypeId, proposed) << "the refused id stays on the port";
    EXPECT_EQ(block.input(1).dataTypeId, kDataTypeDynamic);
    EXPECT_EQ(block.output().dataTypeId, kDataTypeDynamic);
    EXPECT_TRUE(block.table().registrationCalls().empty());
  }
}

TEST_F(DataTypeRules, OutputRefusesAnythingButSigned32BitBinaryPoint) {
  for (const RefusedType &row : kNotSigned32BinaryPoint) {
    SCOPED_TRACE(row.name);
    TestBlock block;
    const std::int32_t proposed = row.id == kRegisterIt ? block.table().registerType(row.type).id : row.id;
    mdlSetOutputPortDataType(block.context(), 0, proposed);
    EXPECT_STREQ(getErrorStatus(block.context()), kOutputNotSigned32Text);
    EXPECT_EQ(block.output().dataTypeId, proposed);
    EXPECT_EQ(block.input(0).dataTypeId, kDataTypeDynamic);
    EXPECT_EQ(block.input(1).dataTypeId, kDataTypeDynamic);
    EXPECT_TRUE(block.table().registrationCalls().empty());
  }
}

TEST_F(DataTypeRules, OutputPassesAnyFractionLengthToTheInputs) {
  struct Row {
    const char *name;
    std::int32_t fractionLength;
    bool builtInInt32;
  };
  const Row rows[] = {{"built-in int32", 0, true}, {"31", 31, false}, {"-2", -2, false}, {"15", 15, false}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TestBlock block;
    const std::int32_t proposed =
        row.builtInInt32 ? kDataTypeInt32 : block.table().registerBinaryPoint(32, true, row.fractionLength);
    mdlSetOutputPortDataType(block.context(), 0, proposed);
    EXPECT_EQ(getErrorStatus(block.context()), nullptr);
    EXPECT_EQ(block.output().dataTypeId, proposed);
    for (const std::int32_t port : {0, 1}) {
      SCOPED_TRACE(port);
      const std::int32_t given = block.input(port).dataTypeId;
      ASSERT_NE(block.table().properties(given), nullptr);
      EXPECT_GE(given, kFirstRegisteredDataType) << "a registered type, not the built-in int32";
      EXPECT_EQ(block.table().properties(given)->wordLength, 32);
      EXPECT_EQ(block.table().properties(given)->isSigned, 1);
      EXPECT_EQ(block.table().properties(given)->fixedExponent, -row.fractionLength);
    }
  }
}

TEST_F(DataTypeRules, OutputInt32IsRefusedWhenTheHostGivesNoSizes) {
  block_.removeSizeOperation();
  mdlSetOutputPortDataType(S(), 0, kDataTypeInt32);
  EXPECT_STREQ(getErrorStatus(S()), kOutputNotSigned32Text);
}

TEST_F(DataTypeRules, PortsAlreadyTypedKeepTheirType) {
  input(1) = kDataTypeUint16;
  output() = kDataTypeDouble;  // unconnected, so not checked either
  mdlSetInputPortDataType(S(), 0, sfix32(12));
  EXPECT_EQ(getErrorStatus(S()), nullptr);
  EXPECT_EQ(input(1), kDataTypeUint16);
  EXPECT_EQ(output(), kDataTypeDouble);
  EXPECT_EQ(libraryCalls(), 0u);
}

TEST_F(DataTypeRules, ConnectedPortNeedsOnlySomeFixedPointType) {
  input(1) = kDataTypeUint16;
  block_.input(1).connected = 1;
  block_.output().connected = 1;
  mdlSetInputPortDataType(S(), 0, sfix32(12));
  EXPECT_EQ(getErrorStatus(S()), nullptr);
  EXPECT_EQ(input(1), kDataTypeUint16);
  expectSfix32(output(), 12);
}

TEST_F(DataTypeRules, ConnectedDoubleInputIsRefusedBeforeTheOutputIsTouched) {
  for (const std::int32_t proposing : {0, 1}) {
    SCOPED_TRACE(proposing);
    TestBlock block;
    const std::int32_t other = 1 - proposing;
    block.input(other).dataTypeId = kDataTypeDouble;
    block.input(other).connected = 1;
    mdlSetInputPortDataType(block.context(), proposing, block.table().registerBinaryPoint(32, true, 12));
    EXPECT_STREQ(getErrorStatus(block.context()), kInputNotFixedPointText);
    EXPECT_EQ(block.output().dataTypeId, kDataTypeDynamic);
    EXPECT_TRUE(block.table().registrationCalls().empty());
  }
}

TEST_F(DataTypeRules, ConnectedDoubleOutputIsRefusedAfterTheOtherInputIsGivenItsType) {
  output() = kDataTypeDouble;
  block_.output().connected = 1;
  mdlSetInputPortDataType(S(), 0, sfix32(12));
  EXPECT_STREQ(getErrorStatus(S()), kOutputNotFixedPointText);
  expectSfix32(input(1), 12);
  EXPECT_EQ(output(), kDataTypeDouble);
}

TEST_F(DataTypeRules, OutputProposalStopsAtAConnectedDoubleInput0) {
  input(0) = kDataTypeDouble;
  block_.input(0).connected = 1;
  mdlSetOutputPortDataType(S(), 0, sfix32(12));
  EXPECT_STREQ(getErrorStatus(S()), kInputNotFixedPointText);
  EXPECT_EQ(input(1), kDataTypeDynamic) << "input 1 comes after input 0";
  EXPECT_EQ(libraryCalls(), 0u);
}

TEST_F(DataTypeRules, OutputProposalChecksConnectedInput1AfterInput0) {
  input(1) = kDataTypeSingle;
  block_.input(1).connected = 1;
  mdlSetOutputPortDataType(S(), 0, sfix32(12));
  EXPECT_STREQ(getErrorStatus(S()), kInputNotFixedPointText);
  expectSfix32(input(0), 12);
}

TEST_F(DataTypeRules, SizesOnlyContextSetsDynamicPortsToMinusOneAndChecksNoConnection) {
  block_.setSizesOnly();
  input(1) = kDataTypeDouble;
  block_.input(1).connected = 1;
  block_.output().connected = 1;
  mdlSetInputPortDataType(S(), 0, sfix32(20));
  EXPECT_EQ(getErrorStatus(S()), nullptr);
  EXPECT_EQ(input(1), kDataTypeDouble);
  EXPECT_EQ(output(), kDataTypeDynamic);
  EXPECT_EQ(libraryCalls(), 0u);
}

TEST_F(DataTypeRules, FailedRegistrationOnAConnectedPortBecomesTheFixedPointRefusal) {
  static const char kRefusal[] = "refused by the library";
  struct Row {
    const char *name;
    std::vector<ScriptedRegistration> script;
    const char *expectedError;
  };
  const Row rows[] = {
      {"connected input 1, first call refused", {{Outcome::RefuseWithText, kRefusal}},
       kInputNotFixedPointText},
      {"connected input 1, first call gives -10", {{Outcome::GiveInvalidId, nullptr}},
       kInputNotFixedPointText},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    TestBlock block;
    const std::int32_t proposed = block.table().registerBinaryPoint(32, true, 12);
    block.input(1).connected = 1;
    block.table().scriptRegistrations(row.script);
    mdlSetInputPortDataType(block.context(), 0, proposed);
    EXPECT_STREQ(getErrorStatus(block.context()), row.expectedError);
    EXPECT_EQ(block.input(1).dataTypeId, kDataTypeDynamic);
    EXPECT_EQ(block.output().dataTypeId, kDataTypeDynamic) << "never reached";
  }
}

TEST_F(DataTypeRules, FailedRegistrationOnTheConnectedOutputBecomesTheOutputRefusal) {
  static const char kRefusal[] = "refused by the library";
  block_.output().connected = 1;
  const std::int32_t proposed = sfix32(12);
  // Input 1 registers with its two calls; the output's first call is refused.
  block_.table().scriptRegistrations(
      {{Outcome::Register, nullptr}, {Outcome::Register, nullptr}, {Outcome::RefuseWithText, kRefusal}});
  mdlSetInputPortDataType(S(), 0, proposed);
  EXPECT_STREQ(getErrorStatus(S()), kOutputNotFixedPointText);
  EXPECT_EQ(input(1), proposed);
  EXPECT_EQ(output(), kDataTypeDynamic);
}

TEST_F(DataTypeRules, FailedRegistrationOnAnUnconnectedPortLeavesItsTextAndGoesOn) {
  static const char kRefusal[] = "refused by the library";
  const std::int32_t proposed = sfix32(12);
  block_.table().scriptRegistrations({{Outcome::RefuseWithText, kRefusal}});
  mdlSetInputPortDataType(S(), 0, proposed);
  EXPECT_EQ(getErrorStatus(S()), kRefusal);
  EXPECT_EQ(input(1), kDataTypeDynamic);
  EXPECT_EQ(output(), proposed) << "the output after it is still given its type";
}

TEST_F(DataTypeRules, FailedSecondRegistrationCallKeepsTheConnectedPortFixedPoint) {
  const std::int32_t proposed = sfix32(12);
  block_.input(1).connected = 1;
  block_.table().scriptRegistrations({{Outcome::Register, nullptr}, {Outcome::GiveInvalidId, nullptr}});
  mdlSetInputPortDataType(S(), 0, proposed);
  EXPECT_STREQ(getErrorStatus(S()), kRegistrationFailedText);
  EXPECT_EQ(input(1), proposed);
  EXPECT_EQ(output(), proposed);
}

TEST_F(DataTypeRules, OverrideWarningsDoNotStopTheMethod) {
  block_.table().setModelOverride(DataTypeOverride::TrueDoubles);
  block_.input(1).connected = 1;
  block_.output().connected = 1;
  const std::int32_t proposed = sfix32(15);
  mdlSetInputPortDataType(S(), 0, proposed);
  EXPECT_EQ(getErrorStatus(S()), nullptr);
  EXPECT_EQ(input(1), proposed);
  EXPECT_EQ(output(), proposed);
  const std::string warning = std::string(kOverrideWarningBeforePath) + "pid_model/PID Controller" +
                              kOverrideWarningAfterPath;
  EXPECT_EQ(warnings_.texts(), (std::vector<std::string>{warning, warning}));
}

TEST_F(DataTypeRules, AFailedQueryIsReplacedByTheRefusal) {
  mdlSetInputPortDataType(S(), 1, 500);
  EXPECT_STREQ(getErrorStatus(S()), kInputNotSigned32Text);
  mdlSetOutputPortDataType(S(), 0, 777);
  EXPECT_STREQ(getErrorStatus(S()), kOutputNotSigned32Text);
}

TEST_F(DataTypeRules, APortTheBlockDoesNotHaveIsRefused) {
  mdlSetInputPortDataType(S(), 2, sfix32(12));
  EXPECT_STREQ(getErrorStatus(S()), kInputNotSigned32Text);
  mdlSetOutputPortDataType(S(), 1, sfix32(12));
  EXPECT_STREQ(getErrorStatus(S()), kOutputNotSigned32Text);
  EXPECT_EQ(input(0), kDataTypeDynamic);
  EXPECT_EQ(input(1), kDataTypeDynamic);
  EXPECT_EQ(output(), kDataTypeDynamic);
}

}  // namespace
}  // namespace korvalin::testing
