// sweep --runs-dir --golden-headers: beside each run's CSV its golden
// header, the same vectors the plain simulator's --golden gives for that
// run's options; the comment names the run and its options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace korvalin::sim::testing {
namespace {

// The header from its include guard on: everything but the opening comment.
std::string vectorsOf(const std::string &header) {
  // A header without its guard gives an empty string, not an error, so a caller comparing two
  // results must also check that they are not empty.
  const std::size_t guard = header.find("#ifndef KORVALIN_GOLDEN_VECTORS_H");
  return guard == std::string::npos ? std::string() : header.substr(guard);
}

TEST(SweepGoldenHeaders, EachRunsHeaderHoldsThePlainRunsVectors) {
  ScratchDirectory dir;
  // These options go to the sweep and to each plain run alike, so the two can differ only in kp,
  // the fraction length and the places they write to.
  const std::vector<std::string> loop = {"--plant", "first-order:gain=1.5,tau=4", "--ksat", "0.1", "--kd", "0.5",
                                         "--steps", "25", "--width", "2"};
  std::vector<std::string> arguments = {"sweep", "--kp", "0.5,2", "--fraction-length", "20,28", "--runs-dir",
                                        dir.path("runs").string(), "--golden-headers", "--output",
                                        dir.path("table.csv").string()};
  arguments.insert(arguments.end(), loop.begin(), loop.end());
  const ProgramResult run = runSimulator(arguments);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  int n = 0;
  // The loops repeat the sweep's own order, fraction length outside and kp inside, so that n
  // counts as the sweep numbers its runs: run-1.h is Q20 with kp 2, run-2.h is Q28 with kp 0.5.
  // Swapping them would compare headers of different options.
  for (const char *q : {"20", "28"}) {
    for (const char *kp : {"0.5", "2"}) {
      const std::string name = "run-" + std::to_string(n) + ".h";
      std::vector<std::string> plain = {"--kp", kp, "--fraction-length", q, "--output", dir.path("plain.csv").string(),
                                        "--golden", dir.path("plain.h").string()};
      plain.insert(plain.end(), loop.begin(), loop.end());
      const ProgramResult single = runSimulator(plain);
      ASSERT_EQ(single.exitStatus, 0) << single.err;
      const std::string header = readFile(dir.path("runs") / name);
      // Two headers that both lack the guard would compare equal below as empty strings.
      EXPECT_FALSE(vectorsOf(header).empty()) << name;
      EXPECT_EQ(vectorsOf(header), vectorsOf(readFile(dir.path("plain.h")))) << name << ": Q" << q << " kp " << kp;
      // The opening comment is cut off by vectorsOf, so the run's number and its options are
      // looked for in the whole header.
      EXPECT_NE(header.find("korvalin-sim sweep, run " + std::to_string(n) + ": --kp " + kp), std::string::npos)
          << header.substr(0, 200);
      ++n;
    }
  }
}

TEST(SweepGoldenHeaders, NeedTheRunsFolder) {
  const ProgramResult run = runSimulator({"sweep", "--kp", "0.5,1", "--golden-headers"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("--golden-headers: the headers go into the runs' folder; give --runs-dir DIR as well"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace korvalin::sim::testing
