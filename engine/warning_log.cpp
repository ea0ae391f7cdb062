// Collecting block warnings without repeats.
#include "engine/warning_log.h"

#include <algorithm>

namespace korvalin::engine {

void WarningLog::add(BlockId block, const char *text) {
  const bool seen = std::any_of(warnings_.begin(), warnings_.end(), [&](const Warning &warning) {
    return warning.block == block && warning.text == text;
  });
  if (!seen) warnings_.push_back(Warning{block, text});
}

}  // namespace korvalin::engine
