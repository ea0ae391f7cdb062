// The module's DLL entry point in a process with threads: threads that
// started before the module was loaded and end after it, threads that
// start and end while it is loaded, a simulation run on a thread of its
// own, threads that outlive the module, and a second load after the first
// was freed. Each time the block computes the first step of the two-element example at q = 24.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_test_support.h"

namespace korvalin::engine::testing {
namespace {

// Threads parked until released, as a host's worker threads wait for work.
class ParkedThreads {
 public:
  explicit ParkedThreads(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return release_; });
      });
    }
  }
  ~ParkedThreads() { end(); }
  ParkedThreads(const ParkedThreads &) = delete;
  ParkedThreads &operator=(const ParkedThreads &) = delete;

  void end() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    for (std::thread &thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::vector<std::thread> threads_;
};

// Threads that start and end at once, many of them.
void startAndEndThreads(int count) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back([] {});
  for (std::thread &thread : threads) thread.join();
}

const std::string kModuleFile = std::filesystem::path(modulePath()).filename().string();

bool moduleIsLoaded() { return GetModuleHandleA(kModuleFile.c_str()) != nullptr; }

// The first step of the two-element example at q = 24: element 0 in range, element 1 at the
// upper limit. Returns a description of what went wrong, or "".
std::string runFirstStep(Model &model) {
  const BlockId block = model.addBlock(exampleQ24Spec());
  if (!model.initialize().ok()) return "initialize: " + model.stopStatus().message();
  model.inputSignal(block, 0)[0] = 16777216;  // r = 1.0, 3.0
  model.inputSignal(block, 0)[1] = 50331648;
  model.inputSignal(block, 1)[0] = 4194304;  // fb = 0.25, 0
  if (!model.step().ok()) return "step: " + model.stopStatus().message();
  const std::int32_t y0 = model.outputSignal(block)[0];
  const std::int32_t y1 = model.outputSignal(block)[1];
  if (y0 != 6291456 || y1 != 16777216) return "y = " + showQ(y0, 24) + ", " + showQ(y1, 24);
  if (!model.terminate().ok()) return "terminate: " + model.stopStatus().message();
  return "";
}

TEST(ModuleStartup, ThreadsAroundTheLoadedModuleLeaveItWorking) {
  ASSERT_FALSE(moduleIsLoaded());
  ParkedThreads startedBeforeLoading(4);
  ParkedThreads outlivingTheModule(4);
  {
    Model model(modulePath(), Dispatch::Direct);
    ASSERT_TRUE(moduleIsLoaded()) << kModuleFile << " is not loaded";
    startedBeforeLoading.end();
    startAndEndThreads(32);
    ParkedThreads startedWhileLoaded(4);
    // The host's simulation thread is not the one that loaded the module.
    std::string failure = "not run";
    std::thread simulation([&] { failure = runFirstStep(model); });
    simulation.join();
    EXPECT_EQ(failure, "");
    startedWhileLoaded.end();
  }
  EXPECT_FALSE(moduleIsLoaded()) << kModuleFile << " was not freed";
  startAndEndThreads(8);
  outlivingTheModule.end();

  // Loaded again in the same process, from another thread.
  std::string failure = "not run";
  std::thread again([&] {
    Model model(modulePath(), Dispatch::Flags);
    failure = runFirstStep(model);
  });
  again.join();
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(moduleIsLoaded());
}

}  // namespace
}  // namespace korvalin::engine::testing
