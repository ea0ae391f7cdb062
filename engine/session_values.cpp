// Names and values the session hosts take from their users.
#include "engine/session_values.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/q_scale.h"

namespace korvalin::engine {

namespace {

// One table serves both the lookup and the list in messages, so the two cannot disagree; its order
// is the order users see.
constexpr std::array<std::pair<std::string_view, Dispatch>, 2> kDispatchNames{{
    {"direct", Dispatch::Direct},
    {"flags", Dispatch::Flags},
}};

constexpr std::array<std::pair<std::string_view, DataTypeOverride>, 4> kOverrideNames{{
    {"use-local", DataTypeOverride::UseLocal},
    {"force-off", DataTypeOverride::ForceOff},
    {"true-doubles", DataTypeOverride::TrueDoubles},
    {"true-singles", DataTypeOverride::TrueSingles},
}};

// The match is exact and case-sensitive: "direct" is found, "Direct" is not.
template <typename Value, std::size_t N>
std::optional<Value> named(std::string_view name, const std::array<std::pair<std::string_view, Value>, N> &names) {
  for (const auto &[text, value] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

template <typename Value, std::size_t N>
std::string nameList(const std::array<std::pair<std::string_view, Value>, N> &names) {
  std::string list;
  // Only the first entry finds the list empty, so the later ones bring the comma.
  for (const auto &entry : names) list += (list.empty() ? "'" : ", '") + std::string(entry.first) + "'";
  return list;
}

}  // namespace

std::optional<Dispatch> dispatchNamed(std::string_view name) { return named(name, kDispatchNames); }
std::optional<DataTypeOverride> dataTypeOverrideNamed(std::string_view name) { return named(name, kOverrideNames); }
std::string dispatchNameList() { return nameList(kDispatchNames); }
std::string dataTypeOverrideNameList() { return nameList(kOverrideNames); }

// Builds a QScale for each call; for many values at one q, a single QScale with storeRow avoids
// repeating that.
std::optional<std::int32_t> storedIntegerOf(double value, std::int32_t q) { return QScale(q).stored(value); }

std::string outsideQRangeText(std::int32_t q) {
  // For q = 31 this reads -1 to 0.99999999953433871. Rounding accepts values slightly past the
  // upper limit: at q = 0, 2147483647.4 is still stored.
  return "lies outside the range of Q" + std::to_string(q) + ", " + shortDoubleText(std::ldexp(-2147483648.0, -q)) +
         " to " + shortDoubleText(std::ldexp(2147483647.0, -q));
}

std::string shortDoubleText(double value) {
  char text[32];
  // Seventeen significant digits let the text read back as the same double, though 0.1 shows as
  // 0.10000000000000001. The longest result has 24 characters, so 32 suffice.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace korvalin::engine
