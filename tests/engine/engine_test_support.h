// Shared by the engine's suites: the built module, the block of the
// two-element example at q = 24, an independent 64-bit model of the
// controller, and Q value output.
#pragma once

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "engine/model.h"
#include "fixtures/example_q24.h"
#include "fixtures/reference_controller.h"

namespace korvalin::engine {

// Test names and failure output show the mode by name.
inline void PrintTo(Dispatch dispatch, std::ostream *out) {
  *out << (dispatch == Dispatch::Direct ? "Direct" : "Flags");
}

}  // namespace korvalin::engine

namespace korvalin::engine::testing {

// The module file the build made.
inline std::string modulePath() { return KORVALIN_MODULE_PATH; }

// "0x00600000 (0.375)": the stored integer beside its real value at fraction length q.
inline std::string showQ(std::int32_t value, int q) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%08X (%.10g)", static_cast<unsigned>(value),
                std::ldexp(static_cast<double>(value), -q));
  return text;
}

inline const char *dispatchName(Dispatch dispatch) { return dispatch == Dispatch::Direct ? "Direct" : "Flags"; }

// For INSTANTIATE_TEST_SUITE_P over both dispatch modes.
struct DispatchName {
  std::string operator()(const ::testing::TestParamInfo<Dispatch> &info) const {
    return dispatchName(info.param);
  }
};

// The block of the two-element, three-step example at q = 24
// (fixtures/example_q24.h).
inline BlockSpec exampleQ24Spec() {
  namespace example = korvalin::testing;
  const std::array<double, 6> &p = example::kExampleQ24Params;
  BlockSpec spec;
  spec.path = "model/PID";
  spec.dialogParams = dialogParamsOf(PidParameters{p[0], p[1], p[2], p[3], p[4], p[5]});
  spec.ports.fractionLength = example::kExampleQ24FractionLength;
  spec.ports.inputDims = DimensionRecord::vector(static_cast<std::int32_t>(example::kExampleQ24Elements));
  return spec;
}

// The independent controller, with the gains of the dialog values.
struct ReferenceController : korvalin::testing::ReferenceController {
  static Gains gainsOf(const PidParameters &p, int q) {
    return Gains{toQ(p.kp, q), toQ(p.ki, q), toQ(p.ksat, q), toQ(p.kd, q), toQ(p.outLow, q), toQ(p.outHigh, q)};
  }
};

}  // namespace korvalin::engine::testing
