// What the closed loop adds around the plant, on its own: the generator's
// bits against SplitMix64's published first output and pinned values, the
// noise's moments over 10^5 samples within their statistical bounds, the
// logarithm and sine written from exact operations against the C library's,
// the converter's codes at and around its thresholds, and the disturbances
// and profile files by table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/io/profile_csv.h"
#include "sim/scenario/counter_random.h"
#include "sim/scenario/disturbance.h"
#include "sim/scenario/portable_math.h"
#include "sim/scenario/sensor.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {
namespace {

// Exact equality on the bits, with no tolerance, so a change in the order or the constants of the
// mixing shows here first, before it blurs into the statistics of the tests below.
TEST(CounterRandom, BitsAreSplitMix64sAndPinned) {
  // SplitMix64 from state 0 gives 0xE220A8397B1DCDAF first: the mixer is that one.
  EXPECT_EQ(mixBits(0), 0xE220A8397B1DCDAFu);
  // The chain over (seed 1, sensor noise, step, element 0, draw 0): any
  // change of the generator changes these, and every run with noise.
  EXPECT_EQ(randomBits(1, RandomStream::SensorNoise, 0, 0, 0), 0x0B55DCAB4E1ED522u);
  // Moving the step from 0 to 1 alone must change the whole word, so this value shares nothing
  // visible with the pinned one for step 0.
  EXPECT_EQ(randomBits(1, RandomStream::SensorNoise, 1, 0, 0), 0x8C590FDF1F7E4108u);
  // The cast compares the double's 64 bits, so even a last-place change in the logarithm or sine
  // behind the normal draw would fail. The pinned pattern is about -0.384.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(standardNormal(1, RandomStream::SensorNoise, 0, 0)), 0xBFD8924A4D0F75CCu);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(standardNormal(1, RandomStream::SensorNoise, 3, 0)), 0xBFD51013EED71BACu);
  // The uniform is pinned through the same cast, at a step and an element other than 0; the
  // pattern is about 0.870.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(symmetricUniform(randomBits(7, RandomStream::SensorNoise, 1, 1, 0))),
            0x3FEBD46FD00816B6u);
  // The streams, steps, elements and seeds are independent counters.
  EXPECT_NE(randomBits(1, RandomStream::Sampling, 0, 0, 0), randomBits(1, RandomStream::SensorNoise, 0, 0, 0));
  // Step 0 of element 1 against step 1 of element 0: a generator that merely added its counters
  // would give both the same bits.
  EXPECT_NE(randomBits(1, RandomStream::SensorNoise, 0, 1, 0), randomBits(1, RandomStream::SensorNoise, 1, 0, 0));
}

TEST(CounterRandom, UniformsAreExactAndSymmetric) {
  // The three values fit an odd multiple of 2^-52 built from the top 52 bits n, (2n + 1) 2^-52 -
  // 1: n = 0 gives -1 + 2^-52, the largest n gives 1 - 2^-52, and n = 2^51 gives 2^-52. The ends
  // -1 and 1 are missed by the same distance on both sides.
  EXPECT_EQ(symmetricUniform(0), -1.0 + 0x1p-52);
  EXPECT_EQ(symmetricUniform(~std::uint64_t{0}), 1.0 - 0x1p-52);
  EXPECT_EQ(symmetricUniform(std::uint64_t{1} << 63), 0x1p-52);
  // This one is half-open: 0 can occur, while all bits set gives the largest double below 1, so 1
  // itself is not reached.
  EXPECT_EQ(unitUniform(0), 0.0);
  EXPECT_EQ(unitUniform(~std::uint64_t{0}), 1.0 - 0x1p-53);
}

// Sample statistics as momentsOf leaves them: variance, fourth and lag are central, taken about
// the sample's own mean, and are not yet divided by powers of sigma. The extremes start at the
// opposite infinities so that the first sample replaces both.
struct Moments {
  double mean = 0, variance = 0, fourth = 0, lag = 0, low = INFINITY, high = -INFINITY;
};

