// The data type access service that the stand-in host puts in block contexts.
#include "standin/fixedpoint/type_table.h"

namespace korvalin::standin {

const void *queryDataTypeProperty(void *dataTypeTable, const char *, std::int32_t dataTypeId,
                                  std::int32_t selector) {
  if (dataTypeTable == nullptr || selector != kFixptPropertySelector) return nullptr;
  return static_cast<const DataTypeTable *>(dataTypeTable)->properties(dataTypeId);
}

std::int32_t dataTypeSize(void *dataTypeTable, std::int32_t dataTypeId) {
  if (dataTypeTable == nullptr) return 0;
  return static_cast<const DataTypeTable *>(dataTypeTable)->sizeOf(dataTypeId);
}

DataTypeAccess accessFor(DataTypeTable &table) { return {&table, queryDataTypeProperty, dataTypeSize}; }

}  // namespace korvalin::standin
