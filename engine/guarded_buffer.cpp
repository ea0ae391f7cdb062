// Guard regions around host-owned arrays, and their checks.
#include "engine/guarded_buffer.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvalin::engine {

namespace {

constexpr std::array<unsigned char, GuardedBuffer::kGuardBytes> makePattern() {
  std::array<unsigned char, GuardedBuffer::kGuardBytes> pattern{};
  for (unsigned char &byte : pattern) byte = GuardedBuffer::kGuardByte;
  return pattern;
}
constexpr std::array<unsigned char, GuardedBuffer::kGuardBytes> kPattern = makePattern();

bool regionIntact(const unsigned char *region) { return std::memcmp(region, kPattern.data(), kPattern.size()) == 0; }

}  // namespace

GuardedBuffer::GuardedBuffer(std::size_t bytes) : bytes_(bytes) {
  if (bytes == 0) return;
  const std::size_t total = kGuardBytes + bytes + kGuardBytes;
  storage_.reset(static_cast<unsigned char *>(::operator new[](total, std::align_val_t{kAlignment})));
  std::memset(storage_.get(), 0, total);
  restoreGuards();
}

void GuardedBuffer::clear() {
  if (storage_ != nullptr) std::memset(storage_.get() + kGuardBytes, 0, bytes_);
}

void GuardedBuffer::restoreGuards() {
  if (storage_ == nullptr) return;
  std::memcpy(storage_.get(), kPattern.data(), kGuardBytes);
  std::memcpy(storage_.get() + kGuardBytes + bytes_, kPattern.data(), kGuardBytes);
}

GuardedBuffer::Damage GuardedBuffer::check() const {
  if (storage_ == nullptr) return Damage::None;
  if (!regionIntact(guardBefore())) return Damage::BeforeStart;
  if (!regionIntact(guardAfter())) return Damage::PastEnd;
  return Damage::None;
}

bool guardRegionsIntact(std::span<const unsigned char *const> regions) {
  static_assert(GuardedBuffer::kGuardBytes == 16, "a region is one 16-byte or two 8-byte words");
  const unsigned char *const *region = regions.data();
  const unsigned char *const *const end = region + regions.size();
#if defined(__SSE2__)
  // Compares 16 bytes at a time and tests the combined mask once at the end;
  // four regions a turn (a block's buffers have two each), then one at a time.
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(GuardedBuffer::kGuardByte));
  const auto matches = [&pattern](const unsigned char *guard) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(guard)), pattern);
  };
  __m128i equal = _mm_cmpeq_epi8(pattern, pattern);
  for (; end - region >= 4; region += 4) {
    const __m128i first = _mm_and_si128(matches(region[0]), matches(region[1]));
    const __m128i second = _mm_and_si128(matches(region[2]), matches(region[3]));
    equal = _mm_and_si128(equal, _mm_and_si128(first, second));
  }
  for (; region != end; ++region) equal = _mm_and_si128(equal, matches(*region));
  return _mm_movemask_epi8(equal) == 0xFFFF;
#else
  // Two words per region, read with memcpy (a guard after an array of odd
  // length is not word-aligned), differences gathered and tested once.
  constexpr std::uint64_t kWord = 0xA5A5A5A5A5A5A5A5ull;
  std::uint64_t difference = 0;
  for (; region != end; ++region) {
    std::uint64_t words[2];
    std::memcpy(words, *region, sizeof words);
    difference |= (words[0] ^ kWord) | (words[1] ^ kWord);
  }
  return difference == 0;
#endif
}

}  // namespace korvalin::engine
