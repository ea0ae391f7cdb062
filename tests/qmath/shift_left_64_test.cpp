// shiftLeft64: the word pair shifted as one 64-bit value, inside and beyond 0 to 63.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "qmath/qmath.h"
#include "fixtures/q_value.h"
#include "fixtures/reference_model.h"

namespace korvalin::testing {
namespace {

struct ShiftCase {
  WordPair before;
  std::int16_t n;
  WordPair after;
  const char *why;
};

constexpr WordPair positive{0x12345678u, 0x9ABCDEF0u};
constexpr WordPair negative{0x92345678u, 0x9ABCDEF0u};

const ShiftCase shiftCases[] = {
    {positive, 4, {0x23456789u, 0xABCDEF00u}, "bits cross from low into high"},
    {positive, 0, positive, "0 leaves the pair unchanged (no word shifted by 32)"},
    {positive, 1, {0x2468ACF1u, 0x3579BDE0u}, "smallest shift"},
    {positive, 31, {0x4D5E6F78u, 0x00000000u}, "largest shift within the words"},
    {positive, 32, {0x9ABCDEF0u, 0x00000000u}, "low moves into high"},
    {positive, 33, {0x3579BDE0u, 0x00000000u}, "low moves into high, shifted by 1"},
    {positive, 36, {0xABCDEF00u, 0x00000000u}, "low moves into high, shifted by 4"},
    {{0x00000000u, 0x00000001u}, 63, {0x80000000u, 0x00000000u}, "the lowest bit reaches the top"},
    {{0xFFFFFFFFu, 0xFFFFFFFFu}, 64, {0u, 0u}, "64 shifts every bit out"},
    {{0xFFFFFFFFu, 0xFFFFFFFFu}, std::numeric_limits<std::int16_t>::max(), {0u, 0u}, "largest count"},
    {positive, -4, {0x01234567u, 0x89ABCDEFu}, "negative counts shift right; zeros come in"},
    {negative, -4, {0xF9234567u, 0x89ABCDEFu}, "a negative value shifts in ones"},
    {negative, -1, {0xC91A2B3Cu, 0x4D5E6F78u}, "smallest right shift"},
    {positive, -31, {0x00000000u, 0x2468ACF1u}, "largest right shift within the words"},
    {negative, -32, {0xFFFFFFFFu, 0x92345678u}, "high moves into low, sign fills high"},
    {negative, -36, {0xFFFFFFFFu, 0xF9234567u}, "high moves into low, shifted by 4"},
    {negative, -63, {0xFFFFFFFFu, 0xFFFFFFFFu}, "only the sign is left"},
    {positive, -63, {0u, 0u}, "only the sign is left, positive"},
    {negative, -64, {0xFFFFFFFFu, 0xFFFFFFFFu}, "-64 leaves the sign fill"},
    {negative, std::numeric_limits<std::int16_t>::min(), {0xFFFFFFFFu, 0xFFFFFFFFu}, "smallest count"},
    {positive, std::numeric_limits<std::int16_t>::min(), {0u, 0u}, "smallest count, positive"},
};

TEST(ShiftLeft64, FixedShifts) {
  for (const ShiftCase &row : shiftCases) {
    SCOPED_TRACE(row.why);
    WordPair pair = row.before;
    shiftLeft64(pair, row.n);
    EXPECT_EQ(Word{pair.high}, Word{row.after.high}) << "high word, n = " << row.n;
    EXPECT_EQ(Word{pair.low}, Word{row.after.low}) << "low word, n = " << row.n;
  }
}

TEST(ShiftLeft64, RandomPairsMatchModel) {
  std::mt19937_64 random(0x2545f4914f6cdd1du);
  std::uniform_int_distribution<int> count(-70, 70);
  for (int draw = 0; draw < 1'000'000; ++draw) {
    const std::uint64_t value = random();
    const auto n = static_cast<std::int16_t>(count(random));
    WordPair pair{static_cast<std::uint32_t>(value >> 32), static_cast<std::uint32_t>(value)};
    shiftLeft64(pair, n);
    const std::uint64_t expected = modelShift64(value, n);
    ASSERT_EQ(Word{pair.high}, Word{static_cast<std::uint32_t>(expected >> 32)})
        << "high word, value 0x" << std::hex << value << std::dec << ", n = " << n;
    ASSERT_EQ(Word{pair.low}, Word{static_cast<std::uint32_t>(expected)})
        << "low word, value 0x" << std::hex << value << std::dec << ", n = " << n;
  }
}

}  // namespace
}  // namespace korvalin::testing
