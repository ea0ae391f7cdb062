// The built simulator on the built module: exact results of the controller,
// exact read-back of real values, the block's refusals and warnings, and
// the two ways the host calls the block.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

// At q = 24 a real 1 is stored as 2^24 = 16777216. The gains and limits are powers of two, so the
// products in the two tests that use them come out exact and the expected values can be worked by
// hand without rounding.
const std::vector<std::string> kExampleQ24Gains{"--kp",      "0.5", "--ki",       "0.25", "--ksat",
                                                   "0.125",     "--kd", "0.0625",    "--out-low", "-1",
                                                   "--out-high", "1",   "--fraction-length", "24"};

// The base is taken by value, so the shared constant stays as it is and each run gets its own list
// with the extra options at the end.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Two elements, r = (1.0, 3.0) and fb = (0.25, 0) at every step, q = 24:
// element 1 is cut by the upper limit, element 0 is not.
TEST(ExampleQ24, RawInputGivesTheOutputAndStateOfEveryStep) {
  // Element 0: 0.5 * (1 - 0.25) = 0.375, stored as 6291456. The output adds the ui and ud left by
  // the step before, so step 0 gives 6291456 and step 1 gives 6291456 + 1572864 + 393216 =
  // 8257536. The state columns show the values after the step. Element 1 wants 1.5 and is cut to
  // 1, so its integral takes 0.25 * 1.5 + 0.125 * (1 - 1.5) = 0.3125, stored as 5242880.
  const std::string expected =
      "step,y0,y1,prev0,prev1,ui0,ui1,ud0,ud1\n"
      "0,6291456,16777216,6291456,25165824,1572864,5242880,393216,1572864\n"
      "1,8257536,16777216,6291456,25165824,3145728,9633792,0,0\n"
      "2,9437184,16777216,6291456,25165824,4718592,13672448,0,0\n";
  // The header's order is free: the same signals in two column orders.
  for (const std::string &csv :
       {std::string("r0,r1,fb0,fb1\n16777216,50331648,4194304,0\n16777216,50331648,4194304,0\n"
                    "16777216,50331648,4194304,0\n"),
        std::string("fb1,r0,fb0,r1\r\n0,16777216,4194304,50331648\r\n0,16777216,4194304,50331648\r\n\r\n"
                    "0,16777216,4194304,50331648")}) {
    // The second text also has CRLF line ends, an empty line between rows and no newline at the
    // end; none of these may add, drop or change a step.
    ScratchDirectory dir;
    // With --raw the signals are stored integers on both sides, while the gains on the command
    // line are still real numbers.
    const ProgramResult run =
        runSimulator(with(kExampleQ24Gains, {"--raw", "--state", "--input", dir.write("in.csv", csv)}));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, expected) << "input:\n" << csv;
    // Element 1 sits at its limit at every step, and that must not be reported as a warning.
    EXPECT_EQ(run.err, "");
  }
}

// The first two steps of the raw case again, without --raw and with the CSV passed on standard
// input. Each printed value is the raw one divided by 2^24: 8257536 becomes 0.4921875.
TEST(ExampleQ24, RealInputFromStandardInputGivesRealOutput) {
  const ProgramResult run =
      runSimulator(with(kExampleQ24Gains, {"--state", "--input", "-"}), "r0,r1,fb0,fb1\n1,3,0.25,0\n1,3,0.25,0\n");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out,
            "step,y0,y1,prev0,prev1,ui0,ui1,ud0,ud1\n"
            "0,0.375,1,0.375,1.5,0.09375,0.3125,0.0234375,0.09375\n"
            "1,0.4921875,1,0.375,1.5,0.1875,0.57421875,0,0\n");
}

