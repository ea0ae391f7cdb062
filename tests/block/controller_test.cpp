// The controller step through the block's methods, and the kernel against an
// independent 64-bit model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "sfun/dialog_params.h"
#include "sfun/korvalin.h"
#include "sfun/pid_kernel.h"
#include "fixtures/block_context.h"
#include "fixtures/example_q24.h"
#include "standin/mx/mx_host.h"
#include "fixtures/reference_controller.h"

namespace korvalin {
namespace {

using testing::ArrayPtr;
using testing::BlockContext;

constexpr std::int32_t kOutputType = 9;

// A host whose data type service knows one type: signed 32-bit with the
// given fraction length, or, for the failing variant, a type whose record
// disappears after the fixed-point question.
struct ScriptedTypes {
  FixptProperties record{};
  int answersLeft = -1;  // -1: answer every query
};

const void *scriptedQuery(void *table, const char *, std::int32_t id, std::int32_t selector) {
  auto *types = static_cast<ScriptedTypes *>(table);
  if (id != kOutputType || selector != kFixptPropertySelector) return nullptr;
  if (types->answersLeft == 0) return nullptr;
  if (types->answersLeft > 0) --types->answersLeft;
  return &types->record;
}

// A block context ready to step: ports and work vectors of one width, the
// output typed with the fraction length, the six parameters, state cleared.
// Both the registered type and int32 hold 4-byte elements.
std::int32_t scriptedSize(void *, std::int32_t id) { return id == kOutputType || id == kDataTypeInt32 ? 4 : 0; }

struct ControllerRig {
  ControllerRig(std::int32_t width, std::int32_t fractionLength, std::array<double, 6> params) {
    types.record.typeClass = 0;
    types.record.isSigned = 1;
    types.record.wordLength = 32;
    types.record.fixedExponent = -fractionLength;
    types.record.fractionalSlope = 1.0;
    types.record.bias = 0.0;
    c.access.dataTypeTable = &types;
    c.access.getPropertyFcn = scriptedQuery;
    c.access.getDataTypeSizeFcn = scriptedSize;
    c.allocateSignals(width);
    c.outputs[0].dataTypeId = kOutputType;
    for (std::int32_t i = 0; i < 6; ++i) c.setParam(i, params[static_cast<std::size_t>(i)]);
    mdlStart(c.get());
  }
  void step() { mdlOutputs(c.get(), 0); }

