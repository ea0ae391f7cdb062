// Fuzz target data_types: the data type queries, the port type registration
// and the two data type methods, over property records of every bit pattern
// (every type class, sign, word length, exponent, slope and bias, and
// records that go missing at any query), arbitrary ids, word and fraction
// lengths, signedness, block paths around the warning buffer's limit, Data
// Type Override settings and scripted library outcomes.
//
// Every query and registration is checked against a model written here:
// the queries against the ladder of answers the host actually gave (each
// property query is logged and replayed), the registrations against the
// library calls the table recorded and the warning text composed from the
// block path.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixpt/datatype_queries.h"
#include "fixpt/fixpt_registration.h"
#include "fuzz/support/byte_reader.h"
#include "fuzz/support/invariants.h"
#include "sfun/korvalin.h"
#include "fixtures/expected_texts.h"
#include "fixtures/block_context.h"

namespace korvalin::fuzz {
namespace {

using korvalin::testing::BlockContext;
namespace text = korvalin::testing;

// ---- The host's answers ------------------------------------------------------

// Each property query takes its answer as it comes, and is logged for the
// model to replay. The answer lives until the next query, in a block of
// exactly 24 bytes, so that a read past it or a pointer kept beyond the next
// query is seen. The answers come from the input query by query, or once
// per id (a host whose types do not change, with records still going
// missing now and then), or from the model's data type table.
struct PropertyAnswers {
  // setUp casts a pick of three to this type, so the order counts: 0 is PerQuery, 1 PerId, 2
  // Table. A further mode needs a wider pick there and its own case in answerPropertyQuery.
  enum class Mode { PerQuery, PerId, Table };
  Mode mode = Mode::PerQuery;
  // Both pointers are borrowed from the current run, and setUp sets them again for each input
  // before the module can ask anything.
  ByteReader *in = nullptr;
  const standin::DataTypeTable *table = nullptr;
  std::map<std::int32_t, FixptProperties> perId;
  std::string blockPath;
  // Null after a query that got no answer, which is also what the module receives then.
  std::unique_ptr<unsigned char[]> current;

