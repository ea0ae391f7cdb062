// A step allocates nothing, in either dispatch mode: every array a call
// needs is made before the first step. Counted through the global operator
// new, which this program replaces (hence a program of its own).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/engine/engine_test_support.h"

// GCC takes the free() of the replacement delete, inlined where a new-made
// object is deleted, for a mismatch with the new it cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<std::size_t> allocations{0};
}  // namespace

void *operator new(std::size_t bytes) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void *block = std::malloc(bytes != 0 ? bytes : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }

namespace korvalin::engine::testing {
namespace {

class StepAllocation : public ::testing::TestWithParam<Dispatch> {};

TEST_P(StepAllocation, StepsAllocateNothing) {
  for (std::int32_t width : {1, 64}) {
    Model model(modulePath(), GetParam());
    BlockSpec spec = exampleQ24Spec();
    spec.ports.inputDims = DimensionRecord::vector(width);
    const BlockId a = model.addBlock(spec);
    const BlockId b = model.addBlock(spec);
    ASSERT_TRUE(model.initialize().ok()) << model.stopStatus().message();
    ASSERT_TRUE(model.step().ok()) << model.stopStatus().message();

    const std::size_t before = allocations.load();
    bool allOk = true;
    for (std::int32_t k = 0; k < 1000; ++k) {
      model.inputSignal(a, 0)[0] = k << 16;
      model.inputSignal(b, 1)[0] = -k << 12;
      allOk = model.step().ok() && model.stepBlock(b).ok() && allOk;
    }
    const std::size_t during = allocations.load() - before;
    EXPECT_TRUE(allOk) << model.stopStatus().message();
    EXPECT_EQ(during, 0u) << "width " << width;
  }
}

INSTANTIATE_TEST_SUITE_P(BothDispatchModes, StepAllocation,
                         ::testing::Values(Dispatch::Direct, Dispatch::Flags), DispatchName());

}  // namespace
}  // namespace korvalin::engine::testing