  BlockContext c;
  ScriptedTypes types;
};

TEST(Controller, TwoElementsThreeStepsAtQ24StepByStep) {
  ControllerRig rig(2, testing::kExampleQ24FractionLength, testing::kExampleQ24Params);
  BlockContext &c = rig.c;
  c.input(0) = std::vector<std::int32_t>(testing::kExampleQ24Reference.begin(), testing::kExampleQ24Reference.end());
  c.input(1) = std::vector<std::int32_t>(testing::kExampleQ24Feedback.begin(), testing::kExampleQ24Feedback.end());
  for (int s = 0; s < testing::kExampleQ24Steps; ++s) {
    rig.step();
    for (std::size_t i = 0; i < testing::kExampleQ24Elements; ++i) {
      const testing::ExampleQ24Element &row = testing::kExampleQ24[s][i];
      EXPECT_EQ(c.output()[i], row.y) << "step " << s + 1 << " element " << i;
      EXPECT_EQ(c.work(1)[i], row.ui) << "step " << s + 1 << " element " << i;
      EXPECT_EQ(c.work(2)[i], row.ud) << "step " << s + 1 << " element " << i;
      EXPECT_EQ(c.work(0)[i], row.prev) << "step " << s + 1 << " element " << i;
    }
  }
  EXPECT_EQ(getErrorStatus(c.get()), nullptr);
}

TEST(Controller, StartClearsEveryStateElement) {
  ControllerRig rig(4, 24, {1, 0, 0, 0, -1, 1});
  BlockContext &c = rig.c;
  for (int k = 0; k < 3; ++k) std::fill(c.work(k).begin(), c.work(k).end(), 77);
  mdlStart(c.get());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(c.work(k), std::vector<std::int32_t>(4, 0));
}

TEST(Controller, ZeroWidthsWriteNothing) {
  ControllerRig rig(0, 24, {1, 0, 0, 0, -1, 1});
  rig.step();
  mdlStart(rig.c.get());
  EXPECT_EQ(getErrorStatus(rig.c.get()), nullptr);
}

// One step of one element with the given parameters and inputs.
struct StepCase {
  const char *why;
  std::int32_t q;
  std::array<double, 6> params;  // Kp, Ki, Ksat, Kd, OutLow, OutHigh
  std::int32_t r, fb;
  std::int32_t y, ui, prev;
};

TEST(Controller, EdgeCasesOfOneStep) {
  const StepCase cases[] = {
      {"kp 0.5 rounds an error of -1 down to -1", 24, {0.5, 0, 0, 0, -1, 1}, 0, 1, -1, 0, -1},
      {"kp 0.5 rounds an error of 1 down to 0", 24, {0.5, 0, 0, 0, -1, 1}, 1, 0, 0, 0, 0},
      {"lo above hi: hi when v is above hi", 24, {1, 0, 0, 0, 0.5, -0.5}, 0, -4194304, -8388608, 0, 4194304},
      {"lo above hi: lo for every other v", 24, {1, 0, 0, 0, 0.5, -0.5}, 0, 16777216, 8388608, 0, -16777216},
      {"v equal to hi passes with no correction", 24, {1, 0.5, 1, 0, -1, 1}, 16777216, 0, 16777216, 8388608, 16777216},
      {"the error wraps: 2147483647 - (-1)", 24, {1, 0, 0, 0, -128, 127}, 2147483647, -1, -2147483648, 0, -2147483648},
      {"Kp 0.1 narrows to single precision first", 29, {0.1, 0, 0, 0, -4, 3.9}, 536870912, 0, 53687092, 0, 53687092},
      {"OutHigh 2.0 wraps to the lowest value at q 30", 30, {1, 0, 0, 0, -1, 2.0}, 5, 0, -2147483648, 0, 5},
      {"saturation correction from the upper limit", 24, {1, 0, 0.5, 0, -1, 1}, 33554432, 0, 16777216, -8388608, 33554432},
      {"saturation correction from the lower limit", 24, {1, 0, 0.5, 0, -1, 1}, -33554432, 0, -16777216, 8388608, -33554432},
  };
  // Width 1 takes the scalar step; 17 elements, each with the row's inputs,
  // take the kernel's vector loop of every form and its tail.
  for (const std::int32_t width : {1, 17}) {
    for (const StepCase &sc : cases) {
      ControllerRig rig(width, sc.q, sc.params);
      BlockContext &c = rig.c;
      for (std::size_t i = 0; i < static_cast<std::size_t>(width); ++i) {
        c.input(0)[i] = sc.r;
        c.input(1)[i] = sc.fb;
      }
      rig.step();
      for (std::size_t i = 0; i < static_cast<std::size_t>(width); ++i) {
        EXPECT_EQ(c.output()[i], sc.y) << sc.why << ", width " << width << " element " << i;
        EXPECT_EQ(c.work(1)[i], sc.ui) << sc.why << ", width " << width << " element " << i;
        EXPECT_EQ(c.work(0)[i], sc.prev) << sc.why << ", width " << width << " element " << i;
      }
    }
  }
}

TEST(Controller, DerivativeReachesTheOutputOneStepLater) {
  ControllerRig rig(1, 24, {1, 0, 0, 0.5, -100, 100});
  BlockContext &c = rig.c;
  c.input(0)[0] = 16777216;
  rig.step();
  EXPECT_EQ(c.output()[0], 16777216) << "no derivative yet";
  EXPECT_EQ(c.work(2)[0], 8388608) << "Kd times up, against a zero PREV";
  rig.step();
  EXPECT_EQ(c.output()[0], 16777216 + 8388608);
  EXPECT_EQ(c.work(2)[0], 0);
}

// Fraction lengths the conversion has no scale factor for still give a
// defined result: the same rule applied with 2^q for any q.
TEST(Controller, FractionLengthsOutsideOneToThirtyAreDefined) {
  struct Case {
    const char *why;
    std::int32_t q;
    double outLow, outHigh;
    std::int32_t y;
  } cases[] = {
      {"q 0: Kp 1.0 converts to 1", 0, -1000, 1000, 3},
      {"q 31: Kp 1.0 wraps to -2^31, so up = -3", 31, -0.9, 0.9, -3},
      {"q -3: Kp 1.0 truncates to 0", -3, -1000, 1000, 0},
  };
  for (const Case &fc : cases) {
    ControllerRig rig(1, fc.q, {1, 0, 0, 0, fc.outLow, fc.outHigh});
    rig.c.input(0)[0] = 3;
    rig.step();
    EXPECT_EQ(rig.c.output()[0], fc.y) << fc.why;
  }
}

TEST(Controller, FailedFractionLengthQueryRunsWithItsFallback) {
  ControllerRig rig(1, 24, {1, 1, 1, 1, -1, 1});
  BlockContext &c = rig.c;
  rig.types.answersLeft = 1;  // the fixed-point question is answered, the record then is not
  c.input(0)[0] = 12345;
  rig.step();
  EXPECT_STREQ(getErrorStatus(c.get()),
               "Error occurred getting data type fraction length, possibly due to an invalid data type or a "
               "missing fixed-point license.");
  // At q -999 every parameter converts to 0, so the step computes zeros.
  EXPECT_EQ(c.output()[0], 0);
  EXPECT_EQ(c.work(0)[0], 0);
}

TEST(Guards, UnequalWidthsAreRefusedNamingEveryWidth) {
  BlockContext c;
  c.declarePorts();
  c.inputs[0].width = 4;
  c.inputs[1].width = 3;
  c.outputs[0].width = 4;
  mdlSetWorkWidths(c.get());
  EXPECT_STREQ(getErrorStatus(c.get()),
               "The reference, the feedback and the output must have the same width; input port 0 has width 4, "
               "input port 1 has width 3 and output port 0 has width 4.");
  EXPECT_EQ(c->numDWork, 0) << "nothing is declared";
}

TEST(Guards, WidthsAbove32767AreRefused) {
  BlockContext c;
  c.declarePorts();
  for (auto &port : c.inputs) port.width = 40000;
  c.outputs[0].width = 40000;
  mdlSetWorkWidths(c.get());
  EXPECT_STREQ(getErrorStatus(c.get()),
               "The block handles at most 32767 elements per port; its ports have width 40000.");
}

// A 1-by-1 array of a class that mxCreateNumericArray does not make.
ArrayPtr ofClass(mxClassID classId) {
  const mwSize dims[2] = {1, 1};
  return ArrayPtr(standin::createArrayOfClass(classId, 2, dims, mxREAL));
}

TEST(Guards, ParametersWithoutARealNumberAreRefusedByName) {
  struct Case {
    std::int32_t index;
    ArrayPtr (*make)();
    const char *text;
  } cases[] = {
      {0, [] { return ArrayPtr(mxCreateDoubleMatrix(0, 0, mxREAL)); },
       "Dialog parameter Kp (position 1) is empty; it must hold a real number."},
      {3, [] { return ArrayPtr(mxCreateString("0.5")); },
       "Dialog parameter Kd (position 4) is not numeric; it must hold a real number."},
      {5, [] { return ArrayPtr(mxCreateNumericMatrix(1, 0, mxINT8_CLASS, mxREAL)); },
       "Dialog parameter OutHigh (position 6) is empty; it must hold a real number."},
      // The host aborts on a data read of these two: their class is enough.
      {1, [] { return ofClass(mxFUNCTION_CLASS); },
       "Dialog parameter Ki (position 2) is not numeric; it must hold a real number."},
      {2, [] { return ofClass(mxUNKNOWN_CLASS); },
       "Dialog parameter Ksat (position 3) is not numeric; it must hold a real number."},
  };
  for (auto &pc : cases) {
    BlockContext c;
    c.declarePorts();
    for (auto &port : c.inputs) port.width = 1;
    c.outputs[0].width = 1;
    c.setParam(pc.index, pc.make());
    mdlSetWorkWidths(c.get());
    EXPECT_STREQ(getErrorStatus(c.get()), pc.text);
    EXPECT_TRUE(std::isnan(getParamValue(c.get(), pc.index)));
  }
}

TEST(Guards, ComplexAndIntegerParametersReadTheirFirstRealElement) {
  BlockContext c;
  ArrayPtr complex(mxCreateDoubleMatrix(1, 2, mxCOMPLEX));
  mxGetPr(complex.get())[0] = 0.25;
  mxGetPi(complex.get())[0] = 9.0;
  c.setParam(0, std::move(complex));
  ArrayPtr int16(mxCreateNumericMatrix(1, 1, mxINT16_CLASS, mxREAL));
  *static_cast<std::int16_t *>(mxGetData(int16.get())) = -3;
  c.setParam(1, std::move(int16));
  EXPECT_EQ(getParamValue(c.get(), 0), 0.25);
  EXPECT_EQ(getParamValue(c.get(), 1), -3.0);
}

// A host that ignores the width error and runs anyway: the step walks only
// the elements every array holds (the vectors are sized exactly, so the
// sanitizer build catches any access beyond them).
TEST(Guards, StepNeverOverrunsWhenTheHostIgnoresTheRefusal) {
  struct Widths {
    std::int32_t in0, in1, out, work;
  } cases[] = {{4, 3, 4, 4}, {4, 4, 6, 4}, {2, 4, 4, 4}, {4, 4, 4, 1}, {5, 5, 65537, 5}};
  for (const Widths &w : cases) {
    BlockContext c;
    c.allocateSignals(w.in0, w.in1, w.out, w.work);
    for (std::int32_t i = 0; i < 6; ++i) c.setParam(i, 0.5);
    mdlStart(c.get());
    mdlOutputs(c.get(), 0);
    EXPECT_EQ(c.overruns(), "") << "inputs " << w.in0 << " and " << w.in1 << ", output " << w.out
                                << ", work vectors " << w.work;
  }
}

// A host that goes on after refusing a narrow type gives that port 1 or 2
// bytes per element: the step must not read or write 4 there.
TEST(Guards, StepDoesNothingWhenAPortHoldsNarrowerElements) {
  for (int port = 0; port < 3; ++port) {
    ControllerRig rig(2, 24, {1, 1, 1, 1, -1, 1});
    BlockContext &c = rig.c;
    if (port < 2) {
      c.inputs[static_cast<std::size_t>(port)].dataTypeId = kDataTypeUint16;
    } else {
      c.outputs[0].dataTypeId = kDataTypeInt8;
    }
    c.input(0) = {5, 6};
    rig.step();
    EXPECT_EQ(c.output(), (std::vector<std::int32_t>{0, 0})) << "narrow port " << port;
    EXPECT_EQ(c.work(0), (std::vector<std::int32_t>{0, 0})) << "narrow port " << port;
  }
}

// ---- The kernel against an independent model --------------------------------

// The independent reference controller of the fixtures, on its own copies
// of the state.
struct ModelState {
  std::vector<std::int32_t> prev, ui, ud;
};

void modelStep(const PidCoefficients &k, int q, const std::vector<std::int32_t> &r,
               const std::vector<std::int32_t> &fb, std::vector<std::int32_t> &y, ModelState &s) {
  const testing::ReferenceController::Gains g{k.kp, k.ki, k.ksat, k.kd, k.lo, k.hi};
  testing::ReferenceController::stepArrays(g, q, r.data(), fb.data(), y.data(), s.prev.data(), s.ui.data(),
                                           s.ud.data(), static_cast<std::int32_t>(r.size()));
}

std::int32_t nearWrap(std::mt19937_64 &rng) {
  static const std::int32_t corners[] = {0, 1, -1, 2147483647, -2147483647 - 1, 2147483646, -2147483647,
                                         1 << 30, -(1 << 30), 65535, -65536, 32768};
  switch (rng() % 4) {
    case 0: return corners[rng() % std::size(corners)];
    case 1: return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()) >> (rng() % 32));
    default: return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng()));
  }
}