// Random real inputs, converted by the test itself (nearest, ties away from
// zero), run once as real values and once as the integers: every real value
// printed must be exactly the integer printed times 2^-q.
TEST(RealValues, ReadBackExactlyAsTheStoredIntegers) {
  // The fraction lengths run from 1 to 29, the longest below the 30 that the block refuses further
  // down.
  for (const int q : {1, 13, 24, 29}) {
    // The seed is q itself, so a failure repeats on the next run with the same library.
    std::mt19937_64 random(static_cast<std::uint64_t>(q));
    // Inputs stay within 2^(30 - q), so their stored values stay within 2^30, half of what 32 bits
    // hold, for every q.
    const double range = std::ldexp(1.0, 30 - q);
    std::uniform_real_distribution<double> value(-range, range);
    std::string realCsv = "r0,fb0,r1,fb1\n";
    std::string rawCsv = realCsv;
    for (int row = 0; row < 300; ++row) {
      for (int column = 0; column < 4; ++column) {
        // Every tenth value sits on a tie between two Q values.
        double x = value(random);
        // With q = 1 and x = 3.3, the scaled 6.6 is floored to 6 and moved to 6.5, which gives x =
        // 3.25. That lies halfway between the stored values 6 and 7, and rounding away from zero
        // must choose 7.
        if (row % 10 == 0) x = (std::floor(std::ldexp(x, q)) + 0.5) * std::ldexp(1.0, -q);
        char text[40];
        // Seventeen significant digits are enough for a double to survive the trip through text
        // unchanged.
        std::snprintf(text, sizeof text, "%.17g", x);
        // The integer is worked out from the text the simulator will read, not from x, so both
        // runs start from the same number. std::round takes ties away from zero: 6.5 becomes 7 and
        // -6.5 becomes -7.
        const double stored = std::round(std::ldexp(std::strtod(text, nullptr), q));
        realCsv += std::string(column ? "," : "") + text;
        rawCsv += std::string(column ? "," : "") + std::to_string(static_cast<long long>(stored));
      }
      realCsv += "\n";
      rawCsv += "\n";
    }
    ScratchDirectory dir;
    // Both runs get these gains as real numbers; only the signals differ in form.
    const std::vector<std::string> gains{"--kp", "0.7", "--ki", "0.01", "--ksat", "0.3", "--kd", "0.2",
                                         "--out-low", "-1.5", "--out-high", "0.75", "--fraction-length",
                                         std::to_string(q), "--state"};
    const ProgramResult real = runSimulator(with(gains, {"--input", dir.write("real.csv", realCsv)}));
    const ProgramResult raw = runSimulator(with(gains, {"--raw", "--input", dir.write("raw.csv", rawCsv)}));
    ASSERT_EQ(real.exitStatus, 0) << real.err;
    ASSERT_EQ(raw.exitStatus, 0) << raw.err;
    const CsvTable realTable = parseCsv(real.out);
    const CsvTable rawTable = parseCsv(raw.out);
    // The loop below looks up each name in both tables, so the headers have to agree first.
    ASSERT_EQ(realTable.names, rawTable.names);
    ASSERT_EQ(realTable.rows.size(), 300u);
    for (const std::string &name : realTable.names) {
      // The step is a plain count in both runs, not a value scaled by 2^q.
      if (name == "step") continue;
      const std::vector<double> reals = realTable.reals(name);
      const std::vector<std::int64_t> integers = rawTable.integers(name);
      for (std::size_t k = 0; k < reals.size(); ++k) {
        // Scaling by a power of two loses nothing in a double, so the comparison is exact and
        // needs no tolerance. A decimal printed with too few digits fails here.
        ASSERT_EQ(std::ldexp(reals[k], q), static_cast<double>(integers[k]))
            << name << " at step " << k << ", q " << q << ": " << realTable.rows[k][0] << " stored 0x" << std::hex
            << static_cast<std::uint32_t>(integers[k]);
      }
    }
  }
}

// A recorded log's time column, in any position, goes to the output after
// the step, as the shortest decimal of its value; it feeds no port.
TEST(TimeColumn, IsCarriedToTheOutputAfterTheStep) {
  // The same signals without a time column give the outputs that both runs below must reproduce.
  const ProgramResult without = runSimulator({"--raw", "--input", "-"}, "r,fb\n100,7\n200,7\n");
  ASSERT_EQ(without.exitStatus, 0) << without.err;
  const CsvTable plain = parseCsv(without.out);
  for (const std::string csv : {"t,r,fb\n0.010,100,7\n1e-2,200,7\n", "r,time,fb\n100,0.010,7\n200,+1e-2,7\n"}) {
    const ProgramResult run = runSimulator({"--raw", "--input", "-"}, csv);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const CsvTable table = parseCsv(run.out);
    // The output must keep the name the input used, t or time.
    const std::string name = csv.rfind("t,", 0) == 0 ? "t" : "time";
    ASSERT_EQ(table.names, (std::vector<std::string>{"step", name, "y0"})) << csv;
    EXPECT_EQ(table.rows[0][1], "0.01");
    EXPECT_EQ(table.rows[1][1], "0.01");
    // If the time were taken for a signal, the outputs would differ from the plain run or the
    // column names above would.
    EXPECT_EQ(table.integers("y0"), plain.integers("y0")) << csv;
  }
}