  // Holds a copy of the record, because the block handed to the module is freed at the next query
  // while the model replays only after the module has finished.
  struct Logged {
    std::int32_t id;
    bool answered;
    // Meaningful only when answered is true; PerId mode fills it even for a query it then leaves
    // unanswered.
    FixptProperties record;
  };
  // A queue: answerPropertyQuery appends at the back and QueryModel::next takes from the front. It
  // has to be empty before the module call whose answers are to be replayed.
  std::deque<Logged> log;
  // Only setUp clears it, so one wrong call stays marked until run looks at it at the end of the
  // operation.
  bool badCall = false;
};
// Global because the host function gets no context of its own, only the table, the path, the id
// and the selector.
PropertyAnswers answers;

// Builds the first 16 bits of a record: the class in the low 15, the sign in the top one. Class 4
// with the sign set gives 0x8004. Class 0 fills three of the nine table slots, so that records
// often pass as fixed point and the later steps of the ladder are reached.
std::uint16_t readTypeWord(ByteReader &in) {
  static constexpr std::uint16_t kClasses[] = {0, 0, 0, 4, 1, 2, 3, 5, 0x7FFF};
  const std::uint16_t typeClass = in.pick(4) != 0 ? kClasses[in.pick(std::size(kClasses))] : in.u16() & 0x7FFFu;
  const std::uint16_t sign = in.pick(4) != 0 ? 0x8000u : 0u;
  return static_cast<std::uint16_t>(typeClass | sign);
}

// Writes 24 bytes at fixed offsets: type word at 0, word length at 2, exponent at 4, slope at 8,
// bias at 16. The copies go through memcpy, so the buffer needs no alignment, but it must have
// room for all 24.
void readRecord(ByteReader &in, unsigned char *bytes) {
  static constexpr std::uint16_t kWordLengths[] = {32, 32, 16, 8, 2, 64, 128, 0, 31, 33, 65535};
  // The last entry is the lowest 32-bit value, whose negation does not fit the type; the model
  // negates it as unsigned and gets the same value back.
  static constexpr std::int32_t kExponents[] = {-24, -15, -1, -29, -30, -31, 0, 3, 2147483647, -2147483647 - 1};
  const std::uint16_t typeWord = readTypeWord(in);
  const std::uint16_t wordLength = in.pick(4) != 0 ? kWordLengths[in.pick(std::size(kWordLengths))] : in.u16();
  const std::int32_t exponent = in.pick(4) != 0 ? kExponents[in.pick(std::size(kExponents))] : in.i32();
  // The whole array is built before one entry is picked, so interestingDouble consumes input
  // whether or not its value is used. The nextafter entry differs from 1.0 in the last bit only,
  // which shows up a slope comparison with a tolerance.
  const double slopes[] = {1.0, 1.0, 1.0, std::nextafter(1.0, 2.0), 0.5, 1.25, -1.0, in.interestingDouble()};
  // Negative zero equals 0.0 under == but has other bits, so it still counts as a zero bias in the
  // model.
  const double biases[] = {0.0, 0.0, 0.0, -0.0, 0.5, in.interestingDouble()};
  const double slope = slopes[in.pick(std::size(slopes))];
  const double bias = biases[in.pick(std::size(biases))];
  std::memcpy(bytes + 0, &typeWord, 2);
  std::memcpy(bytes + 2, &wordLength, 2);
  std::memcpy(bytes + 4, &exponent, 4);
  std::memcpy(bytes + 8, &slope, 8);
  std::memcpy(bytes + 16, &bias, 8);
}

// Serves as the host's property function. Wrong arguments are only noted in badCall and the query
// is answered all the same; run reports them after the operation.
const void *answerPropertyQuery(void *table, const char *blockPath, std::int32_t id, std::int32_t selector) {
  // The null test has to come before the path comparison, since comparing a std::string with a
  // null pointer is undefined.
  if (table != answers.table || selector != kFixptPropertySelector || blockPath == nullptr ||
      answers.blockPath != blockPath) {
    answers.badCall = true;
  }
  answers.current.reset();
  ByteReader &in = *answers.in;
  PropertyAnswers::Logged logged{id, false, {}};
  switch (answers.mode) {
    case PropertyAnswers::Mode::PerQuery:
      logged.answered = in.pick(6) != 0;
      if (logged.answered) {
        // readRecord fills 24 bytes whatever this size is, so FixptProperties must stay 24 bytes
        // long with the same field offsets.
        unsigned char bytes[sizeof(FixptProperties)];
        readRecord(in, bytes);
        std::memcpy(&logged.record, bytes, sizeof bytes);
      }
      break;
    case PropertyAnswers::Mode::PerId: {
      // The first query for an id draws its record and stores it. The pick of 16 below withholds a
      // single answer without forgetting the record, so a later query for the same id can get it
      // again.
      auto known = answers.perId.find(id);
      if (known == answers.perId.end()) {
        unsigned char bytes[sizeof(FixptProperties)];
        readRecord(in, bytes);
        known = answers.perId.emplace(id, FixptProperties{}).first;
        std::memcpy(&known->second, bytes, sizeof bytes);
      }
      logged.answered = in.pick(16) != 0;
      logged.record = known->second;
      break;
    }
    case PropertyAnswers::Mode::Table:
      // Ids for which the table has no record go unanswered, with no input consumed.
      if (const FixptProperties *record = answers.table->properties(id)) {
        logged.answered = true;
        logged.record = *record;
      }
      break;
  }
  if (logged.answered) {
    answers.current.reset(new unsigned char[sizeof(FixptProperties)]);
    std::memcpy(answers.current.get(), &logged.record, sizeof logged.record);
  }
  // Unanswered queries are logged as well: the model has to replay them to arrive at the same
  // error text and the same number of queries.
  answers.log.push_back(logged);
  return answers.current.get();
}

// Set once per input by setUp and also passed to the model, so both sides work from the same size.
std::int32_t scriptedSize = 4;
std::int32_t answerSizeQuery(void *, std::int32_t) { return scriptedSize; }

// ---- The model of the queries -------------------------------------------------

// Replays the logged answers in order; a query that the module did not make,
// or made for another id, breaks the invariant.
class QueryModel {
 public:
  // The two flags tell which functions of the access record are set. They must match it, or the
  // model expects queries that the module cannot make.
  QueryModel(const SimStruct *S, bool propertyQuery, bool sizeOperation, std::int32_t size)
      : S_(S), propertyQuery_(propertyQuery), sizeOperation_(sizeOperation), size_(size) {}

