// What a program tells the engine about one block instance before the model
// runs: its path, its dialog parameters and the host's plan for its ports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/fixedpoint/type_table.h"
#include "engine/host_services.h"
#include "engine/pid_parameters.h"

namespace korvalin::engine {

using standin::DataTypeOverride;

// A dimension record the host proposes for a port; it owns its sizes. The
// engine hands it to the block as a DimsInfo: with its sizes when numDims > 0
// and there are at least numDims of them, otherwise without sizes (null), a
// record the host's own dimension setter refuses when numDims > 0.
struct DimensionRecord {
  std::int32_t width = 1;
  std::int32_t numDims = 1;
  std::vector<std::int32_t> sizes{1};

  // The record of these sizes: numDims = their count, width = their product
  // (held within the signed 32-bit range at every factor).
  static DimensionRecord ofSizes(std::vector<std::int32_t> sizes);
  // A 1-D record of n elements.
  static DimensionRecord vector(std::int32_t n) { return ofSizes({n}); }
  // A 2-D record of m rows and n columns.
  static DimensionRecord matrix(std::int32_t m, std::int32_t n) { return ofSizes({m, n}); }
};

// How the host resolves the block's ports while it propagates the model.
struct PortPlan {
  // Fraction length of the signed 32-bit fixed-point type the host registers
  // in the model's table and proposes on the first input.
  std::int32_t fractionLength = 24;
  // Propose this data type id instead (any id: double, int32, -1, ...); the
  // fraction length is then not used.
  std::optional<std::int32_t> dataTypeId;
  // The record proposed for every input (and for the output, if the block
  // leaves it unsized).
  DimensionRecord inputDims;
  // A record of its own for input port 1.
  std::optional<DimensionRecord> input1Dims;
  // Frame setting proposed on the first input: -1, 0 or 1 (any value reaches the block).
  std::int32_t frameData = 0;
  // The input that receives dimensions, frame setting and data type first.
  std::int32_t firstInput = 0;
};

// A dialog parameter array owned by the engine (destroyed with mxDestroyArray);
// shared, so that specs copy cheaply. The block only reads it.
using DialogParam = std::shared_ptr<mxArray>;

// A 1x1 real double array.
DialogParam makeDialogParam(double value);
// Takes ownership of any array (empty, complex, int8, char, ...), kept beyond
// the host call that made it; null stays null.
DialogParam adoptDialogParam(mxArray *array);
// Kp, Ki, Ksat, Kd, OutLow, OutHigh as real double scalars, in dialog order.
std::vector<DialogParam> dialogParamsOf(const PidParameters &parameters);

struct BlockSpec {
  // Any text, newlines included; the host hands it to the block and names it in messages.
  std::string path = "untitled/PID Controller";
  // In dialog order; any count (the block expects six).
  std::vector<DialogParam> dialogParams = dialogParamsOf(PidParameters{});
  PortPlan ports;
  // A Data Type Override setting of this block's own, by its path (it also
  // covers paths below it); none: the model's setting applies.
  std::optional<DataTypeOverride> dataTypeOverride;
};

}  // namespace korvalin::engine
