#include "sim/io/golden_header.h"

#include <cstdint>
#include <string>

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
  const std::size_t steps = run.width == 0 ? 0 : run.rows.size() / run.width;
  std::string out;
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
    for (const std::int32_t value : {row.r, row.fb, row.y, row.prev, row.ui, row.ud}) {
      appendLiteral(out, value);
      out += ", ";
    }
    out.resize(out.size() - 2);
    out += "},";
    if (n % run.width == 0) out += " /* step " + std::to_string(n / run.width) + " */";
    out += "\n";
  }
  out += "};\n\n#endif\n";
  return out;
}

}  // namespace korvalin::sim
