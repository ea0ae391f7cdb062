// One block instance as the host keeps it: the block context and every
// record, buffer and text the context points to, and the host functions the
// context offers the block. Pinned in memory, since the context points into it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/simstruct.h"
#include "engine/block_spec.h"
#include "engine/guarded_buffer.h"
#include "engine/warning_log.h"

namespace korvalin::engine {

// Limits beyond which the host refuses a count or a size the block asks for.
inline constexpr std::int32_t kMaxPortsPerDirection = 1024;
inline constexpr std::int32_t kMaxWorkVectors = 1024;
inline constexpr std::int32_t kMaxDimensions = 32;
inline constexpr std::int32_t kMaxSampleTimes = 64;
inline constexpr std::size_t kMaxArrayBytes = std::size_t{256} << 20;

struct BlockHost {
  // A context set up as the host sets it up before the registration call:
  // its own root, simulation mode 0, the model name and block path, the
  // secondary method table, the dialog parameters (all tunable until the
  // block says otherwise), the port-count and dimension functions, and the
  // model's data type access service. No ports, no work vectors yet.
  BlockHost(BlockId id, const BlockSpec &spec, const std::string &modelName, const DataTypeAccess *access,
            WarningLog &warnings);
  BlockHost(const BlockHost &) = delete;
  BlockHost &operator=(const BlockHost &) = delete;

  // Allocates the port buffers (width x size of the port's type) and the
  // work vectors the block declared (width x size of their type), each with
  // guards; width 0 or less, or a type without size, gives no buffer.
  // An array beyond kMaxArrayBytes gets none either, and the text of the
  // first such refusal is returned; the other arrays are made all the same.
  std::optional<std::string> allocateBuffers();
  // Whether every guard of every array still holds: the check after each
  // block call.
  bool guardsIntact() const { return guardRegionsIntact(guardRegions); }
  // The first array whose guard a block call has written, as "wrote past
  // the end of work vector "UI_REG3"" or "wrote before the start of input
  // port 1"; none when every guard holds.
  std::optional<std::string> findOverrun() const;
  // Puts every guard back after an overrun has been reported.
  void restoreGuards();
  // Zeroes every port buffer and work vector, as allocation made them.
  void clearBuffers();
  // The work vector's buffer by its declared name; null when there is none.
  const GuardedBuffer *workBuffer(std::string_view name) const;

  BlockId id;
  std::string path;
  PortPlan plan;
  WarningSink warningSink;

  SimStruct S{};
  SimInfo simInfo{};
  ModelMethods2 methods2{};

  std::vector<DialogParam> params;            // the engine's own arrays
  std::vector<const mxArray *> paramPointers; // what the context points to
  std::vector<std::int8_t> paramTunable;

  std::vector<InputPortRecord> inputs;
  std::vector<OutputPortRecord> outputs;
  std::vector<std::vector<std::int32_t>> inputDimSizes;   // the host's copies of the records' sizes
  std::vector<std::vector<std::int32_t>> outputDimSizes;
  std::vector<DWorkRecord> dwork;
  std::vector<double> sampleTimes;
  std::vector<double> offsetTimes;

  std::vector<GuardedBuffer> inputBuffers;
  std::vector<GuardedBuffer> outputBuffers;
  std::vector<GuardedBuffer> workBuffers;
  std::vector<std::string> workNames;         // copied when the buffers are made
  std::vector<const unsigned char *> guardRegions;  // of every buffer above, for guardsIntact

  bool registered = false;                    // the registration call returned its sizes vector
  bool started = false;                       // mdlStart ran
  bool parametersChanged = false;             // a dialog parameter's value changed since the last start
  std::array<double, kSizesCount> sizesVector{};
};

// The work-vector-count function of the work-width phase: allocates n
// records (zeroed) and makes them the context's; refuses n < 0 or n above
// kMaxWorkVectors with 0.
std::int32_t hostSetNumDWork(SimStruct *S, std::int32_t n);

}  // namespace korvalin::engine
