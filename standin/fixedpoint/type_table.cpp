// The data type table: built-in types, registration of fixed-point types,
// and the Data Type Override settings that registrations on behalf of a
// block follow.
#include "standin/fixedpoint/type_table.h"

#include <bit>
#include <cmath>
#include <limits>

namespace korvalin::standin {

const char *const kNoDataTypeTableText = "No data type table for this block";
const char *const kNoBlockPropertiesText = "No block properties record for the data type registration";
const char *const kNoIdDestinationText = "No place to store the registered data type id";
const char *const kBadSignednessText = "Fixed-point signedness must be 0 (unsigned) or 1 (signed)";
const char *const kBadSlopeText = "Fixed-point slope must be a positive finite number";
const char *const kBadBiasText = "Fixed-point bias must be a finite number";
const char *const kExponentOutOfRangeText = "Fixed-point scaling exponent is out of range";

namespace {

FixptProperties makeRecord(std::uint16_t typeClass, bool isSigned, std::uint16_t wordLength,
                           std::int32_t fixedExponent, double fractionalSlope, double bias) {
  FixptProperties record{};
  record.typeClass = typeClass & 0x7FFFu;
  record.isSigned = isSigned ? 1u : 0u;
  record.wordLength = wordLength;
  record.fixedExponent = fixedExponent;
  record.fractionalSlope = fractionalSlope;
  record.bias = bias;
  return record;
}

FixptProperties builtInRecord(std::uint16_t typeClass, bool isSigned, std::uint16_t wordLength) {
  return makeRecord(typeClass, isSigned, wordLength, 0, 1.0, 0.0);
}

// A registered type's storage: whole bytes, then the next of 1, 2, 4, 8, 16.
std::int32_t storageBytes(std::int32_t wordLength) {
  const std::int32_t bytes = (wordLength + 7) / 8;
  std::int32_t size = 1;
  while (size < bytes) size *= 2;
  return size;
}

// The type in the table's one form: slope in [1, 2), bias without sign of zero.
// Returns a refusal text, or null with `type` normalised.
const char *normalise(FixedPointType &type) {
  if (!(type.fractionalSlope > 0.0) || !std::isfinite(type.fractionalSlope)) return kBadSlopeText;
  if (!std::isfinite(type.bias)) return kBadBiasText;
  int shift = 0;
  const double mantissa = std::frexp(type.fractionalSlope, &shift);  // in [0.5, 1)
  // 64-bit sum: shift lies within about +-1100, the exponent within int32.
  const std::int64_t exponent = std::int64_t{type.fixedExponent} + shift - 1;
  if (exponent < std::numeric_limits<std::int32_t>::min() ||
      exponent > std::numeric_limits<std::int32_t>::max()) {
    return kExponentOutOfRangeText;
  }
  type.fractionalSlope = mantissa * 2.0;
  type.fixedExponent = static_cast<std::int32_t>(exponent);
  type.bias = type.bias + 0.0;  // -0.0 + 0.0 is +0.0
  return nullptr;
}

}  // namespace

DataTypeTable::DataTypeTable(std::size_t capacity) : capacity_(capacity) {
  // Ids 0 to 8, in the host's order.
  appendEntry({builtInRecord(kTypeClassDouble, true, 64), 8});
  appendEntry({builtInRecord(kTypeClassSingle, true, 32), 4});
  appendEntry({builtInRecord(kTypeClassFixedPoint, true, 8), 1});
  appendEntry({builtInRecord(kTypeClassFixedPoint, false, 8), 1});
  appendEntry({builtInRecord(kTypeClassFixedPoint, true, 16), 2});
  appendEntry({builtInRecord(kTypeClassFixedPoint, false, 16), 2});
  appendEntry({builtInRecord(kTypeClassFixedPoint, true, 32), 4});
  appendEntry({builtInRecord(kTypeClassFixedPoint, false, 32), 4});
  appendEntry({builtInRecord(kTypeClassBoolean, false, 8), 1});
}

void DataTypeTable::appendEntry(const Entry &entry) {
  const std::size_t slot = entryCount_ & (kChunkEntries - 1);
  if (slot == 0) chunks_.push_back(std::make_unique<Entry[]>(kChunkEntries));
  chunks_.back()[slot] = entry;
  ++entryCount_;
}

Registration DataTypeTable::registerType(const FixedPointType &asked) {
  if (asked.wordLength < kMinRegisteredWordLength || asked.wordLength > kMaxRegisteredWordLength) {
    return {nullptr, kDataTypeInvalid};
  }
  FixedPointType type = asked;
  if (const char *refusal = normalise(type)) return {refusal, kDataTypeInvalid};

  const TypeKey key{type.wordLength, type.isSigned, type.fixedExponent,
                    std::bit_cast<std::uint64_t>(type.fractionalSlope), std::bit_cast<std::uint64_t>(type.bias)};
  if (const auto known = ids_.find(key); known != ids_.end()) return {nullptr, known->second};
  if (registeredCount() >= capacity_) return {nullptr, kDataTypeInvalid};

  const auto id = static_cast<std::int32_t>(entryCount_);
  const FixptProperties record = makeRecord(kTypeClassFixedPoint, type.isSigned,
                                            static_cast<std::uint16_t>(type.wordLength), type.fixedExponent,
                                            type.fractionalSlope, type.bias);
  appendEntry({record, storageBytes(type.wordLength)});
  ids_.emplace(key, id);
  return {nullptr, id};
}

std::int32_t DataTypeTable::registerBinaryPoint(std::int32_t wordLength, bool isSigned,
                                                std::int32_t fractionLength) {
  // The exponent is the negated fraction length; -INT32_MIN has no int32.
  if (fractionLength == std::numeric_limits<std::int32_t>::min()) return kDataTypeInvalid;
  const Registration result = registerType({wordLength, isSigned, -fractionLength, 1.0, 0.0});
  return result.error != nullptr ? kDataTypeInvalid : result.id;
}

Registration DataTypeTable::registerForBlock(const char *blockPath, std::int32_t reserved,
                                             std::int32_t wordLength, std::int32_t isSigned,
                                             std::int32_t fixedExponent, double fractionalSlope, double bias,
                                             std::int32_t overrideArgument) {
  const std::string path = blockPath != nullptr ? blockPath : "";
  calls_.push_back({path, reserved, wordLength, isSigned, fixedExponent, fractionalSlope, bias, overrideArgument});

  if (!script_.empty()) {
    const ScriptedRegistration scripted = script_.front();
    script_.pop_front();
    if (scripted.outcome == ScriptedRegistration::Outcome::RefuseWithText) return {scripted.text, kDataTypeInvalid};
    if (scripted.outcome == ScriptedRegistration::Outcome::GiveInvalidId) return {nullptr, kDataTypeInvalid};
  }

  if (isSigned != 0 && isSigned != 1) return {kBadSignednessText, kDataTypeInvalid};
  const FixedPointType asked{wordLength, isSigned == 1, fixedExponent, fractionalSlope, bias};
  // Check the type even where the override replaces it: a bad request is bad
  // whatever the setting.
  const Registration registered = registerType(asked);
  if (registered.error != nullptr || registered.id == kDataTypeInvalid) return registered;
  if (overrideArgument == kFxpOverrideAsAsked) return registered;

  switch (overrideFor(path)) {
    case DataTypeOverride::TrueDoubles: return {nullptr, kDataTypeDouble};
    case DataTypeOverride::TrueSingles: return {nullptr, kDataTypeSingle};
    case DataTypeOverride::UseLocal:
    case DataTypeOverride::ForceOff: break;
  }
  return registered;
}

std::size_t DataTypeTable::registeredCount() const {
  return std::size_t{entryCount_} - static_cast<std::size_t>(kFirstRegisteredDataType);
}

void DataTypeTable::setModelOverride(DataTypeOverride setting) { modelOverride_ = setting; }

void DataTypeTable::setSubsystemOverride(const std::string &pathPrefix, DataTypeOverride setting) {
  subsystemOverrides_[pathPrefix] = setting;
}

void DataTypeTable::clearSubsystemOverride(const std::string &pathPrefix) { subsystemOverrides_.erase(pathPrefix); }

DataTypeOverride DataTypeTable::overrideFor(std::string_view blockPath) const {
  DataTypeOverride setting = modelOverride_;
  std::size_t longest = 0;
  for (const auto &[prefix, prefixSetting] : subsystemOverrides_) {
    const bool applies = blockPath.starts_with(prefix) &&
                         (blockPath.size() == prefix.size() || blockPath[prefix.size()] == '/');
    if (applies && prefix.size() >= longest) {
      longest = prefix.size();
      setting = prefixSetting;
    }
  }
  return setting;
}

void DataTypeTable::scriptRegistrations(const std::vector<ScriptedRegistration> &outcomes) {
  script_.insert(script_.end(), outcomes.begin(), outcomes.end());
}

const std::vector<RegistrationCall> &DataTypeTable::registrationCalls() const { return calls_; }

}  // namespace korvalin::standin
