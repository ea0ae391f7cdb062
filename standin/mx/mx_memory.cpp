// mxCalloc storage and the boundaries of MEX calls that release it.
#include <cstdlib>
#include <iterator>
#include <vector>

#include "standin/mx/mx_host.h"

namespace {

// Every live block, oldest first, and for each open call scope the number of
// blocks that were alive when it began: a scope owns the blocks after its
// mark. Opening and closing a scope that allocates nothing costs a push and
// a pop, which matters to a host that calls the module millions of times.
struct CallocBlocks {
  std::vector<void *> blocks;
  std::vector<std::size_t> scopeMarks;
};

CallocBlocks registry;

}  // namespace

extern "C" {

void *mxCalloc(std::size_t n, std::size_t size) {
  void *block = std::calloc(n == 0 ? 1 : n, size == 0 ? 1 : size);
  if (block != nullptr) registry.blocks.push_back(block);
  return block;
}

void mxFree(void *ptr) {
  if (ptr == nullptr) return;
  for (auto it = registry.blocks.rbegin(); it != registry.blocks.rend(); ++it) {
    if (*it == ptr) {
      const auto position = static_cast<std::size_t>(std::distance(registry.blocks.begin(), std::next(it).base()));
      registry.blocks.erase(registry.blocks.begin() + static_cast<std::ptrdiff_t>(position));
      std::free(ptr);
      // Marks above the erased position now count one block too many.
      for (std::size_t &mark : registry.scopeMarks) {
        if (mark > position) --mark;
      }
      return;
    }
  }
}

}  // extern "C"

namespace korvalin::standin {

MexCallScope::MexCallScope() { registry.scopeMarks.push_back(registry.blocks.size()); }

MexCallScope::~MexCallScope() {
  const std::size_t mark = registry.scopeMarks.back();
  registry.scopeMarks.pop_back();
  for (std::size_t i = mark; i < registry.blocks.size(); ++i) std::free(registry.blocks[i]);
  registry.blocks.resize(mark);
}

std::size_t liveCallocBlocks() { return registry.blocks.size(); }

}  // namespace korvalin::standin
