// The warnings that a model's blocks showed, each distinct text once per block.
#pragma once

#include <vector>

#include "engine/status.h"

namespace korvalin::engine {

class WarningLog {
 public:
  // Keeps the text unless the block already showed it; allocates only for a new text.
  void add(BlockId block, const char *text);
  // In the order of first appearance.
  const std::vector<Warning> &all() const { return warnings_; }
  // Forgets every warning after the first count, as if they had not been shown.
  void keepFirst(std::size_t count) {
    if (count < warnings_.size()) warnings_.resize(count);
  }

 private:
  std::vector<Warning> warnings_;
};

// Where mexWarnMsgTxt's texts go while one block's method runs.
struct WarningSink {
  WarningLog *log;
  BlockId block;
};

}  // namespace korvalin::engine
