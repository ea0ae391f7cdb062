// The worker processes: every run delivered once and in run order whatever
// the number of workers and however unevenly the runs take their time; a
// stop on request; a crashed worker and an interrupt reported, not hidden.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/sweep/workers.h"

namespace korvalin::sim::sweep {
namespace {

// A run whose row names its number and whose time varies from run to run,
// so that the workers finish out of order.
RunOutcome slowRun(std::uint64_t run) {
  if (run % 7 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(3));
  RunOutcome outcome;
  outcome.run = run;
  outcome.text = "row " + std::to_string(run) + std::string(static_cast<std::size_t>(run % 5 * 100), 'x') + "\n";
  outcome.facts.metrics.fill(static_cast<double>(run) * 0.5);
  outcome.facts.fractionLength = static_cast<std::int32_t>(run % 32);
  return outcome;
}

std::vector<RunOutcome> collect(const RunRange &runs, unsigned jobs, const RunFunction &run) {
  std::vector<RunOutcome> delivered;
  runInWorkers(runs, jobs, run, [&](RunOutcome &&o) { delivered.push_back(std::move(o)); return true; },
               [](std::uint64_t) {});
  return delivered;
}

TEST(Workers, EveryRunArrivesOnceInRunOrderWhateverTheJobs) {
  const RunRange runs{5, 405};
  for (const unsigned jobs : {1u, 2u, 8u, 64u}) {
    const std::vector<RunOutcome> delivered = collect(runs, jobs, slowRun);
    ASSERT_EQ(delivered.size(), runs.size()) << jobs << " jobs";
    for (std::size_t i = 0; i < delivered.size(); ++i) {
      const RunOutcome expected = slowRun(runs.first + i);
      ASSERT_EQ(delivered[i].run, expected.run) << jobs << " jobs";
      EXPECT_EQ(delivered[i].text, expected.text);
      EXPECT_EQ(delivered[i].facts.metrics[3], expected.facts.metrics[3]);
      EXPECT_EQ(delivered[i].facts.fractionLength, expected.facts.fractionLength);
    }
  }
}

TEST(Workers, AnEmptyRangeDeliversNothing) { EXPECT_TRUE(collect(RunRange{3, 3}, 8, slowRun).empty()); }

TEST(Workers, DeliveryStopsWhereTheSweepAsksIt) {
  for (const unsigned jobs : {1u, 6u}) {
    std::vector<std::uint64_t> delivered;
    runInWorkers(RunRange{0, 1000}, jobs, slowRun,
                 [&](RunOutcome &&o) {
                   delivered.push_back(o.run);
                   return o.run != 17;
                 },
                 [](std::uint64_t) {});
    ASSERT_EQ(delivered.size(), 18u) << jobs << " jobs";
    EXPECT_EQ(delivered.back(), 17u);
  }
}

// The sweep stops as soon as a worker dies, naming the run it died in:
// the grid is far longer than the wait for the whole of it would allow
// (a million runs), and no run after the lost one is delivered.
TEST(Workers, AWorkerThatDiesStopsTheSweepAtOnceNamingTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "no worker processes on Windows: a crash there ends the sweep itself";
#endif
  for (const unsigned jobs : {1u, 4u}) {
    const RunFunction crashing = [](std::uint64_t run) {
      if (run == 50) std::abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return slowRun(run);
    };
    std::uint64_t delivered = 0;
    try {
      runInWorkers(RunRange{0, 1000000}, jobs, crashing, [&](RunOutcome &&) { return ++delivered > 0; },
                   [](std::uint64_t) {});
      ADD_FAILURE() << "the crash went unnoticed";
    } catch (const LostRun &lost) {
      EXPECT_EQ(lost.run, 50u) << jobs << " jobs";
      EXPECT_NE(lost.why.find("killed by signal " + std::to_string(SIGABRT)), std::string::npos) << lost.why;
    }
    EXPECT_LE(delivered, 50u) << jobs << " jobs";
  }
}

TEST(Workers, AnInterruptStopsTheWorkersAndUnwinds) {
  for (const unsigned jobs : {1u, 4u}) {
    const RunFunction endless = [](std::uint64_t run) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return slowRun(run);
    };
    std::uint64_t delivered = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(runInWorkers(RunRange{0, 1000000}, jobs, endless,
                              [&](RunOutcome &&) {
                                if (++delivered == 20) std::raise(SIGINT);
                                return true;
                              },
                              [](std::uint64_t) {}),
                 Interrupted);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << jobs << " jobs";
  }
  // The handlers are the program's own again.
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);
}

// A command holds a scope while it opens its outputs: a signal caught then,
// before any worker starts, still stops the sweep instead of being lost.
TEST(Workers, AnInterruptBeforeTheWorkersStartIsNotLost) {
  {
    const InterruptScope outputsBeingOpened;
    std::raise(SIGINT);
    std::uint64_t delivered = 0;
    EXPECT_THROW(runInWorkers(RunRange{0, 10}, 2, slowRun, [&](RunOutcome &&) { return ++delivered > 0; },
                              [](std::uint64_t) {}),
                 Interrupted);
    EXPECT_EQ(delivered, 0u);
  }
  EXPECT_EQ(std::signal(SIGINT, SIG_DFL), SIG_DFL);
}

}  // namespace
}  // namespace korvalin::sim::sweep
