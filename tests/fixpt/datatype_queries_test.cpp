// Data type property queries on built-in, registered and scripted types, on
// hosts with every service, without a size operation, without a property
// query, and without a data type access service.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fixpt/datatype_queries.h"
#include "fixtures/expected_texts.h"
#include "tests/fixpt/scripted_types.h"
#include "tests/fixpt/test_block.h"

namespace korvalin::testing {
namespace {

using standin::FixedPointType;

constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A query's result and the error status it leaves (null: none).
template <typename T>
struct Answer {
  T value;
  const char *text;
};

struct Answers {
  Answer<bool> isFixedPoint;
  Answer<bool> isSigned;
  Answer<bool> unitSlope;
  Answer<bool> zeroBias;
  Answer<bool> signedPow2;
  Answer<std::int32_t> wordLength;
  Answer<std::int32_t> fractionLength;
};

Answers answered(bool fixedPoint, bool isSigned, bool unitSlope, bool zeroBias, bool signedPow2,
                 std::int32_t wordLength, std::int32_t fractionLength) {
  return {{fixedPoint, nullptr}, {isSigned, nullptr},   {unitSlope, nullptr},     {zeroBias, nullptr},
          {signedPow2, nullptr}, {wordLength, nullptr}, {fractionLength, nullptr}};
}

// A registered id for which the host gives no record: every query fails in
// its first step, the fixed-point question.
Answers unanswered(std::int32_t wordLengthFromSize) {
  return {{false, kFixedPointQueryText}, {false, kFixedPointQueryText},
          {true, kFixedPointQueryText},  {true, kFixedPointQueryText},
          {false, kFixedPointQueryText}, {wordLengthFromSize, kFixedPointQueryText},
          {0, kFixedPointQueryText}};
}

// The host answers the fixed-point question and then has no record for the
// query's own question.
Answers recordGoneAfterFirstQuery() {
  return {{true, nullptr},
          {false, kSignedQueryText},
          {true, kUnitSlopeQueryText},
          {true, kZeroBiasQueryText},
          // hasZeroBias's own fixed-point question is the second query.
          {false, kFixedPointQueryText},
          {0, kWordLengthQueryText},
          {-999, kFractionLengthQueryText}};
}

// sfix32_En15 whose queries answer alone but whose signed power-of-two
// check, asking seven times, meets a missing record.
Answers signedPow2Answer(Answer<bool> signedPow2) {
  Answers answers = answered(true, true, true, true, true, 32, 15);
  answers.signedPow2 = signedPow2;
  return answers;
}

struct GivenId {
  std::int32_t id;
};
using TypeSource = std::variant<GivenId, FixedPointType, ScriptedType>;

struct QueryCase {
  const char *name;
  TypeSource type;
  std::int32_t sizeWordLength;  // 8 x the bytes that the host's size operation reports
  bool wordLengthFromSize;      // getWordLength answers from the size, not from a record
  Answers answers;              // on a host with every service
  // isInputSignedPow2FixedPoint of the type's own word length, when it is
  // not simply isSignedPow2FixedPoint's answer.
  std::optional<Answer<bool>> portSignedPow2 = std::nullopt;
};

FixptProperties record(std::uint16_t typeClass, bool isSigned, std::uint16_t wordLength, std::int32_t exponent,
                       double slope = 1.0, double bias = 0.0) {
  FixptProperties properties{};
  properties.typeClass = typeClass & 0x7FFFu;
  properties.isSigned = isSigned ? 1u : 0u;
  properties.wordLength = wordLength;
  properties.fixedExponent = exponent;
  properties.fractionalSlope = slope;
  properties.bias = bias;
  return properties;
}

ScriptedType always(const FixptProperties &properties, std::int32_t sizeBytes) { return {properties, sizeBytes, 0}; }

// A signed 32-bit type with fraction length 15 whose record is missing on the given queries.
ScriptedType missingOn(std::uint32_t queries) { return {record(0, true, 32, -15), 4, queries}; }
constexpr std::uint32_t kFromQuery2 = ~1u;

const std::vector<QueryCase> &queryCases() {
  const double justAboveOne = std::nextafter(1.0, 2.0);
  const double justBelowOne = std::nextafter(1.0, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double smallestDenormal = std::numeric_limits<double>::denorm_min();
  static const std::vector<QueryCase> cases = {
      // Ids below 9: fixed rules, word length from the host size (the table knows no size for negative ids).
      {"unset -1", GivenId{-1}, 0, true, answered(false, false, true, true, false, 0, 0)},
      {"negative -5", GivenId{-5}, 0, true, answered(false, false, true, true, false, 0, 0)},
      {"most negative", GivenId{kInt32Min}, 0, true, answered(false, false, true, true, false, 0, 0)},
      {"double", GivenId{0}, 64, true, answered(false, true, true, true, false, 64, 0)},
      {"single", GivenId{1}, 32, true, answered(false, true, true, true, false, 32, 0)},
      {"int8", GivenId{2}, 8, true, answered(true, true, true, true, true, 8, 0)},
      {"uint8", GivenId{3}, 8, true, answered(true, false, true, true, false, 8, 0)},
      {"int16", GivenId{4}, 16, true, answered(true, true, true, true, true, 16, 0)},
      {"uint16", GivenId{5}, 16, true, answered(true, false, true, true, false, 16, 0)},
      {"int32", GivenId{6}, 32, true, answered(true, true, true, true, true, 32, 0)},
      {"uint32", GivenId{7}, 32, true, answered(true, false, true, true, false, 32, 0)},
      {"boolean", GivenId{8}, 8, true, answered(false, false, true, true, false, 8, 0)},
      // Types registered in the stand-in table; the size is the word length's storage.
      {"sfix32_En15", FixedPointType{32, true, -15, 1.0, 0.0}, 32, false,
       answered(true, true, true, true, true, 32, 15)},
      {"ufix16_En3", FixedPointType{16, false, -3, 1.0, 0.0}, 16, false,
       answered(true, false, true, true, false, 16, 3)},
      {"sfix8_E3 (fraction length -3)", FixedPointType{8, true, 3, 1.0, 0.0}, 8, false,
       answered(true, true, true, true, true, 8, -3)},
      {"sfix128_En100", FixedPointType{128, true, -100, 1.0, 0.0}, 128, false,
       answered(true, true, true, true, true, 128, 100)},
      {"ufix1", FixedPointType{1, false, 0, 1.0, 0.0}, 8, false, answered(true, false, true, true, false, 1, 0)},
      {"ufix33 in 8 bytes", FixedPointType{33, false, 0, 1.0, 0.0}, 64, false,
       answered(true, false, true, true, false, 33, 0)},
      {"slope 1.25", FixedPointType{16, true, -2, 1.25, 0.0}, 16, false,
       answered(true, true, false, true, false, 16, 2)},
      {"bias 0.5", FixedPointType{32, true, -15, 1.0, 0.5}, 32, false,
       answered(true, true, true, false, false, 32, 15)},
      {"slope 0.5 is the binary point one place further", FixedPointType{32, true, 0, 0.5, 0.0}, 32, false,
       answered(true, true, true, true, true, 32, 1)},
      {"registered id the table does not know", GivenId{500}, 0, true, unanswered(0)},
      // Records that no registration makes.
      {"class 4 signed", always(record(4, true, 32, -15), 4), 32, false,
       answered(true, true, true, true, true, 32, 15)},
      {"class 4 unsigned", always(record(4, false, 32, -15), 4), 32, false,
       answered(true, false, true, true, false, 32, 15)},
      {"class 7 ignores its sign, scaling and word length",
       always(record(7, true, 16, -15, 3.0, 1.0), 4), 32, true, answered(false, false, true, true, false, 32, 0)},
      {"class 0x7FFF", always(record(0x7FFF, true, 32, -15), 2), 16, true,
       answered(false, false, true, true, false, 16, 0)},
      {"class 1 on a registered id", always(record(1, true, 64, 0), 8), 64, true,
       answered(false, false, true, true, false, 64, 0)},
      {"not fixed-point, 2^28 bytes: 8 x size wraps", always(record(7, true, 32, 0), 1 << 28), kInt32Min, true,
       answered(false, false, true, true, false, kInt32Min, 0)},
      {"not fixed-point, size -1: 8 x size wraps", always(record(7, true, 32, 0), -1), -8, true,
       answered(false, false, true, true, false, -8, 0)},
      {"slope one ulp above 1.0", always(record(0, true, 32, -15, justAboveOne), 4), 32, false,
       answered(true, true, false, true, false, 32, 15)},
      {"slope one ulp below 1.0", always(record(0, true, 32, -15, justBelowOne), 4), 32, false,
       answered(true, true, false, true, false, 32, 15)},
      {"bias -0.0", always(record(0, true, 32, -15, 1.0, -0.0), 4), 32, false,
       answered(true, true, true, true, true, 32, 15)},
      {"bias NaN", always(record(0, true, 32, -15, 1.0, nan), 4), 32, false,
       answered(true, true, true, false, false, 32, 15)},
      {"bias smallest denormal", always(record(0, true, 32, -15, 1.0, smallestDenormal), 4), 32, false,
       answered(true, true, true, false, false, 32, 15)},
      {"exponent INT32_MIN negates to itself", always(record(0, true, 32, kInt32Min), 4), 32, false,
       answered(true, true, true, true, true, 32, kInt32Min)},
      {"exponent INT32_MAX", always(record(0, true, 32, kInt32Max), 4), 32, false,
       answered(true, true, true, true, true, 32, -kInt32Max)},
      {"word length 65535 widens without sign", always(record(0, true, 65535, -15), 16), 128, false,
       answered(true, true, true, true, true, 65535, 15)},
      {"record missing from the first query on", missingOn(~0u), 32, true, unanswered(32)},
      {"record missing from the second query on", missingOn(kFromQuery2), 32, false, recordGoneAfterFirstQuery()},
      // One query of isSignedPow2FixedPoint's seven goes unanswered: its
      // message shows which question that query served.
      {"record missing on query 3 only: the zero-bias record", missingOn(1u << 2), 32, false,
       signedPow2Answer({true, kZeroBiasQueryText})},
      {"record missing on query 5 only: the unit-slope record", missingOn(1u << 4), 32, false,
       signedPow2Answer({true, kUnitSlopeQueryText})},
      {"record missing on query 6 only: the sign's fixed-point question", missingOn(1u << 5), 32, false,
       signedPow2Answer({false, kFixedPointQueryText})},
      {"record missing on query 7 only: the sign record", missingOn(1u << 6), 32, false,
       signedPow2Answer({false, kSignedQueryText})},
      // The port checks ask for the word length after those seven.
      {"record missing on query 9 only: the word-length record", missingOn(1u << 8), 32, false,
       signedPow2Answer({true, nullptr}), Answer<bool>{false, kWordLengthQueryText}},
  };
  return cases;
}

enum class Host { Full, NoSizeOperation, NoPropertyQuery, NoAccessService };

const char *hostName(Host host) {
  switch (host) {
    case Host::Full: return "every host service";
    case Host::NoSizeOperation: return "no size operation";
    case Host::NoPropertyQuery: return "no property query";
    case Host::NoAccessService: return "no data type access service";
  }
  return "?";
}

// What a host without some service answers: no record for a registered id,
// and -8 for every word length taken from the size.
Answers expectedOn(Host host, const QueryCase &c, std::int32_t id) {
  const bool hasSize = host == Host::Full || host == Host::NoPropertyQuery;
  const bool hasRecords = host == Host::Full || host == Host::NoSizeOperation;
  const std::int32_t sizeWordLength = hasSize ? c.sizeWordLength : -8;
  if (id >= kFirstRegisteredDataType && !hasRecords) return unanswered(sizeWordLength);
  Answers answers = c.answers;
  if (c.wordLengthFromSize) answers.wordLength.value = sizeWordLength;
  return answers;
}

std::int32_t idOf(const TypeSource &type, standin::DataTypeTable &table, ScriptedTypes &scripts) {
  if (const auto *given = std::get_if<GivenId>(&type)) return given->id;
  if (const auto *fixed = std::get_if<FixedPointType>(&type)) {
    const standin::Registration registration = table.registerType(*fixed);
    EXPECT_EQ(registration.error, nullptr);
    EXPECT_GE(registration.id, kFirstRegisteredDataType);
    return registration.id;
  }
  constexpr std::int32_t kScriptedId = 1000;
  scripts.add(kScriptedId, std::get<ScriptedType>(type));
  return kScriptedId;
}

class QueryChecker {
 public:
  QueryChecker(TestBlock &block, ScriptedTypes &scripts, std::int32_t id)
      : block_(block), scripts_(scripts), id_(id) {}

  // Asks once, from a clean error status and a fresh script, and checks the
  // result, the error status left behind, and every host query made.
  template <typename T, typename Query>
  void expect(const char *name, Query query, const Answer<T> &expected) {
    SCOPED_TRACE(name);
    SimStruct *S = block_.context();
    setErrorStatus(S, nullptr);
    scripts_.restart();
    const T actual = query(S);
    EXPECT_EQ(actual, expected.value);
    EXPECT_STREQ(getErrorStatus(S), expected.text);
    if (id_ < kFirstRegisteredDataType) {
      EXPECT_TRUE(scripts_.queries().empty()) << "ids below 9 never reach the host";
    }
    for (const PropertyQuery &asked : scripts_.queries()) {
      EXPECT_EQ(asked.table, &scripts_);
      EXPECT_EQ(asked.blockPath, getBlockPath(S));
      EXPECT_EQ(asked.id, id_);
      EXPECT_EQ(asked.selector, kFixptPropertySelector);
    }
  }

 private:
  TestBlock &block_;
  ScriptedTypes &scripts_;
  std::int32_t id_;
};

class DataTypeQueries : public ::testing::TestWithParam<Host> {};

TEST_P(DataTypeQueries, AnswerEveryTypeWithTheHostsServices) {
  const Host host = GetParam();
  for (const QueryCase &c : queryCases()) {
    TestBlock block("queries/Sub\nsystem/PID");
    ScriptedTypes scripts(block.table());
    const std::int32_t id = idOf(c.type, block.table(), scripts);
    DataTypeAccess access = scripts.access(host == Host::Full || host == Host::NoSizeOperation,
                                           host == Host::Full || host == Host::NoPropertyQuery);
    block.setDataTypeAccess(host == Host::NoAccessService ? nullptr : &access);
    SCOPED_TRACE(std::string(c.name) + ", id " + std::to_string(id));
    const Answers e = expectedOn(host, c, id);
    QueryChecker check(block, scripts, id);

    check.expect("isFixedPointType", [&](SimStruct *S) { return isFixedPointType(S, id); }, e.isFixedPoint);
    check.expect("isSignedType", [&](SimStruct *S) { return isSignedType(S, id); }, e.isSigned);
    check.expect("hasUnitSlope", [&](SimStruct *S) { return hasUnitSlope(S, id); }, e.unitSlope);
    check.expect("hasZeroBias", [&](SimStruct *S) { return hasZeroBias(S, id); }, e.zeroBias);
    check.expect("isSignedPow2FixedPoint", [&](SimStruct *S) { return isSignedPow2FixedPoint(S, id); },
                 e.signedPow2);
    check.expect("getWordLength", [&](SimStruct *S) { return getWordLength(S, id); }, e.wordLength);
    check.expect("getFractionLength", [&](SimStruct *S) { return getFractionLength(S, id); }, e.fractionLength);

    // The port variants ask the same of the port's type.
    block.input(1).dataTypeId = id;
    block.output().dataTypeId = id;
    const std::int32_t width = e.wordLength.value;
    const std::int32_t otherWidth = width ^ 1;
    const Answer<bool> ownWidthAnswer =
        c.portSignedPow2 && host != Host::NoPropertyQuery && host != Host::NoAccessService ? *c.portSignedPow2
                                                                                            : e.signedPow2;
    const Answer<bool> otherWidthAnswer{false, ownWidthAnswer.text};
    check.expect("isInputFixedPoint", [&](SimStruct *S) { return isInputFixedPoint(S, 1); }, e.isFixedPoint);
    check.expect("isOutputFixedPoint", [&](SimStruct *S) { return isOutputFixedPoint(S, 0); }, e.isFixedPoint);
    check.expect("getInputFractionLength", [&](SimStruct *S) { return getInputFractionLength(S, 1); },
                 e.fractionLength);
    check.expect("getOutputFractionLength", [&](SimStruct *S) { return getOutputFractionLength(S, 0); },
                 e.fractionLength);
    check.expect("isInputSignedPow2FixedPoint, its own width",
                 [&](SimStruct *S) { return isInputSignedPow2FixedPoint(S, 1, width); }, ownWidthAnswer);
    check.expect("isInputSignedPow2FixedPoint, another width",
                 [&](SimStruct *S) { return isInputSignedPow2FixedPoint(S, 1, otherWidth); }, otherWidthAnswer);
    check.expect("isOutputSignedPow2FixedPoint, its own width",
                 [&](SimStruct *S) { return isOutputSignedPow2FixedPoint(S, 0, width); }, ownWidthAnswer);
    check.expect("isOutputSignedPow2FixedPoint, another width",
                 [&](SimStruct *S) { return isOutputSignedPow2FixedPoint(S, 0, otherWidth); }, otherWidthAnswer);
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, DataTypeQueries,
                         ::testing::Values(Host::Full, Host::NoSizeOperation, Host::NoPropertyQuery,
                                           Host::NoAccessService),
                         [](const ::testing::TestParamInfo<Host> &host) {
                           std::string name = hostName(host.param);
                           for (char &c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

TEST(DataTypeQueries, Int32IsNotThirtyTwoBitsWithoutASizeOperation) {
  TestBlock block;
  block.removeSizeOperation();
  block.input(0).dataTypeId = kDataTypeInt32;
  EXPECT_TRUE(isSignedPow2FixedPoint(block.context(), kDataTypeInt32));
  EXPECT_FALSE(isInputSignedPow2FixedPoint(block.context(), 0, 32));
  EXPECT_EQ(getErrorStatus(block.context()), nullptr);
}

TEST(DataTypeQueries, OnlyIdMinusOneIsDynamicallyTyped) {
  struct Row {
    std::int32_t id;
    bool dynamic;
  };
  const Row rows[] = {{-1, true}, {-5, false}, {-10, false}, {0, false}, {6, false}, {9, false}, {500, false}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.id);
    TestBlock block;
    // No host query is made: a host without any service gives the same answer.
    block.setDataTypeAccess(nullptr);
    block.input(0).dataTypeId = row.id;
    block.output().dataTypeId = row.id;
    EXPECT_EQ(isInputDynamicallyTyped(block.context(), 0), row.dynamic);
    EXPECT_EQ(isOutputDynamicallyTyped(block.context(), 0), row.dynamic);
    EXPECT_EQ(getErrorStatus(block.context()), nullptr);
  }
}

TEST(DataTypeQueries, APortTheHostDoesNotHaveReadsAsDynamicallyTyped) {
  TestBlock block;
  EXPECT_TRUE(isInputDynamicallyTyped(block.context(), 2));
  EXPECT_TRUE(isOutputDynamicallyTyped(block.context(), 1));
  EXPECT_FALSE(isInputSignedPow2FixedPoint(block.context(), -1, 32));
  EXPECT_EQ(getInputFractionLength(block.context(), 7), 0);
}

TEST(DataTypeQueries, AnEarlierMessageStaysWhenALaterQuerySucceeds) {
  TestBlock block;
  SimStruct *S = block.context();
  EXPECT_FALSE(isFixedPointType(S, 500));
  EXPECT_TRUE(isFixedPointType(S, kDataTypeInt16));
  EXPECT_STREQ(getErrorStatus(S), kFixedPointQueryText);
}

}  // namespace
}  // namespace korvalin::testing
