// A host-owned array between two guard regions of known bytes, so that a
// block that writes outside the array is caught after the call, in every
// build and not only under the sanitizer.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace korvalin::engine {

class GuardedBuffer {
 public:
  // Bytes of each guard region; also the alignment of the array within its
  // storage. 16 bytes catch a stray write of any element up to 16 bytes wide
  // just past the end or just before the start, and make a region one SSE word.
  static constexpr std::size_t kGuardBytes = 16;
  // The storage's alignment, which the array keeps since kGuardBytes is a
  // multiple of it. Asked for explicitly: new[] gives only 8 on 32-bit Windows.
  static constexpr std::size_t kAlignment = 16;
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
  // Zeroes the array, as it was made.
  void clear();

 private:
  struct AlignedDelete {
    void operator()(unsigned char *storage) const { ::operator delete[](storage, std::align_val_t{kAlignment}); }
  };
  std::unique_ptr<unsigned char[], AlignedDelete> storage_;
  std::size_t bytes_ = 0;
};

// Whether every one of these guard regions (none null) still holds its
// bytes. One pass over all of a block's guards: it runs after every block
// call, so it costs a few instructions per region, and the regions come two
// at a time (every buffer has two).
bool guardRegionsIntact(std::span<const unsigned char *const> regions);

}  // namespace korvalin::engine
