// The built program's design: its answer rerun as single runs holds every
// scenario with the margin while the next finer fraction length fails one,
// each row of the table agrees with single runs, the report and plot, the
// answer whatever --jobs is, the second answer of declared ranges, and every
// fault's exit status and message (found in process where the design's
// checks before its runs refuse it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "design_rows.h"
#include "program_run.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim::testing {
namespace {

// Takes the base by value, so shared lists such as kController are never changed and calls can be
// nested.
std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string> &more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Runs the built program's design command. Carriage returns are removed from both streams so that
// expected texts containing line breaks match on Windows too.
ProgramResult runDesign(const std::vector<std::string> &arguments) {
  ProgramResult result = runSimulator(with({"design"}, arguments));
  std::erase(result.err, '\r');
  std::erase(result.out, '\r');
  return result;
}

// The worked example of the README: a lightly damped plant, an aggressive
// derivative, a step up, a step down and the largest reference.
const std::vector<std::string> kController{"--kp", "2.5", "--ki", "0.04", "--kd", "6", "--ksat", "0.05",
                                           "--out-low", "-3", "--out-high", "3",
                                           "--plant", "second-order:gain=1,wn=0.15,zeta=0.2", "--steps", "300"};
// Besides three scenarios the text holds a full comment line, trailing comments and a blank line,
// so reading it also exercises what must be skipped.
const char *const kScenarios = "# the situations the controller must survive\n"
                               "--step 0:1@10            # step up\n"
                               "--step 1:-1@10           # step down\n"
                               "\n"
                               "--reference 2.9 --steps 400   # the largest reference\n";
// The same three scenarios as kScenarios, written as command-line arguments for single runs. The
// two must change together, because the tests compare the design's answer for the file with runs
// built from this list.
const std::vector<std::vector<std::string>> kScenarioOptions{
    {"--step", "0:1@10"}, {"--step", "1:-1@10"}, {"--reference", "2.9", "--steps", "400"}};

// A single run's report at fraction length q.
nlohmann::json singleRun(const ScratchDirectory &dir, const std::vector<std::string> &scenario, int q,
                         const std::vector<std::string> &common = kController) {
  // Each call overwrites the same files, which is harmless because the report is parsed before the
  // function returns.
  const std::string report = dir.path("single.json").string();
  const ProgramResult run = runSimulator(with(with(common, scenario), {"--fraction-length", std::to_string(q),
                                                                       "--output", dir.path("single.csv").string(),
                                                                       "--report", report}));
  // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return nlohmann::json::parse(readFile(report));
}

// Decides whether one run passes: no parameter wraps on conversion, nothing wraps during the run,
// and the headroom reaches the margin. A null headroom sets no limit and passes with any margin.
bool holds(const nlohmann::json &report, int margin) {
  for (const nlohmann::json &parameter : report["parameters"]) {
    if (parameter["wraps"].get<bool>()) return false;
  }
  return report["total_wraps"] == 0 && (report["headroom"]["bits"].is_null() || report["headroom"]["bits"].get<int>() >= margin);
}

// Tests the recommendation from both sides by single runs: at q every scenario holds, at q + 1 at
// least one does not. Without the second half, an answer that is too cautious would pass.
TEST(Design, TheAnswerRerunHoldsEveryScenarioAndTheNextFinerFailsOne) {
  ScratchDirectory dir;
  const std::string cases = dir.write("cases.txt", kScenarios);
  const std::string report = dir.path("design.json").string();
  const ProgramResult run = runDesign(with(kController, {"--scenarios", cases, "--report", report, "--jobs", "4"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json design = nlohmann::json::parse(readFile(report));
  // The recommendation can be null, and converting null to int would throw; this stops the test
  // with the program's output instead.
  ASSERT_TRUE(design["recommended_fraction_length"].is_number()) << run.out;
  const int q = design["recommended_fraction_length"];
  // No margin is passed on the command line, so this also fixes the default at 1 bit, the margin
  // used in the single runs below.
  EXPECT_EQ(design["margin_bits"], 1);
  EXPECT_NE(run.out.find("Recommended: Q" + std::to_string(q) + ", the largest fraction length"), std::string::npos) << run.out;
  // Q29 is the finest fraction length the design tries, so the test needs q below it for q + 1 to
  // exist.
  ASSERT_LT(q, 29);
  int failing = 0;
  for (const std::vector<std::string> &scenario : kScenarioOptions) {
    EXPECT_TRUE(holds(singleRun(dir, scenario, q), 1)) << scenario[1];
    // Counts the failures without requiring them per scenario, because one scenario that fails at
    // q + 1 is enough to rule it out.
    failing += holds(singleRun(dir, scenario, q + 1), 1) ? 0 : 1;
  }
  EXPECT_GE(failing, 1);
  EXPECT_NE(run.out.find("At Q" + std::to_string(q + 1) + ", scenario " + cases + ":"), std::string::npos) << run.out;
}

// Every row against single runs: clean exactly when no scenario wrapped
// there, the worst headroom the least of theirs.
TEST(Design, EachRowIsWhatSingleRunsAtItsFractionLengthFind) {
  ScratchDirectory dir;
  const std::string cases = dir.write("cases.txt", kScenarios);
  const std::string report = dir.path("design.json").string();
  ASSERT_EQ(runDesign(with(kController, {"--scenarios", cases, "--report", report})).exitStatus, 0);
  const nlohmann::json design = nlohmann::json::parse(readFile(report));
  ASSERT_EQ(design["fraction_lengths"].size(), 29u);
  // Samples both ends and some lengths between them, since every value costs three further runs of
  // the program.
  for (const int q : {1, 12, 24, 25, 26, 29}) {
    SCOPED_TRACE("Q" + std::to_string(q));
    // The rows start at Q1, so the row for Q12 is at index 11.
    const nlohmann::json &row = design["fraction_lengths"][static_cast<std::size_t>(q - 1)];
    EXPECT_EQ(row["fraction_length"], q);
    bool clean = true;
    // A starting value above any headroom a run can report, so the first scenario replaces it.
    int worst = 1000;
    double largest = 0.0;
    for (const std::vector<std::string> &scenario : kScenarioOptions) {
      const nlohmann::json single = singleRun(dir, with(scenario, {"--compare-float"}), q);
      // A margin of -1000 switches the headroom condition off, so only wraps decide. The row's
      // clean flag means just that and says nothing about the margin.
      clean = clean && holds(single, -1000);
      worst = std::min(worst, single["headroom"]["bits"].get<int>());
      // Compares magnitudes, so that a difference of -0.3 outweighs one of 0.2.
      largest = std::max(largest, std::fabs(single["elements"][0]["float_difference"]["largest"].get<double>()));
    }
    EXPECT_EQ(row["clean"], clean);
    EXPECT_EQ(row["worst_headroom_bits"], worst);
    EXPECT_DOUBLE_EQ(row["float_error_largest"].get<double>(), largest);
    for (const char *field : {"clean", "worst_headroom_bits", "limited_by", "float_error_largest", "float_error_rms"}) {
      EXPECT_TRUE(row.contains(field)) << field;
    }
  }
}

// The three wn values make three scenarios without any scenario file. The reports from 1 and 6
// jobs must be equal as text, so neither the order in which workers finish nor their number may
// show in them.
TEST(Design, TheSameAnswerWhateverTheJobsAndAGridOfPlantsIsScenarios) {
  ScratchDirectory dir;
  const std::vector<std::string> grid = {"--kp", "2.5", "--ki", "0.04", "--kd", "6", "--ksat", "0.05", "--out-low", "-3",
                                         "--out-high", "3", "--plant", "second-order:gain=1,wn=0.1,0.15,0.2,zeta=0.2",
                                         "--step", "0:2@5", "--steps", "200"};
  std::string reports[2];
  for (int k = 0; k < 2; ++k) {
    const std::string report = dir.path("design" + std::to_string(k) + ".json").string();
    const ProgramResult run = runDesign(with(grid, {"--jobs", k == 0 ? "1" : "6", "--report", report}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    reports[k] = readFile(report);
  }
  EXPECT_EQ(reports[0], reports[1]);
  const nlohmann::json design = nlohmann::json::parse(reports[0]);
  ASSERT_EQ(design["scenarios"].size(), 3u);
  // Index 1 is the middle wn value: the scenarios keep the order of the grid, and each name states
  // the value that sets it apart.
  EXPECT_EQ(design["scenarios"][1]["name"], "the command line, plant_wn=0.15");
}

// Q1 has the widest range, up to 2^31 / 2 = 1073741824, and a Kp of 1e10 lies beyond even that.
// The options themselves are valid, so the exit status is 3 and not the 2 of a fault.
TEST(Design, NoFractionLengthHoldsExitsThreeNamingTheScenarioAndPlace) {
  ScratchDirectory dir;
  const std::string cases = dir.write("cases.txt", "--reference 1\n--kp 1e10\n");
  const std::string report = dir.path("design.json").string();
  const ProgramResult run = runDesign({"--scenarios", cases, "--steps", "20", "--report", report});
  EXPECT_EQ(run.exitStatus, 3) << run.err;
  EXPECT_NE(run.out.find("No fraction length from Q1 to Q29 holds every scenario with 1 bit of headroom: even at Q1, "
                         "scenario " + cases + ":2 fails: Kp (--kp) wraps on conversion."),
            std::string::npos)
      << run.out;
  // The report is written although there is no answer, with null as the recommendation.
  const nlohmann::json design = nlohmann::json::parse(readFile(report));
  EXPECT_TRUE(design["recommended_fraction_length"].is_null());
  EXPECT_EQ(design["fraction_lengths"][0]["limited_by"]["place"], "Kp");
}

// A single run would be refused for such a reference. In the design the refusal only marks that
// fraction length as failed, and the search goes on with exit status 0.
TEST(Design, AReferenceBeyondAFractionLengthsRangeFailsThereAndIsNoFault) {
  ScratchDirectory dir;
  const std::string report = dir.path("design.json").string();
  // 9 lies beyond Q28's range (+-8): refused there and at Q29; Q27 holds it
  // with 0 bits to spare, Q26 with one.
  const ProgramResult run = runDesign({"--reference", "9", "--kp", "0.5", "--steps", "20", "--report", report});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json design = nlohmann::json::parse(readFile(report));
  // Q26 reaches 32, and 32 / 9 is about 3.6, which leaves one whole bit. Q27 reaches 16, and 16 /
  // 9 is about 1.8, which leaves none.
  EXPECT_EQ(design["recommended_fraction_length"], 26);
  const nlohmann::json &q28 = design["fraction_lengths"][27];
  EXPECT_EQ(q28["clean"], false);
  EXPECT_EQ(q28["limited_by"]["place"], "input");
  EXPECT_NE(q28["shortfall"].get<std::string>().find("the run is refused: --reference: 9 lies outside the range of Q28"),
            std::string::npos)
      << q28["shortfall"];
  // Q27 is clean because nothing wraps there, yet it is not recommended because it misses the
  // default margin of 1 bit.
  EXPECT_EQ(design["fraction_lengths"][26]["clean"], true);
}

// Asks for margins of 0, 1 and 2 bits on the same scenario and expects each extra bit to cost
// exactly one fraction length.
TEST(Design, TheMarginMovesTheAnswer) {
  ScratchDirectory dir;
  int answers[3];
  for (int margin = 0; margin < 3; ++margin) {
    const std::string report = dir.path("m" + std::to_string(margin) + ".json").string();
    ASSERT_EQ(runDesign(with(kController, {"--step", "0:1@10", "--margin-bits", std::to_string(margin), "--report", report}))
                  .exitStatus,
              0);
    answers[margin] = nlohmann::json::parse(readFile(report))["recommended_fraction_length"];
  }
  // The headroom a clean run keeps falls one bit per fraction length.
  EXPECT_EQ(answers[1], answers[0] - 1);
  EXPECT_EQ(answers[2], answers[1] - 1);
}

TEST(Design, ThePlotShowsEachFractionLengthAndTheAnswer) {
  ScratchDirectory dir;
  const std::string plot = dir.path("design.svg").string();
  ASSERT_EQ(runDesign(with(kController, {"--step", "0:1@10", "--plot", plot})).exitStatus, 0);
  const std::string svg = readFile(plot);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("|y - yf|, real units (log)"), std::string::npos);
  EXPECT_NE(svg.find(", margin 1 bit</text>"), std::string::npos);
  // A mark per fraction length: dots where it is clean, crosses where it wraps.
  std::size_t marks = 0;
  // The total is exact, so any other circle or path in the plot that opens with the same text
  // would upset the count.
  for (const char *mark : {"<circle cx=", "<path d=\"M"}) {
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) ++marks;
  }
  EXPECT_EQ(marks, 29u + 3u);  // and three in the legend
}

struct FaultCase {
  const char *why;
  std::string scenarios;               // the file's text; empty: no --scenarios
  std::vector<std::string> arguments;
  std::string message;                 // the start of standard error after "korvalin-sim design: "
};

// Runs a table of faulty command lines. Each must exit with 2, put the expected start on standard
// error and leave standard output empty.
TEST(Design, EachFaultExitsTwoNamingTheOptionOrTheLine) {
  ScratchDirectory dir;
  const std::string file = dir.path("cases.txt").string();
  const FaultCase cases[] = {
      {"the design searches the fraction length", "", {"--fraction-length", "24"},
       "--fraction-length: the design searches every fraction length from 1 to 29"},
      {"nor may a line set it", "--step 0:1@3\n--fraction-length 20\n", {},
       file + ":2: --fraction-length: the design searches every fraction length from 1 to 29"},
      {"a bad value in a line names the line", "# a comment\n--kp fast\n", {}, file + ":2: --kp: 'fast' is not a finite real number"},
      {"a quote left open", "--block-path 'x\n", {}, file + ":1: a quote ' is not closed"},
      {"a line may not set what the command line sweeps", "--kp 3\n", {"--kp", "1,2"},
       file + ":1: --kp: the command line sweeps it; a line cannot set it as well"},
      {"a single run's outputs", "", {"--summary"}, "--summary: the design prints its own table"},
      {"standard input is read once", "", {"--input", "-"}, "--input: the design reads its input at every fraction length"},
      {"a margin out of range", "", {"--margin-bits", "31"}, "--margin-bits: '31' is not a whole number from 0 to 30"},
      {"a file of nothing", "# only comments\n\n", {}, "--scenarios: " + quotedFileName(file) + " holds no scenario"},
      {"a plot that is not SVG", "", {"--plot", dir.path("p.png").string()}, "--plot: '"},
      {"a bad grid", "", {"--kp", "1:0:1"}, "--kp: "},
      {"a mistyped option of the design", "", {"--margin-bitz", "1"},
       "unknown option '--margin-bitz'; did you mean --margin-bits?\nRun 'korvalin-sim design --help' for the options.\n"},
      {"a mistyped option of the design's own", "", {"--scenario", "x"},
       "unknown option '--scenario'; did you mean --scenarios?\nRun 'korvalin-sim design --help' for the options.\n"},
      {"a design option without its value", "", {"--jobs"},
       "--jobs needs a value: N, Worker processes (default: every core)\nRun 'korvalin-sim design --help'"},
  };
  // These rows run in process and not through the built program, which keeps a long table quick.
  CommandRows rows = designRows();
  for (const FaultCase &c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> arguments = c.arguments;
    if (!c.scenarios.empty()) {
      // Every row rewrites the same file, so the path in the expected messages is the same
      // throughout.
      dir.write("cases.txt", c.scenarios);
      arguments.push_back("--scenarios");
      arguments.push_back(file);
    }
    ProgramResult run = rows.run(arguments);
    // This run does not pass through runDesign, so its carriage returns are removed here.
    std::erase(run.err, '\r');
    EXPECT_EQ(run.exitStatus, 2);
    // Only the start is compared, so a row may leave out the rest of a message, such as the exact
    // wording after '--kp: '.
    EXPECT_EQ(run.err.rfind("korvalin-sim design: " + c.message, 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  // An unreadable file is tried on the built program itself, to check the real exit status.
  const ProgramResult missing = runDesign({"--scenarios", dir.path("none.txt").string()});
  EXPECT_EQ(missing.exitStatus, 2);
  EXPECT_NE(missing.err.find("--scenarios: cannot read"), std::string::npos) << missing.err;
}

TEST(Design, HelpNamesTheExitStatuses) {
  const ProgramResult run = runDesign({"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  for (const char *part : {"--scenarios FILE", "--margin-bits", "3 no fraction length holds every scenario",
                           "2 a fault in the options or in a scenario line (FILE:LINE: ...)"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace korvalin::sim::testing

namespace korvalin::sim::testing {
namespace {

// Tells whether each derived range fits a 32-bit integer. The bounds are read as 64-bit values,
// because a bound beyond the limit has to be read intact to be recognised.
bool withinInt32(const nlohmann::json &derived) {
  for (const auto &[place, range] : derived.items()) {
    if (range["low_raw"].get<std::int64_t>() < INT32_MIN || range["high_raw"].get<std::int64_t>() > INT32_MAX) return false;
  }
  return true;
}

// The design now gives two answers, one from running the scenarios and one from the declared
// ranges, and recommends the smaller. The declared answer is then tested from both sides: its own
// row fits 32 bits and the next finer row does not.
TEST(Design, DeclaredRangesGiveASecondAnswerAndTheSmallerIsRecommended) {
  ScratchDirectory dir;
  const std::string cases = dir.write("cases.txt", kScenarios);
  const std::string report = dir.path("design.json").string();
  const ProgramResult run =
      runDesign(with(kController, {"--scenarios", cases, "--design-range", "r=-3:3,fb=-4:4", "--report", report}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json design = nlohmann::json::parse(readFile(report));
  const int scenarios = design["scenarios_fraction_length"], declared = design["declared_ranges_fraction_length"];
  EXPECT_EQ(design["recommended_fraction_length"], std::min(scenarios, declared));
  // The limiting side is the one with the smaller answer, and equal answers are reported as both.
  EXPECT_EQ(design["recommendation_limited_by"], declared < scenarios ? "declared_ranges"
                                                 : declared > scenarios ? "scenarios" : "both");
  EXPECT_NE(run.out.find("The declared ranges cannot wrap up to Q" + std::to_string(declared) + ","), std::string::npos)
      << run.out;
  // Only r and fb are declared. The range of ui is therefore taken from the values the runs
  // reached, which the report marks as "reached".
  EXPECT_NE(run.out.find("ui is not declared"), std::string::npos) << run.out;
  const nlohmann::json &held = design["fraction_lengths"][static_cast<std::size_t>(declared - 1)];
  EXPECT_EQ(held["declared_ranges_hold"], true);
  EXPECT_TRUE(withinInt32(held["derived_ranges"]));
  EXPECT_EQ(held["derived_ranges"]["ui"]["from"], "reached");
  // Keeps the next index inside the 29 rows: with 28 declared, index 28 is the last one, Q29.
  ASSERT_LT(declared, 29);
  // Rows start at Q1, so index declared is the row one step finer than the declared answer.
  const nlohmann::json &finer = design["fraction_lengths"][static_cast<std::size_t>(declared)];
  EXPECT_EQ(finer["declared_ranges_hold"], false);
  EXPECT_FALSE(withinInt32(finer["derived_ranges"]));
  // A single run of one scenario at that fraction length derives its own bounds, within the design's hull.
  const std::string single = dir.path("single.json").string();
  const ProgramResult one = runSimulator(with(kController, {"--step", "0:1@10", "--fraction-length",
                                                            std::to_string(declared), "--design-range",
                                                            "r=-3:3,fb=-4:4", "--report", single, "--output",
                                                            dir.path("single.csv").string()}));
  ASSERT_EQ(one.exitStatus, 0) << one.err;
  const nlohmann::json own = nlohmann::json::parse(readFile(single))["derived_ranges"];
  // The design covers all three scenarios and this run just one, so its bounds may be tighter but
  // must never lie outside the design's.
  for (const auto &[place, range] : own.items()) {
    EXPECT_GE(range["low_raw"], held["derived_ranges"][place]["low_raw"]) << place;
    EXPECT_LE(range["high_raw"], held["derived_ranges"][place]["high_raw"]) << place;
  }
}

// A range that not even Q1 can hold leaves nothing to search and is a fault: 2e9 exceeds Q1's
// limit of about 1.07e9. A bound of -9 is beyond Q28's range of 8 either way but fits coarser
// lengths, so it only fails the rows from Q28 on.
TEST(Design, ADeclaredRangeBeyondQ1IsAFaultAndBeyondAFinerOneFailsThere) {
  ScratchDirectory dir;
  const ProgramResult fault = runDesign({"--steps", "5", "--design-range", "r=-1:2e9,fb=0:1"});
  EXPECT_EQ(fault.exitStatus, 2) << fault.err;
  EXPECT_NE(fault.err.find("--design-range: item 'r=-1:2e+09': 2e+09 lies outside the range of Q1"),
            std::string::npos)
      << fault.err;
  const std::string report = dir.path("design.json").string();
  const ProgramResult run = runDesign({"--steps", "5", "--kp", "0.5", "--design-range", "r=-9:0,fb=0:1", "--report", report});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const nlohmann::json design = nlohmann::json::parse(readFile(report));
  const nlohmann::json &q28 = design["fraction_lengths"][27];
  EXPECT_EQ(q28["declared_ranges_hold"], false);
  EXPECT_EQ(q28["declared_limited_by"]["place"], "input");
  // The declared range cannot be represented at Q28, so no ranges are derived and the field is
  // null.
  EXPECT_TRUE(q28["derived_ranges"].is_null());
  EXPECT_EQ(design["fraction_lengths"][27]["clean"], true) << "the scenario itself still runs at Q28";
}

}  // namespace
}  // namespace korvalin::sim::testing
