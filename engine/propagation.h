// Resolving a block's ports as the host does while it propagates signals
// through a model: dimensions, frame setting, data types.
#pragma once

#include "engine/host_caller.h"
#include "standin/fixedpoint/type_table.h"

namespace korvalin::engine {

// The host's name of this phase in messages of its own.
inline constexpr char kPropagationPhase[] = "propagation";

// Dimensions: the plan's record to the first input, then to the other
// inputs; then input 0's record to every output still unsized. Frame
// setting: the plan's value on the first input. Data type: the plan's id, or
// a signed 32-bit fixed-point type of the plan's fraction length that the
// host registers in the model's table, proposed on the first input; then on
// every port still dynamically typed, inputs before outputs. Each call is
// followed by the host's checks; the first error ends the propagation.
Status propagateBlock(HostCaller &caller, BlockHost &host, standin::DataTypeTable &table);

// Every port has a data type and a width; the engine's error for the first
// that has not.
Status checkPortsResolved(HostCaller &caller, BlockHost &host);

// The record the plan proposes for an input port.
const DimensionRecord &plannedInputRecord(const BlockHost &host, std::int32_t port);

// The record as the block receives it; points into record, which must outlive it.
DimsInfo dimsInfoOf(const DimensionRecord &record);

}  // namespace korvalin::engine
