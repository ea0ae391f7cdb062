// The library's entry points for blocks: filling the block-properties record
// from a block context, and registering a fixed-point type with it.
#include <cstring>

#include "host/simstruct.h"
#include "standin/fixedpoint/block_properties.h"

using korvalin::standin::BlockProperties;
using korvalin::standin::DataTypeTable;

extern "C" {

int fxpBlockProp_SetSFun(void *blockProperties, SimStruct *S) {
  if (blockProperties == nullptr || S == nullptr) return 0;
  const DataTypeAccess *access = S->dataTypeAccess;
  const BlockProperties record{access != nullptr ? static_cast<DataTypeTable *>(access->dataTypeTable) : nullptr,
                               getBlockPath(S)};
  std::memcpy(blockProperties, &record, sizeof record);
  return 1;
}

const char *fxpDataTypeRegisterFullWithCheck(const void *blockProperties, std::int32_t reserved,
                                             std::int32_t wordLength, std::int32_t isSigned,
                                             std::int32_t fixedExponent, double fractionalSlope, double bias,
                                             std::int32_t overrideMode, std::int32_t *dataTypeId) {
  if (dataTypeId == nullptr) return korvalin::standin::kNoIdDestinationText;
  *dataTypeId = kDataTypeInvalid;
  if (blockProperties == nullptr) return korvalin::standin::kNoBlockPropertiesText;
  BlockProperties record;
  std::memcpy(&record, blockProperties, sizeof record);
  if (record.table == nullptr) return korvalin::standin::kNoDataTypeTableText;

  const korvalin::standin::Registration result = record.table->registerForBlock(
      record.blockPath, reserved, wordLength, isSigned, fixedExponent, fractionalSlope, bias, overrideMode);
  *dataTypeId = result.id;
  return result.error;
}

}  // extern "C"
