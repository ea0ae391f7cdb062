// The figures a sweep ranks and plots runs by.
#include "sim/sweep/metrics_table.h"

namespace korvalin::sim::sweep {

std::optional<Metric> metricNamed(std::string_view name) {
  for (const MetricName &entry : kMetricNames) {
    if (entry.option == name) return entry.metric;
  }
  return std::nullopt;
}

std::string metricList() {
  std::string list;
  for (const MetricName &entry : kMetricNames) list += (list.empty() ? "" : ", ") + std::string(entry.option);
  return list;
}

}  // namespace korvalin::sim::sweep
