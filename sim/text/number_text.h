// Strict parsing of numbers in option values and CSV fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvalin::sim {

// A decimal real number, as std::from_chars reads it, with an optional
// leading '+'. The whole text must be the number: no spaces, no trailing
// characters. Infinities and NaN are refused. A value too small for a
// double reads as zero of its sign; one too large is refused.
std::optional<double> parseFiniteReal(std::string_view text);

// A decimal integer of the type's range, with an optional leading '+'.
std::optional<std::int32_t> parseInt32(std::string_view text);
std::optional<std::int64_t> parseInt64(std::string_view text);

// The shortest text that reads back as this very double (std::to_chars).
std::string shortestText(double value);

}  // namespace korvalin::sim
