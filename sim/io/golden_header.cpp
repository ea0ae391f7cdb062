/*
 * Turns a run into C header text and reads such text back. The writer puts out the counts and
 * coefficients, then one braced row per step and element. The parser goes line by line, picks out
 * the lines it needs by their exact beginnings and hands the braced lists to a scanner that stops
 * at the first difference. The two sides share their spelling down to the spaces, so a change to
 * the written form needs the same change in the parser. Rows carry no index that is read back:
 * their position alone gives step and element.
 */
#include "sim/io/golden_header.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/text/number_text.h"
#include "sim/text/usage_error.h"

namespace korvalin::sim {

namespace {

// A C literal of the value; the smallest word as an expression, since
// 2147483648 alone would not be an int32_t literal.
void appendLiteral(std::string &out, std::int32_t value) {
  if (value == INT32_MIN) {
    out += "(-2147483647 - 1)";
  } else {
    out += std::to_string(value);
  }
}

// The comment's text on one line, with every "*/" broken, so that no origin can end it.
std::string commentSafe(std::string text) {
  // A line break in the origin would also let its next line start like a #define, which the parser
  // would take for a real one.
  for (char &c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at)) {
    text.replace(at, 2, "* /");
  }
  return text;
}

}  // namespace

std::string goldenHeaderText(const GoldenRun &run) {
  // Rounds down to whole steps, so 7 rows at width 2 give 3 steps and 6 rows written; width 0
  // gives none instead of a division by zero.
  const std::size_t steps = run.width == 0 ? 0 : run.rows.size() / run.width;
  std::string out;
  // An estimate that saves regrowth, not a limit: longer rows just make the string grow.
  out.reserve(80 * run.rows.size() + 1024);
  out += "/* Golden vectors of korvalin's controller step: " + commentSafe(run.origin) + "\n" +
         " * Per step and element, steps first: r, fb, and after the step y and the work\n" +
         " * vectors PREV_OUT, UI_REG3, UD_REG3, as stored integers at fraction length q. */\n" +
         "#ifndef KORVALIN_GOLDEN_VECTORS_H\n#define KORVALIN_GOLDEN_VECTORS_H\n\n#include <stdint.h>\n\n" +
         "#define KORVALIN_GOLDEN_Q " + std::to_string(run.fractionLength) + "\n" +
         "#define KORVALIN_GOLDEN_WIDTH " + std::to_string(run.width) + "\n" +
         "#define KORVALIN_GOLDEN_STEPS " + std::to_string(steps) + "\n\n" +
         "/* kp, ki, ksat, kd, out_low, out_high */\n" + "static const int32_t korvalin_golden_coefficients[6] = {";
  for (std::size_t k = 0; k < run.coefficients.size(); ++k) {
    if (k > 0) out += ", ";
    appendLiteral(out, run.coefficients[k]);
  }
  out += "};\n\n/* r, fb, y, prev, ui, ud */\nstatic const int32_t korvalin_golden_rows[" +
         std::to_string(steps * run.width) + "][6] = {\n";
  for (std::size_t n = 0; n < steps * run.width; ++n) {
    const GoldenRow &row = run.rows[n];
    out += "  {";
    // This order is the file format: the parser fills GoldenRow from the same six positions.
    for (const std::int32_t value : {row.r, row.fb, row.y, row.prev, row.ui, row.ud}) {
      appendLiteral(out, value);
      out += ", ";
    }
    // Drops the ", " after the last value; the parser wants the brace directly after the sixth
    // literal.
    out.resize(out.size() - 2);
    out += "},";
    // Marks the first element of each step: at width 3, row 6 gets "step 2". The parser stops
    // reading after the row's comma, so this text has no effect on it.
    if (n % run.width == 0) out += " /* step " + std::to_string(n / run.width) + " */";
    out += "\n";
  }
  out += "};\n\n#endif\n";
  return out;
}

namespace {

// Reads integer literals as goldenHeaderText writes them, in one line.
class LiteralScanner {
 public:
  // Holds a view of the line and a reference to the file name, so both must outlive the scanner.
  LiteralScanner(std::string_view line, const std::string &file, std::int64_t number)
      : line_(line), file_(file), number_(number) {}

