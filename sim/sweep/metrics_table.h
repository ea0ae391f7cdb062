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
  FloatError,
  FloatRms,
};
inline constexpr std::size_t kMetricCount = 10;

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
    {Metric::FloatError, "float-error", "float_largest_lsb", "LSB"},
    {Metric::FloatRms, "float-rms", "float_rms_lsb", "LSB"},
}};

inline const MetricName &metricName(Metric metric) { return kMetricNames[static_cast<std::size_t>(metric)]; }

// The metric named by --rank-by; none for an unknown name.
std::optional<Metric> metricNamed(std::string_view name);
// "settling-time, rise-time, ..." for messages and --help.
std::string metricList();

}  // namespace korvalin::sim::sweep
