// The port buffers and work vectors the host allocates from what the block
// declared, and the check of their guards after each block call.
#include <string>

#include "engine/block_host.h"

namespace korvalin::engine {

namespace {

// Bytes of an array of width values of the type; 0 for no buffer. Sets
// tooLarge when the array would exceed the host's limit.
std::size_t arrayBytes(const SimStruct &S, std::int32_t width, std::int32_t dataTypeId, bool &tooLarge) {
  tooLarge = false;
  if (width <= 0) return 0;
  const std::int32_t size = getDataTypeSize(&S, dataTypeId);
  if (size <= 0) return 0;
  // Both factors are below 2^31, so the product fits 64 bits.
  const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(size);
  if (bytes > kMaxArrayBytes) {
    tooLarge = true;
    return 0;
  }
  return static_cast<std::size_t>(bytes);
}

std::string tooLargeText(const std::string &array, std::int32_t width, std::int32_t dataTypeId) {
  return array + " of " + std::to_string(width) + " elements of data type " + std::to_string(dataTypeId) +
         " is larger than the host's limit of " + std::to_string(kMaxArrayBytes) + " bytes";
}

std::string inputName(std::size_t port) { return "input port " + std::to_string(port); }
std::string outputName(std::size_t port) { return "output port " + std::to_string(port); }
std::string workName(const std::string &name, std::size_t index) {
  return name.empty() ? "work vector " + std::to_string(index) : "work vector \"" + name + "\"";
}

std::optional<std::string> describeDamage(GuardedBuffer::Damage damage, const std::string &array) {
  switch (damage) {
    case GuardedBuffer::Damage::None: return std::nullopt;
    case GuardedBuffer::Damage::BeforeStart: return "wrote before the start of " + array;
    case GuardedBuffer::Damage::PastEnd: return "wrote past the end of " + array;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> BlockHost::allocateBuffers() {
  // An array too large gets no buffer; the others are made all the same, so
  // that a host told to go on has every buffer it can have.
  std::optional<std::string> refusal;
  bool tooLarge = false;
  inputBuffers.clear();
  for (std::size_t port = 0; port < inputs.size(); ++port) {
    InputPortRecord &record = inputs[port];
    inputBuffers.emplace_back(arrayBytes(S, record.width, record.dataTypeId, tooLarge));
    if (tooLarge && !refusal) refusal = tooLargeText(inputName(port), record.width, record.dataTypeId);
    record.signal = inputBuffers.back().data();
  }
  outputBuffers.clear();
  for (std::size_t port = 0; port < outputs.size(); ++port) {
    OutputPortRecord &record = outputs[port];
    outputBuffers.emplace_back(arrayBytes(S, record.width, record.dataTypeId, tooLarge));
    if (tooLarge && !refusal) refusal = tooLargeText(outputName(port), record.width, record.dataTypeId);
    record.signal = outputBuffers.back().data();
  }
  // The records the host allocated, as far as the declared count reaches.
  const std::int32_t count = S.numDWork < S.numDWorkRecords ? S.numDWork : S.numDWorkRecords;
  workBuffers.clear();
  workNames.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    DWorkRecord &record = dwork[static_cast<std::size_t>(i)];
    // The name is the module's text; the copy outlives the module.
    workNames.emplace_back(record.name != nullptr ? record.name : "");
    workBuffers.emplace_back(arrayBytes(S, record.width, record.dataTypeId, tooLarge));
    if (tooLarge && !refusal) {
      refusal = tooLargeText(workName(workNames.back(), static_cast<std::size_t>(i)), record.width,
                             record.dataTypeId);
    }
    record.data = workBuffers.back().data();
  }
  guardRegions.clear();
  for (const std::vector<GuardedBuffer> *buffers : {&inputBuffers, &outputBuffers, &workBuffers}) {
    for (const GuardedBuffer &buffer : *buffers) {
      if (buffer.data() == nullptr) continue;
      guardRegions.push_back(buffer.guardBefore());
      guardRegions.push_back(buffer.guardAfter());
    }
  }
  return refusal;
}

std::optional<std::string> BlockHost::findOverrun() const {
  for (std::size_t port = 0; port < inputBuffers.size(); ++port) {
    if (auto damage = inputBuffers[port].check(); damage != GuardedBuffer::Damage::None) {
      return describeDamage(damage, inputName(port));
    }
  }
  for (std::size_t port = 0; port < outputBuffers.size(); ++port) {
    if (auto damage = outputBuffers[port].check(); damage != GuardedBuffer::Damage::None) {
      return describeDamage(damage, outputName(port));
    }
  }
  for (std::size_t i = 0; i < workBuffers.size(); ++i) {
    if (auto damage = workBuffers[i].check(); damage != GuardedBuffer::Damage::None) {
      return describeDamage(damage, workName(workNames[i], i));
    }
  }
  return std::nullopt;
}

void BlockHost::clearBuffers() {
  for (GuardedBuffer &buffer : inputBuffers) buffer.clear();
  for (GuardedBuffer &buffer : outputBuffers) buffer.clear();
  for (GuardedBuffer &buffer : workBuffers) buffer.clear();
}

void BlockHost::restoreGuards() {
  for (GuardedBuffer &buffer : inputBuffers) buffer.restoreGuards();
  for (GuardedBuffer &buffer : outputBuffers) buffer.restoreGuards();
  for (GuardedBuffer &buffer : workBuffers) buffer.restoreGuards();
}

const GuardedBuffer *BlockHost::workBuffer(std::string_view name) const {
  for (std::size_t i = 0; i < workBuffers.size(); ++i) {
    if (workNames[i] == name) return &workBuffers[i];
  }
  return nullptr;
}

}  // namespace korvalin::engine
