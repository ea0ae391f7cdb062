// The stand-in host's data type table of one model: built-in and registered
// fixed-point types, the Data Type Override settings, and the data type
// access service that block contexts carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "host/fixpt_properties.h"
#include "host/fixedpoint_services.h"

namespace korvalin::standin {

// typeClass values in the table's records. Fixed-point types (and the
// built-in integers, which are fixed-point types with exponent 0) are class 0;
// the other classes mark types that are not fixed-point. The host never makes
// class 4, which a module must treat like 0.
inline constexpr std::uint16_t kTypeClassFixedPoint = 0;
inline constexpr std::uint16_t kTypeClassDouble = 1;
inline constexpr std::uint16_t kTypeClassSingle = 2;
inline constexpr std::uint16_t kTypeClassBoolean = 3;

// Word lengths the library registers.
inline constexpr std::int32_t kMinRegisteredWordLength = 1;
inline constexpr std::int32_t kMaxRegisteredWordLength = 128;


// Texts of refused registrations; constant, valid as long as the library is loaded.
KORVALIN_FXP_API extern const char *const kNoDataTypeTableText;
KORVALIN_FXP_API extern const char *const kNoBlockPropertiesText;
KORVALIN_FXP_API extern const char *const kNoIdDestinationText;
KORVALIN_FXP_API extern const char *const kBadSignednessText;
KORVALIN_FXP_API extern const char *const kBadSlopeText;
KORVALIN_FXP_API extern const char *const kBadBiasText;
KORVALIN_FXP_API extern const char *const kExponentOutOfRangeText;

// A fixed-point type as asked for: value = slope * 2^exponent * stored + bias.
struct FixedPointType {
  std::int32_t wordLength;
  bool isSigned;
  std::int32_t fixedExponent;
  double fractionalSlope;
  double bias;
};

// The Data Type Override setting of a model or of a subsystem.
enum class DataTypeOverride : std::uint8_t {
  UseLocal,     // blocks keep their own types
  ForceOff,     // blocks keep their own types
  TrueDoubles,  // every type a block registers becomes double
  TrueSingles,  // every type a block registers becomes single
};

// What a registration gives: a refusal text, or the id, which is
// kDataTypeInvalid when the type could not be registered without a reason
// to give (word length out of range, table full).
struct Registration {
  const char *error;   // null on success; otherwise one of the constant texts
  std::int32_t id;     // kDataTypeInvalid whenever error is set
};

// One call of the library's registration entry, kept for tests.
struct RegistrationCall {
  std::string blockPath;
  std::int32_t reserved;
  std::int32_t wordLength;
  std::int32_t isSigned;
  std::int32_t fixedExponent;
  double fractionalSlope;
  double bias;
  std::int32_t overrideArgument;
};

// Test facility: how the table answers one coming call of the registration
// entry, whatever is asked. The call is still recorded.
struct ScriptedRegistration {
  enum class Outcome { Register, RefuseWithText, GiveInvalidId };
  Outcome outcome;
  const char *text;  // RefuseWithText: the text returned, kept as given; it must outlive the test
};

class KORVALIN_FXP_API DataTypeTable {
 public:
  // Room for this many registered types besides the nine built-in ones.
  static constexpr std::size_t kDefaultCapacity = 65535;

  explicit DataTypeTable(std::size_t capacity = kDefaultCapacity);
  // Block contexts hold the table's address and records; it is never copied.
  DataTypeTable(const DataTypeTable &) = delete;
  DataTypeTable &operator=(const DataTypeTable &) = delete;

  // Registers a type as the host itself does (no override applied). The same
  // type registered again gives the same id. The scaling is normalised to a
  // fractional slope in [1, 2), so slope 0.5 with exponent 0 is the type with
  // slope 1.0 and exponent -1; a bias of -0.0 is the bias 0.0.
  Registration registerType(const FixedPointType &type);
  // A binary-point type (slope 1.0, bias 0.0) with the given fraction length;
  // kDataTypeInvalid when it cannot be registered.
  std::int32_t registerBinaryPoint(std::int32_t wordLength, bool isSigned, std::int32_t fractionLength);

