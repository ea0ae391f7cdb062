// The analysis in whole runs: the warnings of the cases a designer meets
// first, the drift the double-precision baseline reveals, the report read
// back against the summary, --fail-on-wrap, the analysis model against the
// loaded block over random scenarios, and the stop when they disagree.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "sim/run/options.h"
#include "sim/run/simulation.h"

namespace korvalin::sim::testing {
namespace {

// A run that writes and prints nothing.
RunHooks quietHooks(bool stepMetrics, std::optional<std::int64_t> perturbAnalysisAt) {
  RunHooks hooks;
  hooks.writeOutputs = false;
  hooks.printMessages = false;
  hooks.stepMetrics = stepMetrics;
  // With a step number here the run stops at that step, as it would on a real disagreement between
  // the analysis and the block; std::nullopt leaves the analysis undisturbed.
  hooks.perturbAnalysisAt = perturbAnalysisAt;
  return hooks;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// 129 * 2^24 = 2164260864 exceeds 2^31 - 1 and reads as 2164260864 - 2^32 = -2130706432, which is
// -127. With an error of 1 the sum is -127, and the lower limit cuts it to -100, so the output
// shows the flipped sign. The whole of stderr is compared, so a second warning would fail the test
// as well.
TEST(Insight, GainOutsideTheQRangeIsNamedWithWhatTheBlockUses) {
  const ProgramResult run = runSimulator({"--kp", "129", "--out-low", "-100", "--out-high", "100", "--input", "-"},
                                         "r,fb\n1,0\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "step,y0\n0,-100\n");
  EXPECT_EQ(run.err, "korvalin-sim: warning: --kp 129 lies outside Q24's range -128 to 127.99999994: it wraps when "
                     "converted, and the block uses -127 (raw -2130706432)\n");
}

// Q29 spans 8 units, from -4 up to 4. Both limits land on the same value: -100 + 12 * 8 = -4 and
// 100 - 13 * 8 = -4. With the two limits equal, the output can only be -4, whatever the loop does.
TEST(Insight, LimitsOutsideTheQRangeAreBothNamed) {
  const ProgramResult run =
      runSimulator({"--fraction-length", "29", "--out-low", "-100", "--out-high", "100", "--steps", "3"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(contains(run.out, "\n0,-4,")) << run.out;
  for (const char *option : {"--out-low -100", "--out-high 100"}) {
    EXPECT_TRUE(contains(run.err, std::string("korvalin-sim: warning: ") + option +
                                      " lies outside Q29's range -4 to 3.999999998: it wraps when converted, and the "
                                      "block uses -4 (raw -2147483648)\n"))
        << run.err;
  }
}

// Two consequences of a wrapped parameter. An upper limit of 129 becomes -127 and so falls below
// the lower limit of -1, which earns a warning of its own beside the one for the conversion.
TEST(Insight, WrappedUpperLimitBelowTheLowerOneIsNamed) {
  const ProgramResult run = runSimulator({"--out-high", "129", "--steps", "3"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(contains(run.err, "--out-high 129 lies outside Q24's range -128 to 127.99999994: it wraps when "
                                "converted, and the block uses -127 (raw -2130706432)\n"))
      << run.err;
  EXPECT_TRUE(contains(run.err, "--out-low -1 (the block uses -1) lies above --out-high 129 (the block uses -127): "
                                "the output takes only the two limit values"))
      << run.err;
  // 256 * 2^24 is exactly 2^32, whose low 32 bits are 0. The gain disappears, so the output and
  // the feedback both stay at 0 although the reference is 1.
  const ProgramResult zero = runSimulator({"--kp", "256", "--steps", "2"});
  EXPECT_EQ(zero.out, "step,y0,r0,fb0\n0,0,1,0\n1,0,1,0\n");
  EXPECT_TRUE(contains(zero.err, "--kp 256 lies outside Q24's range -128 to 127.99999994: it wraps when converted, "
                                 "and the block uses 0 (raw 0)"))
      << zero.err;
}

// A loop that locks up at Q28, whose range is -8 to 8. At step 10 the reference jumps to 2 and the
// proportional term 5 * 2 = 10 wraps to 10 - 16 = -6, which drives the output to its lower limit,
// away from the reference. Several tests share these arguments and rely on the wrap starting at
// step 10 and on the 400 steps.
const std::vector<std::string> kLockedLoop{"--fraction-length", "28", "--step", "0:2@10", "--kp", "5", "--ki", "0.1",
                                           "--out-low", "-2", "--out-high", "2", "--steps", "400"};

TEST(Insight, ProportionalWrapInAClosedLoopIsReportedAndTheBaselineReachesTheReference) {
  ScratchDirectory dir;
  std::vector<std::string> arguments = kLockedLoop;
  for (const char *more : {"--compare-float", "--output", "", "--report", ""}) arguments.push_back(more);
  // The paths are filled in by position: the third element from the end follows --output and the
  // last follows --report. An option added to the list above must keep these two places or move
  // the indexes with it.
  arguments[arguments.size() - 3] = dir.path("run.csv").string();
  arguments.back() = dir.path("run.json").string();
  const ProgramResult run = runSimulator(arguments);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(contains(run.err, "korvalin-sim: warning: the 32-bit arithmetic wrapped 390 times; the first at step "
                                "10, element 0, in the proportional term up = qMul(kp, e) (--summary shows every "
                                "place and step)\n"))
      << run.err;
  const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
  const nlohmann::json &element = report["elements"][0];
  // Steps 10 to 399 wrap once each, which makes 400 - 10 = 390.
  EXPECT_EQ(element["wraps"]["proportional"]["count"], 390);
  EXPECT_EQ(element["wraps"]["proportional"]["first"], 10);
  // The loop rests where the wrapped term reads zero. At a feedback of -1.2 the error is 2 + 1.2 =
  // 3.2, and 5 * 3.2 = 16 is one full turn of Q28's span of 16, so the term becomes 0. The
  // integral is fed by that term and therefore stops moving, leaving a steady but wrong output.
  EXPECT_NEAR(element["metrics"]["final_value"].get<double>(), -1.2, 1e-6);
  // The baseline's loop settles at the reference, 2, where the block's sits at -1.2.
  EXPECT_NEAR(element["float_difference"]["final"].get<double>(), -3.2, 1e-6);
  // At Q27 the range is -16 to 16: the term 10 fits, but doubled it does not, so the one bit of
  // margin is missing. At Q26 the range is -32 to 32 and 20 fits.
  EXPECT_EQ(report["headroom"]["advice"], 26);
  const ProgramResult strict = runSimulator({"--fraction-length", "28", "--step", "0:2@10", "--kp", "5", "--ki",
                                             "0.1", "--out-low", "-2", "--out-high", "2", "--fail-on-wrap"});
  EXPECT_EQ(strict.exitStatus, 3);
  // The counterpart: a run of the defaults has no wrap, so the flag alone does not change the exit
  // status.
  EXPECT_EQ(runSimulator({"--fail-on-wrap", "--steps", "20"}).exitStatus, 0);
}

TEST(Insight, TruncationBiasOfTheIntegralShowsAsDriftAgainstTheBaseline) {
  // The seed fixes the generator's sequence, but the standard leaves the distribution's algorithm
  // to the library, so the samples can differ between platforms. That is why the drift is checked
  // against a wide band and not an exact number.
  std::mt19937_64 rng(2000);
  std::uniform_real_distribution<double> signal(-1.0, 1.0);
  std::string csv = "r,fb\n";
  for (int k = 0; k < 2000; ++k) csv += std::to_string(signal(rng)) + "," + std::to_string(signal(rng)) + "\n";
  ScratchDirectory dir;
  // With Kp at 1 the proportional product loses nothing, which leaves the Ki product as the source
  // of the bias. The error is at most 2 in magnitude, so the integral stays within 0.01 * 2 * 2000
  // = 40 and the limits of 100 are out of reach; a clipped output would hide the drift.
  const ProgramResult run =
      runSimulator({"--kp", "1", "--ki", "0.01", "--out-low", "-100", "--out-high", "100", "--input",
                    dir.write("in.csv", csv), "--compare-float", "--summary", "--output", dir.path("out.csv").string(),
                    "--report", dir.path("run.json").string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
  const double drift = report["elements"][0]["float_difference"]["final_lsb"].get<double>();
  // Each step's Ki product drops half an LSB on average: about -1,000 LSB after 2,000 steps.
  EXPECT_LT(drift, -800) << run.err;
  EXPECT_GT(drift, -1200) << run.err;
  EXPECT_TRUE(contains(run.err, "Against the double-precision baseline")) << run.err;
  EXPECT_TRUE(contains(readFile(dir.path("out.csv")), "step,y0,yf0\n"));
}

// Counts overlapping matches too, since the search resumes one character after the last hit. The
// part must not be empty, as an empty one matches at every position.
std::size_t occurrences(const std::string &text, const std::string &part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(Insight, PlotShowsTheBaselineTheTimeAtALimitAndTheWraps) {
  ScratchDirectory dir;
  std::vector<std::string> arguments = kLockedLoop;
  for (const std::string &more : {std::string("--compare-float"), std::string("--output"), dir.path("run.csv").string(),
                                  std::string("--plot"), dir.path("run.svg").string()}) {
    arguments.push_back(more);
  }
  ASSERT_EQ(runSimulator(arguments).exitStatus, 0);
  const std::string svg = readFile(dir.path("run.svg"));
  // r, fb, y, the baseline's y, its plant's output and y - yf.
  EXPECT_EQ(occurrences(svg, "<polyline"), 6u);
  // The pattern runs on into the points attribute, so it counts dashed curves and leaves out a
  // dashed element that has no points, such as a straight line.
  EXPECT_EQ(occurrences(svg, "stroke-dasharray=\"5 3\" points="), 2u);
  for (const char *label : {">yf0 float baseline<", ">at OutLow<", ">wrap-around<", ">controller output<", ">y - yf (LSB)<"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  // The legend names only a limit that the run touched, and the wrapped term pushes this loop down
  // to -2, not up to 2.
  EXPECT_EQ(svg.find(">at OutHigh<"), std::string::npos);
  // The lower limit from step 10 to 20, one shaded span; wraps from step 10 on, one mark.
  EXPECT_EQ(occurrences(svg, "fill=\"#c6dbef\" fill-opacity"), 1u);
  EXPECT_EQ(occurrences(svg, "fill=\"#d00000\"/>"), 2u);  // the mark and its legend entry
}

// The report and the summary are two renderings of the same results, so every number taken from
// the text must match its JSON field. Width 3 lets the rows of different elements be read, which
// would expose a mix-up of indexes.
TEST(Insight, ReportReadBackAgreesWithTheSummary) {
  ScratchDirectory dir;
  std::vector<std::string> arguments = kLockedLoop;
  for (const std::string &more :
       {std::string("--summary"), std::string("--width"), std::string("3"), std::string("--output"),
        dir.path("run.csv").string(), std::string("--report"), dir.path("run.json").string()}) {
    arguments.push_back(more);
  }
  const ProgramResult run = runSimulator(arguments);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(readFile(dir.path("run.json")));
  EXPECT_EQ(report["version"], kReportSchemaVersion);
  EXPECT_EQ(report["width"], 3);
  EXPECT_EQ(report["steps"], 400);
  EXPECT_EQ(report["parameters"][0]["name"], "Kp");
  // The raw stored integer and not the gain: 5 * 2^28 = 1342177280.
  EXPECT_EQ(report["parameters"][0]["value"], 1342177280);
  // The summary's numbers, read back from its text.
  const auto numberAfter = [&](const std::string &label) {
    const std::size_t at = run.err.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    // The check above does not end the lambda, so a missing label has to be handled here: npos
    // plus the label's length would wrap round to a small index and read an unrelated part of the
    // text. The conversion skips leading spaces and stops at the first character that is not part
    // of the number.
    return at == std::string::npos ? -1 : std::stoll(run.err.substr(at + label.size()));
  };
  EXPECT_EQ(report["total_wraps"], numberAfter("Wrap-arounds, "));
  EXPECT_EQ(report["headroom"]["advice"], numberAfter("Advice: Q"));
  // The table row of an element in the table under a title, split at spaces.
  const auto row = [&](const std::string &title, const std::string &element, const std::string &containing) {
    // A title that is not found gives npos, on which substr would throw. Clamping it to the text's
    // length yields no lines and an empty row, and the size checks of the callers then fail with
    // the summary printed.
    std::istringstream lines(run.err.substr(std::min(run.err.find(title), run.err.size())));
    std::vector<std::string> cells;
    for (std::string line; std::getline(lines, line);) {
      // rfind with position 0 tests for a prefix. The scan runs from the title to the end of the
      // text and does not stop where the table does, so the element must have a row in the wanted
      // table; the third argument picks one among several rows of the same element.
      if (line.rfind("  " + element + " ", 0) != 0 || line.find(containing) == std::string::npos) continue;
      std::istringstream words(line);
      for (std::string word; words >> word;) cells.push_back(word);
      break;
    }
    return cells;
  };
  const std::vector<std::string> metrics = row("Step metrics", "2", "");
  ASSERT_GE(metrics.size(), 10u) << run.err;
  // The summary prints rounded decimals, so real values are compared with a tolerance, whereas
  // counts and steps must be equal.
  EXPECT_NEAR(report["elements"][2]["metrics"]["target"].get<double>(), std::stod(metrics[1]), 1e-6);
  EXPECT_NEAR(report["elements"][2]["metrics"]["final_value"].get<double>(), std::stod(metrics[2]), 1e-6);
  EXPECT_EQ(metrics[5], "never");  // the rise: the response never reaches 90 % of the step
  const std::vector<std::string> wraps = row("Wrap-arounds", "1", "the proportional term");
  ASSERT_GE(wraps.size(), 3u) << run.err;
  // The place's description is several words long and splits into a varying number of cells, so
  // the count, the first and the last step are indexed from the end of the row.
  EXPECT_EQ(report["elements"][1]["wraps"]["proportional"]["count"], std::stoll(wraps[wraps.size() - 3]));
  EXPECT_EQ(report["elements"][1]["wraps"]["proportional"]["first"], std::stoll(wraps[wraps.size() - 2]));
  EXPECT_EQ(report["elements"][1]["wraps"]["proportional"]["last"], std::stoll(wraps[wraps.size() - 1]));
  const std::vector<std::string> limits = row("Output limits", "0", "");
  // The cells are the element, then steps and longest run at the upper limit, then the same two
  // for the lower limit. The exact size guards the fixed indexes 3 and 4 below.
  ASSERT_EQ(limits.size(), 5u) << run.err;
  EXPECT_EQ(report["elements"][0]["limits"]["steps_at_lower"], std::stoll(limits[3]));
  EXPECT_EQ(report["elements"][0]["limits"]["longest_lower_run"], std::stoll(limits[4]));
}

// The scenarios of the engine's random runs (gains and limits of either
// sign, fraction lengths 1 to 29, inputs anywhere in 32 bits or near 1.0),
// as raw CSV through the simulator: the analysis model must agree with the
// block at every step, and wraps must have been seen at many places.
TEST(Insight, AnalysisModelAgreesWithTheBlockOverRandomScenarios) {
  constexpr std::int32_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 64};
  // The fixed seed makes a failing scenario repeatable. The coverage check at the end depends on
  // these draws, so changing their order or number can leave a place without a wrap.
  std::mt19937_64 rng(0x6b6f7276616c696eULL);
  std::uniform_real_distribution<double> gain(-4.0, 4.0);
  std::uniform_int_distribution<std::int32_t> fraction(1, 29);
  ScratchDirectory dir;
  std::array<std::int64_t, kWrapPlaceCount> wrapsSeen{};
  for (int n = 0; n < 24; ++n) {
    SimOptions options;
    // A braced list is evaluated from left to right, so the six draws reach the same fields with
    // every compiler. The gains stay between -4 and 4, the range of Q29, the narrowest format
    // drawn here. The two limits are drawn independently, so the lower one may lie above the upper
    // one.
    options.parameters = engine::PidParameters{gain(rng), gain(rng), gain(rng), gain(rng), gain(rng), gain(rng)};
    options.fractionLength = fraction(rng);
    const std::int32_t width = kWidths[rng() % std::size(kWidths)];
    const std::int64_t unit = std::int64_t{1} << options.fractionLength;
    // Even at Q29 the bound 3 * 2^29 = 1610612736 fits in 32 bits, so these values pass through
    // the narrowing below unchanged.
    std::uniform_int_distribution<std::int64_t> near(-3 * unit, 3 * unit);
    const auto input = [&] {
      // About half of the values are the low 32 bits of a random word, which makes large errors
      // and wraps frequent; the others stay within 3.0 of zero, where longer stretches can run
      // without a wrap. The casts go through unsigned types to keep just the low 32 bits.
      const std::int64_t value = rng() % 2 == 0 ? static_cast<std::int64_t>(rng()) : near(rng);
      return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value))));
    };
    std::string csv;
    for (std::int32_t i = 0; i < width; ++i) csv += (i ? ",r" : "r") + std::to_string(i) + ",fb" + std::to_string(i);
    csv += "\n";
    for (int k = 0; k < 40; ++k) {
      for (std::int32_t i = 0; i < 2 * width; ++i) {
        if (i) csv += ',';
        csv += input();
      }
      csv += "\n";
    }
    options.input = dir.write("in" + std::to_string(n) + ".csv", csv);
    // Raw input is taken as stored integers, so the extreme values reach the block bit for bit
    // instead of being converted from reals.
    options.raw = true;
    options.modulePath = KORVALIN_MODULE_PATH;
    SCOPED_TRACE("scenario " + std::to_string(n) + ", q " + std::to_string(options.fractionLength));
    const RunResult result = simulateOnce(options, quietHooks(true, std::nullopt));
    // This is the comparison itself: the run checks the model against the block as it goes and
    // ends with a nonzero status at a disagreement.
    ASSERT_EQ(result.exitStatus, 0) << result.message;
    EXPECT_EQ(result.steps, 40);
    for (const ElementResult &element : result.elements) {
      for (std::size_t p = 0; p < kWrapPlaceCount; ++p) wrapsSeen[p] += element.wraps[p].count;
    }
  }
  for (std::size_t p = 0; p < kWrapPlaceCount; ++p) {
    // A place with no wrap in any scenario would mean that the agreement was shown only for its
    // ordinary arithmetic, not for its wrapped result.
    EXPECT_GT(wrapsSeen[p], 0) << wrapPlaceKey(static_cast<WrapPlace>(p));
  }
}

TEST(Insight, DisagreementWithTheBlockStopsTheRunNamingStepAndElement) {
  SimOptions options;
  options.parameters = engine::PidParameters{0.5, 0.25, 0.125, 0.0625, -1.0, 1.0};
  options.modulePath = KORVALIN_MODULE_PATH;
  options.steps = 20;
  const RunResult result = simulateOnce(options, quietHooks(false, 6));
  EXPECT_EQ(result.exitStatus, kExitModelStopped);
  // Steps 0 to 5 were completed before the disturbed step 6 ended the run, so the count is 6.
  EXPECT_EQ(result.steps, 6);
  EXPECT_TRUE(contains(result.message, "error in 'untitled/PID Controller' (analysis): at step 6, element 0, the output y is "))
      << result.message;
  // The same options without the disturbance must succeed, which shows that the stop came from the
  // disturbance and not from the scenario.
  EXPECT_EQ(simulateOnce(options, quietHooks(false, std::nullopt)).exitStatus, kExitSuccess);
}

}  // namespace
}  // namespace korvalin::sim::testing

namespace korvalin::sim::testing {
namespace {

// The base is taken by value, so the caller's list stays as it was and can be extended again.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// The advice is found by running: each row's scenario, its fraction length,
// and the advice and reason the report must give.
TEST(Advice, IsCheckedByRunningTheScenarioAgainAndNullWithTheReasonWhenNoneHolds) {
  ScratchDirectory dir;
  struct Case {
    const char *why;
    std::vector<std::string> arguments;
    std::optional<int> advice;
    std::string reasonPart;
  };
  // 2047.9999990463257 is 2^31 - 1 at Q20: e = r - fb wraps there, and at
  // Q19 r rounds up to 2^30, so e = 2^31 still wraps: a shift by one bit
  // of the wrapped run's value is not enough.
  const std::string edge = dir.write("edge.csv", "r,fb\n2047.9999990463257,-2048\n");
  // In the first row the error at Q18 is 2^29 + 2^29 = 2^30, which fits but cannot be doubled, so
  // a margin of one bit needs Q17, where it is 2^29. With no margin asked, Q18 is enough. The gain
  // 1e10 exceeds even Q1's limit of 2^30, about 1.07e9. Raw integers already belong to one format,
  // so they cannot be converted again for a trial at another.
  const Case cases[] = {
      {"a value just below a power of two", {"--input", edge, "--kp", "0", "--fraction-length", "20"}, 17,
       "at Q18 only 0 bits of headroom are left (the error e, step 0, element 0)"},
      {"a parameter that fits at no fraction length", {"--kp", "1e10", "--steps", "3"}, std::nullopt,
       "no fraction length from Q1 to Q29 holds this scenario with 1 bit of headroom; at Q1 Kp (--kp) wraps on conversion"},
      {"the largest the block accepts", {"--kp", "0.5", "--steps", "5", "--reference", "0.25"}, 29,
       "(the largest the block accepts)"},
      {"no margin asked", {"--input", edge, "--kp", "0", "--fraction-length", "20", "--margin-bits", "0"}, 18,
       "at Q19 the arithmetic wraps 1 time, first at step 0, element 0, in the error e = r - fb"},
      {"raw input is not rerun", {"--input", dir.write("raw.csv", "r,fb\n5,3\n"), "--raw"}, std::nullopt,
       "not checked: --raw input holds stored integers of Q24"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    const std::string report = dir.path("run.json").string();
    const ProgramResult run =
        runSimulator(with(c.arguments, {"--output", dir.path("run.csv").string(), "--report", report}));
    // The rows share one report path, so a failed run must end the test here; otherwise the report
    // of the row before would be read and judged.
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const nlohmann::json headroom = nlohmann::json::parse(readFile(report))["headroom"];
    if (c.advice) {
      EXPECT_EQ(headroom["advice"], *c.advice);
    } else {
      EXPECT_TRUE(headroom["advice"].is_null());
    }
    EXPECT_TRUE(contains(headroom["advice_reason"].get<std::string>(), c.reasonPart)) << headroom["advice_reason"];
  }
}

TEST(Advice, NamesTheLargestMagnitudeOfThoseThatLeaveTheLeastHeadroom) {
  ScratchDirectory dir;
  // r 0.5 and v 0.75 (at step 1, with step 0's ud 0.25) both leave 7 bits at Q24: the larger is named.
  const ProgramResult run = runSimulator({"--input", dir.write("in.csv", "r,fb\n0.5,0\n0.5,0\n"), "--kp", "1", "--kd", "0.5",
                                          "--out-high", "2", "--output", dir.path("out.csv").string(), "--summary"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // At Q24 the range ends at 128. 0.75 * 2^7 = 96 fits and 192 does not; 0.5 * 2^8 = 128 is just
  // outside, so 0.5 also has 7 bits. The upper limit of 2 leaves fewer bits, but it is a parameter
  // and is counted apart from the signals.
  EXPECT_TRUE(contains(run.err, "Headroom: the largest magnitude, 0.75 (the sum v, step 1, element 0), leaves 7 bits"))
      << run.err;
}

// 300 * 2^24 keeps its low 32 bits, which read as 300 - 256 = 44, so the block runs with a gain
// that is itself in range. Without the flag this gives exit status 0; with it, a single run and a
// sweep must both return 3.
TEST(FailOnWrap, AParameterThatWrapsOnConversionExitsThreeInARunAndASweep) {
  ScratchDirectory dir;
  EXPECT_EQ(runSimulator({"--kp", "300", "--fraction-length", "24", "--fail-on-wrap", "--steps", "5", "--output",
                          dir.path("a.csv").string()})
                .exitStatus,
            3);
  EXPECT_EQ(runSimulator({"--kp", "300", "--fraction-length", "24", "--steps", "5", "--output", dir.path("b.csv").string()})
                .exitStatus,
            0);
  EXPECT_EQ(runSimulator({"sweep", "--kp", "300", "--fraction-length", "24", "--fail-on-wrap", "--steps", "5", "--output",
                          dir.path("c.csv").string()})
                .exitStatus,
            3);
}

}  // namespace
}  // namespace korvalin::sim::testing
