// The bounds derived from declared ranges against the analysis model: no
// sample in the declared box, through the model's exact step, falls outside
// them; where the operands of a place are independent (e, up, the sum v),
// a corner of the box reaches each bound. Malformed declarations are
// refused through the program, naming the option and the item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/analysis/arithmetic_model.h"
#include "sim/analysis/derived_ranges.h"
#include "sim/text/q_format.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {
namespace {

// The int32 ends are kept as 64-bit values so that sums beyond them, such as kMax + 1 further
// down, do not overflow.
constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// A declared range from raw ends: the reals they stand for convert back exactly.
RealInterval realOf(std::int64_t low, std::int64_t high, std::int32_t q) {
  // The random test relies on this round trip: it asserts that the derived ui has the same raw
  // ends as the box it was declared from.
  return RealInterval{qToReal(low, q), qToReal(high, q)};
}

// Both ends can be drawn, and low must not exceed high, as the standard distribution requires.
std::int64_t uniform(std::mt19937_64 &random, std::int64_t low, std::int64_t high) {
  return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

// A raw range of about 2^bits around a random centre, within int32.
RawInterval randomBox(std::mt19937_64 &random, int bits) {
  // With 31 bits the span is 2^31, one more than int32 can hold, so both draws are clamped. They
  // are then put in order: draws of 9 and -3 give the range -3 to 9. Equal draws give a range of
  // one value, which is allowed.
  const std::int64_t span = std::int64_t{1} << bits;
  const std::int64_t a = std::clamp(uniform(random, -span, span), kMin, kMax);
  const std::int64_t b = std::clamp(uniform(random, -span, span), kMin, kMax);
  return RawInterval{std::min(a, b), std::max(a, b)};
}

// A gain of about 2^bits LSB (at least 1), of either sign.
std::int32_t randomGain(std::mt19937_64 &random, int bits) {
  // The exponent can come in negative: at q = 1 the second gain asks for 1 - 2 + 0 = -1 bits, and
  // a shift by that would be undefined. At q = 29 the first gain asks for 32 bits, so about half
  // of its draws are clamped to an int32 end.
  const std::int64_t span = std::int64_t{1} << std::max(bits, 0);
  return static_cast<std::int32_t>(std::clamp(uniform(random, -span, span), kMin, kMax));
}

// A sample at an end of x half of the time, to press on the bounds.
std::int32_t sampleIn(std::mt19937_64 &random, const RawInterval &x) {
  // Of four equally likely cases one takes the low end, one the high end and two draw from the
  // whole range. The casts need a range that lies within int32.
  switch (uniform(random, 0, 3)) {
    case 0: return static_cast<std::int32_t>(x.low);
    case 1: return static_cast<std::int32_t>(x.high);
    default: return static_cast<std::int32_t>(uniform(random, x.low, x.high));
  }
}

// The lowest and highest raw value seen at one place, both included.
struct Observed {
  WrapPlace place;
  std::int64_t low, high;
};

// The model's ranges over its steps, place by place.
std::vector<Observed> observedOf(const ArithmeticModel &model, const ElementResult &element) {
  // The values that are signals have their ranges in the element's result; the inner products and
  // differences have theirs in the model itself. The element passed in must therefore be the one
  // this model writes to.
  const auto signal = [&](WrapPlace place, Signal s) {
    const ValueRange &range = element.ranges[static_cast<std::size_t>(s)];
    return Observed{place, range.low, range.high};
  };
  const auto other = [&](WrapPlace place) {
    const ValueRange &range = model.placeRanges()[static_cast<std::size_t>(place)];
    return Observed{place, range.low, range.high};
  };
  // The corner test picks entries out of this list by the number of the place, so the order here
  // has to follow the WrapPlace values, at least for Error, Proportional and Sum.
  return {signal(WrapPlace::Error, Signal::E),          signal(WrapPlace::Proportional, Signal::Up),
          signal(WrapPlace::Sum, Signal::V),            other(WrapPlace::Correction),
          other(WrapPlace::CorrectionProduct),          other(WrapPlace::IntegralProduct),
          other(WrapPlace::IntegralIncrement),          signal(WrapPlace::Integral, Signal::Ui),
          other(WrapPlace::Change),                     signal(WrapPlace::Derivative, Signal::Ud)};
}

TEST(DerivedRanges, NoSampleInTheDeclaredBoxFallsOutsideTheBounds) {
  // A fixed seed, so a failing box comes back on the next run with the same standard library; the
  // trace names its q and box number.
  std::mt19937_64 random(20261219);
  for (const std::int32_t q : {1, 8, 16, 24, 29}) {
    for (int box = 0; box < 40; ++box) {
      SCOPED_TRACE("q " + std::to_string(q) + ", box " + std::to_string(box));
      // Small to int32-wide inputs and gains up to 2^6 in real terms: some boxes wrap, most do not.
      const int inputBits = static_cast<int>(uniform(random, 4, 31));
      // Both inputs get the same size but separate boxes, so their difference is not swamped by
      // one of them.
      const RawInterval r = randomBox(random, inputBits), fb = randomBox(random, inputBits);
      const RawInterval ui = randomBox(random, static_cast<int>(uniform(random, 2, 31)));
      // The exponents are relative to q: q + 3 bits is a real gain of up to 8, q - 2 one of up to
      // a quarter. The draws inside the braces run from left to right, which keeps the sequence of
      // random numbers fixed. The two limits are filled in below.
      ModelCoefficients c{randomGain(random, q + 3), randomGain(random, q - 2 + static_cast<int>(box % 3)),
                          randomGain(random, q), randomGain(random, q + 2), 0, 0};
      const RawInterval limits = randomBox(random, static_cast<int>(uniform(random, 4, 31)));
      c.lo = static_cast<std::int32_t>(limits.low);
      c.hi = static_cast<std::int32_t>(limits.high);
      // randomBox returns its ends in order, so this swap is the only source of crossed limits.
      if (box % 7 == 0) std::swap(c.lo, c.hi);  // OutLow above OutHigh: the upper limit wins
      DeclaredRanges declared{realOf(r.low, r.high, q), realOf(fb.low, fb.high, q), realOf(ui.low, ui.high, q),
                              std::nullopt};
      // Even boxes declare ud and odd ones leave it to be derived, so both ways to its bounds are
      // tested.
      if (box % 2 == 0) {
        const RawInterval ud = randomBox(random, static_cast<int>(uniform(random, 2, 31)));
        declared.ud = realOf(ud.low, ud.high, q);
      }
      // No range reached by a run is passed, since ui is declared in each of these boxes.
      const DerivedRanges d = deriveRanges(declared, c, q, q, q, std::nullopt);
      // These checks stop the test early: if the declaration did not come back as the same raw
      // box, the samples below would be tried against bounds for another one.
      ASSERT_TRUE(d.inputUnfit.empty()) << d.inputUnfit;
      ASSERT_EQ(d.ui.low, ui.low);
      ASSERT_EQ(d.ui.high, ui.high);

      // The model records into this vector and the ranges are read from it after the steps, so it
      // has to outlive the model.
      std::vector<ElementResult> results(1);
      ArithmeticModel model(c, q, results);
      for (std::int64_t k = 0; k < 200; ++k) {
        // Any state the bounds allow: prev as up of a step before, ud as declared or derived.
        model.setState(0, sampleIn(random, d.prev), sampleIn(random, d.ui), sampleIn(random, d.ud));
        const std::int32_t rk = sampleIn(random, d.r), fbk = sampleIn(random, d.fb);
        model.step(k, std::span(&rk, 1), std::span(&fbk, 1));
      }
      for (const Observed &seen : observedOf(model, results[0])) {
        // The bounds are inclusive: a value equal to an end passes, one LSB beyond it fails.
        const RawInterval &bound = d.places[static_cast<std::size_t>(seen.place)];
        EXPECT_GE(seen.low, bound.low) << wrapPlaceKey(seen.place);
        EXPECT_LE(seen.high, bound.high) << wrapPlaceKey(seen.place);
      }
    }
  }
}

// Boxes that do not wrap up to the sum, each with the gain's sign that
// turns the product's order around or not.
struct CornerCase {
  // The ranges and the gain are given as real numbers; the test converts the gain to raw at the
  // row's q.
  const char *why;
  std::int32_t q;
  double kp;  // real
  RealInterval r, fb, ui, ud;
};

// In the first row e runs from -1 - 0.25 = -1.25 to 2 + 1.5 = 3.5, so up runs from -3.125 to 8.75.
// With the gain of -3.25 in the second row the high end of e gives the low end of up: -11.375 to
// 4.0625.
const CornerCase kCorners[] = {
    {"a positive gain at Q24", 24, 2.5, {-1, 2}, {-1.5, 0.25}, {-0.5, 0.75}, {-0.125, 1}},
    {"a negative gain turns the ends of up around", 24, -3.25, {-1, 2}, {-1.5, 0.25}, {-0.5, 0.75}, {-0.125, 1}},
    {"a fractional gain whose products round down", 16, 0.3, {-7.1, 3.3}, {0.2, 5.7}, {-2, 2}, {0, 0}},
    {"a coarse Q", 3, 1.5, {-100, 250}, {-50, 50}, {-10, 10}, {-20, 20}},
    {"a fine Q near its range", 29, 0.75, {-0.5, 0.75}, {-1, 0.5}, {-0.25, 0.25}, {-0.125, 0.5}},
};

TEST(DerivedRanges, ACornerOfTheBoxReachesTheBoundsOfEUpAndTheSum) {
  for (const CornerCase &row : kCorners) {
    SCOPED_TRACE(row.why);
    // The conversion is dereferenced unchecked, so a new row needs a gain that fits its Q format.
    const std::int32_t kp = *realToQ(row.kp, row.q);
    // The other gains are zero and the limits are the ends of int32, so the sum depends only on up
    // and the two states set by hand.
    const ModelCoefficients c{kp, 0, 0, 0, static_cast<std::int32_t>(kMin), static_cast<std::int32_t>(kMax)};
    const DerivedRanges d = deriveRanges(DeclaredRanges{row.r, row.fb, row.ui, row.ud}, c, row.q, row.q, row.q,
                                         std::nullopt);
    // Equality with the bounds can be asked only while nothing wraps up to the sum; a row that
    // wraps stops here.
    ASSERT_EQ(d.canWrapAt, "");
    std::vector<ElementResult> results(1);
    ArithmeticModel model(c, row.q, results);
    std::int64_t k = 0;
    // Two ends each of four operands make 16 steps. A product with a fixed gain and a sum move in
    // one direction with each operand, so their extremes lie at corners and no inner point is
    // needed. The previous up is set to 0, as the derivative gain is zero.
    for (const std::int64_t rk : {d.r.low, d.r.high}) {
      for (const std::int64_t fbk : {d.fb.low, d.fb.high}) {
        for (const std::int64_t uik : {d.ui.low, d.ui.high}) {
          for (const std::int64_t udk : {d.ud.low, d.ud.high}) {
            model.setState(0, 0, static_cast<std::int32_t>(uik), static_cast<std::int32_t>(udk));
            const std::int32_t r32 = static_cast<std::int32_t>(rk), fb32 = static_cast<std::int32_t>(fbk);
            model.step(k++, std::span(&r32, 1), std::span(&fb32, 1));
          }
        }
      }
    }
    const std::vector<Observed> seen = observedOf(model, results[0]);
    for (const WrapPlace place : {WrapPlace::Error, WrapPlace::Proportional, WrapPlace::Sum}) {
      const Observed &o = seen[static_cast<std::size_t>(place)];
      const RawInterval &bound = d.places[static_cast<std::size_t>(place)];
      // Equality here complements the random test: that one shows the bounds are wide enough, this
      // one that they are no wider than needed.
      EXPECT_EQ(o.low, bound.low) << wrapPlaceKey(place);
      EXPECT_EQ(o.high, bound.high) << wrapPlaceKey(place);
    }
  }
}

TEST(DerivedRanges, AStateNotDeclaredComesFromTheRunOrTheStep) {
  const std::int32_t q = 20;
  const ModelCoefficients c{*realToQ(2.0, q), *realToQ(0.5, q), 0, *realToQ(3.0, q), *realToQ(-4.0, q), *realToQ(4.0, q)};
  const DeclaredRanges declared{RealInterval{-1, 1}, RealInterval{-0.5, 0.5}, std::nullopt, std::nullopt};
  // Raw values at Q20, standing for -3 and 5.
  const RawInterval reached{-3 << 20, 5 << 20};
  const DerivedRanges d = deriveRanges(declared, c, q, q, q, reached);
  EXPECT_EQ(d.uiSource, StateSource::Reached);
  EXPECT_EQ(d.ui.low, reached.low);
  EXPECT_EQ(d.ui.high, reached.high);
  // ud: the derivative term 3 * (up - prev), up within +-3 and prev too.
  EXPECT_EQ(d.udSource, StateSource::Derived);
  // Traced: e lies within 1 + 0.5 = 1.5 either way, and the gain of 2 makes up at most 3. The
  // change up - prev is then at most 6, and the derivative gain of 3 makes it 18.
  EXPECT_EQ(d.ud.low, -18 << 20);
  EXPECT_EQ(d.ud.high, 18 << 20);
  // An integral that wrapped in the run leaves ui any int32 value: the sum can wrap.
  const DerivedRanges wrapped = deriveRanges(declared, c, q, q, q, RawInterval{0, kMax + 1});
  EXPECT_EQ(wrapped.ui.low, kMin);
  EXPECT_EQ(wrapped.canWrapAt, "sum");
}

TEST(DerivedRanges, ARangeBeyondTheQFormatIsNamed) {
  // Q24 holds -128 to just below 128, so -300 does not fit. Q20 reaches 2048 either way, so the
  // same declaration passes in the last check.
  const DeclaredRanges declared{RealInterval{-1, 1}, RealInterval{-300, 2}, std::nullopt, std::nullopt};
  const DerivedRanges d = deriveRanges(declared, ModelCoefficients{}, 24, 24, 24, std::nullopt);
  EXPECT_EQ(d.canWrapAt, "input");
  // The message must name the item in the form the option takes, signal, low and high, and not
  // just the value that failed.
  EXPECT_NE(d.inputUnfit.find("'fb=-300:2'"), std::string::npos) << d.inputUnfit;
  EXPECT_NE(d.inputUnfit.find("Q24"), std::string::npos) << d.inputUnfit;
  EXPECT_EQ(deriveRanges(declared, ModelCoefficients{}, 20, 20, 20, std::nullopt).canWrapAt, "");
}

// A row of bad options. The named text is looked for anywhere in the error output; the quotes
// within it make sure that the whole item is named and not a part of a longer one.
struct BadRange {
  const char *why;
  std::vector<std::string> arguments;
  const char *named;  // the item the message names
  bool withReport = true;
};

// Where a signal is given twice, the second item is the one to be named. The last row is valid in
// its ranges and fails only because no summary or report is asked for, so it is the one row that
// switches the report off.
const BadRange kBadRanges[] = {
    {"no '=' in an item", {"--design-range", "r=-1:1,fb"}, "'fb'"},
    {"one end only", {"--design-range", "r=-1:1,fb=2"}, "'fb=2'"},
    {"an end that is no number", {"--design-range", "r=-1:x,fb=0:1"}, "'r=-1:x'"},
    {"LOW above HIGH", {"--design-range", "r=1:-1,fb=0:1"}, "'r=1:-1'"},
    {"an unknown signal", {"--design-range", "r=0:1,fb=0:1,y=0:1"}, "'y=0:1'"},
    {"a signal given twice", {"--design-range", "r=0:1,r=0:2,fb=0:1"}, "'r=0:2'"},
    {"fb missing", {"--design-range", "r=0:1"}, "no range of fb"},
    {"an empty item", {"--design-range", "r=0:1,,fb=0:1"}, "''"},
    {"a range beyond Q24", {"--design-range", "r=-1:200,fb=0:1"}, "'r=-1:200'"},
    {"ui beyond Q24", {"--design-range", "r=-1:1,fb=0:1,ui=-129:0"}, "'ui=-129:0'"},
    {"nothing shows the bounds", {"--design-range", "r=-1:1,fb=-1:1"}, "--summary and --report", false},
};

TEST(DerivedRanges, BadDeclarationsExitWith2NamingTheOptionAndTheItem) {
  testing::ScratchDirectory scratch;
  const std::string report = scratch.path("report.json").string();
  for (const BadRange &row : kBadRanges) {
    SCOPED_TRACE(row.why);
    std::vector<std::string> arguments{"--steps", "3", "--output", scratch.path("out.csv").string()};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    // Without a report each of the other rows would also lack a place to show the bounds, and
    // could be refused for that instead of its own fault.
    if (row.withReport) arguments.insert(arguments.end(), {"--report", report});
    const testing::ProgramResult result = testing::runSimulator(arguments);
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_NE(result.err.find("--design-range"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(row.named), std::string::npos) << result.err;
    // The output and the report are both directed into this directory, so an empty listing shows
    // that the refusal came before either was created.
    EXPECT_TRUE(scratch.names().empty()) << "nothing is written";
  }
}

TEST(DerivedRanges, ASweepRefusesThemForItsTableHoldsNone) {
  const testing::ProgramResult result =
      testing::runSimulator({"sweep", "--kp", "1,2", "--steps", "3", "--design-range", "r=0:1,fb=0:1"});
  EXPECT_EQ(result.exitStatus, 2) << result.err;
  EXPECT_NE(result.err.find("--design-range: a sweep's table holds no derived ranges"), std::string::npos)
      << result.err;
  // The table would go to standard output here, so this shows that no row of it was printed before
  // the refusal.
  EXPECT_EQ(result.out, "");
}

TEST(DerivedRanges, TheReportAndTheSummaryGiveTheBounds) {
  testing::ScratchDirectory scratch;
  const std::string report = scratch.path("report.json").string();
  // ui is the one signal left out of the declaration, so its range has to come from the 50 steps
  // of this run; the checks for "reached" below depend on that.
  const testing::ProgramResult result = testing::runSimulator(
      {"--kp", "2.5", "--ki", "0.04", "--kd", "6", "--ksat", "0.05", "--out-low", "-3", "--out-high", "3",
       "--fraction-length", "20", "--steps", "50", "--design-range", "r=-2:2,fb=-2.5:2.5,ud=-1:1", "--summary",
       "--report", report, "--output", scratch.path("out.csv").string()});
  // The test stops here if the run failed, as the report read below might not exist then.
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("Derived ranges"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("reached by this run (not declared)"), std::string::npos) << result.err;
  const std::string text = testing::readFile(report);
  // e = r - fb at Q20: -4.5 to 4.5, exactly.
  EXPECT_NE(text.find("\"error\": {\n      \"low_raw\": -4718592,\n      \"high_raw\": 4718592,\n      \"low\": -4.5,\n"
                      "      \"high\": 4.5\n    }"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"from\": \"reached\""), std::string::npos) << text;
  // A null stands for no place that can wrap, where the derived result itself holds an empty text.
  EXPECT_NE(text.find("\"derived_ranges_can_wrap_at\": null"), std::string::npos) << text;
}

}  // namespace
}  // namespace korvalin::sim