  // The column is the 1-based byte position of the first text not yet accepted.
  [[noreturn]] void fail(const std::string &what) const {
    throw UsageError(file_ + ":" + std::to_string(number_) + ":" + std::to_string(at_ + 1) + ": " + what);
  }
  // The position moves only past text that matched, so it never exceeds the line's length and
  // substr cannot throw.
  void expect(std::string_view text) {
    if (line_.substr(at_, text.size()) != text) fail("'" + std::string(text) + "' was due here");
    at_ += text.size();
  }
  std::int32_t literal() {
    constexpr std::string_view smallest = "(-2147483647 - 1)";
    // Tried first, because its opening parenthesis would end the digit scan below before it began.
    if (line_.substr(at_, smallest.size()) == smallest) {
      at_ += smallest.size();
      return INT32_MIN;
    }
    std::size_t end = at_;
    if (end < line_.size() && line_[end] == '-') ++end;
    while (end < line_.size() && line_[end] >= '0' && line_[end] <= '9') ++end;
    const std::optional<std::int32_t> value = parseInt32(line_.substr(at_, end - at_));
    if (!value) fail("a 32-bit integer literal was due here");
    // Moved only after the value parsed, so a failure names the column where the literal starts.
    at_ = end;
    return *value;
  }
  // The literals between braces: {a, b, ...}
  template <std::size_t N>
  std::array<std::int32_t, N> braced() {
    std::array<std::int32_t, N> values{};
    expect("{");
    for (std::size_t k = 0; k < N; ++k) {
      // Separators are taken only between values, so a trailing comma or a seventh value fails
      // where the closing brace is due.
      if (k > 0) expect(", ");
      values[k] = literal();
    }
    expect("}");
    return values;
  }
  std::string_view rest() const { return line_.substr(at_); }

 private:
  std::string_view line_;
  const std::string &file_;
  std::int64_t number_;
  std::size_t at_ = 0;
};

// A count of #define KORVALIN_GOLDEN_<name> N, or none on another line.
std::optional<std::int64_t> defineOf(std::string_view line, std::string_view name, const std::string &file,
                                     std::int64_t number) {
  // The space at the end keeps a name from matching a longer one that starts with it.
  const std::string prefix = "#define KORVALIN_GOLDEN_" + std::string(name) + " ";
  if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::optional<std::int64_t> value = parseInt64(line.substr(prefix.size()));
  if (!value) {
    // The column is that of the value: the prefix for Q is 26 characters long, so the message says
    // 27.
    throw UsageError(file + ":" + std::to_string(number) + ":" + std::to_string(prefix.size() + 1) +
                     ": KORVALIN_GOLDEN_" + std::string(name) + " is not an integer");
  }
  return value;
}

}  // namespace

GoldenRun parseGoldenHeader(const std::string &text, const std::string &file) {
  GoldenRun run;
  std::optional<std::int64_t> q, width, steps;
  bool coefficients = false;
  std::int64_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    // Without a final newline this ends the loop after the last line; with one, no extra empty
    // line is counted.
    start = end == std::string::npos ? text.size() : end + 1;
    ++number;
    // A header saved with \r\n line ends reads the same; otherwise the \r would become part of
    // each count's text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Each name is tried on each line, so when a count is defined twice the last one holds.
    if (const auto value = defineOf(line, "Q", file, number)) q = value;
    if (const auto value = defineOf(line, "WIDTH", file, number)) width = value;
    if (const auto value = defineOf(line, "STEPS", file, number)) steps = value;
    constexpr std::string_view coefficientsLine = "static const int32_t korvalin_golden_coefficients[6] = ";
    if (line.substr(0, coefficientsLine.size()) == coefficientsLine) {
      LiteralScanner scan(line, file, number);
      scan.expect(coefficientsLine);
      run.coefficients = scan.braced<6>();
      coefficients = true;
    }
    // Two spaces and a brace at the start are all that marks a row; no other line is written that
    // way.
    if (line.substr(0, 3) == "  {") {
      LiteralScanner scan(line, file, number);
      scan.expect("  ");
      const std::array<std::int32_t, 6> v = scan.braced<6>();
      scan.expect(",");
      run.rows.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
    }
  }
  // Both faults below concern the header as a whole, so they are reported at the last line read.
  const std::string where = file + ":" + std::to_string(number) + ":1: ";
  if (!q || !width || !steps || !coefficients) {
    throw UsageError(where + "not a golden header: KORVALIN_GOLDEN_Q, _WIDTH, _STEPS and korvalin_golden_coefficients "
                             "are each due");
  }
  // Steps x width compared by division: their product may pass 2^64.
  if (*width < 1 || *q < INT32_MIN || *q > INT32_MAX || *steps < 0 ||
      run.rows.size() % static_cast<std::uint64_t>(*width) != 0 ||
      run.rows.size() / static_cast<std::uint64_t>(*width) != static_cast<std::uint64_t>(*steps)) {
    throw UsageError(where + "the header holds " + std::to_string(run.rows.size()) + " rows, not KORVALIN_GOLDEN_STEPS " +
                     std::to_string(*steps) + " x KORVALIN_GOLDEN_WIDTH " + std::to_string(*width));
  }
  // The range checks above make both conversions exact: q fits 32 bits and width is at least 1.
  run.fractionLength = static_cast<std::int32_t>(*q);
  run.width = static_cast<std::size_t>(*width);
  return run;
}

}  // namespace korvalin::sim
