// Port buffers and work vectors as a host that goes on after every block
// error allocates them: exactly as many bytes as the context's records say
// (width times the size of the record's data type), each its own heap
// block, so that the sanitizer sees any access beyond one of them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "host/simstruct.h"

namespace korvalin::fuzz {

class ExactBuffers {
 public:
  // Beyond this the host refuses the array and gives no buffer.
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

  // Makes every buffer anew from the records as they stand; inputs are
  // filled from the input, outputs and work vectors zeroed. A width of 0 or
  // less, a type without size or an array beyond kMaxBytes gets none (null).
  void allocate(SimStruct &S, ByteReader &in);
  // New input values into the input buffers, as the host's signals change.
  void refillInputs(SimStruct &S, ByteReader &in);

 private:
  void *make(std::size_t bytes);

  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
};

// Bytes of an array of width elements of the type, or 0 for no buffer.
std::size_t arrayBytes(const SimStruct &S, std::int32_t width, std::int32_t dataTypeId);

}  // namespace korvalin::fuzz