  // The last failure wins. In isSignedPow2FixedPoint an unanswered bias query still returns true,
  // so the ladder goes on, and an unanswered slope query then replaces the bias text with its own.
  const char *error = nullptr;

  // Ids below 9, negative ones included, are settled without asking the host: 2 to 7 are fixed
  // point, the others are not. From 9 on it takes one query, and only classes 0 and 4 count.
  bool isFixedPointType(std::int32_t id) {
    if (id < 9) return id >= 2 && id <= 7;
    const FixptProperties *r = next(id, text::kFixedPointQueryText);
    return r != nullptr && (r->typeClass == 0 || r->typeClass == 4);
  }
  // From id 9 on this replays up to two answers, one for the class and one for the sign. In
  // PerQuery mode they may be different records, so the first must not be reused for the second.
  bool isSignedType(std::int32_t id) {
    if (id < 9) return id == 0 || id == 1 || id == 2 || id == 4 || id == 6;
    if (!isFixedPointType(id)) return false;
    const FixptProperties *r = next(id, text::kSignedQueryText);
    return r != nullptr && r->isSigned == 1;
  }
  // True for types that are not fixed point and also when the second answer is absent, though the
  // error text is set then. The bits are compared, so only exactly 1.0 passes: 0x3FF0000000000001
  // does not.
  bool hasUnitSlope(std::int32_t id) {
    if (id < 9 || !isFixedPointType(id)) return true;
    const FixptProperties *r = next(id, text::kUnitSlopeQueryText);
    return r == nullptr || std::bit_cast<std::uint64_t>(r->fractionalSlope) == 0x3FF0000000000000u;
  }
  // Compared by value, unlike the slope: -0.0 passes and NaN does not. An absent record counts as
  // a zero bias.
  bool hasZeroBias(std::int32_t id) {
    if (id < 9 || !isFixedPointType(id)) return true;
    const FixptProperties *r = next(id, text::kZeroBiasQueryText);
    return r == nullptr || r->bias == 0.0;
  }
  // The order of the terms and the short circuit are part of the check, because each term takes
  // answers from the log. For an id from 9 on that passes everything, that is 1 + 2 + 2 + 2 = 7
  // queries.
  bool isSignedPow2FixedPoint(std::int32_t id) {
    return isFixedPointType(id) && hasZeroBias(id) && hasUnitSlope(id) && isSignedType(id);
  }
  // Types that are not fixed point get eight times the host's size, so 4 gives 32. The product is
  // unsigned and wraps: size 0x20000000 gives 0. Without a size operation the answer is -8, and an
  // absent record gives 0.
  std::int32_t getWordLength(std::int32_t id) {
    if (id < 9 || !isFixedPointType(id)) {
      return sizeOperation_ ? static_cast<std::int32_t>(8u * static_cast<std::uint32_t>(size_)) : -8;
    }
    const FixptProperties *r = next(id, text::kWordLengthQueryText);
    return r != nullptr ? r->wordLength : 0;
  }
  // The negated exponent: -24 gives 24. Unsigned subtraction keeps the lowest exponent defined.
  // -999 marks an absent record, while 0 is the answer for types that are not fixed point.
  std::int32_t getFractionLength(std::int32_t id) {
    if (id < 9 || !isFixedPointType(id)) return 0;
    const FixptProperties *r = next(id, text::kFractionLengthQueryText);
    return r != nullptr ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(r->fixedExponent)) : -999;
  }
  // The word length is asked for only after the first test has passed, which adds two more queries
  // for an id from 9 on.
  bool isSignedPow2OfWidth(std::int32_t id, std::int32_t wordLength) {
    return isSignedPow2FixedPoint(id) && getWordLength(id) == wordLength;
  }
  std::int32_t inputType(std::int32_t port) const { return getInputPortDataType(S_, port); }
  std::int32_t outputType(std::int32_t port) const { return getOutputPortDataType(S_, port); }

  // Catches surplus queries; next catches those that were not made. Call it once the model has
  // given its answer.
  void expectAllReplayed() const {
    if (!answers.log.empty()) invariantBroken("the module asked the host more often than the query ladder does");
  }

