// The values one swept option takes: lists and ranges exact in decimal.
#include "sim/sweep/grid_values.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "sim/text/number_text.h"
#include "sim/text/quoted_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim::sweep {

namespace {

// Turns the text of one option into its list of values, throwing a UsageError that quotes the
// faulty text when it cannot. Both public parsers hand parseValues a pair of callbacks, one for
// START:STOP:STEP items and one for single values, and it splits the list at commas and appends
// the results in the order written. Real ranges are counted in integers at a shared power of ten,
// and each value is turned into a double only at the end, so rounding does not build up along a
// range. The limit kMaxAxisValues holds for the whole list, not for each item.
[[noreturn]] void fail(std::string_view option, std::string_view text, std::string_view problem) {
  throw UsageError(std::string(option) + ": " + quotedInput(text) + " " + std::string(problem));
}

// Gives at least one part: empty text yields one empty part, and a separator at either end or two
// in a row yield empty parts for the caller to refuse. The parts are views into text and live no
// longer than it does.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// A decimal number as mantissa * 10^exponent, with the mantissa's trailing
// zeros moved into the exponent.
struct Decimal {
  // Carries the sign. Zero is kept with exponent 0.
  std::int64_t mantissa;
  std::int32_t exponent;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-]digits[.digits][(e|E)[+-]digits] with at least one digit before the
// exponent; none when the text is not of that form or holds more
// significant digits than an int64 keeps exactly.
std::optional<Decimal> parseDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t mantissa = 0;
  std::int64_t exponent = 0;
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!isDigit(c)) break;
    digits = true;
    // Leading zeros add no digit but still move the point: "0.05" takes the exponent to -1 at the
    // zero and to -2 at the 5, giving 5 * 10^-2.
    if (mantissa == 0 && c == '0') {
      if (point) --exponent;
      continue;
    }
    if (__builtin_mul_overflow(mantissa, 10, &mantissa) || __builtin_add_overflow(mantissa, c - '0', &mantissa)) {
      return std::nullopt;
    }
    if (point) --exponent;
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const std::optional<std::int32_t> power = parseInt32(text.substr(i + 1));
    if (!power) return std::nullopt;
    exponent += *power;
    i = text.size();
  }
  if (i != text.size()) return std::nullopt;
  if (mantissa == 0) exponent = 0;
  // Makes equal numbers equal in form, so "0.30" becomes 3 * 10^-1 like "0.3", and keeps the
  // shared exponent of a range from being finer than needed.
  while (mantissa != 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    ++exponent;
  }
  // Bounds the exponent before it is narrowed to 32 bits, and with it the number of
  // multiplications in scaledUp.
  if (exponent < -400 || exponent > 400) return std::nullopt;
  return Decimal{negative ? -mantissa : mantissa, static_cast<std::int32_t>(exponent)};
}

// m * 10^by, none on overflow.
std::optional<std::int64_t> scaledUp(std::int64_t m, std::int32_t by) {
  for (std::int32_t k = 0; k < by; ++k) {
    if (__builtin_mul_overflow(m, 10, &m)) return std::nullopt;
  }
  return m;
}

// The value of a range item: start + index * step, all at one exponent.
GridValue realAt(std::int64_t mantissa, std::int32_t exponent) {
  char text[48];  // the mantissa in at most 20 characters, 'e', the exponent in at most 11
  char *const e = std::to_chars(text, text + 24, mantissa).ptr;
  *e = 'e';
  const char *const end = std::to_chars(e + 1, text + sizeof text, exponent).ptr;
  // The decimal is exact; from_chars rounds it once, to the nearest double.
  const double value = *parseFiniteReal(std::string_view(text, static_cast<std::size_t>(end - text)));
  return GridValue{shortestText(value), value};
}

// Room for count more values, growing at least twofold so that a list of
// many short ranges does not copy the values once per range.
void makeRoom(std::vector<GridValue> &values, std::size_t count) {
  // Compares the free space instead of adding to the size, and leaves the list alone when the
  // range already fits.
  if (values.capacity() - values.size() >= count) return;
  values.reserve(std::max(values.size() + count, 2 * values.capacity()));
}

