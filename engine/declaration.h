// What a block declared and what the host resolved for it, as a snapshot for
// programs that show it (the demo) and for tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/simstruct.h"

namespace korvalin::engine {

struct PortDeclaration {
  std::int32_t width;
  std::int32_t numDimensions;
  std::vector<std::int32_t> dimensions;
  std::int32_t dataTypeId;
  std::int32_t frameData;
  std::int32_t complexSignal;
  std::int32_t optimOpts;
  std::int32_t connected;
  // Inputs only; 0 for outputs.
  std::int32_t directFeedThrough;
  std::int32_t overWritable;
  std::int32_t requiredContiguous;
};

struct WorkVectorDeclaration {
  std::string name;  // empty when the block gave none
  std::int32_t width;
  std::int32_t dataTypeId;
  std::int32_t complexSignal;
};

struct Declaration {
  std::array<double, kSizesCount> sizesVector;  // as the registration call returned it
  std::array<std::int32_t, kSizesCount> sizes;  // the context's record now (element 4: last flag call's port)
  std::int32_t numParamsExpected;
  std::vector<std::int8_t> paramTunable;        // one per dialog parameter given
  std::vector<PortDeclaration> inputs;
  std::vector<PortDeclaration> outputs;
  std::vector<double> sampleTimes;              // as many as the block declared, once allocated
  std::vector<double> offsetTimes;
  std::uint32_t options;
  std::vector<WorkVectorDeclaration> workVectors;  // the records the host allocated
};

}  // namespace korvalin::engine