// Two passes: the mean must be complete before a deviation can be taken, so the samples are kept
// in a vector in between.
Moments momentsOf(const NoiseSpec &noise, std::uint64_t seed) {
  constexpr int kCount = 100000;
  std::vector<double> x(kCount);
  Moments m;
  for (int k = 0; k < kCount; ++k) {
    // Only k moves while the seed and the last argument stay fixed, so the lag below pairs
    // neighbours of a single sequence.
    x[static_cast<std::size_t>(k)] = noiseSample(noise, seed, k, 3);
    m.mean += x[static_cast<std::size_t>(k)] / kCount;
  }
  for (std::size_t k = 0; k < x.size(); ++k) {
    const double d = x[k] - m.mean;
    // Dividing by n - 1 makes the variance unbiased; the fourth moment and the lag divide by n. At
    // n = 10^5 the two differ by one part in 10^5, far inside the bounds.
    m.variance += d * d / (kCount - 1);
    m.fourth += d * d * d * d / kCount;
    // The first sample has no predecessor, so the sum holds n - 1 products.
    if (k > 0) m.lag += d * (x[k - 1] - m.mean) / kCount;
    // fmin and fmax pass over a NaN, but a NaN sample still fails the tests: it makes the mean
    // NaN, and EXPECT_LT is false for NaN.
    m.low = std::fmin(m.low, x[k]);
    m.high = std::fmax(m.high, x[k]);
  }
  return m;
}

TEST(SensorNoise, GaussianMomentsLieWithinTheirStatisticalBounds) {
  // Bounds of 5 standard errors for n = 10^5: the mean's sigma/sqrt(n),
  // the standard deviation's sigma/sqrt(2n), the fourth moment's
  // sqrt(96)/sqrt(n) sigma^4 (E z^8 - (E z^4)^2 = 105 - 9), the lag-1
  // correlation's 1/sqrt(n).
  const double sigma = 0.25;
  // The seeds are fixed, so the samples are the same on each run and a bound that holds once does
  // not fail by chance later.
  for (const std::uint64_t seed : {1u, 2u, 12345u}) {
    const Moments m = momentsOf(NoiseSpec{NoiseSpec::Kind::Gaussian, sigma}, seed);
    const double n = 1e5;
    // With these numbers the limit is 5 * 0.25 / 316.2, about 0.0040.
    EXPECT_LT(std::fabs(m.mean), 5 * sigma / std::sqrt(n)) << seed;
    EXPECT_LT(std::fabs(std::sqrt(m.variance) - sigma), 5 * sigma / std::sqrt(2 * n)) << seed;
    // Dividing by sigma^4 gives the kurtosis, 3 for a normal distribution; the limit is about
    // 0.155.
    EXPECT_LT(std::fabs(m.fourth / std::pow(sigma, 4) - 3.0), 5 * std::sqrt(96.0 / n)) << seed;
    EXPECT_LT(std::fabs(m.lag / m.variance), 5 / std::sqrt(n)) << seed;
    // A normal exceeds 3.5 sigma with a chance of about 2.3e-4, so some 23 of the 10^5 samples
    // should lie beyond 0.875 on each side. A generator with cut-off tails could pass the moments
    // and fail here.
    EXPECT_GT(m.high, 3.5 * sigma) << "tails as wide as a normal's: " << seed;
    EXPECT_LT(m.low, -3.5 * sigma) << seed;
  }
}

TEST(SensorNoise, UniformMomentsLieWithinTheirStatisticalBounds) {
  // Uniform over -A..A: standard deviation A/sqrt(3); the sample variance's
  // standard error sqrt(4/45) A^2 / sqrt(n).
  const double a = 0.5;
  // The second field of the spec is the half-width A here, where the Gaussian test gives sigma in
  // the same place.
  const Moments m = momentsOf(NoiseSpec{NoiseSpec::Kind::Uniform, a}, 9);
  const double n = 1e5;
  EXPECT_LT(std::fabs(m.mean), 5 * a / std::sqrt(3 * n));
  // A^2 / 3 is 0.0833 and the limit about 0.0012.
  EXPECT_LT(std::fabs(m.variance - a * a / 3), 5 * std::sqrt(4.0 / 45) * a * a / std::sqrt(n));
  EXPECT_LT(std::fabs(m.lag / m.variance), 5 / std::sqrt(n));
  // Strict on both sides: a sample equal to -A or A fails.
  EXPECT_GT(m.low, -a);
  EXPECT_LT(m.high, a);
  // The outermost 0.1% of the half-width holds about 50 of 10^5 uniform samples at each end, so
  // the extremes must reach past 0.4995 in size.
  EXPECT_LT(m.low, -0.999 * a);
  EXPECT_GT(m.high, 0.999 * a);
}