TEST(Kernel, MatchesIndependentModelBitForBit) {
  std::mt19937_64 rng(20261218);
  // Widths around the lengths of the vectorised loop: body and tail.
  const std::int32_t widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
  long elementSteps = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int q = 1 + static_cast<int>(rng() % 30);
    PidCoefficients k{nearWrap(rng), nearWrap(rng), nearWrap(rng), nearWrap(rng), nearWrap(rng), nearWrap(rng)};
    if (trial % 3 == 0 && k.lo < k.hi) std::swap(k.lo, k.hi);  // lo above hi: the upper limit wins
    const std::int32_t n = widths[static_cast<std::size_t>(trial) % std::size(widths)];
    const auto size = static_cast<std::size_t>(n);
    std::vector<std::int32_t> r(size), fb(size), y(size), yModel(size);
    std::vector<std::int32_t> prev(size, 0), ui(size, 0), ud(size, 0);
    ModelState model{prev, ui, ud};
    for (int s = 0; s < 40; ++s) {
      for (std::size_t i = 0; i < size; ++i) {
        r[i] = nearWrap(rng);
        fb[i] = nearWrap(rng);
      }
      pidControllerStep(k, q, PidArrays{r.data(), fb.data(), y.data(), prev.data(), ui.data(), ud.data()}, n);
      modelStep(k, q, r, fb, yModel, model);
      ASSERT_EQ(y, yModel) << "trial " << trial << " step " << s << " q " << q;
      ASSERT_EQ(prev, model.prev) << "trial " << trial << " step " << s;
      ASSERT_EQ(ui, model.ui) << "trial " << trial << " step " << s;
      ASSERT_EQ(ud, model.ud) << "trial " << trial << " step " << s;
      elementSteps += n;
    }
  }
  EXPECT_GT(elementSteps, 100000);
}

}  // namespace
}  // namespace korvalin