  // The library's registration entry on behalf of a block. isSigned must be
  // 0 or 1. overrideArgument kFxpOverrideAsAsked registers the type as
  // asked for; every other value applies the setting in force for the block
  // path: TrueDoubles gives kDataTypeDouble, TrueSingles kDataTypeSingle, and
  // UseLocal and ForceOff the type as asked for. The type is checked in
  // either case. The reserved argument is recorded and otherwise ignored.
  Registration registerForBlock(const char *blockPath, std::int32_t reserved, std::int32_t wordLength,
                                std::int32_t isSigned, std::int32_t fixedExponent, double fractionalSlope,
                                double bias, std::int32_t overrideArgument);

  // The record of a built-in or registered id; null for any other id. The
  // record stays at its address as long as the table lives. Inline: a block
  // asks for records at every step.
  const FixptProperties *properties(std::int32_t id) const {
    const Entry *entry = entryOf(id);
    return entry != nullptr ? &entry->record : nullptr;
  }
  // Bytes per value: the built-in sizes; for a registered type its word
  // length in whole bytes rounded up to 1, 2, 4, 8 or 16. 0 for an unknown id.
  std::int32_t sizeOf(std::int32_t id) const {
    const Entry *entry = entryOf(id);
    return entry != nullptr ? entry->sizeBytes : 0;
  }
  std::size_t registeredCount() const;

  // Data Type Override: a model-wide setting, and settings for subsystems
  // named by a block path prefix. A prefix applies to the block path equal to
  // it and to every path that continues it after a '/'; the longest prefix
  // that applies wins, and the model-wide setting applies where none does.
  void setModelOverride(DataTypeOverride setting);
  void setSubsystemOverride(const std::string &pathPrefix, DataTypeOverride setting);
  void clearSubsystemOverride(const std::string &pathPrefix);
  DataTypeOverride overrideFor(std::string_view blockPath) const;

  // Test facility: answers for the next calls of registerForBlock, in order;
  // once they are used up the table registers normally again.
  void scriptRegistrations(const std::vector<ScriptedRegistration> &outcomes);
  // Every call of registerForBlock so far, in order.
  const std::vector<RegistrationCall> &registrationCalls() const;

 private:
  struct Entry {
    FixptProperties record;
    std::int32_t sizeBytes;
  };
  // Word length, signedness, exponent, and the bit patterns of the
  // normalised slope and bias.
  using TypeKey = std::tuple<std::int32_t, bool, std::int32_t, std::uint64_t, std::uint64_t>;

  // Entries live in chunks that never move, so a record keeps its address
  // while the table grows; id k is entry k % kChunkEntries of chunk k / kChunkEntries.
  static constexpr std::size_t kChunkShift = 8;
  static constexpr std::size_t kChunkEntries = std::size_t{1} << kChunkShift;

  const Entry *entryOf(std::int32_t id) const {
    // One unsigned comparison refuses negative ids too.
    const auto index = static_cast<std::uint32_t>(id);
    if (index >= entryCount_) return nullptr;
    return &chunks_[index >> kChunkShift][index & (kChunkEntries - 1)];
  }
  void appendEntry(const Entry &entry);

  std::size_t capacity_;
  std::vector<std::unique_ptr<Entry[]>> chunks_;  // index = data type id, as above
  std::uint32_t entryCount_ = 0;
  std::map<TypeKey, std::int32_t> ids_;
  DataTypeOverride modelOverride_ = DataTypeOverride::UseLocal;
  std::map<std::string, DataTypeOverride> subsystemOverrides_;
  std::deque<ScriptedRegistration> script_;
  std::vector<RegistrationCall> calls_;
};

// The data type access service for a block context of the table's model.
// The stand-in's contexts always carry a DataTypeTable as the table handle;
// fxpBlockProp_SetSFun relies on it.
KORVALIN_FXP_API DataTypeAccess accessFor(DataTypeTable &table);

// The service's property query: the record of the id for selector
// kFixptPropertySelector, null for an unknown id, another selector or a null
// table. The block path does not change the answer.
KORVALIN_FXP_API const void *queryDataTypeProperty(void *dataTypeTable, const char *blockPath,
                                                   std::int32_t dataTypeId, std::int32_t selector);
// The service's size operation: DataTypeTable::sizeOf, 0 for a null table.
KORVALIN_FXP_API std::int32_t dataTypeSize(void *dataTypeTable, std::int32_t dataTypeId);

}  // namespace korvalin::standin