TEST(PortableMath, LogarithmAndSineAgreeWithTheCLibrary) {
  // A factor of 1.37 per turn crosses 600 decades in about 4400 points, with mantissas that keep
  // changing instead of landing on powers of 2.
  for (double x = 1e-300; x < 1e300; x *= 1.37) {
    const double expected = std::log(x);
    // The relative part allows roughly two to four units in the last place; the tiny absolute part
    // keeps the limit above 0 where the logarithm is 0.
    ASSERT_NEAR(naturalLog(x), expected, 4e-16 * std::fabs(expected) + 1e-300) << x;
  }
  // Around 1 the logarithm is close to 0, where cancellation would ruin the relative error, so the
  // two neighbours of 1 get a tighter limit than the sweep. The last value is sqrt(1/2).
  for (const double x : {1.0, 0.5, 2.0, 1.0 - 0x1p-53, 1.0 + 0x1p-52, 0.7071067811865476}) {
    EXPECT_NEAR(naturalLog(x), std::log(x), 2e-16 * std::fabs(std::log(x)) + 1e-300) << x;
  }
  EXPECT_EQ(naturalLog(1.0), 0.0);
  // The turns reach 4999 * 0.0137, about 68.5, so the reduction to a single turn is tested too.
  // The limit is absolute because the sine passes through 0.
  for (int n = 0; n < 5000; ++n) {
    const double turns = n * 0.0137;
    // The C library's sine of the reduced turn: 2 pi times a large turn loses digits of its own.
    ASSERT_NEAR(sineOfTurns(turns), std::sin(2 * std::numbers::pi * std::fmod(turns, 1.0)), 2e-15) << turns;
  }
  // 2.3e-16 is just above 2^-52, so the result may miss 1 by at most that one spacing.
  EXPECT_NEAR(sineOfTurns(0.25), 1.0, 2.3e-16);
  // Exactly 0, which the C library's sine of the double nearest pi is not (about 1.2e-16): the
  // argument in turns makes half a turn exact.
  EXPECT_EQ(sineOfTurns(0.5), 0.0);
  EXPECT_NEAR(sineOfTurns(0.75), -1.0, 2.3e-16);
}

