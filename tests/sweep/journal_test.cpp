// Sweeps that resume: a sweep killed with SIGKILL at a random moment and
// resumed from its journal writes the table an uninterrupted sweep writes,
// byte for byte (20 trials); a torn last line is made again; a journal of
// other options is refused, naming the difference.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "program_run.h"
#include "sim/text/quoted_text.h"

namespace korvalin::sim::testing {
namespace {

// The arguments of one sweep of 32 runs: eight values of kp, two of ki and two delays. The extra
// options go at the end, after those they may repeat, so that a case can override a value given
// here.
std::vector<std::string> sweepOf(const std::string &journal, const std::string &output, std::vector<std::string> more = {},
                                 const std::string &steps = "400") {
  std::vector<std::string> arguments{"sweep", "--kp", "0.2:1.6:0.2", "--ki", "0.02,0.05", "--plant",
                                     "tf:num=[0.5 0.2],den=[1 -1.2 0.36],delay=0,2", "--noise", "gaussian:0.01",
                                     "--steps", steps, "--compare-float", "--jobs", "2", "--journal", journal,
                                     "--output", output};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

#ifndef _WIN32
// One undisturbed sweep gives the expected bytes and a second gives the time a sweep takes. Each
// trial then kills a sweep within that time, resumes it and compares the tables. The noise of a
// run must therefore not depend on which process makes it, or on when.
TEST(SweepJournal, AResumedSweepAfterSigkillAtARandomMomentIsByteIdentical) {
  ScratchDirectory dir;
  const std::string whole = dir.path("whole.csv").string();
  // The reference keeps a journal as well, so that it differs from the trials only in its paths
  // and in not being interrupted.
  const ProgramResult reference = runSimulator(sweepOf(dir.path("whole.journal").string(), whole));
  ASSERT_EQ(reference.exitStatus, 0) << reference.err;
  const std::string expected = readFile(whole);
  // Only the duration of this sweep is used. It sets the range of the kills, so that they fall
  // within a sweep on a fast machine as on a slow one.
  const auto started = std::chrono::steady_clock::now();
  runSimulator(sweepOf(dir.path("timing.journal").string(), dir.path("timing.csv").string()));
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  // The fixed seed repeats the generator's numbers from one test run to the next, but the moments
  // still scale with the measured duration and so differ.
  std::mt19937 random(2024);
  std::uniform_int_distribution<long> moment(0, duration.count());
  int killedMidway = 0;
  for (int trial = 0; trial < 20; ++trial) {
    // Each trial has its own journal and table, since a journal left by an earlier trial would be
    // refused without --resume.
    const std::string journal = dir.path("trial" + std::to_string(trial) + ".journal").string();
    const std::string table = dir.path("trial" + std::to_string(trial) + ".csv").string();
    // The process is started without waiting for its end, so that the kill can reach it while it
    // works.
    const int process = startSimulator(sweepOf(journal, table));
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(process, SIGKILL);
    int status = 0;
    // The killed sweep must have ended before the next one opens its journal, or two processes
    // could write to it at once. A sweep that finished before the kill ends without the signal and
    // is not counted.
    const int signal = awaitEnd(process, status);
    if (signal == SIGKILL) ++killedMidway;
    // The kill may come at once, before there is any journal, or after the last run. Resuming has
    // to succeed in both cases, as well as anywhere between.
    const ProgramResult resumed = runSimulator(sweepOf(journal, table, {"--resume"}));
    ASSERT_EQ(resumed.exitStatus, 0) << "trial " << trial << ": " << resumed.err;
    ASSERT_EQ(readFile(table), expected) << "trial " << trial;
  }
  EXPECT_GT(killedMidway, 0) << "every sweep ended before its kill: the trials tested nothing";
}
#endif

TEST(SweepJournal, ATornLastLineIsMadeAgain) {
  ScratchDirectory dir;
  const std::string journal = dir.path("j.journal").string(), table = dir.path("t.csv").string();
  // A complete journal is made first and then cut by hand, which gives the same torn line each
  // time, unlike a kill.
  ASSERT_EQ(runSimulator(sweepOf(journal, table)).exitStatus, 0);
  const std::string expected = readFile(table);
  // Keep the header and three rows, and half of the fourth.
  const std::string content = readFile(journal);
  // The header ends with the line 'rows', and the 5 skips those four letters and their newline.
  // Each turn of the loop then moves past one whole row, which leaves the position at the start of
  // the fourth.
  std::size_t at = content.find("rows\n") + 5;
  for (int row = 0; row < 3; ++row) at = content.find('\n', at) + 1;
  // Half of the distance to the next newline is kept, so the fourth row is there in part and has
  // no line end.
  const std::string torn = content.substr(0, at + (content.find('\n', at) - at) / 2);
  dir.write("j.journal", torn);
  // Without this the old table could pass for the resumed sweep's output.
  std::filesystem::remove(table);
  const ProgramResult resumed = runSimulator(sweepOf(journal, table, {"--resume", "--jobs", "3"}));
  ASSERT_EQ(resumed.exitStatus, 0) << resumed.err;
  EXPECT_EQ(readFile(table), expected);
  // What a requeued job's log shows: the three whole rows kept, the torn one made again.
  EXPECT_NE(resumed.err.find("korvalin-sim sweep: --resume: 3 of 32 runs from " + quotedFileName(journal) + ", making the other 29\n"),
            std::string::npos)
      << resumed.err;
}

TEST(SweepJournal, AJournalOfOtherOptionsIsRefusedNamingTheDifference) {
  ScratchDirectory dir;
  const std::string journal = dir.path("j.journal").string(), table = dir.path("t.csv").string();
  ASSERT_EQ(runSimulator(sweepOf(journal, table)).exitStatus, 0);
  struct Case {
    // Options added to those of sweepOf, which wrote the journal.
    std::vector<std::string> more;
    std::string message;
  };
  // A difference is told from either side: an option the journal has and the sweep lacks, or the
  // reverse. In the second case --steps is given three times, as 400, 390 and 401, and the sweep
  // still counts as not giving 400, so it is the later value that is compared and not the first.
  const std::vector<Case> cases{
      {{}, "--journal: " + quotedFileName(journal) + " exists: give --resume to go on from it, or remove it to start again"},
      {{"--resume", "--steps", "390", "--steps", "401"},
       "--resume: " + quotedFileName(journal) + " was written for other options: the journal was written with '--steps 400', "
       "which this sweep does not give"},
      {{"--resume", "--seed", "9"},
       "--resume: " + quotedFileName(journal) + " was written for other options: this sweep gives '--seed 9', which the journal "
       "was not written with"},
  };
  for (const Case &c : cases) {
    // All cases meet the same finished journal, so a refusal must leave it as it was: the next
    // case and the resumed sweep after the loop rely on it.
    const ProgramResult run = runSimulator(sweepOf(journal, table, c.more));
    EXPECT_EQ(run.exitStatus, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << "wanted: " << c.message << "\n  got: " << run.err;
  }
  // Where the results go and how many workers make them are not the journal's business.
  const ProgramResult elsewhere = runSimulator(sweepOf(journal, dir.path("other.csv").string(), {"--resume", "--jobs", "1"}));
  EXPECT_EQ(elsewhere.exitStatus, 0) << elsewhere.err;
  // The journal already holds all 32 rows, so the table at the new path is written from them and
  // must match the first one byte for byte.
  EXPECT_EQ(readFile(dir.path("other.csv")), readFile(table));
  const ProgramResult missing = runSimulator({"sweep", "--resume"});
  EXPECT_NE(missing.err.find("--resume: give the --journal FILE to go on from"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace korvalin::sim::testing