// A refusal by the block ends with status 1, and the message names the block and the method that
// refused.
TEST(BlockRefusal, FractionLength30StopsTheModelWithTheBlocksMessage) {
  ScratchDirectory dir;
  const ProgramResult run =
      runSimulator({"--fraction-length", "30", "--steps", "5", "--output", dir.path("out.csv").string()});
  EXPECT_EQ(run.exitStatus, 1);
  // rfind with position 0 matches only at the start of the text, so nothing may be printed before
  // this message.
  EXPECT_EQ(run.err.rfind("error in 'untitled/PID Controller' (mdlSetInputPortDataType): ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("fraction length"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // The output file named on the command line must not exist after the refusal. The streamed text
  // is evaluated only on failure, so front() is not reached when the list is empty.
  EXPECT_TRUE(dir.names().empty()) << "left behind: " << dir.names().front();
}

// 32768 is one more than the 32767 the message must give as the limit.
TEST(BlockRefusal, WidthBeyondTheElementCountStopsTheModel) {
  const ProgramResult run = runSimulator({"--width", "32768", "--steps", "1"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err.rfind("error in 'untitled/PID Controller' (", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("32767"), std::string::npos) << run.err;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". The part must not be empty, since an empty one is found at every position.
std::size_t occurrences(const std::string &text, const std::string &part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The line break in the block's path must appear as a space, which keeps the name on one line of
// the warning.
TEST(DataTypeOverride, TrueDoublesWarnsOnceNamingTheBlock) {
  const ProgramResult run =
      runSimulator({"--data-type-override", "true-doubles", "--steps", "3", "--block-path", "plant/ctrl\nPID"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(occurrences(run.err, "Data Type Override setting"), 2u) << run.err;  // head and tail of one text
  EXPECT_EQ(occurrences(run.err, "has been ignored for block 'plant/ctrl PID'. "), 1u) << run.err;
  // The block keeps its fixed-point types: the results are those without the override.
  EXPECT_EQ(run.out, runSimulator({"--steps", "3", "--block-path", "plant/ctrl\nPID"}).out);
}

TEST(DataTypeOverride, SettingsThatKeepTheTypesWarnNothing) {
  for (const char *setting : {"use-local", "force-off"}) {
    const ProgramResult run = runSimulator({"--data-type-override", setting, "--steps", "3"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "") << setting;
  }
  // A setting that does override the types has to warn, which shows that the silence above comes
  // from the settings and not from a warning that never appears.
  const ProgramResult singles = runSimulator({"--data-type-override", "true-singles", "--steps", "3"});
  EXPECT_NE(singles.err.find("for block 'untitled/PID Controller'"), std::string::npos) << singles.err;
}

// The first run is a closed loop of three elements around a plant, the second an open run of two
// elements from a file, so both ways of feeding the block pass through both ways of calling it.
TEST(Dispatch, DirectAndFlagCallsGiveTheSameBytes) {
  ScratchDirectory dir;
  const std::string input = dir.write("in.csv", "r0,r1,fb0,fb1\n1,-2,0.5,0\n0.25,4,1,-1\n-3,0,0,2\n");
  const std::vector<std::vector<std::string>> runs{
      {"--kp", "1.5", "--ki", "0.2", "--ksat", "0.5", "--kd", "0.3", "--width", "3", "--steps", "500", "--state",
       "--plant", "second-order:gain=2,wn=0.4,zeta=0.2", "--step", "0:0.8@20"},
      {"--kp", "0.9", "--ki", "0.05", "--kd", "1", "--state", "--input", input},
  };
  for (const auto &arguments : runs) {
    const ProgramResult direct = runSimulator(with(arguments, {"--dispatch", "direct"}));
    const ProgramResult flags = runSimulator(with(arguments, {"--dispatch", "flags"}));
    EXPECT_EQ(direct.exitStatus, 0) << direct.err;
    EXPECT_EQ(flags.exitStatus, 0) << flags.err;
    // Two empty outputs would be equal as well, so the run must have printed something of
    // substance.
    EXPECT_GT(direct.out.size(), 100u);
    EXPECT_EQ(direct.out, flags.out);
  }
}

// The block's path holds the characters that are special in XML, to show that they are escaped
// where the plot prints it.
TEST(Plot, IsAWholeSvgWithAxesAndLegend) {
  ScratchDirectory dir;
  const ProgramResult run =
      runSimulator({"--steps", "50000", "--ki", "0.1", "--output", dir.path("out.csv").string(), "--plot",
                    dir.path("plot.svg").string(), "--block-path", "a<b>&\"c\""});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string svg = readFile(dir.path("plot.svg"));
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  // The closing tag and its newline are seven characters; a file cut short does not end with them.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find("a&lt;b&gt;&amp;&quot;c&quot;"), std::string::npos);
  for (const char *label : {">step</text>", ">reference, feedback</text>", ">controller output</text>", "r0 reference", "fb0 feedback", "y0 output",
                            "output limits", ">50000</text>"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  // One line for each of the three signals. The comma count below stands for the number of points,
  // as each has an x and a y: the bound is 3 * 4096 + 200 = 12488, where all 50000 steps of three
  // lines would need 150000.
  EXPECT_EQ(occurrences(svg, "<polyline"), 3u);
  // Decimated: 50000 steps, at most 2 * 2048 points per line.
  EXPECT_LT(occurrences(svg, ","), 3u * 4096u + 200u);
  // Nothing but the two requested files may remain, so a leftover temporary file fails the test.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"out.csv", "plot.svg"}));
}

}  // namespace
}  // namespace korvalin::sim::testing
