// The library's block-properties record: what a registration on behalf of a
// block needs to know of the block's context.
#pragma once

#include <type_traits>

#include "standin/fixedpoint/type_table.h"

namespace korvalin::standin {

// Copied into and out of the caller's storage byte for byte, so the storage
// needs no particular alignment.
struct BlockProperties {
  DataTypeTable *table;   // the block's model table; null when its context has none
  const char *blockPath;  // the context's own text, valid while the block method runs
};

static_assert(sizeof(BlockProperties) <= kFxpBlockPropertiesBytes,
              "the block-properties record must fit the storage that callers provide");
static_assert(std::is_trivially_copyable_v<BlockProperties>,
              "the block-properties record is copied into the caller's storage");

}  // namespace korvalin::standin
