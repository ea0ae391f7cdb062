// A run of the block written as a golden header for the replay harness: a
// plain C header of integer literals, the same on every byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace korvalin::testing {

// One step of one element: the inputs and what the block left after the step.
struct GoldenRow {
  std::int32_t r, fb, y, prev, ui, ud;
};

struct GoldenRun {
  std::int32_t fractionLength = 24;
  std::size_t width = 1;
  // kp, ki, ksat, kd, out_low, out_high as stored integers at the fraction length.
  std::array<std::int32_t, 6> coefficients{};
  // Steps first: rows[step * width + element].
  std::vector<GoldenRow> rows;
  // What made the run, for the header's opening comment (one line).
  std::string origin;
};

// The header: KORVALIN_GOLDEN_Q, _WIDTH and _STEPS, korvalin_golden_coefficients[6]
// and korvalin_golden_rows[steps * width][6] (r, fb, y, prev, ui, ud).
void writeGoldenHeader(std::ostream &out, const GoldenRun &run);

}  // namespace korvalin::testing
