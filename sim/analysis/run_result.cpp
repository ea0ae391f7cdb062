// Names of the places and signals of a run's record.
#include "sim/analysis/run_result.h"

namespace korvalin::sim {

// Gives the fixed texts for the record's enumerations and tells whether a run wrapped at all. The
// text functions return views of string literals, which stay valid for the whole program. Their
// switches have no default, so a compiler can warn when a new enumerator lacks its case.
std::string_view wrapPlaceKey(WrapPlace place) {
  switch (place) {
    case WrapPlace::Error: return "error";
    case WrapPlace::Proportional: return "proportional";
    case WrapPlace::Sum: return "sum";
    case WrapPlace::Correction: return "correction";
    case WrapPlace::CorrectionProduct: return "correction_product";
    case WrapPlace::IntegralProduct: return "integral_product";
    case WrapPlace::IntegralIncrement: return "integral_increment";
    case WrapPlace::Integral: return "integral";
    case WrapPlace::Change: return "change";
    case WrapPlace::Derivative: return "derivative";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return "?";
}

// A new place needs a case here and in wrapPlaceKey, and a higher kWrapPlaceCount, which sizes
// each element's wraps.
std::string_view wrapPlaceFormula(WrapPlace place) {
  switch (place) {
    case WrapPlace::Error: return "the error e = r - fb";
    case WrapPlace::Proportional: return "the proportional term up = qMul(kp, e)";
    case WrapPlace::Sum: return "the sum v = up + ui + ud";
    case WrapPlace::Correction: return "the saturation correction y - v";
    case WrapPlace::CorrectionProduct: return "the product qMul(ksat, y - v)";
    case WrapPlace::IntegralProduct: return "the product qMul(ki, up)";
    case WrapPlace::IntegralIncrement: return "the integral's increment qMul(ksat, y - v) + qMul(ki, up)";
    case WrapPlace::Integral: return "the integral ui + increment";
    case WrapPlace::Change: return "the change up - prev";
    case WrapPlace::Derivative: return "the derivative term ud = qMul(kd, up - prev)";
  }
  return "?";
}

std::string_view signalKey(Signal signal) {
  switch (signal) {
    case Signal::R: return "r";
    case Signal::Fb: return "fb";
    case Signal::E: return "e";
    case Signal::Up: return "up";
    case Signal::V: return "v";
    case Signal::Y: return "y";
    case Signal::Ui: return "ui";
    case Signal::Ud: return "ud";
    case Signal::Prev: return "prev";
  }
  return "?";
}

std::string_view stateSourceText(StateSource source) {
  switch (source) {
    case StateSource::Declared: return "declared";
    case StateSource::Reached: return "reached";
    case StateSource::Derived: return "derived";
  }
  return "?";
}

// RunAnalysis sets totalWraps in finish(), so before that only the parameters can make this true.
bool anythingWrapped(const RunResult &result) {
  if (result.totalWraps > 0) return true;
  // A parameter can wrap on conversion while no step does: totalWraps is then 0 and the answer
  // still true.
  for (const EffectiveParameter &parameter : result.parameters) {
    if (parameter.wraps) return true;
  }
  return false;
}

}  // namespace korvalin::sim
