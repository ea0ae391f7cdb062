// Shared by the engine's suites: the built module, the block of the worked
// example, an independent 64-bit model of the controller, and Q value output.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "standin/engine/model.h"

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

// The worked example's block: q = 24, two elements.
inline BlockSpec workedExampleSpec() {
  BlockSpec spec;
  spec.path = "model/PID";
  spec.dialogParams = dialogParamsOf(PidParameters{0.5, 0.25, 0.125, 0.0625, -1.0, 1.0});
  spec.ports.fractionLength = 24;
  spec.ports.inputDims = DimensionRecord::vector(2);
  return spec;
}

// The controller written directly with 64-bit products, independent of the
// module's word operations: what one element's step must give.
struct ReferenceController {
  struct Gains {
    std::int32_t kp, ki, ksat, kd, lo, hi;
  };

  // The dialog value narrowed to single precision, scaled, truncated toward
  // zero, low 32 bits. Values the tests use stay well inside single range.
  static std::int32_t toQ(double value, int q) {
    const double scaled = static_cast<double>(static_cast<float>(value)) * std::ldexp(1.0, q);
    if (!(std::fabs(scaled) < 9223372036854775808.0)) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(
        static_cast<std::int64_t>(scaled))));
  }
  // Bits q to q + 31 of the exact product.
  static std::int32_t qMul(std::int32_t a, std::int32_t b, int q) {
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(product >> q)));
  }
  static std::int32_t add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  }
  static std::int32_t sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  }

  static Gains gainsOf(const PidParameters &p, int q) {
    return Gains{toQ(p.kp, q), toQ(p.ki, q), toQ(p.ksat, q), toQ(p.kd, q), toQ(p.outLow, q), toQ(p.outHigh, q)};
  }

  struct State {
    std::int32_t prev = 0, ui = 0, ud = 0;
  };

  // One step of one element; returns y and advances the state.
  static std::int32_t step(const Gains &g, int q, std::int32_t r, std::int32_t fb, State &s) {
    const std::int32_t e = sub(r, fb);
    const std::int32_t up = qMul(g.kp, e, q);
    const std::int32_t v = add(add(up, s.ui), s.ud);
    const std::int32_t y = v > g.hi ? g.hi : (v < g.lo ? g.lo : v);
    s.ui = add(s.ui, add(qMul(g.ksat, sub(y, v), q), qMul(g.ki, up, q)));
    s.ud = qMul(g.kd, sub(up, s.prev), q);
    s.prev = up;
    return y;
  }
};

}  // namespace korvalin::engine::testing
