// Real values and the block's stored integers at a fraction length q, as
// every host that runs a session converts its users' signals: a real value
// becomes round(value * 2^q), half away from zero, when that lies in the
// int32 range; a stored integer becomes stored * 2^-q.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvalin::engine {

class QScale {
 public:
  explicit QScale(std::int32_t q);

  std::int32_t q() const { return q_; }

  // The stored integer of value; none outside the int32 range, for NaN and
  // for the infinities. Inline and without a call into the maths library:
  // it runs for every element of a signal.
  std::optional<std::int32_t> stored(double value) const {
    std::int32_t out = 0;
    if (!roundedToInt32(scaled(value), out)) [[unlikely]] return std::nullopt;
    return out;
  }
  double real(std::int32_t stored) const {
    return exact_ ? static_cast<double>(stored) * toReal_ : realByLdexp(stored);
  }

  // count values into out, converted as stored() does; false when one is
  // refused (out then holds 0 in its place). Written for the vector units.
  bool storeRow(const double *values, std::int32_t *out, std::size_t count) const;
  // count stored integers into out as real values.
  void realRow(const std::int32_t *stored, double *out, std::size_t count) const;

  // value * 2^q. Multiplying by a power of two gives the correctly rounded
  // product, as ldexp does, so the two agree wherever 2^q and 2^-q are
  // doubles (q from -1022 to 1022); elsewhere the conversions take ldexp.
  double scaled(double value) const { return exact_ ? value * toStored_ : scaledByLdexp(value); }

  // round(scaled), half away from zero, when it lies in the int32 range;
  // false for every other scaled value, NaN and the infinities included.
  // The rounding is a truncation and a test.
  static bool roundedToInt32(double scaled, std::int32_t &out) {
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) return false;
    const auto whole = static_cast<std::int64_t>(scaled);      // toward zero, in range
    const double rest = scaled - static_cast<double>(whole);  // exact: |scaled| < 2^32
    const std::int64_t rounded = whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
    if (rounded < -2147483648LL || rounded > 2147483647LL) return false;
    out = static_cast<std::int32_t>(rounded);
    return true;
  }

 private:
  double scaledByLdexp(double value) const;
  double realByLdexp(std::int32_t stored) const;

  std::int32_t q_;
  bool exact_;       // 2^q and 2^-q are doubles
  double toStored_;  // 2^q
  double toReal_;    // 2^-q
};

}  // namespace korvalin::engine
