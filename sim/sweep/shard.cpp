// --shard K/N: contiguous slices of a grid's runs.
#include "sim/sweep/shard.h"

#include <algorithm>
#include <optional>
#include <string>

#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {

Shard parseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  const std::optional<std::int64_t> k = slash == std::string_view::npos ? std::nullopt : parseInt64(text.substr(0, slash));
  const std::optional<std::int64_t> n = slash == std::string_view::npos ? std::nullopt : parseInt64(text.substr(slash + 1));
  if (!k || !n || *k < 1 || *n < 1 || *k > *n) {
    throw UsageError("--shard: " + quotedInput(text) + " is not K/N with whole numbers 1 <= K <= N, as 2/8");
  }
  return Shard{static_cast<std::uint64_t>(*k), static_cast<std::uint64_t>(*n)};
}

RunRange shardRuns(const Shard &shard, std::uint64_t runs) {
  // Slice j (from 0) starts at j * (runs / N) + min(j, runs mod N): exact,
  // and no product exceeds runs.
  const std::uint64_t base = runs / shard.count;
  const std::uint64_t extra = runs % shard.count;
  const auto start = [&](std::uint64_t j) { return j * base + std::min(j, extra); };
  return RunRange{start(shard.index - 1), start(shard.index)};
}

}  // namespace korvalin::sim::sweep
