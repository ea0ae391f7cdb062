// --shard K/N: the K-th of N slices of a grid's runs, K counted from 1. The
// slices are contiguous and in order, so the shards' outputs concatenated
// in order are the whole sweep's output. Their sizes differ by one at most:
// the first (runs mod N) slices hold one run more.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvalin::sim::sweep {

struct Shard {
  std::uint64_t index = 1;  // K
  std::uint64_t count = 1;  // N
};

// "K/N" with 1 <= K <= N; throws UsageError naming --shard and the text.
Shard parseShard(std::string_view text);

// The runs [first, end) of the shard in a grid of `runs` runs.
struct RunRange {
  std::uint64_t first;
  std::uint64_t end;
  std::uint64_t size() const { return end - first; }
};
RunRange shardRuns(const Shard &shard, std::uint64_t runs);

}  // namespace korvalin::sim::sweep