 private:
  // Gives the next logged record, or null with the error text set. The pointer refers to record_,
  // so the following call overwrites what it points at.
  const FixptProperties *next(std::int32_t id, const char *message) {
    // Without a property query the host is not asked at all.
    if (!propertyQuery_) {
      error = message;
      return nullptr;
    }
    if (answers.log.empty()) invariantBroken("the module asked the host less often than the query ladder does");
    // Copied before the pop, which destroys the queue's element.
    const PropertyAnswers::Logged logged = answers.log.front();
    answers.log.pop_front();
    if (logged.id != id) invariantBroken("the module asked the host about another id");
    if (!logged.answered) {
      error = message;
      return nullptr;
    }
    record_ = logged.record;
    return &record_;
  }

  const SimStruct *S_;
  bool propertyQuery_;
  bool sizeOperation_;
  std::int32_t size_;
  FixptProperties record_{};
};

// ---- Inputs -------------------------------------------------------------------

std::int32_t readId(ByteReader &in) {
  // The cases give -2 to 17, then 9 to 16, where the first registered types lie, then the invalid
  // id, then any value.
  switch (in.pick(4)) {
    case 0: return static_cast<std::int32_t>(in.pick(20)) - 2;
    case 1: return 9 + static_cast<std::int32_t>(in.pick(8));
    case 2: return kDataTypeInvalid;
    default: return in.smallOrAny();
  }
}

// The block path: short ones with newlines anywhere (first and last
// character included), ones within a few characters of the longest that
// still fits the warning buffer, and long ones.
std::string readBlockPath(ByteReader &in) {
  // The longest path for which the whole warning, with the fixed texts before and after it, still
  // has at most kMaxWarningLength characters.
  const std::size_t fitting = kMaxWarningLength - (std::strlen(text::kOverrideWarningBeforePath) +
                                                   std::strlen(text::kOverrideWarningAfterPath));
  std::size_t length = 0;
  switch (in.pick(4)) {
    case 0: return in.text(60);
    case 1: length = in.pick(40); break;
    // Gives fitting - 3 to fitting + 3, so the exact limit and the first length beyond it both
    // occur.
    case 2: length = fitting - 3 + in.pick(7); break;
    default: length = in.u16() % 2100; break;
  }
  std::string path(length, 'a');
  if (length > 0) path.back() = 'z';
  // Up to three edits, which may hit the same place. An empty path is left alone, since front,
  // back and the remainder by length all need at least one character.
  for (std::size_t n = in.pick(4); n > 0 && length > 0; --n) {
    switch (in.pick(3)) {
      case 0: path.front() = '\n'; break;
      case 1: path.back() = '\n'; break;
      // The slashes also give setUp a place to cut the path into a subsystem prefix.
      default: path[in.u16() % length] = in.flag() ? '\n' : '/'; break;
    }
  }
  return path;
}

// The path is shown whole or not at all, never cut: a text of exactly kMaxWarningLength characters
// keeps it, one more drops it. Newlines become spaces one for one, so the length can be taken
// beforehand.
std::string expectedWarning(const std::string &path) {
  const std::size_t length =
      std::strlen(text::kOverrideWarningBeforePath) + path.size() + std::strlen(text::kOverrideWarningAfterPath);
  if (length > kMaxWarningLength) return text::kOverrideWarningWithoutPath;
  std::string shown = path;
  for (char &c : shown) {
    if (c == '\n') c = ' ';
  }
  return text::kOverrideWarningBeforePath + shown + text::kOverrideWarningAfterPath;
}

// Literals, so the outcomes given to the table and our copies of them can point at the same text
// for as long as they need.
const char *const kRefusals[] = {"refused by the scripted library", ""};

// ---- The target ---------------------------------------------------------------

struct Target {
  explicit Target(ByteReader &input) : in(input), context(6) {}

  // Shared with the global answers, so choices of operation and host answers come from one stream,
  // in the order in which they are asked for.
  ByteReader &in;
  BlockContext context;
  WarningCollector warnings;
  // The SimStruct keeps a pointer to this member, so it has to live as long as the context is
  // used.
  DataTypeAccess access{};
  bool sizeOperation = true;
  std::deque<standin::ScriptedRegistration> scripted;  // our copy of what the table was told

