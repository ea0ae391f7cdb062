// Ten thousand block instances of assorted widths, fraction lengths and
// gains in one engine model, stepped interleaved for a thousand steps. Every
// instance computes at every step what an independent 64-bit model of the
// controller computes for it, a sample of them exactly what the same block
// computes alone in a model of its own, and the memory the process holds
// stays where it was after the first step.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/engine/engine_test_support.h"
#include "tests/load/memory_probe.h"

namespace korvalin::engine::testing {
namespace {

constexpr std::uint32_t kBlocks = 10000;
constexpr int kSteps = 1000;
// Instances that also run alone, each in a model of its own (through flag
// calls, so that the comparison crosses the dispatch modes too).
constexpr std::uint32_t kAlone = 16;
// The resident set may move by a few pages the run touches for the first
// time (the stack, the allocator's own pages); an allocation per step
// would move it by far more.
constexpr std::size_t kResidentSlack = std::size_t{2} << 20;

struct Plan {
  PidParameters parameters;
  std::int32_t fractionLength;
  std::int32_t width;
};

// Widths around the vector lengths of the compiled loop, fraction lengths
// 1 to 29, gains and limits of either sign.
std::vector<Plan> makePlans(std::uint64_t seed) {
  constexpr std::int32_t kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> gain(-4.0, 4.0);
  std::uniform_int_distribution<std::size_t> width(0, std::size(kWidths) - 1);
  std::uniform_int_distribution<std::int32_t> fraction(1, 29);
  std::vector<Plan> plans(kBlocks);
  for (Plan &plan : plans) {
    plan.parameters = PidParameters{gain(rng), gain(rng), gain(rng), gain(rng), gain(rng), gain(rng)};
    plan.fractionLength = fraction(rng);
    plan.width = kWidths[width(rng)];
  }
  return plans;
}

BlockSpec specOf(const Plan &plan, std::uint32_t n) {
  BlockSpec spec;
  spec.path = "load/PID " + std::to_string(n);
  spec.dialogParams = dialogParamsOf(plan.parameters);
  spec.ports.fractionLength = plan.fractionLength;
  spec.ports.inputDims = DimensionRecord::vector(plan.width);
  return spec;
}

// The input of one element at one step, from a hash, so that no table of
// inputs is kept: half anywhere in 32 bits (the error, the sum and the
// integral wrap), half within four units of 0 (the limits matter).
inline std::int32_t inputValue(std::uint64_t block, std::uint64_t step, std::uint64_t element, std::uint64_t port,
                               std::int32_t q) {
  std::uint64_t h = (block << 40) ^ (step << 20) ^ (element << 2) ^ port;
  h += 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  if ((h & 1u) == 0) return static_cast<std::int32_t>(static_cast<std::uint32_t>(h >> 32));
  // 8 units wide, centred on 0: q + 3 bits, at most 32 for q = 29.
  const std::uint64_t span = std::uint64_t{8} << q;
  const std::uint64_t offset = (h >> 8) & (span - 1);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset - span / 2));
}

// What the test keeps of one instance in the big model.
struct Instance {
  BlockId id;
  std::int32_t q;
  ReferenceController::Gains gains;
  std::span<std::int32_t> r, fb;
  std::span<const std::int32_t> y, prev, ui, ud;
  std::size_t firstState;  // its elements' index in the reference state
};

std::string where(std::uint32_t n, int step, std::size_t element) {
  return "block " + std::to_string(n) + ", step " + std::to_string(step) + ", element " + std::to_string(element);
}

