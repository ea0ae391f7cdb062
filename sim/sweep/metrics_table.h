// The figures a sweep ranks and plots runs by: each one's name on the
// command line, its column in the results, and that lower is better.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin::sim::sweep {

enum class Metric : std::uint8_t {
  SettlingTime,
  RiseTime,
  Overshoot,
  Iae,
  SteadyStateError,
  PeakOutput,
  StepsAtLimit,
  Wraps,
  FloatError,     // real units: comparable across fraction lengths
  FloatRms,
  FloatErrorLsb,  // in units of the run's own LSB
  FloatRmsLsb,
};
inline constexpr std::size_t kMetricCount = 12;

struct MetricName {
  Metric metric;
  std::string_view option;  // as --rank-by takes it
  std::string_view column;  // as the results name it
  std::string_view unit;    // for the plot's axis
};

inline constexpr std::array<MetricName, kMetricCount> kMetricNames{{
    {Metric::SettlingTime, "settling-time", "settling_time", "steps"},
    {Metric::RiseTime, "rise-time", "rise_time", "steps"},
    {Metric::Overshoot, "overshoot", "overshoot_percent", "%"},
    {Metric::Iae, "iae", "iae", "real units x steps"},
    {Metric::SteadyStateError, "steady-state-error", "steady_state_error", "|target - final|"},
    {Metric::PeakOutput, "peak-output", "peak_output", "real units"},
    {Metric::StepsAtLimit, "steps-at-limit", "steps_at_limit", "steps"},
    {Metric::Wraps, "wraps", "wraps", "wrap-arounds"},
    {Metric::FloatError, "float-error", "float_largest", "|y - yf|, real units"},
    {Metric::FloatRms, "float-rms", "float_rms", "RMS of y - yf, real units"},
    {Metric::FloatErrorLsb, "float-error-lsb", "float_largest_lsb", "|y - yf|, LSB"},
    {Metric::FloatRmsLsb, "float-rms-lsb", "float_rms_lsb", "RMS of y - yf, LSB"},
}};

inline const MetricName &metricName(Metric metric) { return kMetricNames[static_cast<std::size_t>(metric)]; }

// The metric named by --rank-by; none for an unknown name.
std::optional<Metric> metricNamed(std::string_view name);
// "settling-time, rise-time, ..." for messages and --help.
std::string metricList();

}  // namespace korvalin::sim::sweep