  SimStruct *S() { return context.get(); }

  void setUp() {
    context.declarePorts();
    context.blockPath = readBlockPath(in);
    // Points into context.blockPath, which must not be changed after this line.
    context.S.blockPath = context.blockPath.c_str();
    answers.blockPath = context.blockPath;
    answers.table = &context.types;
    answers.mode = static_cast<PropertyAnswers::Mode>(in.pick(3));
    answers.perId.clear();
    answers.in = &in;
    answers.log.clear();
    answers.badCall = false;
    answers.current.reset();

    context.types.setModelOverride(static_cast<standin::DataTypeOverride>(in.pick(4)));
    if (in.pick(4) == 0) {
      // The prefix ends before the first slash: "aa/bz" gives "aa". A path without a slash is used
      // whole.
      const std::size_t slash = context.blockPath.find('/');
      const std::string prefix = slash == std::string::npos ? context.blockPath : context.blockPath.substr(0, slash);
      context.types.setSubsystemOverride(prefix, static_cast<standin::DataTypeOverride>(in.pick(4)));
    }
    // The table handle stays the model's table: the library's block
    // properties are made from it.
    sizeOperation = in.pick(4) != 0;
    scriptedSize = in.pick(4) != 0 ? 4 : in.smallOrAny();
    // With a null property function the module has nobody to ask. The model is told so in query
    // and expects the error text with an empty log.
    access = DataTypeAccess{&context.types, in.pick(8) != 0 ? answerPropertyQuery : nullptr,
                            sizeOperation ? answerSizeQuery : nullptr};
    context.S.dataTypeAccess = &access;
    for (InputPortRecord &port : context.inputs) port.connected = static_cast<std::int8_t>(in.pick(2));
    for (OutputPortRecord &port : context.outputs) port.connected = static_cast<std::int8_t>(in.pick(2));
  }

  // A null expected text means that no error may be set. Texts are compared by content, not by
  // address.
  void expectError(const char *expected, const char *what) {
    const char *actual = getErrorStatus(S());
    const bool same = expected == nullptr ? actual == nullptr : actual != nullptr && std::strcmp(actual, expected) == 0;
    if (!same) {
      invariantBroken(what, std::string("expected: ") + (expected ? expected : "(none)") +
                                "\nactual:   " + (actual ? actual : "(none)"));
    }
  }

  // One query of the family on a random id or port, against the model.
  void query() {
    const std::int32_t id = readId(in);
    // Gives -1 to 2. The block has two inputs and one output, so ports on both sides of the valid
    // range are tried.
    const std::int32_t port = static_cast<std::int32_t>(in.pick(4)) - 1;
    const std::int32_t width = in.pick(4) != 0 ? 32 : in.smallOrAny();
    QueryModel model(S(), access.getPropertyFcn != nullptr, sizeOperation, scriptedSize);
    // Drops whatever was logged earlier, so the model replays this query's answers alone.
    answers.log.clear();
    const std::size_t which = in.pick(15);
    // 64 bits hold the bool and the 32-bit answers alike, so one comparison serves every query.
    std::int64_t actual = 0;
    std::int64_t expected = 0;
    // The module answers first, logging the host's answers; the model
    // replays them.
    switch (which) {
      case 0: actual = isFixedPointType(S(), id); expected = model.isFixedPointType(id); break;
      case 1: actual = isSignedType(S(), id); expected = model.isSignedType(id); break;
      case 2: actual = hasUnitSlope(S(), id); expected = model.hasUnitSlope(id); break;
      case 3: actual = hasZeroBias(S(), id); expected = model.hasZeroBias(id); break;
      case 4: actual = isSignedPow2FixedPoint(S(), id); expected = model.isSignedPow2FixedPoint(id); break;
      case 5: actual = getWordLength(S(), id); expected = model.getWordLength(id); break;
      case 6: actual = getFractionLength(S(), id); expected = model.getFractionLength(id); break;
      case 7: actual = isInputFixedPoint(S(), port); expected = model.isFixedPointType(model.inputType(port)); break;
      case 8: actual = isOutputFixedPoint(S(), port); expected = model.isFixedPointType(model.outputType(port)); break;
      case 9:
        actual = getInputFractionLength(S(), port);
        expected = model.getFractionLength(model.inputType(port));
        break;
      case 10:
        actual = getOutputFractionLength(S(), port);
        expected = model.getFractionLength(model.outputType(port));
        break;
      case 11:
        actual = isInputSignedPow2FixedPoint(S(), port, width);
        expected = model.isSignedPow2OfWidth(model.inputType(port), width);
        break;
      case 12:
        actual = isOutputSignedPow2FixedPoint(S(), port, width);
        expected = model.isSignedPow2OfWidth(model.outputType(port), width);
        break;
      // Reads only the port's type, so a single property query logged here already breaks the
      // invariant.
      case 13: actual = isInputDynamicallyTyped(S(), port); expected = model.inputType(port) == -1; break;
      default: actual = isOutputDynamicallyTyped(S(), port); expected = model.outputType(port) == -1; break;
    }
    trace("  query %zu on id %d / port %d: %lld", which, id, port, static_cast<long long>(actual));
    model.expectAllReplayed();
    if (actual != expected) {
      invariantBroken("a query's answer differs from the model",
                      "query " + std::to_string(which) + " id " + std::to_string(id) + " port " +
                          std::to_string(port) + ": " + std::to_string(actual) + " instead of " +
                          std::to_string(expected));
    }
    expectError(model.error, "a query left another error status than the model");
  }

