// mxCalloc storage and the boundaries of MEX calls that release it.
#include <cstdlib>
#include <vector>

#include "standin/mx/mx_host.h"

namespace {

// One list of blocks per open call scope; the first list holds the blocks
// made outside every scope.
std::vector<std::vector<void *>> &scopes() {
  static std::vector<std::vector<void *>> lists(1);
  return lists;
}

}  // namespace

extern "C" {

void *mxCalloc(std::size_t n, std::size_t size) {
  void *block = std::calloc(n == 0 ? 1 : n, size == 0 ? 1 : size);
  if (block != nullptr) scopes().back().push_back(block);
  return block;
}

void mxFree(void *ptr) {
  if (ptr == nullptr) return;
  for (auto list = scopes().rbegin(); list != scopes().rend(); ++list) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (*it == ptr) {
        list->erase(it);
        std::free(ptr);
        return;
      }
    }
  }
}

}  // extern "C"

namespace korvalin::standin {

MexCallScope::MexCallScope() { scopes().emplace_back(); }

MexCallScope::~MexCallScope() {
  for (void *block : scopes().back()) std::free(block);
  scopes().pop_back();
}

std::size_t liveCallocBlocks() {
  std::size_t n = 0;
  for (const auto &list : scopes()) n += list.size();
  return n;
}

}  // namespace korvalin::standin