// Works in whole steps of the finest decimal place. For 1:2:0.25 the shared exponent is -2, so
// start, stop and step become 100, 200 and 25; the span of 100 holds 4 steps, which gives 5
// values. STOP is included only when a step lands on it: 0:1:0.3 ends at 0.9.
void appendRealRange(std::string_view option, std::string_view item, std::vector<GridValue> &values) {
  const std::vector<std::string_view> parts = split(item, ':');
  if (parts.size() != 3) fail(option, item, "is not a range START:STOP:STEP");
  std::optional<Decimal> start = parseDecimal(parts[0]);
  std::optional<Decimal> stop = parseDecimal(parts[1]);
  std::optional<Decimal> step = parseDecimal(parts[2]);
  if (!start || !stop || !step) {
    fail(option, item, "is not a range START:STOP:STEP of decimal numbers (at most 18 significant digits each)");
  }
  // The finest exponent of the three, a zero taking part with none: 0 is 0
  // at any exponent, and 0:1e308:1e307 needs no 308 places.
  std::int32_t exponent = std::numeric_limits<std::int32_t>::max();
  for (const Decimal &d : {*start, *stop, *step}) {
    if (d.mantissa != 0) exponent = std::min(exponent, d.exponent);
  }
  // Reached when all three numbers are zero; the range is then refused below for its zero step.
  if (exponent == std::numeric_limits<std::int32_t>::max()) exponent = 0;
  const std::optional<std::int64_t> a = scaledUp(start->mantissa, start->exponent - exponent);
  const std::optional<std::int64_t> b = scaledUp(stop->mantissa, stop->exponent - exponent);
  const std::optional<std::int64_t> s = scaledUp(step->mantissa, step->exponent - exponent);
  std::int64_t span = 0;
  // Each number can fit while their difference does not, as with a large negative START and a
  // large positive STOP.
  if (!a || !b || !s || __builtin_sub_overflow(*b, *a, &span)) {
    fail(option, item, "spans too many decimal places to be counted exactly");
  }
  if (*s == 0) fail(option, item, "has a step of zero");
  // A span of zero passes with a step of either sign and gives the single value START.
  if ((span > 0 && *s < 0) || (span < 0 && *s > 0)) fail(option, item, "has a step whose sign leads away from STOP");
  // Counted in magnitudes: -2^63 / -1 has no int64_t.
  const auto magnitude = [](std::int64_t x) { return x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x); };
  const std::uint64_t steps = magnitude(span) / magnitude(*s);
  // Checked before any memory is reserved: 0:1:1e-18 would ask for 10^18 + 1 values. The list
  // never holds more than kMaxAxisValues, so the unsigned subtraction cannot wrap.
  if (steps >= kMaxAxisValues - values.size()) {
    fail(option, item, "gives more than " + std::to_string(kMaxAxisValues) + " values");
  }
  const auto count = static_cast<std::int64_t>(steps + 1);
  makeRoom(values, static_cast<std::size_t>(count));
  // Each value is computed from START, not from the one before. k * step never exceeds the span,
  // so neither the product nor the sum overflows.
  for (std::int64_t k = 0; k < count; ++k) values.push_back(realAt(*a + k * *s, exponent));
}

void appendIntegerRange(std::string_view option, std::string_view item, std::int64_t low, std::int64_t high,
                        std::string_view expected, std::vector<GridValue> &values) {
  const std::vector<std::string_view> parts = split(item, ':');
  if (parts.size() != 3) fail(option, item, "is not a range START:STOP:STEP");
  const std::optional<std::int64_t> a = parseInt64(parts[0]);
  const std::optional<std::int64_t> b = parseInt64(parts[1]);
  const std::optional<std::int64_t> s = parseInt64(parts[2]);
  if (!a || !b || !s) fail(option, item, "is not a range START:STOP:STEP of integers");
  // Must come before the span is taken, as it is what keeps the subtraction from overflowing.
  if (*a < low || *a > high || *b < low || *b > high) fail(option, item, "reaches beyond " + std::string(expected));
  if (*s == 0) fail(option, item, "has a step of zero");
  const std::int64_t span = *b - *a;  // both within an int32-sized range here
  if ((span > 0 && *s < 0) || (span < 0 && *s > 0)) fail(option, item, "has a step whose sign leads away from STOP");
  // Division truncates toward zero, so a partial last step is left out: 10:3:-2 gives -7 / -2 = 3,
  // plus 1, for the values 10, 8, 6, 4.
  const std::int64_t count = span / *s + 1;
  if (static_cast<std::uint64_t>(count) > kMaxAxisValues - values.size()) {
    fail(option, item, "gives more than " + std::to_string(kMaxAxisValues) + " values");
  }
  makeRoom(values, static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t v = *a + k * *s;
    values.push_back(GridValue{std::to_string(v), static_cast<double>(v)});
  }
}

// Any item with a colon goes to appendRange, which must respect the limit itself; the check here
// covers single values. Duplicates are kept and order is not changed, since the position of a
// value is its coordinate in the grid.
template <typename AppendRange, typename ParseOne>
std::vector<GridValue> parseValues(std::string_view option, std::string_view text, AppendRange appendRange,
                                   ParseOne parseOne) {
  // split would turn empty text into one empty item, so this comes first to give the fault its own
  // message.
  if (text.empty()) fail(option, text, "is an empty list");
  std::vector<GridValue> values;
  for (const std::string_view item : split(text, ',')) {
    // Quotes the whole list, because the item itself has nothing to show.
    if (item.empty()) fail(option, text, "has an empty item in its list");
    if (item.find(':') != std::string_view::npos) {
      appendRange(item, values);
    } else {
      if (values.size() == kMaxAxisValues) fail(option, text, "gives more than " + std::to_string(kMaxAxisValues) + " values");
      values.push_back(parseOne(item));
    }
  }
  return values;
}

}  // namespace

std::vector<GridValue> parseRealValues(std::string_view option, std::string_view text) {
  return parseValues(
      option, text, [&](std::string_view item, std::vector<GridValue> &values) { appendRealRange(option, item, values); },
      [&](std::string_view item) {
        const std::optional<double> value = parseFiniteReal(item);
        // fail does not return, so the value is read below only when the parse succeeded.
        if (!value) fail(option, item, "is not a finite real number");
        return GridValue{shortestText(*value), *value};
      });
}

std::vector<GridValue> parseIntegerValues(std::string_view option, std::string_view text, std::int64_t low,
                                          std::int64_t high, std::string_view expected) {
  return parseValues(
      option, text,
      [&](std::string_view item, std::vector<GridValue> &values) {
        appendIntegerRange(option, item, low, high, expected, values);
      },
      [&](std::string_view item) {
        const std::optional<std::int64_t> value = parseInt64(item);
        // The expected text completes the message, as in "is not a 32-bit integer", so callers
        // pass a noun phrase that matches low and high.
        if (!value || *value < low || *value > high) fail(option, item, "is not " + std::string(expected));
        return GridValue{std::to_string(*value), static_cast<double>(*value)};
      });
}

}  // namespace korvalin::sim::sweep