  void scriptLibrary() {
    std::vector<standin::ScriptedRegistration> outcomes(1 + in.pick(2));
    for (standin::ScriptedRegistration &outcome : outcomes) {
      outcome.outcome = static_cast<standin::ScriptedRegistration::Outcome>(in.pick(3));
      outcome.text = kRefusals[in.pick(std::size(kRefusals))];
    }
    // The table and our copy receive the same outcomes in the same order. Both lose one per
    // library call, and any path that calls the library has to keep them in step.
    context.types.scriptRegistrations(outcomes);
    scripted.insert(scripted.end(), outcomes.begin(), outcomes.end());
  }

  // What the table does with the next registration call.
  standin::ScriptedRegistration nextOutcome() {
    // With nothing scripted the table simply registers the type.
    if (scripted.empty()) return {standin::ScriptedRegistration::Outcome::Register, nullptr};
    const standin::ScriptedRegistration outcome = scripted.front();
    scripted.pop_front();
    return outcome;
  }

  // The index counts from the start of the run, not of the operation. Slope and bias are compared
  // by bits, so a bias of -0.0 is refused, and any signedness other than 1 must arrive as 0.
  void expectCall(std::size_t index, std::int32_t wordLength, std::int32_t isSigned, std::int32_t fractionLength,
                  std::int32_t overrideArgument) {
    const auto &calls = context.types.registrationCalls();
    if (index >= calls.size()) invariantBroken("the registration made fewer library calls than it must");
    const standin::RegistrationCall &call = calls[index];
    const auto exponent = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(fractionLength));
    if (call.blockPath != context.blockPath || call.reserved != 0 || call.wordLength != wordLength ||
        call.isSigned != (isSigned == 1 ? 1 : 0) || call.fixedExponent != exponent ||
        std::bit_cast<std::uint64_t>(call.fractionalSlope) != std::bit_cast<std::uint64_t>(1.0) ||
        std::bit_cast<std::uint64_t>(call.bias) != 0u || call.overrideArgument != overrideArgument) {
      invariantBroken("a library registration call had the wrong arguments");
    }
  }

