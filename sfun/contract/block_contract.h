// The block's contract with every program that drives it: the order of its
// six dialog parameters, their names in the block's messages, and the names
// and order of its three work vectors. The block, the engine, the simulator
// and the host functions read these facts here and nowhere else.
#pragma once

#include <cstdint>

namespace korvalin {

// Positions of the dialog parameters, as the host passes them.
inline constexpr std::int32_t kParamKp = 0;
inline constexpr std::int32_t kParamKi = 1;
inline constexpr std::int32_t kParamKsat = 2;
inline constexpr std::int32_t kParamKd = 3;
inline constexpr std::int32_t kParamOutLow = 4;
inline constexpr std::int32_t kParamOutHigh = 5;
inline constexpr std::int32_t kNumDialogParams = 6;

// The names in the block's messages, by position.
inline constexpr const char *kParamNames[kNumDialogParams] = {"Kp", "Ki", "Ksat", "Kd", "OutLow", "OutHigh"};

// The work vectors, in the order the block declares them; each takes input
// port 0's width.
inline constexpr std::int32_t kWorkPrevOut = 0;     // the previous proportional term
inline constexpr std::int32_t kWorkIntegral = 1;    // the integral state
inline constexpr std::int32_t kWorkDerivative = 2;  // the derivative state
inline constexpr std::int32_t kNumWorkVectors = 3;

// Their names, visible to the host; constant texts the host keeps as given.
inline constexpr const char *kWorkVectorNames[kNumWorkVectors] = {"PREV_OUT", "UI_REG3", "UD_REG3"};

}  // namespace korvalin
