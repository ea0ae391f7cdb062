// Reads a fuzz input front to back as a stream of small decisions, so that a
// seed can be written by hand and a mutation changes the decision it hits.
// Past the end every read gives zero, the same answer each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace korvalin::fuzz {

class ByteReader {
 public:
  ByteReader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return offset_ >= size_; }
  std::size_t remaining() const { return empty() ? 0 : size_ - offset_; }

  std::uint8_t u8() { return empty() ? 0 : data_[offset_++]; }
  bool flag() { return (u8() & 1u) != 0; }
  // Little-endian; each byte read in its own statement, since the operands
  // of | are not sequenced.
  std::uint16_t u16() {
    const std::uint16_t low = u8();
    return static_cast<std::uint16_t>(low | (u8() << 8));
  }
  std::uint32_t u32() {
    const std::uint32_t low = u16();
    return low | (static_cast<std::uint32_t>(u16()) << 16);
  }
  std::uint64_t u64() {
    const std::uint64_t low = u32();
    return low | (static_cast<std::uint64_t>(u32()) << 32);
  }
  // Two's complement of the unsigned word; C++20 defines the conversion.
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  double f64() {
    const std::uint64_t bits = u64();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  // One of n choices, 0 to n - 1 (n at most 256).
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : u8() % n; }

  // A small signed integer near zero (-8 to 7) most of the time, any 32-bit
  // value otherwise: the values a block method distinguishes are small.
  std::int32_t smallOrAny() {
    const std::uint8_t choice = u8();
    if (choice < 0xE0) return static_cast<std::int32_t>(choice % 16) - 8;
    if (choice < 0xF0) return interestingInt();
    return i32();
  }
  std::int32_t interestingInt() {
    static constexpr std::int32_t kValues[] = {
        0, 1, -1, 2, 3, 4, 5, 6, 7, 8, 9, -2, -10, 15, 16, 24, 29, 30, 31, 32, 33, 100, 127, 128, 129,
        255, 1023, 1024, 32767, 32768, 65535, 65536, -32768, -32769, 2147483647, -2147483647 - 1};
    return kValues[pick(sizeof kValues / sizeof kValues[0])];
  }

  // A double that a host could hand over: ordinary values, the edge cases
  // of IEEE arithmetic, and any bit pattern.
  double interestingDouble() {
    static constexpr double kValues[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 2.0, 3.0, 4294967296.0, -4294967296.0, 2147483647.0,
        2147483648.0, -2147483648.0, -2147483649.0, 1e10, 1e300, -1e300, 5200229.0, 5200229.000000001,
        1.0 / 3.0, 101.0, 101.9, 104.0, 117.0, 126.0, 133.0, 134.0, 1e-300, 4.9e-324, 3.4e38, 3.5e38};
    const std::uint8_t choice = u8();
    if (choice < 0x60) return kValues[choice % (sizeof kValues / sizeof kValues[0])];
    if (choice < 0x70) return std::numeric_limits<double>::quiet_NaN();
    if (choice < 0x78) return std::numeric_limits<double>::infinity();
    if (choice < 0x80) return -std::numeric_limits<double>::infinity();
    if (choice < 0xC0) return static_cast<double>(smallOrAny());
    return f64();
  }

  // Up to maxLength bytes taken as text; a zero byte ends it early.
  std::string text(std::size_t maxLength) {
    const std::size_t length = pick(256) % (maxLength + 1);
    std::string out;
    for (std::size_t i = 0; i < length && !empty(); ++i) {
      const char c = static_cast<char>(u8());
      if (c == '\0') break;
      out.push_back(c);
    }
    return out;
  }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace korvalin::fuzz