TEST(Adc, CodesAtAndAroundEveryThreshold) {
  // 8 bits over 0..255: one unit per code, thresholds at c + 0.5, where the
  // upper code wins; just below a threshold the lower one.
  const AdcSpec unit{8, 0.0, 255.0};
  // c + 0.5 is exact in a double, so nextafter gives the closest possible inputs on either side.
  // For c = 3: 3.5 gives 4, the double just below it gives 3.
  for (int c = 0; c < 255; ++c) {
    const double threshold = c + 0.5;
    ASSERT_EQ(converted(unit, threshold), c + 1.0) << c;
    ASSERT_EQ(converted(unit, std::nextafter(threshold, 0.0)), c) << c;
    ASSERT_EQ(converted(unit, std::nextafter(threshold, 300.0)), c + 1.0) << c;
    ASSERT_EQ(converted(unit, c), c) << "a code's own value";
  }
  struct Case {
    AdcSpec adc;
    double x, expected;
    const char *why;
  };
  // The step is (HIGH - LOW) / (2^bits - 1), so both ends are codes. For 3 bits over -1..1, 0.1
  // lies (0.1 + 1) / (2/7) = 3.85 steps up and takes code 4; for 12 bits over -2..2, 1.0 lies
  // 3071.25 steps up and takes code 3071, about 0.99976.
  const Case cases[] = {
      {unit, -0.2, 0.0, "below LOW: clamped"},
      {unit, -1e300, 0.0, "far below"},
      {unit, 254.7, 255.0, "rounds up to the top code"},
      {unit, 1e9, 255.0, "above HIGH: clamped"},
      {{1, -1.0, 1.0}, -0.0001, -1.0, "one bit: two codes, the ends"},
      {{1, -1.0, 1.0}, 0.0, 1.0, "one bit, half-way: the upper"},
      {{3, -1.0, 1.0}, 0.1, -1.0 + 4.0 * (2.0 / 7.0), "3 bits: 0.1 nearest code 4 of 7, 1/7"},
      {{12, -2.0, 2.0}, 1.0, -2.0 + 3071.0 * (4.0 / 4095.0), "12 bits: code 3071 of 4095"},
      {{32, 0.0, 4294967295.0}, 1234567.4, 1234567.0, "32 bits"},
  };
  // The comparison is exact, so the expected values are written as LOW plus code times step;
  // another grouping of the same formula could round differently.
  for (const Case &c : cases) EXPECT_EQ(converted(c.adc, c.x), c.expected) << c.why;
  // A 3-bit converter over -1..1: its codes -1 + 2c/7, each threshold in the middle.
  const AdcSpec three{3, -1.0, 1.0};
  for (int c = 0; c < 7; ++c) {
    // 2/7 has no exact double, so the computed middle may lie on either side of the true
    // threshold; stepping 1e-12 away avoids asking for the tie.
    const double middle = -1.0 + (c + 0.5) * (2.0 / 7.0);
    EXPECT_EQ(converted(three, middle - 1e-12), c == 0 ? -1.0 : -1.0 + c * (2.0 / 7.0)) << c;
    // The end codes are expected as exactly -1 and 1, not as the formula's rounded sum.
    EXPECT_EQ(converted(three, middle + 1e-12), c + 1 == 7 ? 1.0 : -1.0 + (c + 1) * (2.0 / 7.0)) << c;
  }
}

TEST(Disturbances, EachKindAndTheirSumByTable) {
  // The lambda returns a value, so it cannot use ASSERT_TRUE, which needs a void function; after a
  // recorded failure a default spec lets the remaining rows run.
  const auto spec = [](const std::string &text) {
    std::string error;
    const std::optional<DisturbanceSpec> d = parseDisturbanceSpec(text, error);
    EXPECT_TRUE(d) << text << ": " << error;
    return d.value_or(DisturbanceSpec{});
  };
  struct Case {
    std::vector<std::string> specs;
    std::int64_t k;
    double expected;
    const char *why;
  };
  // Traced for the last row at k = 8: the steps give 1 and 0.5, the ramp -0.125 * (8 - 6) = -0.25,
  // in sum 1.25. For the sine, 2 sin(2 pi 2/8) = 2 at k = 2.
  const std::vector<Case> cases{
      {{"step:0.5@10"}, 9, 0.0, "a step before its step"},
      {{"step:0.5@10"}, 10, 0.5, "a step at its step"},
      {{"step:-2@0"}, 0, -2.0, "a step from the start"},
      {{"ramp:0.25@4"}, 4, 0.0, "a ramp starts from 0 at its step"},
      {{"ramp:0.25@4"}, 8, 1.0, "slope 0.25 per step, 4 steps on"},
      {{"sine:2@8"}, 2, 2.0, "a quarter period: the amplitude"},
      {{"sine:2@8"}, 6, -2.0, "three quarters"},
      {{"sine:2@8"}, 4, 0.0, "half a period"},
      {{"sine:1@3"}, 1, std::sqrt(3.0) / 2.0, "a period of 3: sin(120 degrees)"},
      {{"step:1@5", "step:0.5@7", "ramp:-0.125@6"}, 8, 1.25, "they add up: 1 + 0.5 - 0.25"},
  };
  for (const Case &c : cases) {
    std::vector<DisturbanceSpec> all;
    for (const std::string &text : c.specs) all.push_back(spec(text));
    // The tolerance is for the sine rows, whose zeros and peaks need not come out exact.
    EXPECT_NEAR(disturbanceAt(all, c.k, 0), c.expected, 1e-15) << c.why;
  }
}

