// Strict parsing of numbers in option values and CSV fields.
#include "sim/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace korvalin::sim {

namespace {

// from_chars takes no '+'; one is allowed before a digit or a point, so
// that "+-1" and "+" stay faults.
std::string_view withoutPlus(std::string_view text) {
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

template <typename Integer>
std::optional<Integer> parseInteger(std::string_view text) {
  text = withoutPlus(text);
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parseFiniteReal(std::string_view text) {
  text = withoutPlus(text);
  double value = 0.0;
  const char *const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value, std::chars_format::general);
  if (end != last || text.empty()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // from_chars reports underflow and overflow alike. The text is a number
    // (it was read to its end); strtod in the C locale tells which, on this
    // rare path only.
    const std::string copy(text);
    const double magnitude = std::fabs(std::strtod(copy.c_str(), nullptr));
    if (magnitude >= 1.0) return std::nullopt;
    return std::signbit(std::strtod(copy.c_str(), nullptr)) ? -0.0 : 0.0;
  }
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int32_t> parseInt32(std::string_view text) { return parseInteger<std::int32_t>(text); }
std::optional<std::int64_t> parseInt64(std::string_view text) { return parseInteger<std::int64_t>(text); }

std::string shortestText(double value) {
  char text[32];  // a shortest double takes at most 24 characters
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace korvalin::sim
