// What the hosts that run a session take from their users besides the
// parameters: the names of the dispatch modes and of the Data Type Override
// settings, and real values as the block's stored integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/block_spec.h"
#include "engine/dispatch.h"

namespace korvalin::engine {

// "direct" or "flags"; none for any other text.
std::optional<Dispatch> dispatchNamed(std::string_view name);
// "use-local", "force-off", "true-doubles" or "true-singles"; none otherwise.
std::optional<DataTypeOverride> dataTypeOverrideNamed(std::string_view name);
// The names, quoted and joined for a message: "'direct', 'flags'".
std::string dispatchNameList();
std::string dataTypeOverrideNameList();

// The value as the stored integer of Q format q, as QScale converts it
// (engine/q_scale.h): rounded to nearest, half away from zero; none when it
// lies outside the range, or is not finite.
std::optional<std::int32_t> storedIntegerOf(double value, std::int32_t q);
// "lies outside the range of Q<q>, <low> to <high>", for the message about
// a value storedIntegerOf refused.
std::string outsideQRangeText(std::int32_t q);
// A double as %.17g writes it.
std::string shortDoubleText(double value);

}  // namespace korvalin::engine
