// The six dialog parameters as programs name them: one row per parameter,
// read by every interface that takes them (the simulator's options, the
// sweep's grid, the effective-parameter table, the report, the Octave and
// Python host functions), so a name, an option or a default has one home.
#pragma once

#include <array>
#include <cstdint>

#include "sfun/contract/block_contract.h"

namespace korvalin::engine {

struct ParameterRow {
  std::int32_t position;  // in the dialog, as the block reads it
  const char *name;       // the block's name: "Kp"
  const char *option;     // the simulator's option: "--kp"
  const char *key;        // JSON key and sweep column: "kp"
  double defaultValue;    // when a program is not given one
  const char *help;       // what it is, for --help
};

inline constexpr std::array<ParameterRow, kNumDialogParams> kParameterTable{{
    {kParamKp, kParamNames[kParamKp], "--kp", "kp", 1.0, "Proportional gain Kp"},
    {kParamKi, kParamNames[kParamKi], "--ki", "ki", 0.0,
     "Integral gain Ki (the integral adds Ki times the proportional term per step)"},
    {kParamKsat, kParamNames[kParamKsat], "--ksat", "ksat", 0.0, "Saturation-correction (anti-windup) gain Ksat"},
    {kParamKd, kParamNames[kParamKd], "--kd", "kd", 0.0, "Derivative gain Kd"},
    {kParamOutLow, kParamNames[kParamOutLow], "--out-low", "out_low", -1.0, "Lower output limit OutLow"},
    {kParamOutHigh, kParamNames[kParamOutHigh], "--out-high", "out_high", 1.0, "Upper output limit OutHigh"},
}};

static_assert([] {
  for (std::int32_t i = 0; i < kNumDialogParams; ++i) {
    if (kParameterTable[static_cast<std::size_t>(i)].position != i) return false;
  }
  return true;
}(), "the parameter table lists the parameters in dialog order");

// The six dialog parameters as the block's dialog holds them.
struct PidParameters {
  double kp = kParameterTable[kParamKp].defaultValue;
  double ki = kParameterTable[kParamKi].defaultValue;
  double ksat = kParameterTable[kParamKsat].defaultValue;
  double kd = kParameterTable[kParamKd].defaultValue;
  double outLow = kParameterTable[kParamOutLow].defaultValue;
  double outHigh = kParameterTable[kParamOutHigh].defaultValue;

  // The parameter at a dialog position (0 to 5).
  constexpr double &at(std::int32_t position) {
    switch (position) {
      case kParamKp: return kp;
      case kParamKi: return ki;
      case kParamKsat: return ksat;
      case kParamKd: return kd;
      case kParamOutLow: return outLow;
      default: return outHigh;
    }
  }
  constexpr double at(std::int32_t position) const { return const_cast<PidParameters &>(*this).at(position); }
};

}  // namespace korvalin::engine