TEST(Disturbances, MalformedSpecsNameWhatWasExpected) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"pulse:1@2", "'pulse:1@2' is not one of step:A@K, ramp:S@K, sine:A@P or csv:FILE"},
      {"step:1", "'step:1': step:A@K needs a finite real A and a step K of 0 or more, as step:0.5@100"},
      {"step:x@3", "'step:x@3': step:A@K needs a finite real A"},
      {"step:1@-3", "'step:1@-3': step:A@K needs a finite real A and a step K of 0 or more"},
      {"ramp:1@2.5", "'ramp:1@2.5': ramp:S@K needs a finite real slope S and a step K of 0 or more"},
      {"sine:1@0", "'sine:1@0': sine:A@P needs a finite real amplitude A and a period P above 0 (steps)"},
      {"sine:inf@10", "'sine:inf@10': sine:A@P needs"},
      {"csv:", "'csv:': csv:FILE needs the name of a file"},
  };
  // rfind from position 0 finds only a match at the start, so the expected text is a prefix and a
  // row may leave out the end of its message.
  for (const auto &[text, expected] : cases) {
    std::string error;
    EXPECT_FALSE(parseDisturbanceSpec(text, error)) << text;
    EXPECT_EQ(error.rfind(expected, 0), 0u) << text << "\n  got: " << error;
  }
}

TEST(ProfileFiles, ColumnsRowsAndFaultsByTable) {
  testing::ScratchDirectory dir;
  // The time column does not count as a data column, the empty line gives no step, and the blanks
  // around -2.5 are dropped.
  const ProfileTable one = readProfile(dir.write("one.csv", "time,d\n0,1\n\n0.5, -2.5 \n"), "--disturbance", "d");
  EXPECT_EQ(one.columns, 1u);
  EXPECT_FALSE(one.perElement);
  ASSERT_EQ(one.steps(), 2u);
  EXPECT_EQ(one.at(1, 7), -2.5) << "one column serves every element";
  // Columns are matched by the number in their name, not by their place: the last row, 3,1,4,
  // holds r1 = 3 and r0 = 4.
  const ProfileTable two = readProfile(dir.write("two.csv", "r1,t,r0\n1,0,2\n3,1,4\n"), "--reference-file", "r");
  EXPECT_TRUE(two.perElement);
  EXPECT_EQ(two.at(1, 0), 4.0);
  EXPECT_EQ(two.at(1, 1), 3.0);
  struct Case {
    const char *content;
    const char *message;  // after "--disturbance: FILE:"
  };
  const Case cases[] = {
      {"", " no header; d columns expected"},
      {"x\n1\n", "1:1: unknown column 'x'; the header names the column d, or d0..d{n-1}"},
      {"d,d0\n1,2\n", "1:3: 'd0' beside another d column"},
      {"d0,d0\n1,2\n", "1:4: the column 'd0' twice"},
      {"d1\n1\n", "1: no column d0"},
      {"t\n1\n", "1: no d column"},
      {"t,time,d\n1,2,3\n", "1:3: a second time column 'time'"},
      {"d\n1\nx\n", "3:1: 'x' is not a finite real number"},
      {"d\n1\nnan\n", "3:1: 'nan' is not a finite real number"},
      {"d,t\n1\n", "2:1: 1 fields, but the header names 2"},
      {"d01\n1\n", "1:1: unknown column 'd01'"},
  };
  for (const Case &c : cases) {
    const std::string path = dir.write("bad.csv", c.content);
    try {
      readProfile(path, "--disturbance", "d");
      // Reached only when nothing was thrown; an exception of another type passes the handler and
      // fails the test as a whole.
      ADD_FAILURE() << c.content << " was accepted";
    } catch (const UsageError &error) {
      const std::string expected = "--disturbance: " + path + ":" + c.message;
      EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what() << "\n  expected: " << expected;
    }
  }
}

}  // namespace
}  // namespace korvalin::sim