  // registerInputFixedPointType or registerOutputFixedPointType, against
  // the failure table: error status, the port's type, library calls, warning.
  void registration(bool input) {
    const std::int32_t port = static_cast<std::int32_t>(in.pick(4)) - 1;
    // 2 and 128 are the accepted limits, with 1 and 129 just outside them.
    static constexpr std::int32_t kWordLengths[] = {32, 32, 2, 128, 1, 129, 0, -8, 16};
    const std::int32_t wordLength = in.pick(4) != 0 ? kWordLengths[in.pick(std::size(kWordLengths))] : in.i32();
    const std::int32_t fractionLength = in.smallOrAny();
    const std::int32_t isSigned = in.pick(4) != 0 ? 1 : in.smallOrAny();

    auto portType = [&] { return input ? getInputPortDataType(S(), port) : getOutputPortDataType(S(), port); };
    // Taken before the call, because a refusal has to leave the port's type as it was.
    const std::int32_t before = portType();
    const std::size_t callsBefore = context.types.registrationCalls().size();
    const std::size_t warningsBefore = warnings.texts.size();
    const bool sizesOnly = getSimulationMode(S()) == 1;

    if (input) {
      registerInputFixedPointType(S(), port, wordLength, fractionLength, isSigned);
    } else {
      registerOutputFixedPointType(S(), port, wordLength, fractionLength, isSigned);
    }

    const std::size_t calls = context.types.registrationCalls().size() - callsBefore;
    const std::size_t newWarnings = warnings.texts.size() - warningsBefore;
    auto expectOutcome = [&](std::size_t libraryCalls, std::int32_t type, const char *error, const char *what) {
      if (calls != libraryCalls) invariantBroken(what, "library calls: " + std::to_string(calls));
      if (portType() != type) invariantBroken(what, "port type: " + std::to_string(portType()));
      expectError(error, what);
    };
    // A port the block does not have keeps reading -1, whatever was set on it.
    const bool portExists = port >= 0 && port < (input ? 2 : 1);
    auto onPort = [&](std::int32_t id) { return portExists ? id : -1; };

    if (sizesOnly) {
      expectOutcome(0, -1, nullptr, "a sizes-only registration did more than clear the port");
    } else if (static_cast<std::uint32_t>(wordLength) < 2 || static_cast<std::uint32_t>(wordLength) > 128) {
      // Negative lengths land here too: -8 as unsigned is 4294967288, above 128. The library must
      // not have been called, so no scripted outcome is taken either.
      expectOutcome(0, before, text::kWordLengthRangeText, "a word length out of range was not refused");
    } else {
      // The first of two calls for a registration that works; it differs from the second only in
      // the override argument, 5 here and 0 there.
      expectCall(callsBefore, wordLength, isSigned, fractionLength, 5);
      const standin::ScriptedRegistration first = nextOutcome();
      using Outcome = standin::ScriptedRegistration::Outcome;
      if (first.outcome == Outcome::RefuseWithText) {
        expectOutcome(1, before, first.text, "a refused first registration");
      } else if (first.outcome == Outcome::GiveInvalidId) {
        expectOutcome(1, before, text::kRegistrationFailedText, "a first registration without id");
      } else {
        // The same type registered again gives the same id, with no call recorded.
        const std::int32_t asAsked =
            context.types.registerType({wordLength, isSigned == 1,
                                        static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(fractionLength)),
                                        1.0, 0.0})
                .id;
        expectCall(callsBefore + 1, wordLength, isSigned, fractionLength, 0);
        const standin::ScriptedRegistration second = nextOutcome();
        if (second.outcome == Outcome::RefuseWithText) {
          // The port already holds the type from the first call, and a failure of the second does
          // not take it back.
          expectOutcome(2, onPort(asAsked), second.text, "a refused second registration");
        } else if (second.outcome == Outcome::GiveInvalidId) {
          expectOutcome(2, onPort(asAsked), text::kRegistrationFailedText, "a second registration without id");
        } else {
          expectOutcome(2, onPort(asAsked), nullptr, "a registration that worked");
          // Works out the type the override leads to. Only the true doubles and true singles
          // settings replace it; under the others it stays as asked and no warning is due.
          std::int32_t overridden = asAsked;
          switch (context.types.overrideFor(context.blockPath)) {
            case standin::DataTypeOverride::TrueDoubles: overridden = kDataTypeDouble; break;
            case standin::DataTypeOverride::TrueSingles: overridden = kDataTypeSingle; break;
            default: break;
          }
          if (overridden == asAsked) {
            if (newWarnings != 0) invariantBroken("a warning although the override changes nothing");
          } else {
            if (newWarnings != 1) invariantBroken("not exactly one override warning");
            const std::string expected = expectedWarning(context.blockPath);
            if (warnings.texts.back() != expected) {
              invariantBroken("the override warning's text", "expected: " + expected + "\nactual:   " +
                                                                    warnings.texts.back());
            }
          }
          // Leaves before the final check, which would reject the override warning that is
          // legitimate here.
          return;
        }
      }
    }
    // Reached by the sizes-only case, the refused word lengths and every library failure; none of
    // them may warn.
    if (warnings.texts.size() != warningsBefore) invariantBroken("a warning from a registration that failed");
  }

  void run() {
    setUp();
    // Ends after 24 operations or when the input is used up. Ports, registered types, scripted
    // outcomes and the simulation mode carry over from one operation to the next.
    for (int op = 0; op < 24 && !in.empty(); ++op) {
      // Each operation starts without an error, so expectError sees only what that operation left.
      setErrorStatus(S(), nullptr);
      answers.log.clear();
      const std::size_t callsBefore = context.types.registrationCalls().size();
      const std::size_t choice = in.pick(11);
      // Indexed by the same choice as the switch below: the eleven names must stay in the order of
      // the cases, the last one belonging to the default.
      static constexpr const char *kOperations[] = {
          "query", "query", "query", "registerInputFixedPointType", "registerOutputFixedPointType",
          "mdlSetInputPortDataType", "mdlSetOutputPortDataType", "simulation mode", "scripted library outcomes",
          "host registers a type", "host sets a port's type"};
      trace("%s", kOperations[choice]);
      switch (choice) {
        case 0: case 1: case 2: query(); break;
        case 3: registration(true); break;
        case 4: registration(false); break;
        case 5: {
          const auto port = static_cast<std::int32_t>(in.pick(4)) - 1;
          mdlSetInputPortDataType(S(), port, readId(in));
          break;
        }
        case 6: {
          const auto port = static_cast<std::int32_t>(in.pick(3)) - 1;
          mdlSetOutputPortDataType(S(), port, readId(in));
          break;
        }
        // Stays in force until this operation is chosen again. Mode 1 is what registration treats
        // as sizes-only.
        case 7: context.info.simMode = in.pick(4) == 0 ? 1 : 0; break;
        case 8: scriptLibrary(); break;
        case 9: {
          // The host registers a type of its own (ids from 9 on, in order).
          static constexpr std::int32_t kWordLengths[] = {32, 32, 16, 8, 64, 1, 128};
          // Includes length 1, which the module's own registration refuses but a type of the host
          // may have.
          const std::int32_t wordLength = kWordLengths[in.pick(std::size(kWordLengths))];
          const std::int32_t exponent = in.pick(4) != 0 ? -static_cast<std::int32_t>(in.pick(33)) : in.smallOrAny();
          // Either 1.0 or one of 1.0, 1.25, 1.5 and 1.75.
          const double slope = in.pick(4) != 0 ? 1.0 : 1.0 + static_cast<double>(in.pick(4)) / 4.0;
          const double bias = in.pick(4) != 0 ? 0.0 : in.interestingDouble();
          context.types.registerType({wordLength, in.pick(4) != 0, exponent, slope, bias});
          break;
        }
        default: {
          // The host itself changes a port's type, as propagation elsewhere would.
          const std::int32_t id = readId(in);
          if (in.flag()) {
            setInputPortDataType(S(), static_cast<std::int32_t>(in.pick(2)), id);
          } else {
            setOutputPortDataType(S(), 0, id);
          }
          break;
        }
      }
      // Each library call takes the next scripted outcome; the registrations
      // above took theirs as they checked them.
      if (choice == 5 || choice == 6) {
        // Drops one outcome per recorded call. It stops early when the queue runs out, since calls
        // beyond the script register normally and have no outcome to drop.
        for (std::size_t n = context.types.registrationCalls().size() - callsBefore; n > 0 && !scripted.empty(); --n) {
          scripted.pop_front();
        }
      }
      if (getErrorStatus(S()) != nullptr) trace("  error: %s", getErrorStatus(S()));
      trace("  ports: input 0 type %d, input 1 type %d, output type %d", getInputPortDataType(S(), 0),
            getInputPortDataType(S(), 1), getOutputPortDataType(S(), 0));
      takeErrorStatus(S());
      if (answers.badCall) invariantBroken("a property query with the wrong table, path or selector");
    }
  }
};

}  // namespace
}  // namespace korvalin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  korvalin::fuzz::ByteReader in(data, size);
  korvalin::fuzz::Target target(in);
  target.run();
  // The global outlives the target, so the last answer is freed here and not carried into the next
  // input.
  korvalin::fuzz::answers.current.reset();
  return 0;
}
