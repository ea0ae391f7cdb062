// Dimension records and dialog parameter arrays that programs hand the engine.
#include "engine/block_spec.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvalin::engine {

DimensionRecord DimensionRecord::ofSizes(std::vector<std::int32_t> sizes) {
  constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
  // Clamped after every factor, so the product of two held values fits 64 bits.
  std::int64_t width = 1;
  for (std::int32_t size : sizes) width = std::clamp<std::int64_t>(width * size, kLow, kHigh);
  DimensionRecord record;
  record.width = static_cast<std::int32_t>(width);
  record.numDims = static_cast<std::int32_t>(sizes.size());
  record.sizes = std::move(sizes);
  return record;
}

DialogParam adoptDialogParam(mxArray *array) {
  if (array == nullptr) return nullptr;
  keepAcrossCalls(array);
  return DialogParam(array, mxDestroyArray);
}

DialogParam makeDialogParam(double value) { return adoptDialogParam(mxCreateDoubleScalar(value)); }

std::vector<DialogParam> dialogParamsOf(const PidParameters &p) {
  std::vector<DialogParam> params;
  for (const ParameterRow &row : kParameterTable) params.push_back(makeDialogParam(p.at(row.position)));
  return params;
}

}  // namespace korvalin::engine