TEST(ManyBlocks, TenThousandInstancesRunExactlyAndInFlatMemory) {
  const std::vector<Plan> plans = makePlans(0x6c6f61642d746573ull);
  Model model(modulePath(), Dispatch::Direct);
  std::vector<BlockId> ids;
  ids.reserve(kBlocks);
  for (std::uint32_t n = 0; n < kBlocks; ++n) ids.push_back(model.addBlock(specOf(plans[n], n)));
  ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();

  std::vector<Instance> instances(kBlocks);
  std::size_t elements = 0;
  for (std::uint32_t n = 0; n < kBlocks; ++n) {
    const Plan &plan = plans[n];
    Instance &it = instances[n];
    it.id = ids[n];
    it.q = plan.fractionLength;
    ASSERT_EQ(model.outputFractionLength(it.id), plan.fractionLength) << "block " << n;
    it.gains = ReferenceController::gainsOf(plan.parameters, plan.fractionLength);
    it.r = model.inputSignal(it.id, 0);
    it.fb = model.inputSignal(it.id, 1);
    it.y = model.outputSignal(it.id);
    it.prev = model.workVector(it.id, "PREV_OUT");
    it.ui = model.workVector(it.id, "UI_REG3");
    it.ud = model.workVector(it.id, "UD_REG3");
    const auto width = static_cast<std::size_t>(plan.width);
    ASSERT_TRUE(it.r.size() == width && it.fb.size() == width && it.y.size() == width && it.prev.size() == width &&
                it.ui.size() == width && it.ud.size() == width)
        << "block " << n << " has arrays of another width than " << width;
    it.firstState = elements;
    elements += width;
  }
  std::vector<ReferenceController::State> state(elements);

  // The sample, spread over the model.
  std::vector<std::uint32_t> sample;
  std::vector<std::unique_ptr<Model>> alone;
  for (std::uint32_t k = 0; k < kAlone; ++k) {
    const std::uint32_t n = k * (kBlocks / kAlone) + k;
    sample.push_back(n);
    alone.push_back(std::make_unique<Model>(modulePath(), Dispatch::Flags));
    alone.back()->addBlock(specOf(plans[n], n));
    ASSERT_TRUE(alone.back()->initialize().ok()) << alone.back()->stopStatus().message();
  }
  const BlockId only{0};

  std::size_t heapAfterFirstStep = 0;
  std::size_t residentAfterFirstStep = 0;
  for (int step = 1; step <= kSteps; ++step) {
    for (std::uint32_t n = 0; n < kBlocks; ++n) {
      Instance &it = instances[n];
      for (std::size_t i = 0; i < it.r.size(); ++i) {
        it.r[i] = inputValue(n, static_cast<std::uint64_t>(step), i, 0, it.q);
        it.fb[i] = inputValue(n, static_cast<std::uint64_t>(step), i, 1, it.q);
      }
    }
    for (std::uint32_t k = 0; k < kAlone; ++k) {
      const Instance &it = instances[sample[k]];
      const std::span<std::int32_t> r = alone[k]->inputSignal(only, 0);
      const std::span<std::int32_t> fb = alone[k]->inputSignal(only, 1);
      std::copy(it.r.begin(), it.r.end(), r.begin());
      std::copy(it.fb.begin(), it.fb.end(), fb.begin());
    }

    ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();
    for (const auto &single : alone) ASSERT_TRUE(single->step().ok()) << single->stopStatus().message();

    // Every instance, every element, against the 64-bit model; the state
    // too, at the first step, every hundredth and the last.
    const bool checkState = step == 1 || step % 100 == 0 || step == kSteps;
    for (std::uint32_t n = 0; n < kBlocks; ++n) {
      const Instance &it = instances[n];
      for (std::size_t i = 0; i < it.y.size(); ++i) {
        ReferenceController::State &s = state[it.firstState + i];
        const std::int32_t expected = ReferenceController::step(it.gains, it.q, it.r[i], it.fb[i], s);
        if (it.y[i] != expected) {
          FAIL() << where(n, step, i) << ": y " << showQ(it.y[i], it.q) << ", expected " << showQ(expected, it.q);
        }
        if (checkState && (it.prev[i] != s.prev || it.ui[i] != s.ui || it.ud[i] != s.ud)) {
          FAIL() << where(n, step, i) << ": PREV " << showQ(it.prev[i], it.q) << " UI " << showQ(it.ui[i], it.q)
                 << " UD " << showQ(it.ud[i], it.q) << ", expected " << showQ(s.prev, it.q) << " "
                 << showQ(s.ui, it.q) << " " << showQ(s.ud, it.q);
        }
      }
    }

    // The sample against the same blocks alone, output and state.
    for (std::uint32_t k = 0; k < kAlone; ++k) {
      const Instance &it = instances[sample[k]];
      const Model &single = *alone[k];
      const std::span<const std::int32_t> views[4][2] = {
          {it.y, single.outputSignal(only)},
          {it.prev, single.workVector(only, "PREV_OUT")},
          {it.ui, single.workVector(only, "UI_REG3")},
          {it.ud, single.workVector(only, "UD_REG3")}};
      constexpr const char *kNames[4] = {"y", "PREV_OUT", "UI_REG3", "UD_REG3"};
      for (std::size_t v = 0; v < 4; ++v) {
        const std::span<const std::int32_t> together = views[v][0];
        const std::span<const std::int32_t> byItself = views[v][1];
        ASSERT_EQ(together.size(), byItself.size());
        for (std::size_t i = 0; i < together.size(); ++i) {
          if (together[i] != byItself[i]) {
            FAIL() << where(sample[k], step, i) << ": " << kNames[v] << " " << showQ(together[i], it.q)
                   << " among many, " << showQ(byItself[i], it.q) << " alone";
          }
        }
      }
    }

    // Reading /proc opens a file, whose freed record the allocator may keep
    // counted as in use: the heap is read after it, both times.
    if (step == 1) {
      residentAfterFirstStep = korvalin::load::residentBytes();
      heapAfterFirstStep = korvalin::load::heapBytesInUse();
    }
  }

  const std::size_t residentAtEnd = korvalin::load::residentBytes();
  const std::size_t heapAtEnd = korvalin::load::heapBytesInUse();
  EXPECT_EQ(heapAtEnd, heapAfterFirstStep) << "heap bytes in use after step 1 and after step " << kSteps;
  EXPECT_LE(residentAtEnd, residentAfterFirstStep + kResidentSlack)
      << "resident bytes after step 1: " << residentAfterFirstStep << ", after step " << kSteps << ": "
      << residentAtEnd;
  EXPECT_TRUE(model.warnings().empty());
  EXPECT_TRUE(model.terminate().ok()) << model.stopStatus().message();
}

}  // namespace
}  // namespace korvalin::engine::testing
