// The scripted data type access service of the fixed-point tests.
#include "tests/fixpt/scripted_types.h"

namespace korvalin::testing {

void ScriptedTypes::restart() {
  asked_.clear();
  queries_.clear();
}

DataTypeAccess ScriptedTypes::access(bool withPropertyQuery, bool withSizeOperation) {
  return {this, withPropertyQuery ? query : nullptr, withSizeOperation ? size : nullptr};
}

const void *ScriptedTypes::query(void *table, const char *blockPath, std::int32_t id, std::int32_t selector) {
  auto *self = static_cast<ScriptedTypes *>(table);
  self->queries_.push_back({table, blockPath != nullptr ? blockPath : "<null>", id, selector});
  const auto scripted = self->types_.find(id);
  if (scripted == self->types_.end()) {
    return standin::queryDataTypeProperty(&self->table_, blockPath, id, selector);
  }
  if (selector != kFixptPropertySelector) return nullptr;
  const ScriptedType &type = scripted->second;
  const std::uint32_t query = self->asked_[id]++;
  if (query < 32 && (type.missingQueries >> query & 1u) != 0) return nullptr;
  return &type.record;
}

std::int32_t ScriptedTypes::size(void *table, std::int32_t id) {
  auto *self = static_cast<ScriptedTypes *>(table);
  const auto scripted = self->types_.find(id);
  if (scripted == self->types_.end()) return standin::dataTypeSize(&self->table_, id);
  return scripted->second.sizeBytes;
}

}  // namespace korvalin::testing
