// Exactly sized host arrays for the fuzz targets.
#include "fuzz/support/exact_buffers.h"

namespace korvalin::fuzz {

std::size_t arrayBytes(const SimStruct &S, std::int32_t width, std::int32_t dataTypeId) {
  if (width <= 0) return 0;
  const std::int32_t size = getDataTypeSize(&S, dataTypeId);
  if (size <= 0) return 0;
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(size);
  return bytes > ExactBuffers::kMaxBytes ? 0 : static_cast<std::size_t>(bytes);
}

void *ExactBuffers::make(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  blocks_.emplace_back(new unsigned char[bytes]());
  return blocks_.back().get();
}

void ExactBuffers::allocate(SimStruct &S, ByteReader &in) {
  // The records point into the blocks about to be released: re-point first.
  std::vector<std::unique_ptr<unsigned char[]>> previous;
  previous.swap(blocks_);
  for (std::int32_t port = 0; port < getNumInputPorts(&S) && S.inputPorts != nullptr; ++port) {
    InputPortRecord &record = S.inputPorts[port];
    record.signal = make(arrayBytes(S, record.width, record.dataTypeId));
  }
  for (std::int32_t port = 0; port < getNumOutputPorts(&S) && S.outputPorts != nullptr; ++port) {
    OutputPortRecord &record = S.outputPorts[port];
    record.signal = make(arrayBytes(S, record.width, record.dataTypeId));
  }
  // Records beyond the declared count get no buffer, and must not keep one
  // that is about to be released.
  const std::int32_t works = S.numDWork < S.numDWorkRecords ? S.numDWork : S.numDWorkRecords;
  for (std::int32_t i = 0; i < S.numDWorkRecords && S.dwork != nullptr; ++i) {
    DWorkRecord &record = S.dwork[i];
    record.data = i < works ? make(arrayBytes(S, record.width, record.dataTypeId)) : nullptr;
  }
  refillInputs(S, in);
}

void ExactBuffers::refillInputs(SimStruct &S, ByteReader &in) {
  for (std::int32_t port = 0; port < getNumInputPorts(&S) && S.inputPorts != nullptr; ++port) {
    InputPortRecord &record = S.inputPorts[port];
    if (record.signal == nullptr) continue;
    auto *bytes = static_cast<unsigned char *>(const_cast<void *>(record.signal));
    const std::size_t n = arrayBytes(S, record.width, record.dataTypeId);
    // A few leading elements from the input; the rest repeat a pattern.
    const std::uint8_t pattern = in.u8();
    for (std::size_t i = 0; i < n; ++i) bytes[i] = i < 64 ? in.u8() : static_cast<unsigned char>(pattern + i);
  }
}

}  // namespace korvalin::fuzz
