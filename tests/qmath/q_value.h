// A Q value tagged with its fraction length, so failures print hex and real value.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>

namespace korvalin::test {

struct QValue {
  std::int32_t raw;
  int fractionLength;

  friend bool operator==(const QValue &, const QValue &) = default;
};

// gtest prints a mismatch as: 0x03333334 = 53687092 (0.100000001 at q = 29).
inline void PrintTo(const QValue &value, std::ostream *out) {
  char text[96];
  std::snprintf(text, sizeof text, "0x%08X = %d (%.9g at q = %d)",
                static_cast<unsigned>(static_cast<std::uint32_t>(value.raw)), value.raw,
                std::ldexp(static_cast<double>(value.raw), -value.fractionLength),
                value.fractionLength);
  *out << text;
}

// A word printed in hex, for the word operations where no fraction length applies.
struct Word {
  std::uint32_t bits;

  friend bool operator==(const Word &, const Word &) = default;
};

inline void PrintTo(const Word &word, std::ostream *out) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(word.bits));
  *out << text;
}

}  // namespace korvalin::test
