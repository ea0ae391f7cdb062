// The parameters as the block uses them, and the warnings about them.
#include "sim/analysis/effective_parameters.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "sim/analysis/wide_arithmetic.h"
#include "sim/text/number_text.h"
#include "sim/text/q_format.h"

namespace korvalin::sim {

namespace {

// The nearest single, ties to even; beyond the midpoint between the largest
// single and 2^128 an infinity, which the conversion turns into 0.
std::optional<float> nearestSingle(double x) {
  constexpr double overflow = 0x1p128 - 0x1p103;
  if (!(std::fabs(x) < overflow)) return std::nullopt;
  return static_cast<float>(x);
}

std::string prefix() { return "korvalin-sim: warning: "; }

// ldexp(x, q) bit for bit: while 2^q is a normal double, the product with
// it is the exact x * 2^q rounded once, as ldexp rounds it (overflow and
// subnormal results included); the product costs a multiply, not a call.
double timesPowerOfTwo(double x, std::int32_t q) {
  if (q < -1022 || q > 1023) return std::ldexp(x, q);
  return x * std::bit_cast<double>(static_cast<std::uint64_t>(1023 + q) << 52);
}

}  // namespace

QConversion parameterToQ(double x, std::int32_t q) {
  const std::optional<float> single = nearestSingle(x);
  if (!single) return QConversion{0, true};
  // A single has 24 significant bits, so the scaling is exact.
  const double scaled = timesPowerOfTwo(static_cast<double>(*single), q);
  if (!(std::fabs(scaled) < 0x1p63)) return QConversion{0, true};
  const auto whole = static_cast<std::int64_t>(scaled);  // toward zero
  return QConversion{wide::low32(whole), wide::outsideInt32(whole)};
}

std::vector<EffectiveParameter> effectiveParameters(const engine::PidParameters &given, std::int32_t q) {
  std::vector<EffectiveParameter> parameters;
  parameters.reserve(engine::kParameterTable.size());
  for (const engine::ParameterRow &row : engine::kParameterTable) {
    const double value = given.at(row.position);
    const QConversion converted = parameterToQ(value, q);
    EffectiveParameter p;
    p.name = row.name;
    p.option = row.option;
    p.given = value;
    p.value = converted.value;
    p.real = qToReal(converted.value, q);
    p.error = p.real - p.given;
    p.wraps = converted.wraps;
    p.vanishes = !converted.wraps && converted.value == 0 && value != 0.0;
    parameters.push_back(std::move(p));
  }
  return parameters;
}

std::string decimalsForQ(double value, std::int32_t q) {
  // One LSB, 2^-q, needs ceil(q * log10(2)) decimals to show.
  const int decimals = q <= 0 ? 0 : static_cast<int>(std::ceil(q * 0.30102999566398120));
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") out = "0";
  return out;
}

std::string qRangeText(std::int32_t q) { return decimalsForQ(lowestReal(q), q) + " to " + decimalsForQ(highestReal(q), q); }

std::vector<std::string> parameterWarnings(const std::vector<EffectiveParameter> &parameters, std::int32_t q) {
  std::vector<std::string> lines;
  const std::string format = "Q" + std::to_string(q);  // short: no allocation
  for (const EffectiveParameter &p : parameters) {
    if (!p.wraps && !p.vanishes) continue;
    const std::string head = prefix() + p.option + " " + shortestText(p.given);
    const std::string uses = "the block uses " + shortestText(p.real);
    if (p.wraps) {
      lines.push_back(head + " lies outside " + format + "'s range " + qRangeText(q) +
                      ": it wraps when converted, and " + uses + " (raw " + std::to_string(p.value) + ")");
    } else if (p.vanishes) {
      lines.push_back(head + " is smaller than " + format + "'s resolution " + shortestText(qToReal(1, q)) +
                      ": it converts to 0, and " + uses);
    }
  }
  const EffectiveParameter &low = parameters[kParamOutLow];
  const EffectiveParameter &high = parameters[kParamOutHigh];
  if (low.value > high.value) {
    lines.push_back(prefix() + "--out-low " + shortestText(low.given) + " (the block uses " + shortestText(low.real) +
                    ") lies above --out-high " + shortestText(high.given) + " (the block uses " +
                    shortestText(high.real) + "): the output takes only the two limit values, " +
                    shortestText(high.real) + " whenever the sum exceeds it and " + shortestText(low.real) +
                    " otherwise");
  }
  return lines;
}

int largestFractionLengthForParameters(const engine::PidParameters &given) {
  for (int q = 30; q >= 1; --q) {
    bool fits = true;
    for (const engine::ParameterRow &row : engine::kParameterTable) {
      if (parameterToQ(given.at(row.position), q).wraps) fits = false;
    }
    if (fits) return q;
  }
  return 0;
}

}  // namespace korvalin::sim
