// A host-owned array between two guard regions of known bytes, so that a
// block that writes outside the array is caught after the call, in every
// build and not only under the sanitizer.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace korvalin::engine {

class GuardedBuffer {
 public:
  // Bytes of each guard region; also the alignment of the array within its storage.
  static constexpr std::size_t kGuardBytes = 32;
  // The value of every guard byte: not 0, not all ones, not a small integer.
  static constexpr unsigned char kGuardByte = 0xA5;

  enum class Damage { None, BeforeStart, PastEnd };

  // No storage: data() is null.
  GuardedBuffer() = default;
  // An array of zeroed bytes with its guards; 0 bytes gives no storage.
  explicit GuardedBuffer(std::size_t bytes);

  // The array; null without storage. Aligned to 16 bytes.
  void *data() const { return storage_ != nullptr ? storage_.get() + kGuardBytes : nullptr; }
  std::size_t size() const { return bytes_; }
  // The guard regions (kGuardBytes each); null without storage.
  const unsigned char *guardBefore() const { return storage_.get(); }
  const unsigned char *guardAfter() const {
    return storage_ != nullptr ? storage_.get() + kGuardBytes + bytes_ : nullptr;
  }
  // Which guard no longer holds its bytes; BeforeStart when both do not.
  Damage check() const;
  // Puts the guard bytes back, so that one overrun is reported once.
  void restoreGuards();

 private:
  std::unique_ptr<unsigned char[]> storage_;
  std::size_t bytes_ = 0;
};

// Whether every one of these guard regions (none null) still holds its
// bytes. One pass over all of a block's guards: it runs after every block
// call, so it costs a few instructions per region.
bool guardRegionsIntact(std::span<const unsigned char *const> regions);

}  // namespace korvalin::engine
