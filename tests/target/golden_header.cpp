/*
 * Turns a finished run into C source text that a compiler can take in with nothing but stdint.h.
 * The run's origin is made fit for a block comment, the sizes become macros, and the coefficients
 * and rows become constant arrays whose numbers all pass through one literal formatter. The step
 * count is derived from the rows and the width, and the same product sets both the declared array
 * length and the number of rows written.
 */
#include "tests/target/golden_header.h"

#include <cstdint>
#include <ostream>

namespace korvalin::testing {

namespace {

// A C literal of the value; the smallest word as an expression, since
// 2147483648 alone would not be an int32_t literal.
std::string literal(std::int32_t value) {
  if (value == INT32_MIN) return "(-2147483647 - 1)";
  return std::to_string(value);
}

// The comment's text with any "*/" broken, so that no origin can end it.
std::string commentSafe(std::string text) {
  // The search resumes where the replacement was made; the inserted space keeps that spot from
  // matching again, so the loop ends.
  for (std::size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at)) {
    text.replace(at, 2, "* /");
  }
  for (char &c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

void writeGoldenHeader(std::ostream &out, const GoldenRun &run) {
  // Width 0 gives no steps instead of a division by zero. The division rounds down, so rows of an
  // incomplete last step are left out: 7 rows at width 2 give 3 steps and 6 rows.
  const std::size_t steps = run.width == 0 ? 0 : run.rows.size() / run.width;
  out << "/* Golden vectors of korvalin's controller step: " << commentSafe(run.origin) << "\n"
      << " * Per step and element, steps first: r, fb, and after the step y and the work\n"
      << " * vectors PREV_OUT, UI_REG3, UD_REG3, as stored integers at fraction length q. */\n"
      << "#ifndef KORVALIN_GOLDEN_VECTORS_H\n#define KORVALIN_GOLDEN_VECTORS_H\n\n#include <stdint.h>\n\n"
      << "#define KORVALIN_GOLDEN_Q " << run.fractionLength << "\n"
      << "#define KORVALIN_GOLDEN_WIDTH " << run.width << "\n"
      << "#define KORVALIN_GOLDEN_STEPS " << steps << "\n\n"
      << "/* kp, ki, ksat, kd, out_low, out_high */\n"
      << "static const int32_t korvalin_golden_coefficients[6] = {";
  for (std::size_t k = 0; k < run.coefficients.size(); ++k) {
    out << (k == 0 ? "" : ", ") << literal(run.coefficients[k]);
  }
  out << "};\n\n/* r, fb, y, prev, ui, ud */\n"
      << "static const int32_t korvalin_golden_rows[" << steps * run.width << "][6] = {\n";
  for (std::size_t n = 0; n < steps * run.width; ++n) {
    const GoldenRow &row = run.rows[n];
    out << "  {" << literal(row.r) << ", " << literal(row.fb) << ", " << literal(row.y) << ", "
        << literal(row.prev) << ", " << literal(row.ui) << ", " << literal(row.ud) << "},";
    // Marks the first element of each step: at width 2, row 4 is labelled step 2.
    if (n % run.width == 0) out << " /* step " << n / run.width << " */";
    out << "\n";
  }
  out << "};\n\n#endif\n";
}

}  // namespace korvalin::testing
